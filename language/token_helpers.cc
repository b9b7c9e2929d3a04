#include "language/token_helpers.h"

#include "query/error_output.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A null error output drops the message.
void report(Error_Output* error_output, const std::string& message, int line) {
  if (error_output)
    error_output->add_parse_error(message, line);
}

std::string label_message(const std::string& label, const std::string& found) {
  return label + " expected - '" + found + "' found.";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Up to four hexadecimal digits from `pos` (bounded by `end`) as UTF-8.
std::string utf8_from_hex(const std::string& text, std::string::size_type& pos,
                          std::string::size_type end, Error_Output* error_output) {
  // At most four digits are read, so the value stays at or below 0xFFFF and three bytes suffice.
  // Reading stops at the first non-hex character or at `end`. Example: "00e9" is 233, written as
  // 0xC3 0xA9.
  unsigned int value = 0;
  for (int digits = 0; digits < 4 && pos < end && hex_value(text[pos]) >= 0; ++digits, ++pos)
    value = 16 * value + static_cast<unsigned int>(hex_value(text[pos]));
  std::string result;
  // No digits at all give 0, which lands here: reported, and nothing is appended.
  if (value < 32) {
    report(error_output, "Invalid UTF-8 character (value below 32) in escape sequence.", 0);
  } else if (value <= 127) {
    result += static_cast<char>(value);
  } else if (value <= 2047) {
    result += static_cast<char>(0xC0 | (value >> 6));
    result += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    result += static_cast<char>(0xE0 | (value >> 12));
    result += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    result += static_cast<char>(0x80 | (value & 0x3F));
  }
  return result;
}

// Appends the meaning of the escape whose backslash stands at `pos`; `pos`
// moves past the escape. The escaped character may lie at `text.size()-1`.
void decode_escape(const std::string& text, std::string::size_type& pos, std::string& out,
                   Error_Output* error_output) {
  if (pos + 1 >= text.size()) {
    // A lone backslash at the very end (a cut-off literal) yields nothing.
    pos = text.size();
    return;
  }
  const char c = text[pos + 1];
  if (c == 'u') {
    out += decode_to_utf8(text, pos, error_output);
    return;
  }
  out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
  pos += 2;
}

}  // namespace

std::string decode_to_utf8(const std::string& text, std::string::size_type& pos,
                           Error_Output* error_output) {
  // Skips the backslash and the "u" in front of the digits.
  pos += 2;
  return utf8_from_hex(text, pos, text.size(), error_output);
}

std::string get_text_token(Tokenizer_Wrapper& token, Error_Output* error_output,
                           const std::string& label) {
  const std::string& t = *token;
  if (token.good() && !t.empty()) {
    const char c = t[0];
    // The first and last characters are taken as the quotes and dropped, and text between escapes
    // is copied unchanged. Example: a quoted a\tb yields "a", a tab, then "b".
    if (c == '\'' || c == '"') {
      std::string result;
      std::string::size_type start = 1;
      std::string::size_type k = t.find('\\', start);
      // Set when an escape consumed the last character, where the closing quote stands; no tail is
      // copied then.
      bool reached_end = false;
      while (k != std::string::npos) {
        result += t.substr(start, k - start);
        decode_escape(t, k, result, error_output);
        start = k;
        reached_end = start >= t.size();
        k = reached_end ? std::string::npos : t.find('\\', start);
      }
      if (!reached_end && start < t.size() - 1)
        result += t.substr(start, t.size() - 1 - start);
      ++token;
      return result;
    }
    // An unquoted value must start with a letter, digit or "_", or be "-" followed by a digit; "-"
    // alone is rejected.
    if (is_letter(c) || is_digit(c) || c == '_' ||
        (c == '-' && t.size() > 1 && is_digit(t[1]))) {
      std::string result = t;
      ++token;
      return result;
    }
  }
  // On failure nothing is consumed and "" is returned.
  report(error_output, label_message(label, t), token.line());
  return "";
}

