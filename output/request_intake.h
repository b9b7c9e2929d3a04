#ifndef TESSEL_OUTPUT_REQUEST_INTAKE_H
#define TESSEL_OUTPUT_REQUEST_INTAKE_H

#include <cstdint>
#include <string>

class Error_Output;

// Reads the whole of standard input, one line feed after every line.
std::string cgi_post_to_text();

// Rejects empty, blank and over-long requests with an encoding error and
// completes an XML request that lacks its declaration or root element.
std::string autocomplete(std::string& input, Error_Output* error_output, uint32_t max_input_size);

// The request from standard input, prepared for the parsers.
std::string get_xml_console(Error_Output* error_output, uint32_t max_input_size);

#endif
