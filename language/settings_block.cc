/*
 * Reads the bracketed settings that open a compact request and turns them into attributes of the
 * root statement. parse_setup returns a list that merge_setting folds into the attribute map. An
 * "out" block also installs the output handler in the parsed query while it is read.
 */
#include "language/settings_block.h"

#include <memory>

#include "language/token_helpers.h"
#include "query/error_output.h"
#include "query/output_handler.h"
#include "query/parsed_query.h"

std::vector<std::string> parse_setup(Tokenizer_Wrapper& token, Error_Output* error_output,
                                     Parsed_Query& parsed_query) {
  // Steps over the opening "["; a missing key or value is reported and stored as "".
  ++token;
  std::vector<std::string> result;
  result.push_back(get_identifier_token(token, error_output, "Keyword"));
  clear_until_after(token, error_output, ":");
  result.push_back(get_text_token(token, error_output, "Value"));
  const std::string& key = result[0];

  if (key == "out") {
    if (Output_Handler_Parser* format = Output_Handler_Parser::get_format_parser(result[1])) {
      parsed_query.set_output_handler(std::unique_ptr<Output_Handler>(format->new_output_handler(
          parsed_query.get_output_params(), &token, error_output)));
      if (Output_Handler* handler = parsed_query.get_output_handler()) {
        // Elements 2 and 3 carry the handler's configuration, which merge_setting stores under
        // "output-config"; an unknown format leaves the list at two elements.
        result.push_back("output-config");
        result.push_back(handler->dump_config());
      }
    } else if (error_output) {
      error_output->add_parse_error("Unknown output format: " + result[1], token.line());
    }
    clear_until_after(token, error_output, "]");
  } else if (key == "bbox") {
    // At most three more pieces are joined, each after a ",": "[bbox:1,2,3,4]" yields the value
    // "1,2,3,4".
    for (int i = 0; i < 3; ++i) {
      clear_until_after(token, error_output, ",", "]", false);
      if (*token != ",")
        break;
      ++token;
      result[1] += "," + get_text_token(token, error_output, "Value");
    }
    clear_until_after(token, error_output, "]");
  } else if (key == "diff" || key == "adiff") {
    clear_until_after(token, error_output, ",", "]", false);
    if (*token == ",") {
      ++token;
      result.push_back(get_text_token(token, error_output, "Value"));
      clear_until_after(token, error_output, "]");
    } else {
      // The call above left "]" current, so it is consumed here.
      ++token;
    }
  } else {
    clear_until_after(token, error_output, "]");
  }
  return result;
}

void merge_setting(const std::vector<std::string>& setting,
                   std::map<std::string, std::string>& attributes) {
  std::string key = setting[0];
  if (key == "out")
    key = "output";
  else if (key == "maxsize")
    key = "element-limit";
  if (key == "adiff")
    attributes["augmented"] = "deletions";
  // Example: {"adiff", "a", "b"} sets augmented=deletions, date=b and from=a.
  if (key == "diff" || key == "adiff") {
    if (setting.size() > 2)
      attributes["date"] = setting[2];
    key = "from";
  }
  attributes[key] = setting[1];
  // Only an "out" list reaches four elements; a diff list has at most three.
  if (setting.size() == 4)
    attributes[setting[2]] = setting[3];
}
