/*
 * Checks xml_escaper, escape_cstr and valid_utf8 byte class by byte class. Parameterised tables
 * cover each escaper on its own, a sweep over all 256 single bytes checks both escapers together,
 * and a shared table of valid and broken sequences checks all three functions at once. The two
 * escapers rewrite different ASCII bytes: XML markup and numeric references for one, backslash
 * escapes for the other. Both turn the remaining control bytes into "?" and broken UTF-8 into the
 * replacement sequence, and only the XML one also replaces the two noncharacters.
 */
#include "query/escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One named case; the label is all that gets printed, so a failing parameter shows a readable name
// instead of raw control or high bytes.
struct Escape_Case
{
  const char* label;
  std::string input;
  std::string expected;
};

// gtest prints parameters with operator<<, which is why this is declared for Escape_Case.
std::ostream& operator<<(std::ostream& out, const Escape_Case& c) { return out << c.label; }

class Xml_Escaper_Test : public testing::TestWithParam<Escape_Case> {};

TEST_P(Xml_Escaper_Test, EscapesEachByteByItsClass)
{
  EXPECT_EQ(xml_escaper(GetParam().input), GetParam().expected);
}

// The other_controls input is built with an explicit length of 4 because its embedded zero byte
// would otherwise end the literal early. The last case shows that text which already looks escaped
// is escaped once more.
INSTANTIATE_TEST_SUITE_P(Bytes, Xml_Escaper_Test, testing::Values(
    Escape_Case{"empty", "", ""},
    Escape_Case{"markup", "a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
    Escape_Case{"greater_than", "x>y", "x&gt;y"},
    Escape_Case{"whitespace_controls", "a\tb\nc\rd", "a&#x09;b&#x0a;c&#x0d;d"},
    Escape_Case{"other_controls", std::string("\x01\x00\x1f\x0b", 4), "????"},
    Escape_Case{"apostrophe_kept", "it's", "it's"},
    Escape_Case{"delete_and_utf8_kept", "\x7f" "caf\xc3\xa9 \xe2\x82\xac", "\x7f" "caf\xc3\xa9 \xe2\x82\xac"},
    Escape_Case{"invalid_utf8_replaced", "\x80\xff<\xfe", "\xef\xbf\xbd\xef\xbf\xbd&lt;\xef\xbf\xbd"},
    Escape_Case{"xml_noncharacters_replaced", "a\xef\xbf\xbe" "b\xef\xbf\xbf", "a\xef\xbf\xbd" "b\xef\xbf\xbd"},
    Escape_Case{"their_neighbours_kept", "\xef\xbf\xbd\xef\xbf\xbc\xef\xbe\xbf\xf0\x9f\xbf\xbe",
                "\xef\xbf\xbd\xef\xbf\xbc\xef\xbe\xbf\xf0\x9f\xbf\xbe"},
    Escape_Case{"cut_noncharacter_replaced_as_invalid", "\xef\xbf", "\xef\xbf\xbd"},
    Escape_Case{"space_kept", " ", " "},
    Escape_Case{"already_escaped_text_is_escaped_again", "&amp;", "&amp;amp;"}));

class Escape_Cstr_Test : public testing::TestWithParam<Escape_Case> {};

TEST_P(Escape_Cstr_Test, EscapesEachByteByItsClass)
{
  EXPECT_EQ(escape_cstr(GetParam().input), GetParam().expected);
}

// Unlike the XML escaper, escape_cstr keeps markup and the noncharacters and backslash-escapes the
// quote and the backslash. In invalid_utf8_replaced, a broken lead byte followed by a quote gives
// one replacement and then the escaped quote, so the quote is not absorbed into the broken
// sequence.
INSTANTIATE_TEST_SUITE_P(Bytes, Escape_Cstr_Test, testing::Values(
    Escape_Case{"empty", "", ""},
    Escape_Case{"whitespace_controls", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
    Escape_Case{"quote_and_backslash", "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
    Escape_Case{"other_controls", std::string("\x00\x01\x1f", 3), "???"},
    Escape_Case{"space_kept", " ", " "},
    Escape_Case{"solidus_and_apostrophe_kept", "a/b'c", "a/b'c"},
    Escape_Case{"markup_kept", "<&>", "<&>"},
    Escape_Case{"delete_and_utf8_kept", "\x7f\xc3\xa9", "\x7f\xc3\xa9"},
    Escape_Case{"invalid_utf8_replaced", "\xc3\"\xff", "\xef\xbf\xbd\\\"\xef\xbf\xbd"},
    Escape_Case{"noncharacters_kept", "\xef\xbf\xbe\xef\xbf\xbf", "\xef\xbf\xbe\xef\xbf\xbf"}));

// Every byte that is not escaped must come through unchanged, and every
// escaped byte must leave no raw control byte behind.
TEST(EscapersOverAllBytes, NoControlByteSurvivesAndOthersPassUnchanged)
{
  // A single byte at or above 0x80 can never be a whole sequence, so both escapers must give
  // exactly one replacement. Printable ASCII other than the five special characters, and 0x7f as
  // well, must come out equal to the input. Bytes below 0x20 are only checked for leaving nothing
  // below 0x20, because the two escapers rewrite them differently.
  for (int b = 0; b < 256; ++b)
  {
    const std::string in(1, static_cast<char>(b));
    for (const std::string& out : {xml_escaper(in), escape_cstr(in)})
    {
      for (char c : out)
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "byte " << b;
      if (b >= 0x80)
        EXPECT_EQ(out, "\xef\xbf\xbd") << "byte " << b;  // never valid UTF-8 alone
      else if (b >= 0x20 && b != '"' && b != '&' && b != '<' && b != '>' && b != '\\')
        EXPECT_EQ(out, in) << "byte " << b;
    }
  }
}

// Each maximal part of an invalid sequence that a valid one could begin
// with becomes one U+FFFD, as Python's decoder and the Unicode standard's
// examples have it; valid sequences, up to U+10FFFF, pass unchanged, but
// for U+FFFE and U+FFFF in XML, which cannot carry them.
TEST(Valid_Utf8, ReplacesEachMaximalInvalidPartOnce)
{
  const std::string r = "\xef\xbf\xbd";
  struct Case
  {
    std::string input;
    std::string expected;
    // Left empty, the XML escaper must agree with valid_utf8; only the case holding a noncharacter
    // sets it.
    std::string xml_expected = "";  // when it differs
  };
  // A broken run counts once however many bytes it has, so the last case gives four replacements
  // for eight bytes. A surrogate, an overlong form or a value past the top gives one replacement
  // per byte, because no valid sequence could begin that way.
  const Case cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xed\x9f\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\xed\x9f\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf",
       "\xed\x9f\xbf" + r + "\xf4\x8f\xbf\xbf"},
      {"\xff\xfe", r + r},
      {"\x80", r},
      {"\xc2", r},
      {"ab\xe2\x82", "ab" + r},
      {"\xe2\x82" "a", r + "a"},
      {"\xf0\x9f\x98x", r + "x"},
      {"\xed\xa0\x80", r + r + r},          // a surrogate
      {"\xc0\xaf", r + r},                  // overlong
      {"\xe0\x80\x80", r + r + r},          // overlong
      {"\xf4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xf8\x88\x80\x80\x80", r + r + r + r + r},
      {"\xe1\x80\xe2\xf0\x91\x92\xf1\xbf" "A", r + r + r + r + "A"},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(valid_utf8(c.input), c.expected) << c.input;
    EXPECT_EQ(xml_escaper(c.input), c.xml_expected.empty() ? c.expected : c.xml_expected) << c.input;
    EXPECT_EQ(escape_cstr(c.input), c.expected) << c.input;
  }
}

}  // namespace
