#ifndef TESSEL_QUERY_TAGS_POSIX_PATTERN_TRANSLATION_H
#define TESSEL_QUERY_TAGS_POSIX_PATTERN_TRANSLATION_H

// Tag patterns are written in POSIX extended syntax, as the C library reads
// it under the "C.UTF-8" locale, but matched by a linear-time engine with a
// syntax of its own. The translation keeps the C library's meaning: the same
// patterns are refused, and a translated pattern selects the same texts.
// Character classes take the locale's classification of every code point;
// without regard to case, the texts and the pattern's characters are both
// compared in upper case, as the C library does.

#include <string>

// Thrown for a pattern that does not translate. `error_no` is the C
// library's error code for the same pattern (REG_BADPAT ... REG_ESIZE), or
// one of the codes below for a pattern we refuse although it is valid.
struct Posix_Pattern_Error {
  static constexpr int back_reference = -1;
  static constexpr int word_boundary = -3;
  int error_no;
};

// The pattern in the matcher's syntax; throws Posix_Pattern_Error.
std::string translate_posix_pattern(const std::string& pattern, bool fold_case);

// The text with every character put in upper case, as the translated
// pattern of a case-folded match expects it. Bytes that are not UTF-8 stay.
std::string upper_case_text(const std::string& text);

#endif
