#include "query/tags/regular_expression.h"

#include <re2/re2.h>

#include <algorithm>
#include <clocale>

#include "query/tags/posix_pattern_translation.h"

namespace {

// Patterns are read under the "C.UTF-8" locale; the process takes it once
// rather than at every compile.
struct Pattern_Locale {
  Pattern_Locale() { std::setlocale(LC_ALL, "C.UTF-8"); }
};
const Pattern_Locale pattern_locale;

}  // namespace

namespace {

// The index just past the bracket expression whose "[" is at `open`, or
// the pattern's size when it is not closed. Inside, "[:", "[=" and "[."
// open names that run to their own ":]", "=]" or ".]", and a backslash is
// an ordinary character.
std::string::size_type bracket_end(const std::string& pattern, std::string::size_type open) {
  std::string::size_type i = open + 1;
  if (i < pattern.size() && pattern[i] == '^') ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == ']') return i + 1;
    if (c == '[' && i + 1 < pattern.size() &&
        (pattern[i + 1] == ':' || pattern[i + 1] == '=' || pattern[i + 1] == '.')) {
      const std::string::size_type close =
          pattern.find(std::string(1, pattern[i + 1]) + "]", i + 2);
      if (close == std::string::npos) return pattern.size();
      i = close + 2;
      continue;
    }
    ++i;
  }
  return pattern.size();
}

}  // namespace

bool has_back_reference(const std::string& pattern) {
  for (std::string::size_type i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '[') {
      i = bracket_end(pattern, i) - 1;
    } else if (c == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] >= '1' && pattern[i + 1] <= '9') return true;
      ++i;
    }
  }
  return false;
}

Regular_Expression::Regular_Expression(const std::string& pattern, bool match_case)
    : shortcut(no_shortcut), fold_case(!match_case) {
  // "." (any key, any value) is the most common pattern. It selects every
  // non-empty text, also one of bytes that form no character, which the C
  // library's "." would not take.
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
  Translated_Pattern translated;
  try {
    translated = translate_posix_pattern(pattern, fold_case);
  } catch (const Posix_Pattern_Error& error) {
    throw Regular_Expression_Error(error.error_no);
  }
  reading = translated.reading;
  re2::RE2::Options options;
  options.set_log_errors(false);
  options.set_never_capture(true);
  options.set_max_mem(pattern_memory_budget);
  auto compiled = std::make_shared<const re2::RE2>(translated.expression, options);
  // The translation is valid syntax; what the matcher still refuses is
  // beyond its size limits.
  if (!compiled->ok())
    throw Regular_Expression_Error(Regular_Expression_Error::too_large);
  program_size = std::uint64_t(std::max(compiled->ProgramSize(), 1));
  // Measured: 8 to 24 bytes for each instruction of the program (the most
  // where it is made of the byte ranges of "." and negated brackets), up to
  // 16 for each byte of the translated pattern (the parse of a locale's
  // character classes), and several hundred for the objects.
  compiled_size = 24 * program_size + 16 * std::uint64_t(translated.expression.size()) + 1024;
  compiled_pattern = std::move(compiled);
}

Regular_Expression::~Regular_Expression() = default;

namespace {

bool compiled_match(const re2::RE2& compiled, Text_Reading reading, const std::string& text) {
  // The C library stops reading a text at its first zero byte.
  const re2::StringPiece whole(text.data(), std::min(text.find('\0'), text.size()));
  // ASCII is read alike by both, unless case is folded.
  const bool ascii = std::all_of(whole.begin(), whole.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && reading != Text_Reading::upper_case_characters)
    return re2::RE2::PartialMatch(whole, compiled);
  return re2::RE2::PartialMatch(prepared_text(std::string(whole), reading), compiled);
}

}  // namespace

bool Regular_Expression::matches(const std::string& text) const {
  if (shortcut == match_all) return true;
  if (shortcut == match_nonempty) return !text.empty();
  return compiled_match(*compiled_pattern, reading, text);
}

std::function<bool()> Regular_Expression::match_task(std::string text) const {
  if (shortcut != no_shortcut) return [result = matches(text)] { return result; };
  return [compiled = compiled_pattern, reading = reading, text = std::move(text)] {
    return compiled_match(*compiled, reading, text);
  };
}

std::string Regular_Expression::exact_pattern(const std::string& text) {
  std::string result = "^";
  for (char c : text) {
    if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) result += '\\';
    result += c;
  }
  return result + "$";
}
