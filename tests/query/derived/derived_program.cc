// Derived elements printed by tessel_query: the XML and JSON documents read
// back by Python's parsers, and a convert that outgrows the memory limit
// ending the request with status 2 while it builds.

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/program_runner.h"

namespace {

// One synthetic database is shared by every test of the suite; each test runs tessel_query as a
// separate process against it.
class Derived_Program : public testing::Test {
 protected:
  // The database is built once with 5000 nodes from seed 3. If the generator fails, its stderr is
  // shown.
  static void SetUpTestSuite() {
    dir = new Temp_Dir;
    const Program_Result built = run_program(
        SYNTHETIC_DATA_PROGRAM, {"--nodes=5000", "--seed=3", "--db-dir=" + dir->path() + "/"});
    ASSERT_EQ(built.status, 0) << built.err;
  }
  static void TearDownTestSuite() { delete dir; }

  // The trailing "/" is added to the directory path. The result carries exit status, stdout and
  // stderr of the process.
  static Program_Result run(const std::string& request) {
    return run_program(TESSEL_QUERY_PROGRAM,
                       {"--db-dir=" + dir->path() + "/", "--concise", "--request=" + request});
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite; null outside the suite.
  static inline Temp_Dir* dir = nullptr;
};

// The expected lines are worked out as follows. Set a holds "stat" with id 1 from the counter, n=1
// for node 1, and a:b=0 because there are no ways. The convert sets ::id to count(nodes)=1, so it
// takes no counter id. The last make therefore gets counter id 2.
TEST_F(Derived_Program, prints_derived_elements_that_xml_and_json_readers_read_back) {
  const std::string statements =
      "node(1); make stat n=count(nodes),\"a:b\"=count(ways)->.a;"
      "convert point ::id=count(nodes),\"<&\\\"k\"=count(nodes)->.b; make last->.c;"
      ".a out; .b out; .c out;";
  const std::string expected = "stat 1 n=1 a:b=0\npoint 1 <&\"k=1\nlast 2\n";
  for (const std::string format : {"xml", "json"}) {
    SCOPED_TRACE(format);
    const Program_Result printed = run("[out:" + format + "];" + statements);
    ASSERT_EQ(printed.status, 0) << printed.err;
    // The printed document is fed on stdin to the reading script, which prints one "type id k=v"
    // line per derived element.
    const Program_Result read = run_program(
        TESSEL_SYSTEM_PYTHON, {READ_DERIVED_OUTPUT_SCRIPT, format}, printed.out);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, expected) << printed.out;
  }
}

// Under maxsize 200000, a make over all 4997 nodes still succeeds because it builds one element. A
// convert building one derived element per node runs out of memory instead.
TEST_F(Derived_Program, a_convert_beyond_the_memory_limit_ends_with_status_two) {
  const std::string query = "[maxsize:200000]; node(-90,-180,90,180);";
  const Program_Result selected = run(query + "make x n=count(nodes); out;");
  ASSERT_EQ(selected.status, 0) << selected.err;
  EXPECT_NE(selected.out.find("<tag k=\"n\" v=\"4997\"/>"), std::string::npos) << selected.out;
  const Program_Result converted = run(query + "convert c; out;");
  EXPECT_EQ(converted.status, 2);
  // rfind with position 0 only matches at the start, so stderr must begin with this message.
  EXPECT_EQ(converted.err.rfind("runtime error: Query run out of memory in \"convert\" at line 1",
                                0),
            0u)
      << converted.err;
}

}  // namespace
