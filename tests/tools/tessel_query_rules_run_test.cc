// What a rules run reads of the areas it has made, on the sample town: every
// statement that reads areas finds the areas made before it, before and
// after a print, and again in each pass of a loop, and answers as a reader
// of the committed database answers. A rules run on a copy made by --clone
// leaves areas that the copy then answers.
//
// The expected answers come from the town file: way 21 is the square of
// nodes 101 to 104 (building=apartments), way 22 the square of nodes 105 to
// 108 (building=retail); the positions asked lie in the middle of each.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "town_database.h"

namespace {

const std::string program = TESSEL_QUERY_PROGRAM;

const std::string csv = "[out:csv(::type,::id;false)];";
const std::string make_both =
    "way(21)->.p;(.p;.p>;)->.o;.o make_area(.p,no);"
    "way(22)->.p;(.p;.p>;)->.o;.o make_area(.p,no);";

const std::string area_21 = "area\t2400000021\n";
const std::string area_22 = "area\t2400000022\n";
const std::string nodes_of_21 = "node\t101\nnode\t102\nnode\t103\nnode\t104\n";
const std::string inside_21 = "-36.6095436,-109.0745831";

Program_Result rules_run(const std::string& db, const std::string& rules) {
  return run_program(program, {"--db-dir=" + db, "--rules", "--quiet", "--request=" + rules});
}

Program_Result read(const std::string& db, const std::string& request) {
  return run_program(program, {"--db-dir=" + db, "--quiet", "--request=" + request});
}

// Runs `rules` on a fresh town without areas, expecting `printed`; then a
// reader of the committed database runs `statements` and must print
// `afterwards`.
void expect_rules_run_then_reader(const std::string& rules, const std::string& printed,
                                  const std::string& statements, const std::string& afterwards) {
  Temp_Dir temp;
  const std::string db = temp.path() + "/db";
  town_with_own_areas(db);
  const Program_Result run = rules_run(db, csv + rules);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, printed);

  const Program_Result after = read(db, csv + statements + "out ids;");
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, afterwards);
}

struct Look {
  const char* name;
  std::string statements;  // they leave what they find in "_"
  std::string expected;    // printed with `out ids` in CSV
};

const std::vector<Look> looks = {
    {"by id", "area(2400000021);", area_21},
    {"by tag", "area[building];", area_21 + area_22},
    {"by the area clause of a set", "area(2400000021)->.a;node(area.a);", nodes_of_21},
    {"by the area clause of an id", "node(area:2400000021);", nodes_of_21},
    {"by is_in", "is_in(" + inside_21 + ");", area_21},
    {"by map_to_area", "way(21);map_to_area;", area_21},
};

TEST(Rules_Run_Reads_Its_Areas, before_and_after_a_print_as_a_reader_does_later) {
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    const std::string twice = look.statements + "out ids;" + look.statements + "out ids;";
    expect_rules_run_then_reader(make_both + twice, look.expected + look.expected,
                                 look.statements, look.expected);
  }
}

// Each pass of the loop makes the area of its way, then looks at the areas
// made so far: the second pass at the area that the first one made.
TEST(Rules_Run_Reads_Its_Areas, again_in_each_pass_of_a_loop) {
  struct Case {
    const char* name;
    std::string statements;
    std::string first_pass;
    std::string second_pass;  // and a reader after the commit
  };
  const std::vector<Case> cases = {
      {"by id", "area(2400000021);", area_21, area_21},
      {"by tag", "area[building];", area_21, area_21 + area_22},
      {"by the area clause of an id", "node(area:2400000021);", nodes_of_21, nodes_of_21},
      {"by the area clause of a set", "area(2400000021)->.a;node(area.a);", nodes_of_21,
       nodes_of_21},
      {"by is_in", "is_in(" + inside_21 + ");", area_21, area_21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_rules_run_then_reader(
        "(way(21);way(22);)->.ways;foreach.ways->.w((.w;.w>;)->.o;.o make_area(.w,no);" +
            c.statements + "out ids;);",
        c.first_pass + c.second_pass, c.statements, c.second_pass);
  }
}

// A copy has no data date, and so no area date: its areas answer with an
// empty date in the frame, the same areas as the original's rules run.
TEST(Rules_Run_On_A_Copy, leaves_areas_that_the_copy_answers) {
  Temp_Dir temp;
  const std::string original = temp.path() + "/original";
  town_with_own_areas(original);
  const std::string copy = temp.path() + "/copy/";
  std::filesystem::create_directory(copy);
  const Program_Result cloned =
      run_program(program, {"--db-dir=" + town_database(), "--clone=" + copy});
  ASSERT_EQ(cloned.status, 0) << cloned.err;
  for (const std::string& db : {original, copy}) {
    const Program_Result run = run_program(program, {"--db-dir=" + db, "--rules", "--quiet"},
                                           sample_rules());
    ASSERT_EQ(run.status, 0) << db << ": " << run.err;
  }

  const std::vector<std::string> requests = {
      "is_in(" + inside_21 + ");out ids;",
      "area[name];out ids;",
      "area[building=retail];out ids;",
      "node(area:2400000021);out ids;",
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request);
    const Program_Result expected = read(original, csv + request);
    ASSERT_EQ(expected.status, 0) << expected.err;
    ASSERT_NE(expected.out, "");
    const Program_Result answer = read(copy, csv + request);
    EXPECT_EQ(answer.status, 0) << answer.err;
    EXPECT_EQ(answer.out, expected.out);
  }
  const Program_Result framed = read(copy, "area(2400000021);out ids;");
  EXPECT_EQ(framed.status, 0) << framed.err;
  EXPECT_NE(framed.out.find("<meta osm_base=\"\"/>\n"), std::string::npos) << framed.out;
  EXPECT_NE(framed.out.find("<area id=\"2400000021\"/>"), std::string::npos) << framed.out;

  // A second run on the copy leaves it as readable.
  const Program_Result again =
      rules_run(copy, "way(21)->.p;(.p;.p>;)->.o;.o make_area(.p,no);");
  ASSERT_EQ(again.status, 0) << again.err;
  const Program_Result answer = read(copy, csv + requests[0]);
  EXPECT_EQ(answer.status, 0) << answer.err;
  EXPECT_EQ(answer.out, read(original, csv + requests[0]).out);
}

}  // namespace
