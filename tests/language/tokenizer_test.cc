// The token stream: comments, whitespace, quoted texts, numbers, operators,
// UTF-8 sequences and the position of every token.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "language/tokenizer.h"

namespace {

// A token with its line and column, both counted from 1. The equality operator lets EXPECT_EQ
// compare whole token lists.
struct Token_At {
  std::string text;
  uint32_t line;
  uint32_t col;
  bool operator==(const Token_At& o) const {
    return text == o.text && line == o.line && col == o.col;
  }
};

// Prints a token as 'text'@line:col, so failed comparisons are readable.
std::ostream& operator<<(std::ostream& out, const Token_At& t) {
  return out << "'" << t.text << "'@" << t.line << ":" << t.col;
}

// The tokenizer's position is recorded at each token until good() is false. After that, the
// position it has reached at the end of input is written out when asked for.
std::vector<Token_At> tokens_of(const std::string& input, Text_Position* end = nullptr) {
  std::istringstream in(input);
  Tokenizer_Wrapper token(in);
  std::vector<Token_At> result;
  for (; token.good(); ++token)
    result.push_back({*token, token.line_col().first, token.line_col().second});
  if (end)
    *end = token.line_col();
  return result;
}

std::vector<std::string> texts_of(const std::string& input) {
  std::vector<std::string> result;
  for (const Token_At& t : tokens_of(input))
    result.push_back(t.text);
  return result;
}

struct Case {
  std::string input;
  std::vector<std::string> tokens;
};

TEST(Tokenizer, cuts_tokens_by_kind) {
  const std::vector<Case> cases = {
      {"node/*x*/[", {"node", "["}},
      {"/* a **/ x", {"x"}},
      {"/*/ x */y", {"y"}},
      {"a // note", {"a"}},
      {"a//b\nc", {"a", "c"}},
      {"'a//b'", {"'a//b'"}},
      {"\"x /* y */ z\"", {"\"x /* y */ z\""}},
      {"'it\\'s'", {"'it\\'s'"}},
      {":: : -> - -5 -.5 << <= < >> >= > == = != ! || | && &",
       {"::", ":", "->", "-", "-5", "-.5", "<<", "<=", "<", ">>", ">=", ">", "==", "=", "!=",
        "!", "||", "|", "&&", "&"}},
      {"<==", {"<=", "="}},
      {"1e-5x", {"1e-5", "x"}},
      {"12.5e3", {"12.5e3"}},
      {"1. 1e 1e- -.5 -.", {"1.", "1e", "1e-", "-.5", "-."}},
      {"1.5.2", {"1.5", ".", "2"}},
      {"1E5", {"1", "E5"}},
      {"a-1", {"a", "-1"}},
      {"ab\xc3\xa9x", {"ab", "\xc3\xa9", "x"}},
      {"\xe2\x82\xac\xf0\x9f\x98\x80", {"\xe2\x82\xac", "\xf0\x9f\x98\x80"}},
      {"\xc3", {"\xc3"}},
      {"\x80\\", {"\x80", "\\"}},
      {"'abc", {"'abc"}},
      {"'ab\\", {"'ab\\"}},
      {"_a1_b2 x", {"_a1_b2", "x"}},
      {"a / b", {"a", "/", "b"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(texts_of(c.input), c.tokens) << c.input;
}

TEST(Tokenizer, reports_the_position_of_every_token) {
  EXPECT_EQ(tokens_of("a   \t\n  b"),
            (std::vector<Token_At>{{"a", 1, 1}, {"b", 2, 3}}));
  EXPECT_EQ(tokens_of("x\xc3\xa9\ny"),
            (std::vector<Token_At>{{"x", 1, 1}, {"\xc3\xa9", 1, 2}, {"y", 2, 1}}));
  EXPECT_EQ(tokens_of("'a\\\nb' c"),
            (std::vector<Token_At>{{"'a\\\nb'", 1, 1}, {"c", 2, 4}}));
  EXPECT_EQ(tokens_of("/* x\n y */ z"), (std::vector<Token_At>{{"z", 2, 7}}));
  EXPECT_EQ(tokens_of("node[k]"),
            (std::vector<Token_At>{{"node", 1, 1}, {"[", 1, 5}, {"k", 1, 6}, {"]", 1, 7}}));
}

// The end position is the one after the last character. "  \n\n  " ends at 3:3. A line comment
// ends its line even without a line feed, so "// only a comment" ends at 2:1.
TEST(Tokenizer, empty_input_and_end_positions) {
  const std::vector<std::pair<std::string, Text_Position>> cases = {
      {"", {1, 1}},
      {"  \n\n  ", {3, 3}},
      {"// only a comment", {2, 1}},
      {"/* c */\n", {2, 1}},
      {"a // note", {2, 1}},
  };
  for (const auto& [input, end_position] : cases) {
    Text_Position end;
    tokens_of(input, &end);
    EXPECT_EQ(end, end_position) << input;
  }
  // Input with only whitespace is exhausted at once and shows an empty token.
  std::istringstream in(" ");
  Tokenizer_Wrapper token(in);
  EXPECT_FALSE(token.good());
  EXPECT_EQ(*token, "");
}

// Stepping past the end is repeated on purpose: the stream stays exhausted and keeps showing "b".
TEST(Tokenizer, keeps_the_last_token_once_exhausted) {
  std::istringstream in("a b");
  Tokenizer_Wrapper token(in);
  ++token;
  EXPECT_TRUE(token.good());
  EXPECT_EQ(*token, "b");
  ++token;
  ++token;
  EXPECT_FALSE(token.good());
  EXPECT_EQ(*token, "b");
}

TEST(Tokenizer, marks_an_unterminated_block_comment) {
  std::istringstream open("a\n/* never closed\n b");
  Tokenizer_Wrapper token(open);
  EXPECT_EQ(*token, "a");
  ++token;
  EXPECT_FALSE(token.good());
  EXPECT_TRUE(token.comment_unterminated());
  EXPECT_EQ(token.unterminated_comment_line(), 2u);

  std::istringstream closed("a /* closed */");
  Tokenizer_Wrapper other(closed);
  EXPECT_FALSE(other.comment_unterminated());
}

}  // namespace
