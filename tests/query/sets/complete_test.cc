// Repetition until nothing new comes: the number of passes, what each pass
// starts from, where the completed set ends up, and the maximum's reading.

#include <gtest/gtest.h>

#include "query/sets/complete_statement.h"
#include "tests/query/runtime_fakes.h"
#include "tests/query/sets/block_fixture.h"

namespace {

// Fixture for the complete tests; `starts` is filled by the chain body's lambda through `this`, so
// a test that runs several cases clears it between them.
class Complete : public Block_Test {
 protected:
  // Writes under "_" the gathered set plus the next node of a chain, up to
  // `last`; records what each pass started from.
  Scripted* chain(uint64_t last, const std::string& into = "_") {
    // Each pass reads the gathered set under "_", records its text in `starts`, then writes that
    // set merged with one more node. For example, a pass that gathers n1 and n2 with `last` 5
    // writes n1, n2 and n3.
    return scripted(into, [this, last](Resource_Manager& rman, Scripted& self) {
      const Set* gathered = rman.get_set("_");
      starts.push_back(texts(gathered));
      // The next id is one past the last node stored under the first index of the gathered set, or
      // 1 when nothing is gathered yet. Capping it at `last` makes the pass that sees n`last`
      // write nothing new, which is how a chain reaches closure.
      const uint64_t next = gathered && !gathered->nodes.empty()
                                ? gathered->nodes.begin()->second.back().id.value + 1
                                : 1;
      self.write(rman, merged(gathered ? *gathered : Set(), node_set({std::min(next, last)})));
    });
  }

  // The text of set "_" at the start of each pass, in pass order.
  std::vector<Texts> starts;
};

TEST_F(Complete, reads_its_maximum_as_a_whole_number_within_bounds) {
  struct Case {
    const char* maxnum;
    int64_t max_loops;
    bool error;
  };
  // An empty maxnum keeps the default 4096 with no error. " +12abc" reads as 12 without error, so
  // leading blanks, a sign and trailing text are accepted. Zero, negative, too large or
  // non-numeric values keep 4096 and report the range error, whose bounds 1 and 1048576 are
  // inclusive.
  const Case cases[] = {
      {"", 4096, false},       {"1", 1, false},          {"1048576", 1048576, false},
      {" +12abc", 12, false},  {"0", 4096, true},        {"-1", 4096, true},
      {"1048577", 4096, true}, {"abc", 4096, true},
      // Would wrap to 1 if read into 32 bits.
      {"4294967297", 4096, true},
      {"99999999999999999999999", 4096, true},
  };
  for (const Case& c : cases) {
    // Each case checks only its own message, so earlier cases' errors are dropped first.
    errors.static_errors.clear();
    // `make` returns a plain Statement; the cast confirms that "complete" builds a
    // Complete_Statement, so that `get_max_loops` can be called.
    auto* statement =
        dynamic_cast<Complete_Statement*>(make("complete", {{"maxnum", c.maxnum}}));
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->get_max_loops(), c.max_loops) << c.maxnum;
    EXPECT_EQ(errors.static_errors,
              c.error ? std::vector<std::string>{"1: Maximum loop number for complete must be "
                                                 "an integer between \"1\" and \"1048576\"."}
                      : std::vector<std::string>{})
        << c.maxnum;
  }
}

