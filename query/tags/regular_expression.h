#ifndef TESSEL_QUERY_TAGS_REGULAR_EXPRESSION_H
#define TESSEL_QUERY_TAGS_REGULAR_EXPRESSION_H

// A compiled tag pattern: POSIX extended syntax, optionally without regard
// to case. Two patterns are answered without compiling: ".*" selects every
// text and "." every non-empty one. Patterns come from requests, so they
// are matched in time linear in the text, and compiling one takes at most
// `pattern_memory_budget` bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "query/tags/posix_pattern_translation.h"

namespace re2 {
class RE2;
}

// Thrown by the constructor; `error_no` is the C library's code for a
// pattern that does not compile, or one of the codes below for a pattern
// we refuse although it is valid.
class Regular_Expression_Error {
 public:
  static constexpr int back_reference = -1;
  static constexpr int too_large = -2;
  static constexpr int word_boundary = -3;
  // Both a "^" that may follow matched characters or start the match and
  // a "$" that may precede them or end it, as in "a?^b$c?".
  static constexpr int anchor_in_two_contexts = -4;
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
  // The same match as a task that holds all it reads, so that it may run on
  // after this object and the text are gone.
  std::function<bool()> match_task(std::string text) const;

  // An upper bound of the work of one match over a text of this size, in
  // steps of the matcher: the matcher may have to follow every instruction
  // of the program at every byte. Nothing for the two shortcuts.
  std::uint64_t match_cost(std::size_t text_size) const {
    return program_size * (std::uint64_t(text_size) + 1);
  }

  // What the compiled pattern takes in memory, at least: the matcher's
  // program and its parse of the translated pattern (the character classes
  // of a locale are long). Nothing for the two shortcuts.
  std::uint64_t compiled_bytes() const { return compiled_size; }

  // A pattern that matches exactly `text`, for plain values compared
  // without regard to case.
  static std::string exact_pattern(const std::string& text);

 private:
  enum Shortcut { no_shortcut = 0, match_all = 1, match_nonempty = 2 };
  // Shared with the tasks of long matches.
  std::shared_ptr<const re2::RE2> compiled_pattern;
  Shortcut shortcut;
  bool fold_case;
  Text_Reading reading = Text_Reading::characters;
  std::uint64_t program_size = 0;
  std::uint64_t compiled_size = 0;
};

// Whether the pattern refers back to an earlier group (\1 ... \9). Such
// patterns can take exponential time to match, so requests may not use them.
bool has_back_reference(const std::string& pattern);

// What compiling one pattern may take, for the program and the matcher's
// cache together; larger patterns are refused as too large. Repetition
// counts beyond 1000, also as the product of nested counts, are refused too.
constexpr std::size_t pattern_memory_budget = 8 << 20;

#endif
