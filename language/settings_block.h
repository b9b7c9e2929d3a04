#ifndef TESSEL_LANGUAGE_SETTINGS_BLOCK_H
#define TESSEL_LANGUAGE_SETTINGS_BLOCK_H

#include <map>
#include <string>
#include <vector>

#include "language/tokenizer.h"

class Error_Output;
class Parsed_Query;

// Reads one "[key:value...]" block (the current token is "["): the key, its
// value(s) and, for a known "out" format, "output-config" and the handler's
// configuration. An "out" block also installs its handler.
std::vector<std::string> parse_setup(Tokenizer_Wrapper& token, Error_Output* error_output,
                                     Parsed_Query& parsed_query);

// Merges one settings list into the attributes of the root statement.
void merge_setting(const std::vector<std::string>& setting,
                   std::map<std::string, std::string>& attributes);

#endif
