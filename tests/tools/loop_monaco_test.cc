// Loops that look up or print elements on every pass, on a real extract:
// each prints exactly what the same selection written without the loop
// prints. The passes of a loop read the same blocks again, which a request
// keeps once read, so these requests show that kept blocks answer as the
// files do.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "program_runner.h"
#include "testing/db_builder/osm_file_reader.h"
#include "tests/testing/db_builder/cached_database.h"

namespace {

using namespace tessel::db_builder;

const std::string program = TESSEL_QUERY_PROGRAM;
const std::string extract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";

struct Loop_Case {
  const char* what;
  std::string loop;
  std::string loop_free;
};

// A loop body either gathers its pass's result into .r, printed after the
// loop, or prints its element; foreach walks in index order, so the
// loop-free print of the latter is "qt".
const std::vector<Loop_Case> loop_cases = {
    {"nodes around each node",
     "node[amenity];foreach->.a(node(around.a:30)->.n;(.n;.r;)->.r;);.r out;",
     "node[amenity];node(around._:30);out;"},
    {"ways of each node", "node[amenity];foreach(way(bn)->.w;(.w;.r;)->.r;);.r out;",
     "node[amenity];way(bn);out;"},
    {"nodes of each way", "way[highway];foreach(node(w)->.n;(.n;.r;)->.r;);.r out;",
     "way[highway];node(w);out;"},
    {"ways of each node in a box",
     "node(43.731,7.415,43.733,7.418);foreach(way(bn)->.w;(.w;.r;)->.r;);.r out geom;",
     "node(43.731,7.415,43.733,7.418);way(bn);out geom;"},
    {"relations of each way",
     "way[highway](43.73,7.41,43.735,7.42);foreach(rel(bw)->.s;(.s;.r;)->.r;);.r out;",
     "way[highway](43.73,7.41,43.735,7.42);rel(bw);out;"},
    {"one node by id on every pass",
     "node[amenity];foreach(node(25177167)->.n;(.n;.r;)->.r;);.r out;", "node(25177167);out;"},
    {"each node printed with its metadata", "node[amenity];foreach(out meta;);",
     "node[amenity];out meta qt;"},
    {"each way printed with its geometry", "way[highway](43.73,7.41,43.735,7.42);foreach(out geom;);",
     "way[highway](43.73,7.41,43.735,7.42);out geom qt;"},
};

class Monaco_Loops : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    struct stat info;
    if (stat(extract.c_str(), &info) == 0)
      dir = cached_database(extract, [] { return read_osm_file(extract); });
  }
  void SetUp() override {
    if (dir.empty()) GTEST_SKIP() << "no extract at " << extract;
  }

  static Program_Result run(const std::string& request) {
    return run_program(program, {"--db-dir=" + dir, "--request=" + request});
  }

  static std::string dir;
};

std::string Monaco_Loops::dir;

TEST_F(Monaco_Loops, print_what_their_loop_free_forms_print) {
  for (const Loop_Case& c : loop_cases) {
    SCOPED_TRACE(c.what);
    const Program_Result loop = run(c.loop);
    const Program_Result loop_free = run(c.loop_free);
    ASSERT_EQ(loop.status, 0) << loop.err;
    ASSERT_EQ(loop_free.status, 0) << loop_free.err;
    EXPECT_EQ(loop.err, "");
    // Every case selects something, so equal outputs are not two empty ones.
    EXPECT_NE(loop_free.out.find(" id=\""), std::string::npos) << loop_free.out;
    EXPECT_EQ(loop.out, loop_free.out);
  }
}

}  // namespace
