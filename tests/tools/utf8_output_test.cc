// Every output format stays valid UTF-8 whatever bytes the database or the
// request hold: invalid sequences and encoded surrogates come out as U+FFFD,
// exactly where Python's decoder puts them, and xmllint, Python's json and
// csv readers and html5lib accept the documents. U+FFFE and U+FFFF, valid
// UTF-8 but no XML characters, come out as U+FFFD in XML and HTML only.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "node_database.h"
#include "program_runner.h"

namespace {

using namespace tessel::db_builder;

const std::string program = TESSEL_QUERY_PROGRAM;

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xf];
  }
  return out;
}

// The database's texts: invalid bytes, a cut sequence, an encoded
// surrogate, an overlong form, and valid text that must pass unchanged.
const std::string bad_name = "\xff\xfe";
const std::string bad_key = "k\xc0";
const std::string valid_note = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80";
const std::string surrogate = "\xed\xa0\x80";
const std::string cut = "ab\xe2\x82";
const std::string overlong = "\xc0\xaf\xf4\x90\x80\x80";
const std::string bad_user = "us\xff" "er";
const std::string noncharacters = "a\xef\xbf\xbe" "b\xef\xbf\xbf";
const std::string noncharacter_key = "k\xef\xbf\xbf";

Node_Database* const database =
    static_cast<Node_Database*>(::testing::AddGlobalTestEnvironment(new Node_Database([] {
      Node_Version node = test_node(1, 43.1, 7.1,
                                    {{"amenity", "cafe"}, {"cut", cut}, {bad_key, "v"},
                                     {"name", bad_name}, {"note", valid_note}, {"over", overlong},
                                     {"sur", surrogate}, {"nonchar", noncharacters},
                                     {noncharacter_key, "v"}});
      node.user = bad_user;
      return std::vector<Node_Version>{node};
    })));

struct Format_Case {
  const char* check;     // the reader of check_utf8_output.py
  const char* setting;   // the request's output setting
};

const Format_Case formats[] = {
    {"xml", "[out:xml]"},
    {"json", "[out:json]"},
    {"csv", "[out:csv(name,note,cut,over,sur,\"k\xc0\",raw,esc,ok,nonchar,\"k\xef\xbf\xbf\",nc,"
            "::user;true;\"\\t\")]"},
    {"html", "[out:popup(\"Caf\xff\";[amenity];name;)]"},
};

void expect_readable(const std::string& check, const std::string& request,
                     const std::vector<std::string>& expected) {
  SCOPED_TRACE(request);
  const Program_Result result = run_program(program, {"--db-dir=" + database->dir(), "--quiet"},
                                            request);
  ASSERT_EQ(result.status, 0) << result.err;
  Temp_Dir dir;
  const std::string document = dir.write_file("document", result.out);
  std::vector<std::string> arguments = {std::string(TESSEL_SOURCE_DIR) +
                                            "/tests/tools/check_utf8_output.py",
                                        check, document};
  for (const std::string& text : expected) arguments.push_back(hex(text));
  const Program_Result checked = run_program(TESSEL_SYSTEM_PYTHON, arguments);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err << "\n" << result.out;
}

TEST(Utf8_Output, database_texts_come_out_valid_in_every_format) {
  for (const Format_Case& format : formats) {
    std::vector<std::string> expected = {bad_name, valid_note, cut, surrogate, overlong,
                                         noncharacters};
    if (std::string(format.check) == "html") {
      expected.push_back("Caf\xff");  // the category's title, from the request
    } else {
      expected.push_back(bad_user);
      expected.push_back(bad_key);
      expected.push_back(noncharacter_key);
    }
    expect_readable(format.check, std::string(format.setting) + ";node(1);out meta;", expected);
  }
}

TEST(Utf8_Output, request_texts_and_surrogate_escapes_come_out_valid) {
  for (const Format_Case& format : formats) {
    if (std::string(format.check) == "html") continue;  // the pop-up lists no derived elements
    expect_readable(format.check,
                    std::string(format.setting) +
                        ";make x raw=\"\xff\xfe\",esc=\"\\ud800\",ok=\"\xc3\xa9\","
                        "nc=\"\\ufffe\\uffff\";out;",
                    {"\xff\xfe", surrogate, "\xc3\xa9", "\xef\xbf\xbe\xef\xbf\xbf"});
  }
}

// The difference of the database against a date before it: the node comes
// out as created, through the same printer as a plain answer.
TEST(Utf8_Output, an_augmented_difference_comes_out_valid) {
  expect_readable("xml", "[adiff:\"2000-01-01T00:00:00Z\"];node(1);out meta;",
                  {bad_name, valid_note, noncharacters, noncharacter_key, bad_user});
}

}  // namespace
