// Loops that look up or print elements on every pass, on a real extract:
// each prints exactly what the same selection written without the loop
// prints. The passes of a loop read the same blocks again, which a request
// keeps once read, so these requests show that kept blocks answer as the
// files do.

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "monaco_database.h"
#include "program_runner.h"

namespace {

const std::string program = TESSEL_QUERY_PROGRAM;

struct Loop_Case {
  const char* what;
  std::string loop;
  std::string loop_free;
};

void PrintTo(const Loop_Case& c, std::ostream* os) { *os << c.what; }

// A loop body either gathers its pass's result into .r, printed after the
// loop, or prints its element; foreach walks in index order, so the
// loop-free print of the latter is "qt".
const std::string amenities = "node[amenity](43.735,7.42,43.745,7.43)";
const std::string highways = "way[highway](43.735,7.42,43.74,7.43)";
const std::string few_highways = "way[highway](43.73,7.415,43.733,7.42)";
const std::string box = "node(43.7315,7.415,43.7325,7.418)";

const std::vector<Loop_Case> loop_cases = {
    {"nodes_around_each_node",
     amenities + ";foreach->.a(node(around.a:30)->.n;(.n;.r;)->.r;);.r out;",
     amenities + ";node(around._:30);out;"},
    {"ways_of_each_node", amenities + ";foreach(way(bn)->.w;(.w;.r;)->.r;);.r out;",
     amenities + ";way(bn);out;"},
    {"nodes_of_each_way", highways + ";foreach(node(w)->.n;(.n;.r;)->.r;);.r out;",
     highways + ";node(w);out;"},
    {"ways_of_each_node_in_a_box", box + ";foreach(way(bn)->.w;(.w;.r;)->.r;);.r out geom;",
     box + ";way(bn);out geom;"},
    {"relations_of_each_way", few_highways + ";foreach(rel(bw)->.s;(.s;.r;)->.r;);.r out;",
     few_highways + ";rel(bw);out;"},
    {"one_node_by_id_on_every_pass",
     amenities + ";foreach(node(25177167)->.n;(.n;.r;)->.r;);.r out;", "node(25177167);out;"},
    {"each_node_printed_with_its_metadata", amenities + ";foreach(out meta;);",
     amenities + ";out meta qt;"},
    {"each_way_printed_with_its_geometry", few_highways + ";foreach(out geom;);",
     few_highways + ";out geom qt;"},
};

// Standard error less the progress lines a long request prints now and then
// ("After 0h0m15s: in ..."), which a loaded machine may reach.
std::string without_progress_lines(const std::string& err) {
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("After ", 0) != 0 || line.find(": in \"") == std::string::npos)
      kept += line + "\n";
  return kept;
}

class Monaco_Loops : public ::testing::TestWithParam<Loop_Case> {
 protected:
  void SetUp() override {
    if (monaco_database().empty()) GTEST_SKIP() << "no extract at " << monaco_extract();
  }

  static Program_Result run(const std::string& request) {
    return run_program(program, {"--db-dir=" + monaco_database(), "--request=" + request});
  }
};

TEST_P(Monaco_Loops, print_what_their_loop_free_forms_print) {
  const Loop_Case& c = GetParam();
  const Program_Result loop = run(c.loop);
  const Program_Result loop_free = run(c.loop_free);
  ASSERT_EQ(loop.status, 0) << loop.err;
  ASSERT_EQ(loop_free.status, 0) << loop_free.err;
  EXPECT_EQ(without_progress_lines(loop.err), "");
  // Every case selects something, so equal outputs are not two empty ones.
  EXPECT_NE(loop_free.out.find(" id=\""), std::string::npos) << loop_free.out;
  EXPECT_EQ(loop.out, loop_free.out);
}

INSTANTIATE_TEST_SUITE_P(Requests, Monaco_Loops, ::testing::ValuesIn(loop_cases),
                         [](const ::testing::TestParamInfo<Loop_Case>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
