#include "query/tags/regular_expression.h"

#include <clocale>

namespace {

// Case folding and multibyte characters follow the locale, which is set
// once for the whole process rather than at every compile.
struct Pattern_Locale {
  Pattern_Locale() { std::setlocale(LC_ALL, "C.UTF-8"); }
};
const Pattern_Locale pattern_locale;

}  // namespace

bool has_back_reference(const std::string& pattern) {
  bool in_bracket = false;
  for (std::string::size_type i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (in_bracket) {
      // "[]...]" and "[^]...]" hold a literal "]" first.
      if (c == ']' && !(i > 0 && (pattern[i - 1] == '[' ||
                                  (pattern[i - 1] == '^' && i > 1 && pattern[i - 2] == '['))))
        in_bracket = false;
      continue;
    }
    if (c == '[') {
      in_bracket = true;
    } else if (c == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] >= '1' && pattern[i + 1] <= '9') return true;
      ++i;
    }
  }
  return false;
}

Regular_Expression::Regular_Expression(const std::string& pattern, bool match_case)
    : shortcut(no_shortcut) {
  if (pattern == ".") {
    shortcut = match_nonempty;
    return;
  }
  if (pattern == ".*") {
    shortcut = match_all;
    return;
  }
  if (has_back_reference(pattern))
    throw Regular_Expression_Error(Regular_Expression_Error::back_reference);
  const int flags = REG_EXTENDED | REG_NOSUB | (match_case ? 0 : REG_ICASE);
  const int result = regcomp(&compiled_pattern, pattern.c_str(), flags);
  if (result != 0) throw Regular_Expression_Error(result);
}

Regular_Expression::~Regular_Expression() {
  if (shortcut == no_shortcut) regfree(&compiled_pattern);
}

bool Regular_Expression::matches(const std::string& text) const {
  if (shortcut == match_all) return true;
  if (shortcut == match_nonempty) return !text.empty();
  return regexec(&compiled_pattern, text.c_str(), 0, nullptr, 0) == 0;
}

std::string Regular_Expression::exact_pattern(const std::string& text) {
  std::string result = "^";
  for (char c : text) {
    if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) result += '\\';
    result += c;
  }
  return result + "$";
}
