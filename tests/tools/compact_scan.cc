/*
 * Splits a compact-syntax request into tokens in one left-to-right pass, skipping whitespace, and
 * moves the decoded text of each quoted literal into its own list while the token list keeps only
 * a placeholder in its place. Two requests can then be compared by their token lists alone to see
 * whether they differ only in literal values. A comment outside a literal, a unicode escape, a
 * trailing backslash or an unclosed quote stops the scan, setting ok to false and recording a
 * reason.
 */
#include "compact_scan.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* const literal_placeholder = "<literal>";

}  // namespace

// Token rules of the query tokenizer, as far as requests of simple
// statements need them: names, numbers with fraction and exponent, quoted
// texts with backslash escapes, "->" and "::", and single characters.
Compact_Scan scan_compact(const std::string& text)
{
  Compact_Scan scan;
  // Returns a copy of the partial scan, so the tokens and literals found before the problem are
  // kept.
  const auto fail = [&scan](const std::string& why) { scan.ok = false; scan.problem = why; return scan; };
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size)
  {
    const char c = text[pos];
    if (is_space(c))
    {
      ++pos;
      continue;
    }
    // A slash starts a comment only when a second slash or a star follows it; a lone slash becomes
    // a one-character token.
    if (c == '/' && pos + 1 < size && (text[pos + 1] == '/' || text[pos + 1] == '*'))
      return fail("comment outside a literal at " + std::to_string(pos));
    if (c == '"' || c == '\'')
    {
      std::string decoded;
      ++pos;
      while (pos < size && text[pos] != c)
      {
        if (text[pos] == '\\')
        {
          if (pos + 1 >= size)
            return fail("literal ends in a backslash");
          const char escaped = text[pos + 1];
          if (escaped == 'u')
            return fail("unicode escape");
          decoded += escaped == 't' ? '\t' : escaped == 'n' ? '\n' : escaped;
          pos += 2;
        }
        else
          decoded += text[pos++];
      }
      if (pos >= size)
        return fail("unterminated literal");
      ++pos;
      scan.shape.push_back(literal_placeholder);
      scan.literals.push_back(decoded);
      continue;
    }
    const std::size_t start = pos;
    if (is_letter(c) || c == '_')
    {
      while (pos < size && (is_letter(text[pos]) || is_digit(text[pos]) || text[pos] == '_'))
        ++pos;
    }
    else if (is_digit(c) || (c == '-' && pos + 1 < size && (is_digit(text[pos + 1]) || text[pos + 1] == '.')))
    {
      // This branch is reached for a digit, or for a minus followed by a digit or a dot. For
      // example, "-.5e-3" becomes one token: the minus, no integer digits, the fraction 5, then
      // the exponent -3. Only a lowercase e opens an exponent.
      ++pos;
      while (pos < size && is_digit(text[pos]))
        ++pos;
      if (pos < size && text[pos] == '.')
        for (++pos; pos < size && is_digit(text[pos]); ++pos) {}
      if (pos < size && text[pos] == 'e')
      {
        ++pos;
        if (pos < size && text[pos] == '-')
          ++pos;
        while (pos < size && is_digit(text[pos]))
          ++pos;
      }
    }
    else if (text.compare(pos, 2, "->") == 0 || text.compare(pos, 2, "::") == 0)
      pos += 2;
    else
      ++pos;
    // Every token that is not a literal, including a single character such as ";" or "(", is
    // stored as its exact source text.
    scan.shape.push_back(text.substr(start, pos - start));
  }
  return scan;
}
