// What rules runs leave in the area files of the sample town, run as a user
// runs them again and again: statements that read no areas leave the files
// as the plain rules do, a run that reads its areas in every pass takes the
// pages it replaced itself again, and void-block files beside indexes
// without entries never make the files grow from run to run. Sizes are the
// bytes of the four area data files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "town_database.h"

namespace {

namespace fs = std::filesystem;

const std::string program = TESSEL_QUERY_PROGRAM;
const std::string every_area = "area[~\".\"~\".\"];out;";

// The sample rules with `statement` after each make_area.
std::string rules_with(const std::string& statement) {
  std::string rules = sample_rules();
  const std::string make_area = ".outline make_area(.pivot,no);";
  for (size_t at = rules.find(make_area); at != std::string::npos;
       at = rules.find(make_area, at + 1))
    rules.insert(at + make_area.size(), statement);
  return rules;
}

uint64_t area_bytes(const std::string& db) {
  uint64_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(db)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, 4, "area") == 0 && entry.path().extension() == ".bin")
      bytes += entry.file_size();
  }
  return bytes;
}

// Runs the rules; returns the area bytes they leave.
uint64_t rules_run(const std::string& db, const std::string& rules) {
  const Program_Result run =
      run_program(program, {"--db-dir=" + db, "--rules", "--quiet"}, rules);
  EXPECT_EQ(run.status, 0) << run.err;
  return area_bytes(db);
}

std::string every_area_printed(const std::string& db) {
  const Program_Result read = run_program(program, {"--db-dir=" + db, "--quiet"}, every_area);
  EXPECT_EQ(read.status, 0) << read.err;
  return read.out;
}

class Area_File_Sizes : public ::testing::Test {
 protected:
  // A fresh town without areas.
  std::string fresh(const std::string& name) {
    const std::string db = temp.path() + "/" + name + "/";
    town_with_own_areas(db);
    return db;
  }

  Temp_Dir temp;
};

// A statement that reads no areas leaves the areas pending: the files end
// as after the plain rules. One that reads them writes them in every pass,
// and each pass takes the pages that the pass before gave up.
TEST_F(Area_File_Sizes, after_one_run_with_a_statement_in_every_pass) {
  const std::string plain = fresh("plain");
  const uint64_t plain_bytes = rules_run(plain, sample_rules());
  const std::string plain_areas = every_area_printed(plain);
  ASSERT_NE(plain_areas.find("<area id="), std::string::npos) << plain_areas;

  struct Case {
    const char* name;
    std::string statement;
    double at_most;  // times the plain rules' bytes
  };
  const std::vector<Case> cases = {
      {"a node query", "node[amenity=cafe]->.probe;", 1.0},
      {"tags of the pivot", ".pivot convert x n=t[\"name\"];", 1.0},
      {"every area", "area[~\".\"~\".\"]->.seen;", 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = fresh(c.name);
    const uint64_t bytes = rules_run(db, rules_with(c.statement));
    EXPECT_LE(bytes, c.at_most * plain_bytes) << "plain rules: " << plain_bytes;
    EXPECT_EQ(every_area_printed(db), plain_areas);
  }
}

// From the third run on, a run finds the pages that the run before last
// left behind free, and the files keep their size.
TEST_F(Area_File_Sizes, across_runs_of_the_same_rules) {
  for (const std::string& rules : {sample_rules(), rules_with("area[~\".\"~\".\"]->.seen;")}) {
    SCOPED_TRACE(rules);
    const std::string db = fresh("again");
    std::vector<uint64_t> sizes;
    for (int run = 0; run < 6; ++run) sizes.push_back(rules_run(db, rules));
    EXPECT_EQ(sizes[5], sizes[2]);
    fs::remove_all(db);
  }
}

// An area from a pivot without tags leaves the tag indexes without entries,
// with void-block files beside them. The pages of the blocks that later
// runs replace become free all the same.
TEST_F(Area_File_Sizes, across_runs_beside_void_block_files) {
  const std::string db = fresh("void");
  rules_run(db, "node(101)->.p;way(21)->.w;(.w;.w>;)->.o;.o make_area(.p,no);");
  for (const char* trunk : {"area_tags_local", "area_tags_global"})
    ASSERT_TRUE(fs::exists(db + trunk + ".bin.shadow")) << trunk;
  std::vector<uint64_t> sizes;
  for (int run = 0; run < 8; ++run) sizes.push_back(rules_run(db, sample_rules()));
  EXPECT_LE(sizes[7], sizes[2]);

  const std::string plain = fresh("plain");
  rules_run(plain, sample_rules());
  EXPECT_EQ(every_area_printed(db), every_area_printed(plain));
}

}  // namespace
