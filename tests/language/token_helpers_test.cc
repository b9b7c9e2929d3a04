// Taking, insisting on and skipping tokens, set clauses and literal
// decoding, with their messages.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "language/token_helpers.h"
#include "tests/query/recording_error_output.h"

namespace {

// A token stream over a text, kept alive with its input.
struct Stream {
  // in is declared before token, so members are initialised in that order and the tokenizer is
  // built over a stream that already exists and lives exactly as long as it.
  explicit Stream(const std::string& text) : in(text), token(in) {}
  std::istringstream in;
  Tokenizer_Wrapper token;
};

using Errors = std::vector<std::string>;

TEST(Text_Token, decodes_literals_and_takes_words) {
  struct Case {
    std::string input;
    std::string value;
    Errors errors;
  };
  const std::vector<Case> cases = {
      {"'a\\tb'", "a\tb", {}},
      {"'a\\nb'", "a\nb", {}},
      {"'\\u00e9'", "\xc3\xa9", {}},
      {"'\\u20AC'", "\xe2\x82\xac", {}},
      {"'\\u41x'", "Ax", {}},
      {"'\\u0001'", "", {"0: Invalid UTF-8 character (value below 32) in escape sequence."}},
      {"'\\ux'", "x", {"0: Invalid UTF-8 character (value below 32) in escape sequence."}},
      {"'it\\'s'", "it's", {}},
      {"\"q\\\"\\\\\"", "q\"\\", {}},
      {"'abc", "ab", {}},
      {"'ab\\", "ab", {}},
      {"-5", "-5", {}},
      {"node", "node", {}},
      {"_x", "_x", {}},
      {"5", "5", {}},
  };
  for (const Case& c : cases) {
    Stream s(c.input);
    Recording_Error_Output errors;
    EXPECT_EQ(get_text_token(s.token, &errors, "Value"), c.value) << c.input;
    EXPECT_EQ(errors.parse_errors, c.errors) << c.input;
    // Every accepted input is a single token, so taking it leaves the stream exhausted.
    EXPECT_FALSE(s.token.good()) << c.input;
  }
}

// A lone "-" and the parentheses are not values. The error quotes the current token, and the
// stream is left on it.
TEST(Text_Token, refuses_other_tokens_without_consuming) {
  for (const std::string input : {"-", "-x", "(", ")"}) {
    Stream s(input);
    Recording_Error_Output errors;
    EXPECT_EQ(get_text_token(s.token, &errors, "Value"), "");
    EXPECT_EQ(errors.parse_errors, Errors{"1: Value expected - '" + *s.token + "' found."});
    EXPECT_TRUE(s.token.good());
  }
  // At the end of input the tokenizer still shows the last token, so the error quotes "x".
  Stream at_end("x");
  ++at_end.token;
  Recording_Error_Output errors;
  EXPECT_EQ(get_text_token(at_end.token, &errors, "Value"), "");
  EXPECT_EQ(errors.parse_errors, Errors{"1: Value expected - 'x' found."});
}

// Only tokens starting with a letter or "_" are identifiers. A refused token is reported and stays
// current, and an accepted one is consumed.
TEST(Identifier_Token, takes_names_only) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"_5", true}, {"name", true}, {"5", false}, {"-5", false}, {"'x'", false}};
  for (const auto& [input, taken] : cases) {
    Stream s(input);
    Recording_Error_Output errors;
    EXPECT_EQ(get_identifier_token(s.token, &errors, "Variable"), taken ? input : "") << input;
    EXPECT_EQ(errors.parse_errors.empty(), taken) << input;
    EXPECT_EQ(s.token.good(), !taken) << input;
  }
}