TEST_F(Complete, repeats_until_nothing_is_new_or_the_maximum_is_passed) {
  struct Case {
    const char* what;
    const char* maxnum;
    uint64_t chain_end;
    int passes;
    size_t result_size;
  };
  // Traces for the first three cases. For "closure reached", passes 1 to 5 write n1 to n5 and pass
  // 6 adds nothing, giving 6 runs and 5 nodes. With maxnum 1 the body runs twice and 2 nodes
  // remain. With maxnum 3 it runs 4 times, and the fourth pass's node is kept in the result.
  const Case cases[] = {
      {"closure reached", "", 5, 6, 5},
      {"maximum 1 runs twice", "1", 100, 2, 2},
      {"maximum 3: the last output is kept", "3", 100, 4, 4},
      {"nothing new from the start", "", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets sets and records so that one case's gathered "_" does not feed the next case.
    rman.clear_sets();
    starts.clear();
    // Only the last case seeds "_" with n1. With `chain_end` 1 its first pass writes n1 again, so
    // nothing is new after one run.
    if (c.chain_end == 1) put("_", node_set({1}));
    Statement* repeat = make("complete", {{"maxnum", c.maxnum}});
    Scripted* body = chain(c.chain_end);
    repeat->add_statement(body, "");
    repeat->execute(rman);
    EXPECT_EQ(body->runs, c.passes);
    EXPECT_EQ(get("_").size(), c.result_size);
    // Depth 1 shows the loop's frame is closed again after execution.
    EXPECT_EQ(rman.stack_depth(), 1u);
  }
  // Each pass starts from what the passes before gathered.
  EXPECT_EQ(starts, (std::vector<Texts>{{"n1"}}));
}

TEST_F(Complete, grows_the_input_and_copies_it_to_the_result) {
  put("a", node_set({1}));
  // The input is read from "a" and the gathered set is kept under "b".
  Statement* repeat = make("complete", {{"from", "a"}, {"into", "b"}, {"maxnum", "10"}});
  // The block sees the gathered set under the result name and writes the
  // input name.
  Texts seen_first;
  // Trace: the first pass sees b={n1} and writes n2 to "a", and the second sees n1 and n2 and
  // writes n3. The third sees a top of 3, writes min(4,3)=3 again and adds nothing, so the loop
  // stops.
  repeat->add_statement(scripted("a", [&seen_first](Resource_Manager& rman, Scripted& self) {
    const Set* gathered = rman.get_set("b");
    if (seen_first.empty()) seen_first = texts(gathered);
    // `gathered` is dereferenced unchecked; this relies on "b" already holding the input before
    // the first pass, as `seen_first` confirms.
    const uint64_t top = gathered->nodes.begin()->second.back().id.value;
    self.write(rman, node_set({std::min<uint64_t>(top + 1, 3)}));
  }), "");
  repeat->execute(rman);
  EXPECT_EQ(seen_first, Texts{"n1"});
  EXPECT_EQ(get("b"), (Texts{"n1", "n2", "n3"}));
  // The block wrote "a" in the last pass: that write replaces the input.
  EXPECT_EQ(get("a"), Texts{"n3"});
}

TEST_F(Complete, with_an_empty_block_or_a_missing_input_runs_once) {
  put("a", node_set({4}));
  // With no body, the result is a copy of the input.
  make("complete", {{"from", "a"}, {"into", "b"}})->execute(rman);
  EXPECT_EQ(get("b"), Texts{"n4"});

  // A missing input gives an empty result. The body still runs exactly once, and its own writes
  // survive.
  Statement* repeat = make("complete", {{"from", "missing"}, {"into", "c"}});
  Scripted* body = writer("other", node_set({1}));
  repeat->add_statement(body, "");
  repeat->execute(rman);
  EXPECT_EQ(body->runs, 1);
  EXPECT_EQ(get("c"), Texts{});
  EXPECT_EQ(get("other"), Texts{"n1"});
}

TEST_F(Complete, refuses_newer_and_prints_its_head) {
  Named_Statement newer("newer", 1);
  // The unknown attribute "to" and the "newer" child each report their own error.
  make("complete", {{"to", "x"}})->add_statement(&newer, "");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{"1: Unknown attribute \"to\" in element \"complete\".",
                                      "1: \"newer\" can appear only inside \"query\" statements."}));
  Statement* head = make("complete", {{"maxnum", "10"}, {"from", "a"}, {"into", "b"}});
  // The compact head prints the maximum in parentheses, then the input with a dot and the result
  // after an arrow.
  EXPECT_EQ(head->dump_compact_ql(""), "complete(10).a->.b{}");
  EXPECT_EQ(head->dump_xml(""), "<complete from=\"a\" maxnum=\"10\" into=\"b\">\n</complete>\n");
  // 4096 is the default, so it is left out of the print, unlike 10 above.
  Statement* plain = make("complete", {{"maxnum", "4096"}});
  plain->add_statement(make("item", {{"from", "a"}}), "");
  EXPECT_EQ(plain->dump_compact_ql(""), "complete{.a;}");
  EXPECT_EQ(plain->dump_pretty_ql(""), "complete{\n  .a;\n}");
}

}  // namespace
