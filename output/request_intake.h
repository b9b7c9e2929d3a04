#ifndef TESSEL_OUTPUT_REQUEST_INTAKE_H
#define TESSEL_OUTPUT_REQUEST_INTAKE_H

#include <cstdint>
#include <map>
#include <string>

#include "output/web_output.h"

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

// The query text of a GET, OPTIONS or HEAD call, else the empty text.
std::string cgi_get_to_text();

// The value of a hexadecimal digit, 16 for any other character.
int hex_digit(char c);
// Decodes one form value: "+" is a blank, "%" and two hexadecimal digits
// the byte they name; any other "%" stays as it is.
std::string replace_cgi(const std::string& value);
// The parameters of a form-encoded text; "data" is the whole text when no
// parameter of that name has a value.
std::map<std::string, std::string> decode_cgi_to_plain(const std::string& text);

// The request of a CGI call (query text, else the body on standard input),
// its parameters decoded and prepared for the parsers under "data". Sets the
// method for HEAD and OPTIONS and what the answer's header lines need.
std::map<std::string, std::string> get_xml_cgi(Error_Output* error_output,
                                               uint32_t max_input_size, Http_Methods& method,
                                               std::string& allow_headers, bool& has_origin);

#endif
