#include "output/request_intake.h"

#include <cctype>
#include <iostream>
#include <sstream>

#include "query/error_output.h"

std::string cgi_post_to_text() {
  std::string result;
  std::string line;
  // Every read ends with a line feed, so a final line feed of the input
  // leaves one more empty line behind.
  while (true) {
    std::getline(std::cin, line);
    result += line;
    result += '\n';
    if (!std::cin || std::cin.eof())
      return result;
  }
}

std::string autocomplete(std::string& input, Error_Output* error_output,
                         uint32_t max_input_size) {
  std::size_t i = 0;
  int line_number = 1;
  while (i < input.size() && std::isspace(static_cast<unsigned char>(input[i]))) {
    if (input[i] == '\n')
      ++line_number;
    ++i;
  }

  if (input.empty()) {
    if (error_output)
      error_output->add_encoding_error("Your input is empty.");
    return "";
  }
  if (i == input.size()) {
    if (error_output)
      error_output->add_encoding_error("Your input contains only whitespace.");
    return "";
  }
  if (input.size() > max_input_size) {
    if (error_output) {
      std::ostringstream megabytes;
      megabytes << max_input_size / 1048576.0;
      error_output->add_encoding_error("Input Input too long (length: " +
                                       std::to_string(input.size()) +
                                       "). The maximum query length is " + megabytes.str() +
                                       " MB.");
    }
    return input;
  }
  if (input[i] != '<' || input.compare(i, 2, "<?") == 0)
    return input;

  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (input.find("<osm-script") != std::string::npos) {
    if (error_output)
      error_output->add_encoding_remark(
          "Your input contains an 'osm-script' tag. Thus, a line with the\n"
          "datatype declaration is added. This shifts line numbering by " +
          std::to_string(line_number - 2) + " line(s).");
    input = declaration + input.substr(i);
  } else {
    if (error_output)
      error_output->add_encoding_remark(
          "Your input starts with a tag but not the root tag. Thus, a line with the\n"
          "datatype declaration and a line with the root tag 'osm-script' is\n"
          "added. This shifts line numbering by " +
          std::to_string(line_number - 3) + " line(s).");
    input = declaration + "<osm-script>\n" + input.substr(i) + "\n</osm-script>\n";
  }
  return input;
}

std::string get_xml_console(Error_Output* error_output, uint32_t max_input_size) {
  if (error_output)
    error_output->add_encoding_remark("Please enter your query and terminate it with CTRL+D.");
  std::string input = cgi_post_to_text();
  return autocomplete(input, error_output, max_input_size);
}
