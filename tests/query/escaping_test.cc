#include "query/escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Escape_Case
{
  const char* label;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const Escape_Case& c) { return out << c.label; }

class Xml_Escaper_Test : public testing::TestWithParam<Escape_Case> {};

TEST_P(Xml_Escaper_Test, EscapesEachByteByItsClass)
{
  EXPECT_EQ(xml_escaper(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Bytes, Xml_Escaper_Test, testing::Values(
    Escape_Case{"empty", "", ""},
    Escape_Case{"markup", "a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
    Escape_Case{"greater_than", "x>y", "x&gt;y"},
    Escape_Case{"whitespace_controls", "a\tb\nc\rd", "a&#x09;b&#x0a;c&#x0d;d"},
    Escape_Case{"other_controls", std::string("\x01\x00\x1f\x0b", 4), "????"},
    Escape_Case{"apostrophe_kept", "it's", "it's"},
    Escape_Case{"delete_and_utf8_kept", "\x7f" "caf\xc3\xa9 \xe2\x82\xac", "\x7f" "caf\xc3\xa9 \xe2\x82\xac"},
    Escape_Case{"high_bytes_kept", "\x80\xff\xfe", "\x80\xff\xfe"},
    Escape_Case{"space_kept", " ", " "},
    Escape_Case{"already_escaped_text_is_escaped_again", "&amp;", "&amp;amp;"}));

class Escape_Cstr_Test : public testing::TestWithParam<Escape_Case> {};

TEST_P(Escape_Cstr_Test, EscapesEachByteByItsClass)
{
  EXPECT_EQ(escape_cstr(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Bytes, Escape_Cstr_Test, testing::Values(
    Escape_Case{"empty", "", ""},
    Escape_Case{"whitespace_controls", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
    Escape_Case{"quote_and_backslash", "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
    Escape_Case{"other_controls", std::string("\x00\x01\x1f", 3), "???"},
    Escape_Case{"space_kept", " ", " "},
    Escape_Case{"solidus_and_apostrophe_kept", "a/b'c", "a/b'c"},
    Escape_Case{"markup_kept", "<&>", "<&>"},
    Escape_Case{"delete_and_utf8_kept", "\x7f\xc3\xa9\xff", "\x7f\xc3\xa9\xff"}));

// Every byte that is not escaped must come through unchanged, and every
// escaped byte must leave no raw control byte behind.
TEST(EscapersOverAllBytes, NoControlByteSurvivesAndOthersPassUnchanged)
{
  for (int b = 0; b < 256; ++b)
  {
    const std::string in(1, static_cast<char>(b));
    for (const std::string& out : {xml_escaper(in), escape_cstr(in)})
    {
      for (char c : out)
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "byte " << b;
      if (b >= 0x20 && b != '"' && b != '&' && b != '<' && b != '>' && b != '\\')
        EXPECT_EQ(out, in) << "byte " << b;
    }
  }
}

}  // namespace
