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
  static constexpr int anchor_in_two_contexts = -4;
  int error_no;
};

// How the C library reads a text for a pattern: byte by byte for a
// case-sensitive pattern whose brackets only list ASCII characters, else
// character by character, in upper case when case is folded. Read as
// characters, bytes that form none match nothing, not even "."; read as
// bytes, "." takes any sequence shaped like UTF-8, surrogates included.
enum class Text_Reading { bytes, characters, upper_case_characters };

struct Translated_Pattern {
  std::string expression;  // in the matcher's syntax
  Text_Reading reading;
};

// Throws Posix_Pattern_Error.
Translated_Pattern translate_posix_pattern(const std::string& pattern, bool fold_case);

// The text as the translated pattern expects it, so that the matcher
// takes the same characters as the C library: what the library's reader
// takes as no character becomes a byte nothing matches, a character
// beyond U+10FFFF one that only "." and negated brackets match, and
// with case folded every character is put in upper case.
std::string prepared_text(const std::string& text, Text_Reading reading);

#endif
