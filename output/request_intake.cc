#include "output/request_intake.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>

#include "query/error_output.h"

Console_Input cgi_post_to_text(std::size_t keep) {
  Console_Input input;
  char buffer[65536];
  // Every line read gets a line feed, so the text is the input followed by
  // one more line feed.
  auto take = [&input, keep](const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!std::isspace(static_cast<unsigned char>(bytes[i])))
        input.blank = false;
    }
    if (input.text.size() < keep)
      input.text.append(bytes, std::min(count, keep - input.text.size()));
    input.length += count;
  };
  while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0)
    take(buffer, static_cast<std::size_t>(std::cin.gcount()));
  take("\n", 1);
  return input;
}

std::string autocomplete(std::string& input, Error_Output* error_output,
                         uint32_t max_input_size) {
  bool blank = true;
  for (char c : input)
    blank = blank && std::isspace(static_cast<unsigned char>(c));
  return autocomplete(input, error_output, max_input_size, input.size(), blank);
}

std::string autocomplete(std::string& input, Error_Output* error_output,
                         uint32_t max_input_size, uint64_t full_length, bool blank) {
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
  if (blank) {
    if (error_output)
      error_output->add_encoding_error("Your input contains only whitespace.");
    return "";
  }
  if (full_length > max_input_size) {
    if (error_output) {
      std::ostringstream megabytes;
      megabytes << max_input_size / 1048576.0;
      error_output->add_encoding_error("Input Input too long (length: " +
                                       std::to_string(full_length) +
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
  Console_Input input = cgi_post_to_text(std::size_t(max_input_size) + 1);
  return autocomplete(input.text, error_output, max_input_size, input.length, input.blank);
}
