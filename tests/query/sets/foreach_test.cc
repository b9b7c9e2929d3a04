// The per-element loop: pass order, what each pass sees, which sets
// survive the loop, and the static errors of its XML form.

#include <gtest/gtest.h>

#include "tests/query/runtime_fakes.h"
#include "tests/query/sets/block_fixture.h"

namespace {

class Foreach : public Block_Test {
 protected:
  // A body statement recording the elements bound to `name` in each pass
  // and writing the pass's element under "x".
  Scripted* recorder(const std::string& name) {
    return scripted("x", [this, name](Resource_Manager& rman, Scripted& self) {
      const Set* bound = rman.get_set(name);
      for (const std::string& text : texts(bound)) passes.push_back(text);
      if (bound) indexes_seen.push_back(bound->nodes.empty() ? 0 : bound->nodes.begin()->first.value);
      self.write(rman, bound ? *bound : Set());
    });
  }

  Texts passes;
  std::vector<uint32_t> indexes_seen;
};

TEST_F(Foreach, visits_nodes_then_historic_nodes_then_ways_in_index_and_stored_order) {
  Set input = node_set({4, 2}, 7);
  input.nodes[Uint32_Index(3u)].emplace_back(Uint64(9u), 0u);
  input.attic_nodes[Uint32_Index(1u)].emplace_back(Node_Skeleton(Uint64(5u), 0u), 100u);
  input.ways[Uint31_Index(2u)].emplace_back(Uint32_Index(8u));
  put("_", input);
  Statement* loop = make("foreach");
  loop->add_statement(recorder("_"), "");
  loop->execute(rman);
  EXPECT_EQ(passes, (Texts{"n9", "n2", "n4", "an5@100", "w8"}));
  // Each one-element set keeps the element's index.
  EXPECT_EQ(indexes_seen, (std::vector<uint32_t>{3, 7, 7, 0, 0}));
}

TEST_F(Foreach, leaves_the_output_empty_and_the_body_results_of_the_last_pass) {
  struct Case {
    const char* what;
    const char* from;
    const char* into;
    bool input_exists;
    Texts input;
    Texts passes;
    Texts x_after;  // "x" held "n100" before the loop
  };
  const Case cases[] = {
      {"default names", "_", "_", true, {"n1", "n2"}, {"n1", "n2"}, {"n2"}},
      {"input and output differ", "a", "b", true, {"n1", "n2"}, {"n1", "n2"}, {"n2"}},
      {"empty input", "a", "b", true, {}, {}, {"n100"}},
      {"missing input runs no pass", "a", "b", false, {}, {}, {"n100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    passes.clear();
    rman.clear_sets();
    put("x", node_set({100}));
    put(c.into, node_set({50}));  // the output's earlier content is never looped over
    if (c.input_exists && std::string(c.from) != c.into)
      put(c.from, c.input.empty() ? Set() : node_set({1, 2}));
    if (std::string(c.from) == c.into) put(c.from, node_set({1, 2}));
    Statement* loop = make("foreach", {{"from", c.from}, {"into", c.into}});
    loop->add_statement(recorder(c.into), "");
    loop->execute(rman);
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(get(c.into), Texts{});
    ASSERT_NE(rman.get_set(c.into), nullptr);
    EXPECT_EQ(get("x"), c.x_after);
    if (std::string(c.from) != c.into && c.input_exists) EXPECT_EQ(get(c.from), c.input);
    EXPECT_EQ(rman.stack_depth(), 1u);
  }
}

TEST_F(Foreach, refuses_newer_in_its_body_and_unknown_attributes) {
  Statement* loop = make("foreach", {{"ref", "1"}});
  Named_Statement newer("newer", 3);
  loop->add_statement(&newer, "");
  loop->add_statement(nullptr, "");
  loop->add_statement(recorder("_"), " text ");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "1: Unknown attribute \"ref\" in element \"foreach\".",
                "1: \"newer\" can appear only inside \"query\" statements.",
                "1: Element \"foreach\" must not contain text."}));
  put("_", node_set({1}));
  loop->execute(rman);
  EXPECT_EQ(passes, Texts{"n1"});  // newer was left out, the null ignored
}

// A loop with an empty body makes no check of its own in its passes, so
// the loop checks the limits itself: the time limit ends it long before its
// last pass, while its frame is still open.
TEST_F(Foreach, an_empty_body_over_many_elements_stops_at_the_time_limit) {
  uint64_t now = 0;
  rman.set_clock([&now] { return now; });
  rman.max_allowed_time = 1;
  std::vector<uint64_t> ids;
  for (uint64_t id = 1; id <= 100000; ++id) ids.push_back(id);
  put("_", node_set(ids));
  now = 2;
  Statement* loop = make("foreach");
  EXPECT_THROW(loop->execute(rman), Resource_Error);
  ASSERT_EQ(rman.stack_depth(), 2u);
  EXPECT_LT(rman.top_frame()->loop_count, 100000u);
}

TEST_F(Foreach, prints_names_only_when_they_are_not_the_default) {
  struct Case {
    const char* from;
    const char* into;
    const char* xml;
    const char* compact;
    const char* pretty;
  };
  const Case cases[] = {
      {"_", "_", "<foreach>\n  <item from=\"a\"/>\n</foreach>\n", "foreach{.a;}",
       "foreach{\n  .a;\n}"},
      {"__", "b", "<foreach from=\"__\" into=\"b\">\n  <item from=\"a\"/>\n</foreach>\n",
       "foreach.__->.b{.a;}", "foreach.__->.b{\n  .a;\n}"},
      {"a\"<", "_", "<foreach from=\"a&quot;&lt;\">\n  <item from=\"a\"/>\n</foreach>\n",
       "foreach.a\"<{.a;}", "foreach.a\"<{\n  .a;\n}"},
  };
  for (const Case& c : cases) {
    Statement* loop = make("foreach", {{"from", c.from}, {"into", c.into}});
    loop->add_statement(make("item", {{"from", "a"}}), "");
    EXPECT_EQ(loop->dump_xml(""), c.xml);
    EXPECT_EQ(loop->dump_compact_ql(""), c.compact);
    EXPECT_EQ(loop->dump_pretty_ql(""), c.pretty);
    EXPECT_EQ(loop->dump_ql_in_query(""), c.compact);
  }
  EXPECT_EQ(make("foreach")->dump_xml("  "), "  <foreach>\n  </foreach>\n");
}

}  // namespace
