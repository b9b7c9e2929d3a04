// A rules run that prints or evaluates the areas it has just made reads
// them as its own area queries do: with the tags the run wrote, before
// anything is committed, in every print order and in tag functions.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/elements/built_database.h"
#include "tests/query/areas/area_requests.h"
#include "tests/query/areas/small_map_database.h"

namespace {

// The building (way 10) as an area, and the multipolygon (relation 20).
const std::string kHall = "way(10)->.p; (.p; .p >;)->.o; .o make_area(.p);";
const std::string kForest = "rel(20)->.p; (.p; .p >;)->.o; .o make_area(.p);";
// The building's area once more, with the multipolygon's outline: the
// same area id in another tile.
const std::string kHallMoved = "way(10)->.p; (rel(20); >;)->.o; .o make_area(.p);";

const std::string kHallTags =
    "    <tag k=\"building\" v=\"yes\"/>\n"
    "    <tag k=\"name\" v=\"Hall\"/>\n";
const std::string kForestTags =
    "    <tag k=\"landuse\" v=\"forest\"/>\n"
    "    <tag k=\"type\" v=\"multipolygon\"/>\n";

class Rule_Run_Prints : public Small_Map_Database {};

TEST_F(Rule_Run_Prints, the_areas_it_made_with_their_tags) {
  struct Case {
    const char* name;
    std::string earlier_run;  // committed before the run under test
    std::string rules;
    std::vector<std::string> printed;  // in this order
  };
  const std::string hall = "  <area id=\"2400000010\">\n" + kHallTags + "  </area>\n";
  const std::string forest = "  <area id=\"3600000020\">\n" + kForestTags + "  </area>\n";
  const std::vector<Case> cases = {
      {"the set make_area returns", "", kHall + "out;", {hall}},
      {"the set in tile order", "", kHall + "out qt;", {hall}},
      {"found by its tags after a print wrote it", "",
       kHall + kForest + "out ids; area[landuse]; out tags;",
       {"<area id=\"3600000020\"/>", forest}},
      {"found by id", "", kHall + "out ids; area(2400000010); out;",
       {"<area id=\"2400000010\"/>", hall}},
      {"its tags in a tag function", "",
       kHall + "out ids; area[building]; convert x name=t[\"name\"],tags=count_tags(); out;",
       {"<area id=\"2400000010\"/>",
        "  <x id=\"1\">\n    <tag k=\"name\" v=\"Hall\"/>\n    <tag k=\"tags\" v=\"2\"/>\n"}},
      // The committed tags of the area lie under its old tile.
      {"made again in another tile", kHall, kHallMoved + "out;", {hall}},
      {"made again, found by its tags", kHall, kHallMoved + "out ids; area[name=Hall]; out;",
       {"<area id=\"2400000010\"/>", hall}},
  };
  int copy = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = fresh_copy("case_" + std::to_string(copy++));
    if (!c.earlier_run.empty())
      ASSERT_FALSE(area_test::run(db, c.earlier_run, 2).failed);
    const area_test::Outcome outcome = area_test::run(db, c.rules, 2);
    ASSERT_FALSE(outcome.failed) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    size_t from = 0;
    for (const std::string& expected : c.printed) {
      const size_t at = outcome.printed.find(expected, from);
      if (at == std::string::npos) {
        ADD_FAILURE() << "missing:\n" << expected << "\nin:\n" << outcome.printed;
        break;
      }
      from = at + expected.size();
    }
  }
}

}  // namespace
