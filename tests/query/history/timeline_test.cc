// The timeline statement: its version lists against osmium's history
// lookup on the sample town and two synthetic histories, its derived ids,
// a version filed in both metadata files, and its attributes, errors and
// printed forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "query/history/timeline_statement.h"
#include "query/resource_manager.h"
#include "tests/elements/history_database.h"
#include "tests/query/command_output.h"
#include "tests/query/history/history_requests.h"
#include "tests/query/sets/front_end_print.h"

namespace {

using history_test::run_request;
using tessel::db_builder::Osm_Data;

// One element chosen for the osmium comparison. The type is spelled out in full in timeline
// requests, and only its first letter goes into osmium ids. The why text is printed in the trace,
// so a failure shows which case broke.
struct Element_Ref {
  std::string type;  // "node", "way" or "relation"
  uint64_t id;
  std::string why;
};

using Version_List = std::vector<std::pair<std::string, std::string>>;  // version, date

// Every version of each element as `osmium getid --with-history` lists it,
// by "n12", "w3", "r1".
std::map<std::string, Version_List> osmium_versions(const std::string& file,
                                                    const std::vector<Element_Ref>& elements,
                                                    std::string& failure) {
  // Every picked element goes into a single osmium call, as a type letter plus id, for example
  // "n12 w3 r1". One run then gives the versions of all of them.
  std::string command = "osmium getid --with-history -f opl '" + file + "'";
  for (const Element_Ref& e : elements) command += " " + e.type.substr(0, 1) + std::to_string(e.id);
  // getid exits with 1 when an id is missing; its output is still complete.
  const std::string output = command_output(command + " 2>/dev/null; true");
  // Each output line is one version in OPL form. The first field is the key, such as "n12", and
  // the fields starting with v and t give version and timestamp. Lines are appended in osmium's
  // order, so each list keeps its version order. version and date are declared inside the loop, so
  // a line without v or t leaves them empty rather than holding the previous line's value.
  std::map<std::string, Version_List> result;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string element, field, version, date;
    fields >> element;
    while (fields >> field) {
      if (field[0] == 'v') version = field.substr(1);
      if (field[0] == 't') date = field.substr(1);
    }
    result[element].emplace_back(version, date);
  }
  // Picked ids that osmium lacks simply give no lines. An empty result therefore means osmium
  // listed nothing at all, and its raw output becomes the failure text.
  if (result.empty()) failure = output;
  return result;
}

// The derived elements a timeline of the list makes, counted from `first`;
// only `only_version` when it is not empty.
std::vector<std::string> expected_timeline(const Element_Ref& e, const Version_List& versions,
                                           const std::string& only_version = "") {
  // Ids start at 1 and rise only for kept versions, so a filtered timeline's single element is id
  // 1. The expiry still comes from the next entry of the full list. Example: versions (1,d1),
  // (2,d2), (3,d3) filtered to "2" give "timeline 1 ... refversion=2 created=d2 expired=d3".
  // Version 3 gets no expired field.
  std::vector<std::string> result;
  uint64_t id = 1;
  for (size_t i = 0; i < versions.size(); ++i) {
    if (!only_version.empty() && versions[i].first != only_version) continue;
    std::string text = "timeline " + std::to_string(id++) + " reftype=" + e.type +
                       " ref=" + std::to_string(e.id) + " refversion=" + versions[i].first +
                       " created=" + versions[i].second;
    if (i + 1 < versions.size()) text += " expired=" + versions[i + 1].second;
    result.push_back(text);
  }
  return result;
}

