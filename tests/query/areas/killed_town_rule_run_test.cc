// Rules runs on the sample town killed at each write, sync, link, rename and
// unlink: the first run on a town without areas, whose tag indexes are
// committed without entries; the sample rules after it; and the sample
// rules over the areas they made before. Whatever a kill leaves, readers see
// a whole state or refuse an unfinished commit, never a damaged index, and
// the next rules run commits the areas of an uninterrupted run.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "storage/kill_points.h"
#include "tests/query/areas/area_requests.h"
#include "tests/query/areas/rule_run_states.h"
#include "tests/storage/temp_dir.h"
#include "tests/tools/town_database.h"

namespace {

namespace fs = std::filesystem;
using namespace rule_run_states;

// The area of way 21 (building=apartments) from its first node, which has
// no tags: the run commits both tag indexes without entries, and so with
// void-block files beside them. On a town without areas the old state has
// no area files at all, and a kill before the commit leaves data pages
// without index and without area version, which read as no areas.
const std::string kVoidBlockTrigger =
    "node(101)->.p;way(21)->.w;(.w;.w>;)->.o;.o make_area(.p,no);";

// A point inside way 21: no area before the first run, its untagged area
// after it, and the area of the building as well after the sample rules.
const std::string kProbe = "is_in(-36.60954,-109.07458);";

struct Town_Run {
  const char* name;
  std::string stored;  // rules that make the areas before the run; "" for none
  std::string rules;   // the run that is killed
  bool areas_change;   // false: the run stores the same areas again
  bool void_files;     // the run leaves void-block files beside the tag indexes
  // What the kills leave. A commit that replaces no index ends with the
  // removal of its record: no kill comes after that, so none leaves the new
  // areas without the record.
  std::set<std::string> left;
};

void PrintTo(const Town_Run& run, std::ostream* out) { *out << run.name; }

const std::set<std::string> kAllLeft = {"old", "unfinished", "new"};

class Killed_Town_Rule_Run : public ::testing::TestWithParam<Town_Run>,
                             protected Killed_Run_Checks {
 protected:
  Killed_Town_Rule_Run() : Killed_Run_Checks(GetParam().rules, kProbe, GetParam().areas_change) {}

  // The stored areas are made once and copied for each kill: the sample
  // rules take about as long as the run under test.
  void SetUp() override {
    stored = temp.file("stored/");
    area_test::link_database(town_database(), stored);
    if (!GetParam().stored.empty()) {
      const area_test::Outcome run = area_test::run(stored, GetParam().stored, 2);
      ASSERT_FALSE(run.failed) << run.errors;
    }
    ASSERT_NO_FATAL_FAILURE(run_uninterrupted());
  }
  void TearDown() override { kill_points::kill_at(-1); }

  std::string old_copy(const std::string& name) override {
    const std::string db = temp.file(name + "/");
    area_test::link_database(town_database(), db);
    for (const auto& entry : fs::directory_iterator(stored)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind("area", 0) == 0) fs::copy_file(entry.path(), db + file);
    }
    return db;
  }

  Temp_Dir temp;
  std::string stored;
};

TEST_P(Killed_Town_Rule_Run, at_every_write_sync_link_rename_and_unlink) {
  if (GetParam().void_files)
    for (const char* trunk : {"area_tags_local", "area_tags_global"})
      ASSERT_TRUE(fs::exists(uninterrupted + trunk + ".bin.shadow")) << trunk;
  RecordProperty("steps", std::to_string(steps));
  kill_at_every_step(GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Town, Killed_Town_Rule_Run,
    ::testing::Values(
        Town_Run{"void_block_trigger_on_a_town_without_areas", "", kVoidBlockTrigger, true, true,
                 {"old", "unfinished"}},
        Town_Run{"sample_rules_after_the_trigger", kVoidBlockTrigger, area_test::sample_rules(),
                 true, false, kAllLeft},
        Town_Run{"sample_rules_over_their_own_areas", area_test::sample_rules(),
                 area_test::sample_rules(), false, false, kAllLeft}),
    [](const ::testing::TestParamInfo<Town_Run>& info) { return std::string(info.param.name); });

}  // namespace
