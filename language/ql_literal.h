#ifndef TESSEL_LANGUAGE_QL_LITERAL_H
#define TESSEL_LANGUAGE_QL_LITERAL_H

#include <string>

// The text of a quoted literal of the compact syntax, without its quotes,
// such that the tokenizer reads it back as the same bytes. Only the quote,
// the backslash, tab and line feed have escapes that read back; every other
// byte, a carriage return or another control byte among them, stands as it
// is: between quotes it is neither blank nor comment.
inline std::string escape_ql_literal(const std::string& text) {
  std::string result;
  result.reserve(text.size() + 2);
  for (const char c : text) {
    switch (c) {
      case '"': result += "\\\""; break;
      case '\\': result += "\\\\"; break;
      case '\t': result += "\\t"; break;
      case '\n': result += "\\n"; break;
      default: result += c;
    }
  }
  return result;
}

#endif