// Per kind: the element with the most versions, one deleted at the end,
// one deleted and restored, one with a single version, and an id beyond
// every element of the file.
template <typename Versions>
void pick(const std::string& type, const Versions& versions, std::vector<Element_Ref>& out) {
  // For each id, the visible flag of every version in input order. A map iterates ids ascending,
  // so each choice below takes the lowest id that qualifies.
  std::map<uint64_t, std::vector<bool>> visibility;
  for (const auto& v : versions) visibility[v.id].push_back(v.visible);
  uint64_t most = 0, deleted = 0, restored = 0, single = 0;
  for (const auto& [id, seen] : visibility) {
    // Strictly greater is needed to replace the current pick, so on a tie the lower id stays. Zero
    // serves as "not yet chosen".
    if (!most || seen.size() > visibility[most].size()) most = id;
    if (!deleted && !seen.back()) deleted = id;
    // Counts as restored when the last version is visible and an earlier one is not.
    if (!restored && seen.back() &&
        std::find(seen.begin(), seen.end(), false) != seen.end())
      restored = id;
    if (!single && seen.size() == 1) single = id;
  }
  // A reason with no matching id stays 0 and is skipped, so a kind can give fewer than five refs.
  // One id may also appear under two reasons.
  for (auto [id, why] : {std::pair<uint64_t, const char*>{most, "most versions"},
                         {deleted, "deleted"},
                         {restored, "deleted and restored"},
                         {single, "one version"}})
    if (id) out.push_back({type, id, why});
  // Adds 1000 to the highest id that has versions, giving an id no element has. Its expected
  // timeline is empty.
  out.push_back({type, visibility.rbegin()->first + 1000, "no history"});
}

std::vector<Element_Ref> interesting_elements(const Osm_Data& input) {
  std::vector<Element_Ref> result;
  pick("node", input.nodes, result);
  pick("way", input.ways, result);
  pick("relation", input.relations, result);
  return result;
}

// Compares the full timeline and every single-version timeline of each picked element against
// osmium's version list. An element osmium does not list gets an empty list, so its timelines must
// be empty too.
void expect_equal_to_osmium(Built_Database& db) {
  // GTEST_SKIP only leaves this helper. Each test calls the helper last, so the test ends there as
  // well.
  if (!Built_Database::osmium_usable()) GTEST_SKIP() << "no osmium";
  const std::vector<Element_Ref> elements = interesting_elements(db.input);
  std::string failure;
  const auto listed = osmium_versions(db.osm_file, elements, failure);
  // This ASSERT also returns only from the helper, which stops the comparison before any request
  // runs.
  ASSERT_TRUE(failure.empty()) << failure;
  size_t with_history = 0, deleted_or_restored = 0;
  for (const Element_Ref& e : elements) {
    SCOPED_TRACE(e.type + " " + std::to_string(e.id) + " (" + e.why + ")");
    const auto found = listed.find(e.type.substr(0, 1) + std::to_string(e.id));
    const Version_List versions = found == listed.end() ? Version_List{} : found->second;
    // Counts elements with more than one version. The next line counts reasons beginning with
    // "deleted", which covers both "deleted" and "deleted and restored".
    with_history += versions.size() > 1;
    deleted_or_restored += e.why.rfind("deleted", 0) == 0;
    // For example "timeline(node,12)->.t;". The set "t" is then read back from the run.
    const std::string request = "timeline(" + e.type + "," + std::to_string(e.id) + ")->.t;";
    const auto run = run_request(*db.transaction, request, {"t"});
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    EXPECT_EQ(run.sets.at("t"), expected_timeline(e, versions));
    // Each version alone keeps the date of its successor as expiry.
    for (const auto& [version, date] : versions) {
      // For example "timeline(node,12,2)->.t;", which must give exactly one element with id 1.
      const auto one = run_request(*db.transaction, "timeline(" + e.type + "," +
                                                        std::to_string(e.id) + "," + version +
                                                        ")->.t;",
                                   {"t"});
      EXPECT_EQ(one.sets.at("t"), expected_timeline(e, versions, version)) << "version " << version;
    }
  }
  // The histories hold what the cases are meant to show.
  EXPECT_GE(with_history, 3u);
  // These are counts of picked elements, not of kinds. One deleted node and one restored way
  // already make two.
  EXPECT_GE(deleted_or_restored, 2u);
}

TEST(Timeline, lists_the_versions_osmium_finds_in_the_sample_town) {
  Built_Database db;
  db.build_from_file(std::string(TESSEL_SOURCE_DIR) + "/samples/town.osh");
  expect_equal_to_osmium(db);
}

TEST(Timeline, lists_the_versions_osmium_finds_in_the_town_history) {
  History_Database db;
  expect_equal_to_osmium(db);
}

TEST(Timeline, lists_the_versions_osmium_finds_in_a_larger_history) {
  History_Database db(4000, 23);
  expect_equal_to_osmium(db);
}

