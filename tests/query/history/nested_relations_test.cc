// Relations nested three deep at past dates, over ways whose node lists
// change and whose nodes move into other tiles, with relations deleted and
// restored and edits in one second: what spatial selections and recursions
// find, the shapes printed and the differences between dates equal what
// the time filter's states give.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "storage/timestamp.h"
#include "tests/elements/built_database.h"
#include "tests/query/command_output.h"
#include "tests/query/compare/diff_requests.h"
#include "tests/query/history/dated_shapes_check.h"
#include "tests/query/history/history_requests.h"
#include "tests/storage/temp_dir.h"

namespace {

class Nested_Relations_At_Dates : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new Built_Database();
    history_test::build_from_script(*db, "tests/query/history/nested_relations.py",
                                    "nested.osh");
  }
  static void TearDownTestSuite() { delete db; }

  void SetUp() override {
    if (db->osm_file.empty()) GTEST_SKIP() << "pyosmium or osmium not usable";
  }

  static Built_Database* db;
};

Built_Database* Nested_Relations_At_Dates::db = nullptr;

// One selection or recursion, as the oracle reads it: the kind and the
// text inside the request.
struct Found_Case {
  const char* kind;  // "box", "around", "poly", "r", ">", ">>" or "<<"
  const char* clause;
};

std::string request_of(const Found_Case& c) {
  const std::string kind = c.kind;
  if (kind == "box") return std::string("rel(") + c.clause + ");out ids;";
  if (kind == "around") return std::string("rel(around:") + c.clause + ");out ids;";
  if (kind == "poly") return std::string("rel(poly:\"") + c.clause + "\");out ids;";
  if (kind == "r")
    return std::string("(") + c.clause + ";)->.a;(node(r.a);way(r.a);rel(r.a););out ids;";
  return std::string("(") + c.clause + ";);" + kind + ";out ids;";
}

TEST_F(Nested_Relations_At_Dates, selections_and_recursions_equal_the_time_filter) {
  // The regions lie over tiles that member nodes enter and leave; the
  // sixth box is crossed by a segment of a way only while its end lies far
  // away.
  const Found_Case cases[] = {
      {"box", "43.7361178,7.4389914,43.7413606,7.4442342"},
      {"box", "43.7557786,7.4586522,43.7610214,7.4638950"},
      {"box", "43.7033498,7.4062234,43.7085926,7.4114662"},
      {"box", "43.7033498,7.4258842,43.7085926,7.4311270"},
      {"box", "43.7623322,7.4127770,43.7675750,7.4180198"},
      {"box", "43.7433267,7.4396467,43.7472589,7.4435789"},
      {"box", "43.6961408,7.3990144,43.7747840,7.4776576"},
      {"around", "50,43.7387392,7.4416128"},
      {"around", "300,43.7518464,7.4547200"},
      {"around", "100,43.7649536,7.4153984"},
      {"around", "100,43.7584000,7.4612736"},
      {"poly", "43.7538125 7.4566861 43.7538125 7.4658611 43.7629875 7.4612736"},
      {"poly", "43.7099034 7.4324378 43.7099034 7.4442342 43.7151462 7.4442342 "
               "43.7151462 7.4324378"},
      {"poly", "43.7623322 7.4127770 43.7623322 7.4180198 43.7675750 7.4153984"},
      {"r", "rel(id:101,104,106)"},
      {"r", "rel(id:104)"},
      {">", "rel(id:100)"},
      {">", "rel(id:102,103)"},
      {">", "way(id:13);rel(id:101)"},
      {">>", "rel(id:100)"},
      {">>", "rel(id:104,106)"},
      {">>", "way(id:10,12)"},
      {"<<", "way(id:10,11)"},
      {"<<", "way(id:12)"},
      {"<<", "node(id:4,5,21)"},
      {"<<", "rel(id:102,105)"},
      {"<<", "node(id:20);way(id:14)"},
  };
  const std::vector<uint64_t> dates = history_test::dates_at_and_before_versions(db->input);
  ASSERT_GE(dates.size(), 20u);
  Temp_Dir temp;
  size_t n = 0;
  {
    std::ofstream table(temp.file("cases.jsonl"));
    for (uint64_t date : dates) {
      for (const Found_Case& c : cases) {
        const std::string request =
            "[date:\"" + Timestamp(date).str() + "\"];" + request_of(c);
        std::ofstream(temp.file("case_" + std::to_string(n) + ".xml"))
            << history_test::printed_by(*db->transaction, request);
        table << "{\"n\": " << n << ", \"date\": \"" << Timestamp(date).str() << "\", \"kind\": \""
              << c.kind << "\", \"clause\": \"" << c.clause << "\"}\n";
        ++n;
      }
    }
  }
  const std::string verdict = command_output(
      std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
      "/tests/query/history/nested_relations_oracle.py " + db->osm_file + " " +
      temp.file("cases.jsonl") + " " + temp.file(""));
  EXPECT_EQ(verdict, "checked " + std::to_string(n) + " cases\n");
}

