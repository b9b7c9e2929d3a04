#include "query/tags/regular_expression.h"

#include <algorithm>
#include <clocale>
#include <vector>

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

namespace {

// The repetition count of "{n}", "{n,}", "{,m}" or "{n,m}" at `i` (just
// after the "{"), with `i` moved past the "}"; 0 when the braces do not
// hold a count, which the compiler then judges.
uint64_t brace_count(const std::string& pattern, std::string::size_type& i) {
  uint64_t low = 0, high = 0;
  bool comma = false, digits = false;
  std::string::size_type j = i;
  for (; j < pattern.size() && pattern[j] != '}'; ++j) {
    const char c = pattern[j];
    if (c == ',' && !comma) {
      comma = true;
    } else if (c >= '0' && c <= '9') {
      uint64_t& bound = comma ? high : low;
      bound = std::min<uint64_t>(bound * 10 + (c - '0'), 1u << 20);
      digits = true;
    } else {
      return 0;
    }
  }
  if (j == pattern.size() || !digits) return 0;
  i = j + 1;
  // "{n,}" holds n copies and a starred one.
  return std::max<uint64_t>({low + (comma && high == 0 ? 1 : 0), high, 1});
}

}  // namespace

uint64_t repetition_copies(const std::string& pattern, uint64_t limit) {
  const auto capped = [limit](uint64_t value) { return std::min(value, limit + 1); };
  // Per open group: the copies of the finished branches and of the
  // current one; `last` is the copies of the item a repetition applies to.
  struct Group {
    uint64_t branches = 0;
    uint64_t branch = 0;
    uint64_t last = 0;
  };
  std::vector<Group> groups(1);
  std::string::size_type i = 0;
  // A "*" or "?" on a repetition adds a loop around loops, whose empty
  // paths the compiler follows exponentially often: it counts as a copy.
  bool after_repetition = false;
  while (i < pattern.size()) {
    Group& group = groups.back();
    const char c = pattern[i];
    uint64_t factor = 0;
    if (c == '+' || ((c == '*' || c == '?') && after_repetition)) {
      factor = 2;
      ++i;
    } else if (c == '{') {
      ++i;
      factor = brace_count(pattern, i);
      if (factor == 0) factor = 1;  // a plain "{", or a malformed count
    }
    after_repetition = factor > 0 || c == '*' || c == '?';
    if (factor > 0) {
      group.branch = capped(group.branch - group.last + group.last * factor);
      group.last = capped(group.last * factor);
      continue;
    }
    ++i;
    if (c == '*' || c == '?') continue;  // repeated without copies
    if (c == '(') {
      groups.emplace_back();
      continue;
    }
    if (c == '|') {
      group.branches = capped(group.branches + group.branch);
      group.branch = group.last = 0;
      continue;
    }
    if (c == ')' && groups.size() > 1) {
      const uint64_t inner = capped(group.branches + group.branch);
      groups.pop_back();
      groups.back().branch = capped(groups.back().branch + inner);
      groups.back().last = inner;
      continue;
    }
    if (c == '\\' && i < pattern.size()) {
      ++i;
    } else if (c == '[') {
      // One atom up to the closing bracket; "[]...]" and "[^]...]" hold a
      // literal "]" first.
      if (i < pattern.size() && pattern[i] == '^') ++i;
      if (i < pattern.size() && pattern[i] == ']') ++i;
      while (i < pattern.size() && pattern[i] != ']') ++i;
      if (i < pattern.size()) ++i;
    }
    group.branch = capped(group.branch + 1);
    group.last = 1;
  }
  // Groups left open are an error for the compiler; count them all the same.
  uint64_t total = 0;
  while (!groups.empty()) {
    total = capped(total + groups.back().branches + groups.back().branch);
    groups.pop_back();
  }
  return total;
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
  if (repetition_copies(pattern, max_repetition_copies) > max_repetition_copies)
    throw Regular_Expression_Error(Regular_Expression_Error::too_many_copies);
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