// A small history: node 1 in three versions, way 1 in two. On request the
// current version of node 1 is filed once more as historic, under the same
// index and with the same date, as a builder may file a version that moved
// between indexes.
struct Small_History : Built_Database {
  explicit Small_History(bool current_node_filed_twice = false) {
    osm_file = dir.file("small.osm");
    std::ofstream(osm_file)
        << "<osm version=\"0.6\">\n"
           "<node id=\"1\" lat=\"1\" lon=\"1\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\"/>\n"
           "<node id=\"1\" lat=\"1\" lon=\"1\" version=\"2\" timestamp=\"2020-02-01T00:00:00Z\">"
           "<tag k=\"a\" v=\"b\"/></node>\n"
           "<node id=\"1\" lat=\"1.5\" lon=\"1\" version=\"3\" timestamp=\"2020-03-01T00:00:00Z\"/>\n"
           "<node id=\"2\" lat=\"1\" lon=\"2\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\"/>\n"
           "<way id=\"1\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\">"
           "<nd ref=\"1\"/><nd ref=\"2\"/></way>\n"
           "<way id=\"1\" version=\"2\" timestamp=\"2020-04-01T00:00:00Z\">"
           "<nd ref=\"2\"/><nd ref=\"1\"/></way>\n"
           "</osm>\n";
    input = tessel::db_builder::read_osm_file(osm_file);
    auto content = tessel::db_builder::compute_database_content(input);
    // Copies every current metadata record of node 1 into the historic map under the same index.
    // The record keeps its version and date, so version 3 ends up filed in both places.
    if (current_node_filed_twice)
      for (const auto& [index, records] : content.nodes.meta)
        for (const auto& record : records)
          if (record.ref.value == 1) content.nodes.meta_attic[index].insert(record);
    // Only the possibly altered content is written, so the built database holds the duplicate that
    // the file itself does not.
    write(content);
  }
};

// The texts for node 1's versions, without the "timeline N " prefix, so each test can put in the
// ids its request gives. Version 3 is the newest and has no expiry.
const char* const node_one[] = {
    "reftype=node ref=1 refversion=1 created=2020-01-01T00:00:00Z expired=2020-02-01T00:00:00Z",
    "reftype=node ref=1 refversion=2 created=2020-02-01T00:00:00Z expired=2020-03-01T00:00:00Z",
    "reftype=node ref=1 refversion=3 created=2020-03-01T00:00:00Z"};

// The make statement takes id 1 from the counter. The three node versions then take 2 to 4 and the
// way version takes 5, so the counter runs across statements. Way version 2 is the newest, hence
// it has no expired field.
TEST(Timeline, draws_its_ids_from_the_request_counter) {
  Small_History db;
  const auto run = run_request(*db.transaction,
                               "make x->.m; timeline(node,1)->.t; timeline(way,1,2)->.w;",
                               {"m", "t", "w"});
  EXPECT_EQ(run.errors, std::vector<std::string>{});
  EXPECT_EQ(run.sets.at("m"), std::vector<std::string>{"x 1"});
  EXPECT_EQ(run.sets.at("t"),
            (std::vector<std::string>{std::string("timeline 2 ") + node_one[0],
                                      std::string("timeline 3 ") + node_one[1],
                                      std::string("timeline 4 ") + node_one[2]}));
  EXPECT_EQ(run.sets.at("w"),
            std::vector<std::string>{
                "timeline 5 reftype=way ref=1 refversion=2 created=2020-04-01T00:00:00Z"});
}

// Node 1 version 3 sits in both metadata files here, yet it must appear once, and the ids must run
// 1 to 3 with no gap.
TEST(Timeline, a_version_in_both_metadata_files_is_listed_once) {
  Small_History db(true);
  const auto run = run_request(*db.transaction, "timeline(node,1);", {"_"});
  EXPECT_EQ(run.sets.at("_"), (std::vector<std::string>{std::string("timeline 1 ") + node_one[0],
                                                        std::string("timeline 2 ") + node_one[1],
                                                        std::string("timeline 3 ") + node_one[2]}));
}