std::string get_identifier_token(Tokenizer_Wrapper& token, Error_Output* error_output,
                                 const std::string& label) {
  const std::string& t = *token;
  if (token.good() && !t.empty() && (is_letter(t[0]) || t[0] == '_')) {
    std::string result = t;
    ++token;
    return result;
  }
  report(error_output, label_message(label, t), token.line());
  return "";
}

void process_after(Tokenizer_Wrapper& token, Error_Output* error_output, bool consume) {
  if (!token.good())
    report(error_output, "Unexpected end of input.", token.line());
  else if (consume)
    ++token;
}

std::string expectation_message(const std::vector<std::string>& expected,
                                const std::string& found) {
  // expected must hold at least one token. Example: {"(", "{"} with "x" gives "'(' or '{' expected
  // - 'x' found."
  std::string message = "'" + expected[0];
  if (expected.size() == 2) {
    message += "' or '" + expected[1] + "' expected";
  } else if (expected.size() > 2) {
    for (std::size_t i = 1; i + 1 < expected.size(); ++i)
      message += "', '" + expected[i];
    message += "', or '" + expected.back() + "'  expected";
  } else {
    message += "' expected";
  }
  return message + " - '" + found + "' found.";
}

void clear_until_after(Tokenizer_Wrapper& token, Error_Output* error_output,
                       const std::vector<std::string>& expected, bool consume) {
  auto is_expected = [&]() {
    for (const std::string& e : expected)
      if (*token == e)
        return true;
    return false;
  };
  // Only the first mismatching token is reported; the tokens after it are skipped silently until
  // an expected one or the end of input.
  if (!is_expected()) {
    report(error_output, expectation_message(expected, *token), token.line());
    ++token;
  }
  while (token.good() && !is_expected())
    ++token;
  // With consume false the expected token stays current for the caller to test.
  process_after(token, error_output, consume);
}

void clear_until_after(Tokenizer_Wrapper& token, Error_Output* error_output,
                       const std::string& a, bool consume) {
  clear_until_after(token, error_output, std::vector<std::string>{a}, consume);
}

void clear_until_after(Tokenizer_Wrapper& token, Error_Output* error_output,
                       const std::string& a, const std::string& b, bool consume) {
  clear_until_after(token, error_output, std::vector<std::string>{a, b}, consume);
}

void clear_until_after(Tokenizer_Wrapper& token, Error_Output* error_output,
                       const std::string& a, const std::string& b, const std::string& c,
                       bool consume) {
  clear_until_after(token, error_output, std::vector<std::string>{a, b, c}, consume);
}

std::string probe_into(Tokenizer_Wrapper& token, Error_Output* error_output) {
  // Example: "->.a" yields "a". After "->", anything before "." is reported and skipped.
  if (!token.good() || *token != "->")
    return "_";
  ++token;
  clear_until_after(token, error_output, ".");
  if (!token.good())
    return "_";
  return get_identifier_token(token, error_output, "Variable");
}

std::string probe_from(Tokenizer_Wrapper& token, Error_Output* error_output) {
  if (!token.good() || *token != ".")
    return "_";
  ++token;
  if (!token.good())
    return "_";
  return get_identifier_token(token, error_output, "Variable");
}

std::string decode_json(const std::string& text, Error_Output* error_output,
                        unsigned int first) {
  // With first zero the whole text is decoded, quoted or not.
  if (first != 0 && (text.empty() || (text[0] != '\'' && text[0] != '"')))
    return text;
  // A text too short to hold both ends yields "".
  if (text.size() < 2 * first)
    return "";
  const std::string::size_type end = text.size() - first;
  std::string result;
  result.reserve(text.size());
  std::string::size_type pos = first;
  while (pos < end) {
    if (text[pos] != '\\') {
      result += text[pos++];
      continue;
    }
    // Reached only with first zero: a backslash as the text's last character is dropped.
    if (pos + 1 >= text.size()) {
      ++pos;
      continue;
    }
    const char c = text[pos + 1];
    if (c == 'u') {
      pos += 2;
      result += utf8_from_hex(text, pos, end, error_output);
    } else {
      result += c == 't' ? '\t' : c == 'n' ? '\n' : c;
      pos += 2;
    }
  }
  return result;
}
