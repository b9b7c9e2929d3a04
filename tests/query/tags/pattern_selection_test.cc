// Tag patterns select exactly what the C library's regcomp/regexec select
// under "C.UTF-8", on every key and value of a real extract, and refuse the
// same malformed patterns; hostile patterns compile and match in bounded
// time and memory or are refused.

#include <gtest/gtest.h>

#include <locale.h>
#include <regex.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "query/tags/regular_expression.h"
#include "testing/db_builder/osm_file_reader.h"

namespace {

const std::string kExtract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";

// The C library's own answer, under the locale patterns are read in.
class Library_Pattern {
 public:
  Library_Pattern(const std::string& pattern, bool match_case) {
    locale_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    const locale_t previous = uselocale(locale_);
    compiled_ = regcomp(&pattern_, pattern.c_str(),
                        REG_EXTENDED | REG_NOSUB | (match_case ? 0 : REG_ICASE)) == 0;
    uselocale(previous);
  }
  ~Library_Pattern() {
    if (compiled_) regfree(&pattern_);
    freelocale(locale_);
  }
  bool compiled() const { return compiled_; }
  bool matches(const std::string& text) const {
    const locale_t previous = uselocale(locale_);
    const bool result = regexec(&pattern_, text.c_str(), 0, nullptr, 0) == 0;
    uselocale(previous);
    return result;
  }

 private:
  locale_t locale_;
  regex_t pattern_;
  bool compiled_ = false;
};

std::unique_ptr<Regular_Expression> compile(const std::string& pattern, bool match_case,
                                            int* error_no = nullptr) {
  try {
    return std::make_unique<Regular_Expression>(pattern, match_case);
  } catch (const Regular_Expression_Error& error) {
    if (error_no) *error_no = error.error_no;
    return nullptr;
  }
}

// Every distinct key and value of the extract, and a few texts of our own
// for what it lacks (invalid UTF-8, line breaks, the Kelvin sign, ...).
const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = [] {
    std::set<std::string> distinct = {
        "",  "\xff", "a\xffz", "\xc3", "line\nbreak", "K\xe2\x84\xaa", "\xc5\xbf", "stra\xc3\x9f" "e",
        "\xc4\xb1", "_", "{1}", "a{,2}b", "]", "-", "\\", "x\ty", "\xd9\xa3", "\xf0\x9d\x90\x80",
        // line breaks beside what anchors may see
        "a\nb", "\n", "\n\n", "a\n", "\nb",
        // letters that fold to ASCII ones
        "i", "I", "j", "k", "K", "s", "S", "t", "T", "\xc5\xbf" "a",
        // invalid UTF-8: encoded surrogates, beyond U+10FFFF, overlong, cut
        "\xed\xa0\x80", "surr\xed\xa0\x80", "SURR\xed\xbf\xbf", "\xf4\x90\x80\x80", "\xc0\xaf",
        "ab\xe2\x82", "\xe2\x82", "\xc3\xa9\xff", "\x7f\x80", "x\x01", "\xf5\x80\x80\x80",
        "\xf8\x88\x80\x80\x80", "\xfc\x84\x80\x80\x80\x80", "\xe0\x80\x80", "\xf0\x80\x80\x80",
        "\xe2\xc3\xa9", "\xed\xa0\x80\xc3\xa9", "a\nb\nc", "\na\n", "a\n\nb", "b\nb", "\n\nb",
        "ab\n", "x\nab", "aa\nb", "xb"};
    const tessel::db_builder::Osm_Data data = tessel::db_builder::read_osm_file(kExtract);
    const auto add = [&](const auto& elements) {
      for (const auto& element : elements)
        for (const auto& [key, value] : element.tags) {
          distinct.insert(key);
          distinct.insert(value);
        }
    };
    add(data.nodes);
    add(data.ways);
    add(data.relations);
    return std::vector<std::string>(distinct.begin(), distinct.end());
  }();
  return all;
}

