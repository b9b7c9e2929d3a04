/*
 * Tests Runtime_Stack_Frame directly on a chain of frames linked by parent pointers, without a
 * manager. Lookups walk outward from a frame toward its ancestors, while the outward and inward
 * transfers copy, move, merge or subtract sets between a frame and its parent. Each frame records
 * a size per name. In these tests that size is 64 plus 8 per node plus the length of any derived
 * elements, so three nodes give 88. total_size sums these sizes over a frame and all its outer
 * frames. The last tests cover loop progress and the history state a new frame copies from its
 * parent.
 */
#include "query/runtime_stack_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/query/node_sets.h"

namespace {

// Stores a node list through swap_set, so the size is recorded as it would be for a statement's
// result. The swapped-out temporary is discarded.
void store(Runtime_Stack_Frame& frame, const std::string& name, std::vector<uint64_t> list) {
  Set set = nodes(std::move(list));
  frame.swap_set(name, set);
}

// Stores an empty difference set; its presence alone is what hides a plain set of the same name
// further out.
void store_diff(Runtime_Stack_Frame& frame, const std::string& name) {
  Diff_Set diff;
  frame.swap_diff_set(name, diff);
}

// Three frames: outer, middle and inner (the one operated on).
struct Stack : testing::Test {
  // Each frame points at its parent, so outer must be constructed first and destroyed last; member
  // order gives both.
  Runtime_Stack_Frame outer{nullptr};
  Runtime_Stack_Frame middle{&outer};
  Runtime_Stack_Frame inner{&middle};
};

TEST_F(Stack, LookupsWalkOutwardUntilTheOtherKindHidesTheName) {
  // For "a", the difference set in middle hides outer's plain set. For "d", middle's plain set
  // hides outer's difference set.
  store(outer, "a", {1});
  store_diff(middle, "a");
  outer.set_value("a", "val", "outer");
  store_diff(outer, "d");
  store(middle, "d", {2});

  EXPECT_EQ(inner.get_set("a"), nullptr);
  EXPECT_NE(inner.get_diff_set("a"), nullptr);
  EXPECT_EQ(ids(inner.get_set("d")), std::vector<uint64_t>{2});
  EXPECT_EQ(inner.get_diff_set("d"), nullptr);
  // The difference set in the middle frame ends the search for key values.
  EXPECT_EQ(inner.get_set_key_values("a"), nullptr);
  EXPECT_EQ(inner.get_value("a", "val"), nullptr);
  EXPECT_EQ(inner.get_set("missing"), nullptr);
}

TEST_F(Stack, ValueLookupStopsAtTheNearestKeyValues) {
  // Value lookup uses the key values of the nearest frame that has any for the name and does not
  // fall back further: "other" exists only in outer yet reads as null.
  outer.set_value("_", "val", "outer");
  outer.set_value("_", "other", "x");
  middle.set_value("_", "val", "middle");
  ASSERT_NE(inner.get_value("_", "val"), nullptr);
  EXPECT_EQ(*inner.get_value("_", "val"), "middle");
  EXPECT_EQ(inner.get_value("_", "other"), nullptr);
}

TEST_F(Stack, SwapSetReturnsThePreviousContentAndDropsKeyValuesAndDiffSet) {
  store(inner, "_", {1, 2});
  inner.set_value("_", "val", "3");
  store_diff(inner, "x");
  Set replacement = nodes({5});
  // The old {1, 2} comes back in replacement and the key values are dropped. The recorded size is
  // recomputed for the single new node: 64 + 8.
  inner.swap_set("_", replacement);
  EXPECT_EQ(ids(&replacement), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(inner.get_set_key_values("_"), nullptr);
  EXPECT_EQ(inner.recorded_size("_"), 64u + 8u);

  // Storing a plain set under "x" removes the difference set held under that name.
  store(inner, "x", {4});
  EXPECT_EQ(inner.get_diff_set("x"), nullptr);
  EXPECT_EQ(ids(inner.get_set("x")), std::vector<uint64_t>{4});
}

TEST_F(Stack, DiffSetReplacingASetLeavesNoStaleSize) {
  store(inner, "_", {1, 2, 3});
  ASSERT_GT(inner.total_size(), 0u);
  // Replacing a set with a difference set must also clear that name's recorded size, or total_size
  // would keep counting the old nodes.
  store_diff(inner, "_");
  EXPECT_EQ(inner.get_set("_"), nullptr);
  EXPECT_EQ(inner.total_size(), 0u);
}

TEST_F(Stack, EraseSetRemovesEverythingAndRecordsZero) {
  store(inner, "a", {1});
  inner.set_value("a", "k", "v");
  inner.erase_set("a");
  EXPECT_EQ(inner.get_set("a"), nullptr);
  EXPECT_EQ(inner.get_set_key_values("a"), nullptr);
  EXPECT_EQ(inner.total_size(), 0u);
}

TEST_F(Stack, CopyOutwardCopiesFromEnclosingFramesOnly) {
  store(outer, "a", {1, 2});
  store(inner, "a", {9});
  // The search starts at the parent, so inner's own {9} is skipped and outer's {1, 2} is copied,
  // leaving the source unchanged at 64 + 16.
  inner.copy_outward("a", "b");
  EXPECT_EQ(ids(inner.get_set("b")), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(ids(outer.get_set("a")), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(inner.recorded_size("b"), 64u + 16u);

  // A missing source still yields an empty set under the target, with a recorded size of 0.
  inner.copy_outward("nowhere", "c");
  ASSERT_NE(inner.get_set("c"), nullptr);
  EXPECT_TRUE(inner.get_set("c")->nodes.empty());
  EXPECT_EQ(inner.recorded_size("c"), 0u);
}

TEST_F(Stack, MoveOutwardFromTheParentLeavesAnEmptySetThere) {
  store(middle, "a", {1});
  // Found in the direct parent, the set is moved, which leaves an empty set there with its size
  // reset to 0.
  inner.move_outward("a", "b");
  EXPECT_EQ(ids(inner.get_set("b")), std::vector<uint64_t>{1});
  ASSERT_NE(middle.get_set("a"), nullptr);
  EXPECT_TRUE(middle.get_set("a")->nodes.empty());
  EXPECT_EQ(middle.recorded_size("a"), 0u);
  EXPECT_EQ(inner.recorded_size("b"), 64u + 8u);
}

TEST_F(Stack, MoveOutwardFromFurtherOutCopiesAndLeavesTheSetAlone) {
  store(outer, "a", {1});
  // Found beyond the parent, the set is copied instead, so outer keeps {1}.
  inner.move_outward("a", "b");
  EXPECT_EQ(ids(inner.get_set("b")), std::vector<uint64_t>{1});
  EXPECT_EQ(ids(outer.get_set("a")), std::vector<uint64_t>{1});
}

TEST_F(Stack, UnionInwardMergesIntoTheParent) {
  store(middle, "_", {1, 3});
  middle.set_value("_", "k", "v");
  store(inner, "x", {2, 3});
  // {2, 3} is merged into middle's {1, 3}, giving three nodes at 64 + 24, and middle's key values
  // are dropped.
  EXPECT_TRUE(inner.union_inward("x", "_"));
  EXPECT_EQ(ids(middle.get_set("_")), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(middle.get_set_key_values("_"), nullptr);
  EXPECT_EQ(middle.recorded_size("_"), 64u + 24u);
  // Merging the same set again adds nothing, and the call returns false.
  EXPECT_FALSE(inner.union_inward("x", "_"));
}

TEST_F(Stack, UnionInwardOfAMissingNameStillDropsTheTargetsExtras) {
  store_diff(middle, "_");
  middle.set_value("_", "k", "v");
  // Even with no source, the target's difference set and key values in the parent are removed.
  EXPECT_FALSE(inner.union_inward("missing", "_"));
  EXPECT_EQ(middle.get_diff_set("_"), nullptr);
  EXPECT_EQ(middle.get_set_key_values("_"), nullptr);
}

TEST_F(Stack, UnionInwardIntoAMissingTargetCopies) {
  store(inner, "x", {4});
  // An absent target in the parent receives a plain copy, and the call returns true.
  EXPECT_TRUE(inner.union_inward("x", "new"));
  EXPECT_EQ(ids(middle.get_set("new")), std::vector<uint64_t>{4});
}

TEST_F(Stack, CopyThenSubtractInwardCountsTheResult) {
  store(inner, "all", {1, 2, 3});
  store(inner, "some", {2});
  inner.copy_inward("all", "_");
  // Counted as soon as it is copied in, before any subtraction.
  EXPECT_EQ(middle.recorded_size("_"), 64u + 24u);
  // Subtraction recounts the target: {1, 2, 3} minus {2} leaves two nodes, 64 + 16.
  inner.substract_from_inward("some", "_");
  EXPECT_EQ(ids(middle.get_set("_")), (std::vector<uint64_t>{1, 3}));
  EXPECT_EQ(middle.recorded_size("_"), 64u + 16u);

  inner.copy_inward("all", "kept");
  // Subtracting a set that does not exist leaves the target and its recorded size as they were.
  inner.substract_from_inward("missing", "kept");
  EXPECT_EQ(middle.recorded_size("kept"), 64u + 24u);
}

TEST_F(Stack, CopyInwardOfAMissingNameEmptiesTheTarget) {
  store(middle, "_", {1});
  // A missing source replaces the parent's {1} with an empty set of size 0, rather than keeping
  // the old content.
  inner.copy_inward("missing", "_");
  ASSERT_NE(middle.get_set("_"), nullptr);
  EXPECT_TRUE(middle.get_set("_")->nodes.empty());
  EXPECT_EQ(middle.recorded_size("_"), 0u);
}

TEST_F(Stack, MoveAllInwardExceptKeepsOnlyTheNamedSet) {
  store(middle, "a", {7});
  store(inner, "a", {1});
  store(inner, "b", {2});
  store(inner, "loop", {3});
  // Every set except "loop" moves to the parent. The parent's earlier set under a moved name is
  // swapped back into inner rather than lost.
  inner.move_all_inward_except("loop");
  EXPECT_EQ(ids(middle.get_set("a")), std::vector<uint64_t>{1});
  EXPECT_EQ(ids(middle.get_set("b")), std::vector<uint64_t>{2});
  EXPECT_EQ(middle.get_set("loop"), nullptr);
  // The parent's earlier set comes back to the inner frame.
  EXPECT_EQ(ids(inner.get_set("a")), std::vector<uint64_t>{7});

  // With a name this frame does not hold, "loop" moves as well.
  inner.move_all_inward_except("not-held");
  EXPECT_EQ(ids(middle.get_set("loop")), std::vector<uint64_t>{3});
}

TEST_F(Stack, TotalSizeCountsANameOncePerFrame) {
  // The same name in two frames counts twice, and middle's total sees only outer's copy.
  store(outer, "_", {1});
  store(inner, "_", {1});
  EXPECT_EQ(inner.total_size(), 2 * (64u + 8u));
  EXPECT_EQ(middle.total_size(), 64u + 8u);
}

// A derived element counts by the length of its name and tags, whichever
// transfer records the size: a request can make them arbitrarily long.
TEST_F(Stack, DerivedElementsCountByTheLengthOfTheirValues) {
  Set set = nodes({1});
  set.deriveds[Uint31_Index(0u)].emplace_back(
      "x", Uint64(uint64_t(1)),
      std::vector<std::pair<std::string, std::string>>{{"v", std::string(100000, 'a')}}, nullptr);
  // The structure size plus the one-character name, then the tag pair's size plus its
  // one-character key and its 100000-character value.
  const uint64_t derived = sizeof(Derived_Structure) + 1 +
                           sizeof(std::pair<std::string, std::string>) + 1 + 100000;
  outer.swap_set("_", set);
  EXPECT_EQ(outer.recorded_size("_"), 64u + 8u + derived);
  inner.copy_outward("_", "copy");
  EXPECT_EQ(inner.recorded_size("copy"), 64u + 8u + derived);
  inner.union_inward("copy", "u");
  EXPECT_EQ(middle.recorded_size("u"), 64u + 8u + derived);
  // Three names each carry the derived cost: "_" in outer, "copy" in inner and "u" in middle.
  EXPECT_EQ(inner.total_size(), 3 * (64u + 8u + derived));
}

TEST_F(Stack, ProgressRunsFromTheOutermostFrame) {
  outer.loop_count = 4;
  inner.loop_count = 2;
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  // One pair per frame, from the outermost frame to this one. Only the loop counts are set, so
  // every second number is 0, and middle shows 0, 0.
  EXPECT_EQ(inner.stack_progress(), (Pairs{{4, 0}, {0, 0}, {2, 0}}));
  EXPECT_EQ(outer.stack_progress(), (Pairs{{4, 0}}));
}

TEST_F(Stack, PushedFramesInheritTheHistoryState) {
  middle.desired_timestamp = 77;
  middle.desired_action = diff_to;
  middle.diff_from_timestamp = 5;
  // A frame built with a parent copies its desired timestamp, action and diff-from timestamp. Its
  // diff-to timestamp starts at NOW, and outer, which was never assigned, stays at NOW.
  Runtime_Stack_Frame top(&middle);
  EXPECT_EQ(top.desired_timestamp, 77u);
  EXPECT_EQ(top.desired_action, uint32_t(diff_to));
  EXPECT_EQ(top.diff_from_timestamp, 5u);
  EXPECT_EQ(top.diff_to_timestamp, Timestamp::NOW);
  EXPECT_EQ(outer.desired_timestamp, Timestamp::NOW);
}

TEST(Outermost_Frame, TransfersInwardDoNothing) {
  // With no parent, every inward and outward transfer does nothing: no "b" appears and "a" keeps
  // {1}.
  Runtime_Stack_Frame frame(nullptr);
  store(frame, "a", {1});
  EXPECT_FALSE(frame.union_inward("a", "b"));
  frame.substract_from_inward("a", "b");
  frame.copy_inward("a", "b");
  frame.move_all_inward();
  frame.move_outward("a", "b");
  EXPECT_EQ(frame.get_set("b"), nullptr);
  EXPECT_EQ(ids(frame.get_set("a")), std::vector<uint64_t>{1});
}

}  // namespace