TEST(Timeline, prints_its_elements_as_tagged_timeline_elements) {
  Small_History db;
  // Asks for version 3 only, so the printed element has id 1 and no expired tag.
  const auto run = run_request(*db.transaction, "timeline(node,1,3);out;");
  EXPECT_EQ(run.errors, std::vector<std::string>{});
  EXPECT_EQ(run.printed,
            "  <timeline id=\"1\">\n"
            "    <tag k=\"reftype\" v=\"node\"/>\n"
            "    <tag k=\"ref\" v=\"1\"/>\n"
            "    <tag k=\"refversion\" v=\"3\"/>\n"
            "    <tag k=\"created\" v=\"2020-03-01T00:00:00Z\"/>\n"
            "  </timeline>\n");
}

TEST(Timeline, finds_nothing_for_unknown_elements_and_versions) {
  Small_History db;
  // Checked in turn: a node that does not exist, a version beyond node 1's three, a relation the
  // file lacks, and a node id above 32 bits. Each must give an empty set and no error.
  for (const char* request : {"timeline(node,3)->.t;", "timeline(node,1,4)->.t;",
                              "timeline(relation,1)->.t;", "timeline(node,1099511627776)->.t;"}) {
    const auto run = run_request(*db.transaction, request, {"t"});
    EXPECT_EQ(run.errors, std::vector<std::string>{}) << request;
    EXPECT_EQ(run.sets.at("t"), std::vector<std::string>{}) << request;
  }
}

// Node 1 in 1,100 versions, a minute apart.
struct Long_History : Built_Database {
  Long_History() {
    osm_file = dir.file("long.osm");
    std::ofstream out(osm_file);
    out << "<osm version=\"0.6\">\n";
    for (int v = 1; v <= 1100; ++v) {
      char date[32];
      // Minute v % 60, hour v / 60 % 24, day 1 + v / 1440. For example, v = 1100 gives hour 18,
      // minute 20 of day 1. All 1,100 versions fall on day 1 and the dates rise with the version.
      std::snprintf(date, sizeof date, "2020-01-%02dT%02d:%02d:00Z", 1 + v / 1440, v / 60 % 24,
                    v % 60);
      out << "<node id=\"1\" lat=\"1\" lon=\"1\" version=\"" << v << "\" timestamp=\"" << date
          << "\"/>\n";
    }
    out << "</osm>\n";
    // Closing flushes the file before build_from_file reads it.
    out.close();
    build_from_file(osm_file);
  }
};

// What a timeline of node 1 leaves in "t" under a memory limit, and
// whether the limit ended it.
struct Limited_Run {
  // Derived elements of "t" summed over all its indexes.
  size_t elements = 0;
  bool set_made = false;
  bool ended = false;
};

Limited_Run run_limited(Built_Database& db, uint64_t max_space) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  Timeline_Statement timeline(1, {{"type", "node"}, {"ref", "1"}, {"into", "t"}}, settings);
  Resource_Manager rman(*db.transaction, &settings, nullptr, &errors);
  // The test below shows that 0 lets the statement finish with all 1,100 elements.
  rman.max_allowed_space = max_space;
  Limited_Run result;
  try {
    // Only Resource_Error is caught. Any other exception leaves the test.
    timeline.execute(rman);
  } catch (const Resource_Error&) {
    result.ended = true;
  }
  // A missing set "t" shows that the statement stopped before storing its result.
  if (const Set* set = rman.get_set("t")) {
    result.set_made = true;
    for (const auto& entry : set->deriveds) result.elements += entry.second.size();
  }
  return result;
}

TEST(Timeline, checks_the_memory_limit_while_it_builds) {
  Long_History db;
  const Limited_Run free = run_limited(db, 0);
  EXPECT_FALSE(free.ended);
  EXPECT_EQ(free.elements, 1100u);
  // Far below what 1,024 elements take: the limit ends the statement
  // before its set is handed over.
  const Limited_Run limited = run_limited(db, 20000);
  EXPECT_TRUE(limited.ended);
  EXPECT_FALSE(limited.set_made);
}

// A statement's XML, its expected compact and pretty forms, and the errors it must give. The forms
// are checked only when no error is expected.
struct Form_Case {
  const char* xml;
  const char* compact;  // empty when the statement is refused
  const char* pretty;
  std::vector<std::string> errors;
};

// Each message starts with "1: ", the line of the XML the statement is read from.
const std::string ref_error =
    "1: For the attribute \"ref\" of the element \"timeline\" the only allowed values are "
    "positive integers.";