TEST(Tag_Pattern_Selection, same_texts_as_the_c_library_on_the_extract) {
  ASSERT_GT(texts().size(), 3800u);  // the extract's keys and values
  const char* const patterns[] = {
      // real ones
      "^Rue", "^(primary|secondary|tertiary)(_link)?$", "[0-9]+", "^[0-9]{5}$", "Monaco",
      "^Av\\.", "^(de|du|des|la|le) ", "(^| )la( |$)", "Saint|St\\.", "ô|û|è|é", "[éèêë]",
      "Ç", "^[A-Z][a-z]+$", "[A-Za-z]+", "^[^;]*;[^;]*$", "^.{1,3}$", "^.{20,}$", "^$",
      "^yes|no$", "[[:upper:]]{3,}", "[[:alpha:]]+ [[:digit:]]+", "^[[:space:]]|[[:space:]]$",
      "[[:punct:]]", "[^[:alnum:] ]", "[[:lower:]]", "[[:xdigit:]]{6}", "[[:cntrl:]]",
      "[[:graph:]]", "[[:print:]]", "[[:blank:]]", "\\w+-\\w+", "\\s\\S", "\\W", "^.$", "..",
      // odd ones
      "[^a-z]", "[]a]", "[^]a]", "[a-]", "[--/]", "[[.-.]-0]", "[[=e=]]", "[[.a.]-c]",
      "a{,2}b", "a{2}{2}", "(a|)+n", "()", "a**", "x{0}", "x{0,}y", "o{1,}n", "\\`M", "o\\'",
      "\\.", "\\é", "\\a", "\\A", "\\{1}", "}", "a)", "[\\w]", "[Z-a]", "a|", "|b", "(^a|b$)",
      "x*", "(x*)*y", "^\xc5\xbf", "k", "s", "\xc4\xb1", "\xc3\x9f", "(?)", "a{01}",
      // a line break beside an anchor
      "a$\nb", "a\n^b", "$.", ".^", "$$.", "^.", "a$", "^b", "($)(.)", "(.)(^)b", "\n^", "$\n",
      // ... and one that may also stand at an end of the match
      "a?^b", "x*^a", "(^a)*", "(a$)+", "a$\n?", "(a|\n)*^b", "(.$)*", "(\n|^)+b", "$?.",
      "(^|a)(^|b)", "((a|\n)?^)*b", "(.?$.?)+",
      // range ends and names that fold to ASCII letters
      "[\xc4\xb1-k]", "[a-\xc4\xb1]", "[\xc5\xbf-t]", "[[.\xc4\xb1.]]", "[[=\xc5\xbf=]]",
      "[[.\xc5\xbf.]-z]", "[K-\xc5\xbf]",
      // a backslash in a bracket is literal, also after a class
      "[[:digit:]\\1]", "[[:alpha:]\\]", "[[=a=]\\2]",
      // what invalid UTF-8 in a text is ("." alone is not among them: it
      // selects every non-empty text, also one of bytes that form no
      // character, which the library's "." does not take)
      "[^[:print:]]", "surr.", "SURR.", "[^\x01-\x7f]", "[^a]",
      "^.$", "^..$", "\\W", "[[:cntrl:]]",
  };
  for (const char* pattern : patterns) {
    for (const bool match_case : {true, false}) {
      SCOPED_TRACE(std::string(pattern) + (match_case ? "" : " (without regard to case)"));
      const Library_Pattern library(pattern, match_case);
      const std::unique_ptr<Regular_Expression> ours = compile(pattern, match_case);
      ASSERT_EQ(ours != nullptr, library.compiled());
      if (!ours) continue;
      int differences = 0;
      for (const std::string& text : texts()) {
        if (ours->matches(text) == library.matches(text)) continue;
        if (++differences <= 3) ADD_FAILURE() << "on \"" << text << "\"";
      }
      EXPECT_EQ(differences, 0);
    }
  }
}

