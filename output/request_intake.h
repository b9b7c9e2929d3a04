#ifndef TESSEL_OUTPUT_REQUEST_INTAKE_H
#define TESSEL_OUTPUT_REQUEST_INTAKE_H

#include <cstdint>
#include <string>

class Error_Output;

// The start of standard input followed by one line feed (the form every
// line of the input gets), with the length of the whole.
struct Console_Input {
  std::string text;      // at most the kept number of bytes
  uint64_t length = 0;   // of the whole input, final line feed included
  bool blank = true;     // the whole input holds only whitespace
};

// Reads standard input to its end but keeps only its first `keep` bytes:
// an endless or huge input costs no more memory than a refused one.
Console_Input cgi_post_to_text(std::size_t keep);

// Rejects empty, blank and over-long requests with an encoding error and
// completes an XML request that lacks its declaration or root element.
std::string autocomplete(std::string& input, Error_Output* error_output, uint32_t max_input_size);
// The same for an input of which only the start is held in `input`.
std::string autocomplete(std::string& input, Error_Output* error_output, uint32_t max_input_size,
                         uint64_t full_length, bool blank);

// The request from standard input, prepared for the parsers.
std::string get_xml_console(Error_Output* error_output, uint32_t max_input_size);

#endif