const std::string wide_ref_error =
    "1: For the attribute \"ref\" of the element \"timeline\" the only allowed values for ways "
    "and relations are positive integers up to 4294967295.";
const std::string version_error =
    "1: For the attribute \"version\" of the element \"timeline\" the only allowed values are "
    "positive integers.";
const std::string type_error =
    "1: For the attribute \"type\" of the element \"timeline\" the only allowed values are "
    "\"node\", \"way\", or \"relation\".";

TEST(Timeline, reads_checks_and_prints_its_attributes) {
  // The third case shows lenient reading: ref " +5x" is taken as 5, and an empty version is left
  // out of both printed forms. 4294967296 is accepted for a node but refused for a way, while
  // 4294967295 is accepted for a way. A missing type gives the type error, and a missing ref gives
  // the ref error. A 20-digit ref and a version above 32 bits are refused as well.
  const Form_Case cases[] = {
      {R"(<timeline type="way" ref="7" version="3" into="t"/>)", "timeline(way,7,3)->.t;",
       "timeline(way, 7, 3)->.t;", {}},
      {R"(<timeline type="node" ref="12"/>)", "timeline(node,12);", "timeline(node, 12);", {}},
      {R"(<timeline type="relation" ref=" +5x" version=""/>)", "timeline(relation,5);",
       "timeline(relation, 5);", {}},
      // Node ids have 64 bits; way and relation ids 32.
      {R"(<timeline type="node" ref="4294967296"/>)", "timeline(node,4294967296);",
       "timeline(node, 4294967296);", {}},
      {R"(<timeline type="way" ref="4294967295"/>)", "timeline(way,4294967295);",
       "timeline(way, 4294967295);", {}},
      {R"(<timeline type="way" ref="4294967296"/>)", "", "", {wide_ref_error}},
      {R"(<timeline type="relation" ref="4294967297"/>)", "", "", {wide_ref_error}},
      {R"(<timeline type="rel" ref="5"/>)", "", "", {type_error}},
      {R"(<timeline ref="5"/>)", "", "", {type_error}},
      {R"(<timeline type="node" ref="0"/>)", "", "", {ref_error}},
      {R"(<timeline type="node" ref="-3"/>)", "", "", {ref_error}},
      {R"(<timeline type="node" ref="x1"/>)", "", "", {ref_error}},
      {R"(<timeline type="node"/>)", "", "", {ref_error}},
      {R"(<timeline type="node" ref="99999999999999999999"/>)", "", "", {ref_error}},
      {R"(<timeline type="node" ref="1" version="0"/>)", "", "", {version_error}},
      {R"(<timeline type="node" ref="1" version="-2"/>)", "", "", {version_error}},
      {R"(<timeline type="node" ref="1" version="v2"/>)", "", "", {version_error}},
      {R"(<timeline type="node" ref="1" version="4294967297"/>)", "", "", {version_error}},
  };
  for (const Form_Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const Prints prints = statement_prints(c.xml);
    EXPECT_EQ(prints.errors, c.errors);
    // A refused statement has no printed forms to compare.
    if (!c.errors.empty()) continue;
    EXPECT_EQ(prints.compact, c.compact);
    EXPECT_EQ(prints.pretty, c.pretty);
    expect_prints_read_back(prints);
  }
}

// An unknown attribute and a child element must each give exactly one error.
TEST(Timeline, refuses_other_attributes_and_children) {
  for (const char* xml : {R"(<timeline type="node" ref="1" from="a"/>)",
                          R"(<timeline type="node" ref="1"><item/></timeline>)"}) {
    const Prints prints = statement_prints(xml);
    EXPECT_EQ(prints.errors.size(), 1u) << xml;
  }
}

// The compact form accepts "rel", which the XML form and the printed compact form both spell out
// as "relation".
TEST(Timeline, reads_rel_as_relation_in_the_compact_form) {
  const Prints prints = statement_prints(as_xml_element("timeline(rel,5)->.r;"));
  EXPECT_EQ(prints.errors, std::vector<std::string>{});
  EXPECT_EQ(prints.xml, "<timeline type=\"relation\" ref=\"5\" into=\"r\"/>\n");
  EXPECT_EQ(prints.compact, "timeline(relation,5)->.r;");
}

}  // namespace
