#ifndef TESSEL_QUERY_TAGS_ANCHOR_CONTEXT_H
#define TESSEL_QUERY_TAGS_ANCHOR_CONTEXT_H

// Where the C library lets "^" and "$" match in a text read without
// REG_NEWLINE: "^" at the start of the text or right after a line break
// that the match itself took, "$" at the end of the text or right before a
// line break that the match takes next. Which of the two an anchor can
// meet follows from the pattern's shape: whether characters may be matched
// before "^" (after "$") on the way through the pattern.

#include <string>
#include <vector>

struct Pattern_Shape {
  enum Kind { character, empty, line_start, line_end, sequence, choice, repetition };
  Kind kind = empty;
  std::vector<Pattern_Shape> parts;
  long min = 1;
  long max = 1;     // of a repetition; -1 without bound
  int anchor = -1;  // of line_start and line_end: its number
  std::string text;  // of character and empty: the matcher's form
};

// For each anchor: whether it can be met with no character matched before
// it ("^") or after it ("$"), and whether with some.
struct Anchor_Context {
  bool at_match_end = false;
  bool beside_matched = false;
};

std::vector<Anchor_Context> anchor_contexts(const Pattern_Shape& pattern, int anchors);

// The matcher's form of a pattern in which some "^" (`line_starts`) or
// some "$" may meet both contexts: the pattern is written out once for
// the ways through it that match no character before the place (after it,
// for "$") and once for those that match some, so that each copy of the
// anchor knows its context. Anchors of the other kind take theirs from
// `contexts`, which must give each of them only one.
std::string expression_by_context(const Pattern_Shape& pattern,
                                  const std::vector<Anchor_Context>& contexts, bool line_starts);

#endif