TEST_F(Nested_Relations_At_Dates, shapes_at_each_date_equal_the_time_filter) {
  const std::vector<uint64_t> dates = history_test::dates_at_and_before_versions(db->input);
  const std::string verdict = history_test::check_shapes_at_dates(
      *db->transaction, db->osm_file, dates,
      "(way(id:10,11,12,13,14);rel(id:100,101,102,103,104,105,106,107););");
  EXPECT_EQ(verdict, "checked " + std::to_string(dates.size()) + " dates\n");
}

TEST_F(Nested_Relations_At_Dates, differences_list_the_relations_that_changed) {
  // By tags, and by boxes that member nodes enter and leave.
  const std::vector<compare_test::Diff_Selection> selections = {
      {"[\"relation\", \"type\"]", "rel[type];"},
      {"[\"relation\", \"route\"]", "rel[route];"},
      {"[\"relation\", 43.7361178, 7.4389914, 43.7413606, 7.4442342]",
       "rel(43.7361178,7.4389914,43.7413606,7.4442342);"},
      {"[\"relation\", 43.7557786, 7.4586522, 43.7610214, 7.4638950]",
       "rel(43.7557786,7.4586522,43.7610214,7.4638950);"},
      {"[\"relation\", 43.7623322, 7.4127770, 43.7675750, 7.4180198]",
       "rel(43.7623322,7.4127770,43.7675750,7.4180198);"},
      {"[\"relation\", 43.6961408, 7.3990144, 43.7747840, 7.4776576]",
       "rel(43.6961408,7.3990144,43.7747840,7.4776576);"},
  };
  // Across each edit: a member's node moving to another tile, a way's new
  // node list, new tags, new members, deletions and restorations of inner
  // and outer relations, and the whole history.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"2021-05-01T12:00:09Z", "2021-05-01T12:00:11Z"},
      {"2021-05-01T12:00:11Z", "2021-05-01T12:00:12Z"},
      {"2021-05-01T12:00:14Z", "2021-05-01T12:00:16Z"},
      {"2021-05-01T12:00:19Z", "2021-05-01T12:00:20Z"},
      {"2021-05-01T12:00:20Z", "2021-05-01T12:00:21Z"},
      {"2021-05-01T12:00:20Z", "2021-05-01T12:00:24Z"},
      {"2021-05-01T12:00:21Z", "2021-05-01T12:00:24Z"},
      {"2021-05-01T12:00:24Z", "2021-05-01T12:00:25Z"},
      {"2021-05-01T12:00:29Z", "2021-05-01T12:00:30Z"},
      {"2021-05-01T12:00:29Z", "2021-05-01T12:00:33Z"},
      {"2021-05-01T12:00:30Z", "2021-05-01T12:00:33Z"},
      {"2021-05-01T12:00:34Z", "2021-05-01T12:00:35Z"},
      {"2021-05-01T12:00:39Z", "2021-05-01T12:00:41Z"},
      {"2021-05-01T12:00:44Z", "2021-05-01T12:00:45Z"},
      {"2021-05-01T12:00:49Z", "2021-05-01T12:00:50Z"},
      {"2021-05-01T12:00:54Z", "2021-05-01T12:00:55Z"},
      {"2021-05-01T12:00:54Z", "2021-05-01T12:00:57Z"},
      {"2021-05-01T12:00:57Z", "2021-05-01T12:00:58Z"},
      {"2021-05-01T12:00:59Z", "2021-05-01T12:01:00Z"},
      {"2021-05-01T12:00:05Z", "2021-05-01T12:01:00Z"},
  };
  const std::vector<compare_test::Diff_Case> cases =
      compare_test::table_of(pairs, selections, true, true);
  const std::string verdict =
      compare_test::check_with_oracle(*db->transaction, db->osm_file, cases);
  EXPECT_EQ(verdict, "checked " + std::to_string(cases.size()) + " cases\n");
}

}  // namespace