TEST(Tag_Pattern_Selection, refuses_what_the_c_library_refuses) {
  const char* const patterns[] = {
      "(",       "(a",        "a{",       "a{1",        "a{1,2",     "a{x}",      "a{2,1}",
      "a{ 1}",   "a{1,2,3}",  "a{}",      "*a",         "+a",        "{1}",       "a|*b",
      "(*a)",    "^*",        "a$*",      "x\\`*",      "[a",        "[^",        "[]",
      "[a-",     "[[:foo:]]", "[[:alpha]", "[[:]",      "[[=]",      "[[.]",      "[z-a]",
      "[a-c-e]", "[[.ab.]]",  "[à-ÿ]",    "[a-é]",      "[[=é=]]",   "[[:alpha:]-z]",
      "a\\",     "a{32768}",  "[[:combining:]]",
  };
  for (const char* pattern : patterns) {
    for (const bool match_case : {true, false}) {
      SCOPED_TRACE(pattern);
      ASSERT_FALSE(Library_Pattern(pattern, match_case).compiled());
      EXPECT_EQ(compile(pattern, match_case), nullptr);
    }
  }
  // With case folded, the range's ends are compared in upper case.
  ASSERT_FALSE(Library_Pattern("[Z-a]", false).compiled());
  EXPECT_EQ(compile("[Z-a]", false), nullptr);
}

// Valid for the C library, but refused: back-references and word
// boundaries have no linear-time match, repetitions beyond the matcher's
// limits would make it compile for long, and a "^" and a "$" that may
// each both stand at an end of the match and beside matched characters
// would need the pattern written out for every pair of their contexts.
TEST(Tag_Pattern_Selection, refuses_patterns_beyond_linear_matching) {
  struct Case {
    const char* pattern;
    int error_no;
  };
  const Case cases[] = {
      {"(a)\\1", Regular_Expression_Error::back_reference},
      {"\\bRue\\b", Regular_Expression_Error::word_boundary},
      {"\\<Rue", Regular_Expression_Error::word_boundary},
      {"e\\>", Regular_Expression_Error::word_boundary},
      {"a\\B", Regular_Expression_Error::word_boundary},
      {"a{1001}", Regular_Expression_Error::too_large},
      {"(a{0,255}){0,255}$", Regular_Expression_Error::too_large},
      {"((((a{100}){100}){100}){100})", Regular_Expression_Error::too_large},
      {"[[:alpha:]]{1,255}[[:alpha:]]{1,255}!", Regular_Expression_Error::too_large},
      {"a?^b$c?", Regular_Expression_Error::anchor_in_two_contexts},
      {"(^a$)*", Regular_Expression_Error::anchor_in_two_contexts},
  };
  for (const Case& c : cases) {
    int error_no = 0;
    EXPECT_EQ(compile(c.pattern, true, &error_no), nullptr) << c.pattern;
    EXPECT_EQ(error_no, c.error_no) << c.pattern;
  }
}

// Patterns that kept the C library busy for minutes or gigabytes, on texts
// that make it backtrack: each now compiles and answers at once (a hang
// would show as the test's timeout).
TEST(Tag_Pattern_Selection, hostile_patterns_compile_and_match_at_once) {
  const std::string letters(20000, 'a');
  const std::string long_word = std::string(5000, 'x') + "!";
  const std::string letters_then_digit = letters + "1";
  struct Case {
    const char* pattern;
    const std::string& text;
    bool matches;
  };
  const Case cases[] = {
      {"a?++++++++++++", letters, true},
      {"a?+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++", letters, true},
      {"[[:alpha:]]{1,50}[[:alpha:]]{1,50}!", letters, false},
      {"[[:alpha:]]{1,50}[[:alpha:]]{1,50}!", long_word, true},
      {"(a{0,30}){0,30}$", letters, true},
      {"(a*)*b", letters, false},
      {"(a|aa)+$", letters, true},
      {"^(([a-z])+.)+[A-Z]([a-z])+$", letters_then_digit, false},
  };
  for (const Case& c : cases) {
    for (const bool match_case : {true, false}) {
      const std::unique_ptr<Regular_Expression> pattern = compile(c.pattern, match_case);
      ASSERT_NE(pattern, nullptr) << c.pattern;
      EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern;
    }
  }
}

}  // namespace