// One or two expected tokens are joined with "or". Three to five are listed with a comma before
// "or", and the tests fix the exact spacing before "expected".
TEST(Clear_Until_After, messages_for_one_to_five_expected_tokens) {
  EXPECT_EQ(expectation_message({";"}, "x"), "';' expected - 'x' found.");
  EXPECT_EQ(expectation_message({",", "]"}, "x"), "',' or ']' expected - 'x' found.");
  EXPECT_EQ(expectation_message({"a", "b", "c"}, "x"), "'a', 'b', or 'c'  expected - 'x' found.");
  EXPECT_EQ(expectation_message({"a", "b", "c", "d"}, "x"),
            "'a', 'b', 'c', or 'd'  expected - 'x' found.");
  EXPECT_EQ(expectation_message({"a", "b", "c", "d", "e"}, "x"),
            "'a', 'b', 'c', 'd', or 'e'  expected - 'x' found.");
}

// When the current token is already the expected one, the last argument decides whether it is
// stepped over. Otherwise the first wrong token is reported once and skipped up to and past the
// expected one. Running out of input adds "Unexpected end of input" at the end line. A null error
// output is accepted.
TEST(Clear_Until_After, skips_to_the_expected_token) {
  {
    Stream s("; x");
    Recording_Error_Output errors;
    clear_until_after(s.token, &errors, ";", false);
    EXPECT_EQ(*s.token, ";");
    clear_until_after(s.token, &errors, ";", true);
    EXPECT_EQ(*s.token, "x");
    EXPECT_TRUE(errors.parse_errors.empty());
  }
  {
    Stream s("a b ; c");
    Recording_Error_Output errors;
    clear_until_after(s.token, &errors, ";");
    EXPECT_EQ(*s.token, "c");
    EXPECT_EQ(errors.parse_errors, Errors{"1: ';' expected - 'a' found."});
  }
  {
    Stream s("a\nb");
    Recording_Error_Output errors;
    clear_until_after(s.token, &errors, ";");
    EXPECT_FALSE(s.token.good());
    EXPECT_EQ(errors.parse_errors,
              (Errors{"1: ';' expected - 'a' found.", "2: Unexpected end of input."}));
  }
  {
    Stream s("a ]");
    clear_until_after(s.token, nullptr, ",", "]", false);
    EXPECT_EQ(*s.token, "]");
  }
}

// probe_into needs "->", ".", and a name. A stray token before the "." is reported and skipped. A
// name that is not an identifier is reported and left current. Without "->" the result is "_" and
// nothing is consumed. probe_from gives the name after ".", and gives "_" without a name, even for
// a lone "." at the end, with no error.
TEST(Set_Clauses, read_input_and_output_sets) {
  struct Case {
    std::string input;
    std::string name;
    Errors errors;
    std::string next;
  };
  const std::vector<Case> into_cases = {
      {"->.x;", "x", {}, ";"},
      {"-> x . y;", "y", {"1: '.' expected - 'x' found."}, ";"},
      {"->.5;", "", {"1: Variable expected - '5' found."}, "5"},
      {"x", "_", {}, "x"},
  };
  for (const Case& c : into_cases) {
    Stream s(c.input);
    Recording_Error_Output errors;
    EXPECT_EQ(probe_into(s.token, &errors), c.name) << c.input;
    EXPECT_EQ(errors.parse_errors, c.errors) << c.input;
    EXPECT_EQ(*s.token, c.next) << c.input;
  }
  {
    Stream s(".a;");
    EXPECT_EQ(probe_from(s.token, nullptr), "a");
  }
  {
    Stream s("a");
    EXPECT_EQ(probe_from(s.token, nullptr), "_");
  }
  {
    Stream s(".");
    Recording_Error_Output errors;
    EXPECT_EQ(probe_from(s.token, &errors), "_");
    EXPECT_TRUE(errors.parse_errors.empty());
  }
}

// decode_json strips either kind of quote and decodes the same escapes as text tokens. A single
// "'" gives an empty result, and unquoted text passes through. A null error output is accepted
// here.
TEST(Decode_Json, strips_quotes_and_decodes_escapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "abc"},       {"\"a\\\"b\"", "a\"b"}, {"''", ""},
      {"'", ""},            {"'\\u41x'", "Ax"},     {"'\\t\\n'", "\t\n"},
      {"'\\u00e9'", "\xc3\xa9"},
  };
  for (const auto& [input, output] : cases)
    EXPECT_EQ(decode_json(input, nullptr, 1), output) << input;
}

}  // namespace
