#ifndef TESSEL_QUERY_TAGS_REGULAR_EXPRESSION_H
#define TESSEL_QUERY_TAGS_REGULAR_EXPRESSION_H

// A compiled tag pattern: POSIX extended syntax, optionally without regard
// to case. "." and ".*" are answered without compiling.

#include <regex.h>

#include <cstdint>
#include <string>

// Thrown by the constructor; `error_no` is the compiler's code, or
// `back_reference` or `too_many_copies` for a pattern we refuse before
// compiling.
class Regular_Expression_Error {
 public:
  static constexpr int back_reference = -1;
  static constexpr int too_many_copies = -2;
  explicit Regular_Expression_Error(int error_no_) : error_no(error_no_) {}
  int error_no;
};

class Regular_Expression {
 public:
  Regular_Expression(const std::string& pattern, bool match_case);
  Regular_Expression(const Regular_Expression&) = delete;
  Regular_Expression& operator=(const Regular_Expression&) = delete;
  ~Regular_Expression();

  bool matches(const std::string& text) const;

  // A pattern that matches exactly `text`, for plain values compared
  // without regard to case.
  static std::string exact_pattern(const std::string& text);

 private:
  enum Shortcut { no_shortcut = 0, match_all = 1, match_nonempty = 2 };
  regex_t compiled_pattern;
  Shortcut shortcut;
};

// Whether the pattern refers back to an earlier group (\1 ... \9). Such
// patterns can take exponential time to match, so requests may not use them.
bool has_back_reference(const std::string& pattern);

// How many copies of its atoms the compiled form of the pattern holds, at
// most `limit` + 1: the compiler copies what "+" and "{n,m}" repeat, so
// stacked or nested repetitions ("a+++...", "((a{9}){9}){9}") multiply,
// and a short pattern could take the compiler unbounded time and memory.
uint64_t repetition_copies(const std::string& pattern, uint64_t limit);

// The most copies a pattern may expand to; far above what real tag
// patterns need.
constexpr uint64_t max_repetition_copies = 65536;

#endif
