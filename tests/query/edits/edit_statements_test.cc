// The changed, newer and user statements as the front end reads them: the
// errors of bad dates and users, and their printed forms in each notation,
// which read back to themselves and stay well-formed XML.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/language/map_ql_parse_helper.h"
#include "tests/storage/temp_dir.h"

namespace {

using Texts = std::vector<std::string>;

// The expected texts are compared in full, quotes included. The "than" message, unlike the since
// and until ones, has no quotes around the form.
const std::string kBothOrNone =
    "1: The attributes \"since\" and \"until\" must be set either both or none.";
const std::string kSinceForm =
    "1: The attribute \"since\" must contain a timestamp exactly in the form "
    "\"yyyy-mm-ddThh:mm:ssZ\".";
const std::string kUntilForm =
    "1: The attribute \"until\" must contain a timestamp exactly in the form "
    "\"yyyy-mm-ddThh:mm:ssZ\".";
const std::string kSinceAfterUntil =
    "1: The attribute \"since\" must not be later than the attribute \"until\".";
const std::string kThanForm =
    "1: The attribute \"than\" must contain a timestamp exactly in the form "
    "yyyy-mm-ddThh:mm:ssZ.";
const std::string kOneOfNameAndUid =
    "1: Exactly one of the two attributes \"name\" and \"uid\" must be set.";

// Wraps a body so XML cases go through the same parser as compact ones.
std::string xml(const std::string& body) { return "<osm-script>" + body + "</osm-script>"; }

// Parse and static errors together, as a request to run reports them.
Texts errors_of(const std::string& request) {
  Recording_Error_Output recorded;
  Request_Scope scope(&recorded);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  parse_and_validate(factory, settings, request, &recorded, parser_execute);
  // Parse errors come first and static errors after them, the order the cases list them in.
  Texts errors = recorded.parse_errors;
  errors.insert(errors.end(), recorded.static_errors.begin(), recorded.static_errors.end());
  return errors;
}

TEST(Edit_Statements, report_bad_dates_users_and_clause_shapes) {
  struct Case {
    const char* what;
    std::string request;
    Texts errors;
  };
  // Worth noting: an invalid until date after "init" gives no error, and "newer" accepts other
  // separators. A quoted uid fails, and an id above 32 bits reports both uid and uid_1 before the
  // name-or-uid message. Numbered names and ids, even with a non-digit suffix, are accepted.
  const Case cases[] = {
      {"changed without dates", "node(changed);", {}},
      {"changed with one date", "node(changed:\"2020-01-01T00:00:00Z\");", {}},
      {"changed in a window", "way(changed:\"2020-01-01T00:00:00Z\",\"2021-01-01T00:00:00Z\");",
       {}},
      {"changed since init", "rel(changed:\"init\",\"2021-01-01T00:00:00Z\");", {}},
      {"changed since init alone", xml("<changed since=\"init\"/>"), {}},
      {"since after until",
       "node(changed:\"2021-01-01T00:00:00Z\",\"2020-01-01T00:00:00Z\");", {kSinceAfterUntil}},
      {"since without until", xml("<changed since=\"2020-01-01T00:00:00Z\"/>"), {kBothOrNone}},
      {"until without since", xml("<changed until=\"2020-01-01T00:00:00Z\"/>"), {kBothOrNone}},
      {"since not a date", "node(changed:\"2020-01-01\",\"2021-01-01T00:00:00Z\");",
       {kSinceForm}},
      {"until with letters in digit places",
       "node(changed:\"2020-01-01T00:00:00Z\",\"2021-0x-01T00:00:00Z\");", {kUntilForm}},
      {"until not a date after init", "node(changed:\"init\",\"yesterday\");", {}},
      {"changed with colon and no date", "node(changed:);",
       {"1: Date required after \"changed\" with colon"}},
      {"changed with another operator", "node(changed=\"2020-01-01T00:00:00Z\");",
       {"1: Unexpected token \"=\" after \"changed\""}},
      {"newer", "node(newer:\"2020-01-01T00:00:00Z\");", {}},
      {"newer with separators of its own", "node(newer:\"2020/01/01 00.00.00\");", {}},
      {"newer not a date", "node(newer:\"2020\");", {kThanForm}},
      {"newer without a date", xml("<query into=\"_\" type=\"node\"><newer/></query>"), {kThanForm}},
      {"newer without colon", "node(newer);", {"1: Date required after \"newer\" with colon"}},
      {"newer outside a query", xml("<newer than=\"2020-01-01T00:00:00Z\"/>"),
       {"1: \"newer\" can appear only inside \"query\" statements."}},
      {"user by name", "node(user:\"anna\");", {}},
      {"users by name", "node(user:\"anna\",\"bob\");", {}},
      {"user by id", "node(uid:17,4294967295);", {}},
      {"empty user name", "node(user:\"\");", {kOneOfNameAndUid}},
      {"user id 0", "node(uid:0);", {kOneOfNameAndUid}},
      {"quoted user id", "node(uid:\"17\");", {kOneOfNameAndUid}},
      {"user id above 32 bits", "node(uid:4294967297);",
       {"1: The attribute \"uid\" must hold a user id from 0 to 4294967295.",
        "1: The attribute \"uid_1\" must hold a user id from 0 to 4294967295.", kOneOfNameAndUid}},
      {"negative user id", xml("<user uid=\"-3\"/>"),
       {"1: The attribute \"uid\" must hold a user id from 0 to 4294967295.", kOneOfNameAndUid}},
      {"name and uid", xml("<user name=\"anna\" uid=\"3\"/>"), {kOneOfNameAndUid}},
      {"neither name nor uid", xml("<user type=\"node\"/>"), {kOneOfNameAndUid}},
      {"numbered names and ids", xml("<user uid_7=\"3\" uid_x=\"4\"/>"), {}},
  };
  // The whole error list, order included, must match.
  for (const Case& c : cases) EXPECT_EQ(errors_of(c.request), c.errors) << c.what;
}

// Writes the text to a temporary file and runs xmllint on it with its error output discarded. Any
// nonzero exit, including a missing xmllint, counts as not well-formed.
bool well_formed(const std::string& text) {
  Temp_Dir dir;
  const std::string file = dir.file("dump.xml");
  std::ofstream(file) << text;
  return std::system(("/usr/bin/xmllint --noout " + file + " 2>/dev/null").c_str()) == 0;
}

TEST(Edit_Statements, print_themselves_in_every_notation) {
  struct Case {
    const char* what;
    std::string request;
    std::string xml_body;  // the statements of the XML dump, unindented
    std::string compact;
  };
  // The printed forms normalise their input: one date prints as equal since and until, and "rel"
  // prints as "relation". Uids are sorted and repeats dropped, so 9,2,9 gives 2,9. Several names
  // become name_1, name_2 with XML escaping.
  const Case cases[] = {
      {"changed without dates", "node(changed);",
       "<query into=\"_\" type=\"node\">\n  <changed/>\n</query>\n", "node(changed);"},
      {"changed in a window", "way(changed:\"2020-01-01T00:00:00Z\",\"2021-01-01T10:20:30Z\");",
       "<query into=\"_\" type=\"way\">\n  <changed since=\"2020-01-01T00:00:00Z\" "
       "until=\"2021-01-01T10:20:30Z\"/>\n</query>\n",
       "way(changed:\"2020-01-01T00:00:00Z\",\"2021-01-01T10:20:30Z\");"},
      {"changed at one date", "node(changed:\"2020-01-01T00:00:00Z\");",
       "<query into=\"_\" type=\"node\">\n  <changed since=\"2020-01-01T00:00:00Z\" "
       "until=\"2020-01-01T00:00:00Z\"/>\n</query>\n",
       "node(changed:\"2020-01-01T00:00:00Z\",\"2020-01-01T00:00:00Z\");"},
      {"changed since init", "rel(changed:\"init\",\"2021-01-01T00:00:00Z\");",
       "<query into=\"_\" type=\"relation\">\n  <changed since=\"init\" "
       "until=\"2021-01-01T00:00:00Z\"/>\n</query>\n",
       "relation(changed:\"init\",\"2021-01-01T00:00:00Z\");"},
      {"newer beside a tag filter", "nwr[shop](newer:\"2020-02-03T04:05:06Z\");",
       "<query into=\"_\" type=\"nwr\">\n  <has-kv k=\"shop\" modv=\"\" v=\"\"/>\n  <newer than=\"2020-02-03T04:05:06Z\"/>\n"
       "</query>\n",
       "nwr[\"shop\"](newer:\"2020-02-03T04:05:06Z\");"},
      {"one user", "node(user:\"anna\");",
       "<query into=\"_\" type=\"node\">\n  <user type=\"node\" name=\"anna\"/>\n</query>\n",
       "node(user:\"anna\");"},
      {"users whose names need escaping", "way(user:\"a<b&c\",\"say \\\"hi\\\"\");",
       "<query into=\"_\" type=\"way\">\n  <user type=\"way\" name_1=\"a&lt;b&amp;c\" "
       "name_2=\"say &quot;hi&quot;\"/>\n</query>\n",
       "way(user:\"a<b&c\",\"say \\\"hi\\\"\");"},
      {"user ids, repeated and unordered", "rel(uid:9,2,9);",
       "<query into=\"_\" type=\"relation\">\n  <user type=\"relation\" uid_1=\"2\" uid_2=\"9\"/>\n"
       "</query>\n",
       "relation(uid:2,9);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the statements of the XML dump are compared, without the surrounding script.
    const Dumped as_xml = statements_of(c.request);
    EXPECT_EQ(as_xml.text, c.xml_body);
    EXPECT_EQ(as_xml.static_errors, Texts{});
    const std::string compact = dump_request(c.request, parser_dump_compact_map_ql).text;
    // The compact dump holds more than the statement, so it only has to contain the expected text.
    EXPECT_NE(compact.find(c.compact), std::string::npos) << compact;
    // The XML dump is well-formed and both dumps read back as the same request.
    const std::string full_xml = dump_request(c.request, parser_dump_xml).text;
    EXPECT_TRUE(well_formed(full_xml)) << full_xml;
    // The XML dump read back must print the same compact form, and the compact form must read back
    // to itself.
    EXPECT_EQ(dump_request(full_xml, parser_dump_compact_map_ql).text, compact);
    EXPECT_EQ(dump_request(compact, parser_dump_compact_map_ql).text, compact);
  }
}

}  // namespace
