// The console error output, the output frame and the request intake.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "output/console_output.h"
#include "output/request_intake.h"
#include "output/web_output.h"
#include "tests/query/recording_error_output.h"

namespace {

// Sends one message of every kind to a console output at the given level and returns what reached
// stderr. The error flags are checked as well, since they are expected to be set even where
// nothing is printed.
std::string console_lines(uint32_t level) {
  Console_Output out(level);
  testing::internal::CaptureStderr();
  out.add_encoding_error("e");
  out.add_parse_error("p", -3);
  out.add_static_error("s", 4);
  out.add_encoding_remark("r");
  out.runtime_error("x");
  out.runtime_remark("y");
  out.display_statement_progress(3725, "query", 3, 7, {{2, 10}});
  std::string text = testing::internal::GetCapturedStderr();
  // This also holds at level 1, where the captured text is empty.
  EXPECT_TRUE(out.display_encoding_errors());
  EXPECT_TRUE(out.display_parse_errors());
  EXPECT_TRUE(out.display_static_errors());
  return text;
}

TEST(Console_Output, each_level_prints_its_kinds_and_records_errors_at_every_level) {
  const std::string errors =
      "encoding error: e\nline -3: parse error: p\nline 4: static error: s\n";
  const std::string progress = "After 1h2m5s: in \"query\", part 3, on line 7. Stack: 2 of 10\n";
  // Each level adds to the one below it. Level 2 prints errors, level 3 adds progress, level 4
  // adds remarks, and level 5 prints the same as 4. A negative line such as -3 is printed as it
  // is.
  const std::pair<uint32_t, std::string> cases[] = {
      {1, ""},
      {2, errors + "runtime error: x\n"},
      {3, errors + "runtime error: x\n" + progress},
      {4, errors + "encoding remark: r\nruntime error: x\nruntime remark: y\n" + progress},
      {5, errors + "encoding remark: r\nruntime error: x\nruntime remark: y\n" + progress}};
  for (const auto& [level, expected] : cases)
    EXPECT_EQ(console_lines(level), expected) << "level " << level;
}

TEST(Web_Output, an_error_before_the_document_opens_an_escaped_html_page) {
  testing::internal::CaptureStdout();
  {
    Web_Output out(http_get, "", false, 2, nullptr);
    out.add_parse_error("a<b", 5);
    out.write_payload_header("", "t", "", false);
  }
  const std::string page = testing::internal::GetCapturedStdout();
  // Finding the text at position 0 with rfind works as a check that the page starts with it.
  EXPECT_EQ(page.rfind("Status: 400 Bad Request\nContent-type: text/html; charset=utf-8\n\n", 0),
            0u);
  // The '<' in the message is escaped as &lt; inside the HTML page.
  EXPECT_NE(page.find("line 5: parse error: a&lt;b </p>\n"), std::string::npos);
  // The last 17 characters are "\n</body>\n</html>\n": three newlines, seven for each closing tag.
  EXPECT_EQ(page.substr(page.size() - 17), "\n</body>\n</html>\n");
}

// result is the text that autocomplete returns, and errors are the encoding errors it records.
struct Intake_Case {
  const char* name;
  std::string input;
  uint32_t limit;
  std::string result;
  std::vector<std::string> errors;
};

class Request_Intake : public ::testing::TestWithParam<Intake_Case> {};

TEST_P(Request_Intake, checks_and_completes_the_request) {
  Recording_Error_Output errors;
  std::string input = GetParam().input;
  EXPECT_EQ(autocomplete(input, &errors, GetParam().limit), GetParam().result);
  EXPECT_EQ(errors.encoding_errors, GetParam().errors);
}

// Put in front of XML input that lacks its own declaration.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// With a limit of 10, the 11-character input is rejected while exactly 10 passes. The limit is
// reported in MB: 10 / 1048576 is about 9.53674e-06. Input whose first non-blank character is not
// '<' is left as it is, as is input with its own declaration. Otherwise the leading whitespace is
// dropped and the declaration added, and content without an osm-script root is also wrapped in
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Request_Intake,
    ::testing::Values(
        Intake_Case{"empty", "", 100, "", {"Your input is empty."}},
        Intake_Case{"blank", " \n\t", 100, "", {"Your input contains only whitespace."}},
        Intake_Case{"too_long",
                    std::string(11, 'x'),
                    10,
                    std::string(11, 'x'),
                    {"Input Input too long (length: 11). The maximum query length is "
                     "9.53674e-06 MB."}},
        Intake_Case{"exactly_the_limit", std::string(10, 'x'), 10, std::string(10, 'x'), {}},
        Intake_Case{"compact_form_unchanged", " node;", 100, " node;", {}},
        Intake_Case{"own_declaration_unchanged", "\n<?xml?><a/>", 100, "\n<?xml?><a/>", {}},
        Intake_Case{"root_present", "\n <osm-script/>", 100, declaration + "<osm-script/>", {}},
        Intake_Case{"root_added",
                    "<print/>",
                    100,
                    declaration + "<osm-script>\n<print/>\n</osm-script>\n",
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Console_Case {
  const char* name;
  std::string input;
  Console_Input expected;
};

class Console_Intake : public ::testing::TestWithParam<Console_Case> {};

// Only the start of the input is held; its length and whether it is blank
// are still known for the whole.
TEST_P(Console_Intake, keeps_the_start_and_measures_the_whole) {
  std::istringstream input(GetParam().input);
  // Standard input is pointed at the test string. The original buffer is restored and the stream
  // state cleared, so the end of this input does not leave std::cin failed for later tests.
  std::streambuf* const original = std::cin.rdbuf(input.rdbuf());
  const Console_Input read = cgi_post_to_text(8);
  std::cin.rdbuf(original);
  std::cin.clear();
  EXPECT_EQ(read.text, GetParam().expected.text);
  EXPECT_EQ(read.length, GetParam().expected.length);
  EXPECT_EQ(read.blank, GetParam().expected.blank);
}

// Reading appends a newline, so the length counts one more than the input: "node;\n" gives 7. Only
// the first 8 characters are kept, and blank reflects the whole input, so 200000 spaces followed
// by an x is not blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, Console_Intake,
    ::testing::Values(
        Console_Case{"empty", "", {"\n", 1, true}},
        Console_Case{"short", "node;\n", {"node;\n\n", 7, false}},
        Console_Case{"long", std::string(5000000, 'x'), {"xxxxxxxx", 5000001, false}},
        Console_Case{"blank_start_of_a_long_input",
                     std::string(200000, ' ') + "x",
                     {"        ", 200002, false}},
        Console_Case{"long_and_blank", std::string(200000, '\t'), {"\t\t\t\t\t\t\t\t", 200001, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Console_Intake, a_long_input_with_a_blank_start_is_too_long_rather_than_blank) {
  Recording_Error_Output errors;
  std::string start(11, ' ');
  // The held start is 11 spaces, but the whole length passed is 30 and marked not blank. The error
  // reports that length instead of complaining about whitespace.
  autocomplete(start, &errors, 10, 30, false);
  EXPECT_EQ(errors.encoding_errors,
            std::vector<std::string>{"Input Input too long (length: 30). The maximum query "
                                     "length is 9.53674e-06 MB."});
}

}  // namespace
