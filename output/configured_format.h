#ifndef TESSEL_OUTPUT_CONFIGURED_FORMAT_H
#define TESSEL_OUTPUT_CONFIGURED_FORMAT_H

#include <sstream>
#include <string>

#include "language/tokenizer.h"
#include "query/output_handler.h"

// The generator of a format configured by the text after its name: a
// configuration text from an XML request is read as the compact syntax
// reads it after the name.
class Configured_Output_Handler_Parser : public Output_Handler_Parser {
 public:
  using Output_Handler_Parser::Output_Handler_Parser;

  Output_Handler* new_output_handler_from_config(const std::map<std::string, std::string>& params,
                                                 const std::string& config,
                                                 Error_Output* error_output) override {
    if (config.empty())
      return new_output_handler(params, nullptr, error_output);
    std::istringstream in(config);
    Tokenizer_Wrapper token(in);
    return new_output_handler(params, &token, error_output);
  }
};

#endif
