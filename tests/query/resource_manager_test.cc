/*
 * Exercises Resource_Manager through its public calls, each test getting a fresh temporary
 * directory, transaction and recording error output. The tests cover how named sets are stored and
 * found across stack frames, and what happens when every frame has been popped. They also follow
 * the states of a difference request and check how one side of a difference set is turned into a
 * plain set. The rest covers CPU timer bookkeeping, error reporting to both the output and the log
 * file, who owns the global settings, and the cached user-name table read from a block file.
 */
#include "query/resource_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "query/parsed_query.h"
#include "storage/transaction.h"
#include "storage/transactions_log.h"
#include "tests/query/node_sets.h"
#include "tests/query/runtime_fakes.h"
#include "tests/storage/block_database.h"
#include "tests/storage/temp_dir.h"

namespace {

// Returns the whole content of the file at path as one string, used to search the log file after
// an error is reported.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Members initialise in declaration order, and the manager is built from the transaction and the
// error output, so both must stay declared above it; the transaction in turn needs the directory.
class Manager : public testing::Test {
 protected:
  Temp_Dir dir;
  Nonsynced_Transaction transaction{false, false, dir.dir(), ""};
  Recording_Error_Output errors;
  // A null settings pointer makes the manager use settings it creates itself, as the
  // Manager_Settings test below shows.
  Resource_Manager rman{transaction, nullptr, nullptr, &errors};
};

TEST_F(Manager, StoredSetsAreSortedAndFoundUnderTheirName) {
  Set set = nodes({9, 2, 5});
  // swap_set exchanges contents, so the caller's set comes back empty while the stored one is
  // ordered by id: {9, 2, 5} reads back as {2, 5, 9}.
  rman.swap_set("_", set);
  EXPECT_TRUE(set.nodes.empty());
  EXPECT_EQ(ids(rman.get_set("_")), (std::vector<uint64_t>{2, 5, 9}));
  EXPECT_EQ(rman.get_set("other"), nullptr);
}

TEST_F(Manager, BlockBodiesSeeTheDefaultSetOfTheEnclosingFrame) {
  Set set = nodes({1});
  rman.swap_set("_", set);
  // After the push, the lookup still finds the outer default set, and union_inward merges the
  // inner {2} into the enclosing frame's {1}, so after the pop that frame holds {1, 2}.
  rman.push_stack_frame();
  EXPECT_EQ(ids(rman.get_set("_")), std::vector<uint64_t>{1});
  Set inner = nodes({2});
  rman.swap_set("_", inner);
  EXPECT_TRUE(rman.union_inward("_", "_"));
  rman.pop_stack_frame();
  EXPECT_EQ(ids(rman.get_set("_")), (std::vector<uint64_t>{1, 2}));
}

TEST_F(Manager, WithoutAnyFrameReadsFindNothingAndWritesMakeAFrame) {
  // Two pops leave no frame at all. From then on reads return null or defaults, and the transfers
  // and count_loop are expected to do nothing rather than create a frame.
  rman.pop_stack_frame();
  rman.pop_stack_frame();
  EXPECT_EQ(rman.stack_depth(), 0u);
  EXPECT_EQ(rman.get_set("_"), nullptr);
  EXPECT_EQ(rman.get_value("_", "val"), nullptr);
  EXPECT_FALSE(rman.union_inward("_", "_"));
  rman.copy_inward("_", "_");
  rman.count_loop();
  EXPECT_EQ(rman.get_desired_timestamp(), Timestamp::NOW);
  EXPECT_EQ(rman.get_desired_action(), 0u);
  EXPECT_EQ(rman.stack_depth(), 0u);

  // set_value is the write that creates a frame when none exists, taking the depth from 0 to 1.
  rman.set_value("_", "val", "1");
  EXPECT_EQ(rman.stack_depth(), 1u);
  ASSERT_NE(rman.get_value("_", "val"), nullptr);
  EXPECT_EQ(*rman.get_value("_", "val"), "1");
}

TEST_F(Manager, DifferenceRequestWalksThroughItsStates) {
  rman.start_diff(100, 0);
  EXPECT_EQ(rman.get_desired_action(), uint32_t(diff_from));
  EXPECT_EQ(rman.get_desired_timestamp(), 100u);
  Set first = nodes({1});
  rman.swap_set("_", first);

  // Switching to the right-hand side gives diff_to_augmented at NOW and clears the top frame, so
  // the from-side set under "_" is gone and the frame's size is zero.
  rman.switch_diff_rhs(true);
  EXPECT_EQ(rman.get_desired_action(), uint32_t(diff_to_augmented));
  EXPECT_EQ(rman.get_desired_timestamp(), Timestamp::NOW);
  EXPECT_EQ(rman.get_set("_"), nullptr);
  EXPECT_EQ(rman.top_frame()->total_size(), 0u);

  rman.push_stack_frame();
  EXPECT_EQ(rman.get_desired_action(), uint32_t(diff_to_augmented));
  // The pushed frame inherits the action and still knows the from timestamp 100 given to
  // start_diff.
  EXPECT_EQ(rman.get_diff_from_timestamp(), 100u);
  // A desired timestamp of 0 reads back as NOW. The later 42 lives only in the pushed frame, so
  // after the pop NOW is seen again.
  rman.set_desired_timestamp(0);
  EXPECT_EQ(rman.get_desired_timestamp(), Timestamp::NOW);
  rman.set_desired_timestamp(42);
  rman.pop_stack_frame();
  EXPECT_EQ(rman.get_desired_timestamp(), Timestamp::NOW);
  rman.switch_diff_rhs(false);
  EXPECT_EQ(rman.get_desired_action(), uint32_t(diff_to));
}

TEST_F(Manager, ShowingADifferenceSetTurnsOneSideIntoASet) {
  Diff_Set diff;
  const Node_Skeleton node(Uint64(1u), 0);
  // Builds one side of a pair around node id 1, with the given index and timestamp: 50 for the old
  // side, NOW for the new one.
  auto side = [&](uint32_t index, uint64_t timestamp) {
    return Node_With_Context(Uint32_Index(index), node, timestamp, {}, {}, {});
  };
  // Of the old sides only indexes 3 and 6 are real, and of the new sides 4, 5 and 7. The test
  // expects the NO_ELEMENT and NOT_IN_SET entries to be left out of the shown sets.
  diff.nodes.push_back({side(3, 50), side(4, Timestamp::NOW)});
  diff.nodes.push_back({side(Diff_Set::NO_ELEMENT, 50), side(5, Timestamp::NOW)});
  diff.nodes.push_back({side(6, 50), side(Diff_Set::NOT_IN_SET, Timestamp::NOW)});
  // A side that was absent from its set has no position: it is in neither set.
  diff.nodes.push_back({side(Diff_Set::NOT_IN_SET, 50), side(7, Timestamp::NOW)});
  rman.start_diff(20, 30);
  rman.swap_diff_set("d", diff);

  rman.push_stack_frame();
  // show_from takes the first start_diff timestamp, 20, and the old sides appear only as attic
  // nodes, ordered 3 then 6.
  rman.switch_diff_show_from("d");
  EXPECT_EQ(rman.get_desired_action(), uint32_t(show_from));
  EXPECT_EQ(rman.get_desired_timestamp(), 20u);
  const Set* from = rman.get_set("d");
  ASSERT_NE(from, nullptr);
  EXPECT_TRUE(from->nodes.empty());
  ASSERT_EQ(from->attic_nodes.size(), 2u);
  EXPECT_EQ(from->attic_nodes.begin()->first.value, 3u);
  EXPECT_EQ(from->attic_nodes.rbegin()->first.value, 6u);

  // The set of the old sides now hides the difference set in this frame.
  rman.switch_diff_show_to("d");
  // Same pointer: in this frame the name now finds the set built for the old sides, so no new-side
  // set is made.
  EXPECT_EQ(rman.get_set("d"), from);
  rman.pop_stack_frame();

  rman.push_stack_frame();
  rman.switch_diff_show_to("d");
  // In a fresh frame the new side is built at the second start_diff timestamp, 30, with its three
  // nodes in nodes and none in attic_nodes.
  EXPECT_EQ(rman.get_desired_timestamp(), 30u);
  const Set* to = rman.get_set("d");
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(to->nodes.size(), 3u);
  EXPECT_TRUE(to->attic_nodes.empty());
  rman.pop_stack_frame();
  // Popping drops the shown set, and the difference set is found again in the enclosing frame.
  EXPECT_NE(rman.get_diff_set("d"), nullptr);
}

TEST_F(Manager, StoppingATimerNeverStartedOnlyExtendsTheList) {
  // Stopping timer 2 without starting it only grows the list to three zeros. A start and stop of
  // timer 0 then keeps the length at three.
  rman.stop_cpu_timer(2);
  EXPECT_EQ(rman.cpu_time(), (std::vector<uint64_t>{0, 0, 0}));
  rman.start_cpu_timer(0);
  rman.stop_cpu_timer(0);
  EXPECT_EQ(rman.cpu_time().size(), 3u);
}

TEST_F(Manager, RuntimeErrorsAreShownAndLogged) {
  // The message must reach the recording output unchanged and also appear, followed by a newline,
  // in the log file inside the transaction's directory.
  rman.log_and_display_error("Way 7 cannot be expanded at timestamp 2020-01-01T00:00:00Z.");
  ASSERT_EQ(errors.runtime_errors.size(), 1u);
  EXPECT_EQ(errors.runtime_errors[0], "Way 7 cannot be expanded at timestamp 2020-01-01T00:00:00Z.");
  EXPECT_NE(read_text(dir.dir() + Logger::get_logfile_name())
                .find("Way 7 cannot be expanded at timestamp 2020-01-01T00:00:00Z.\n"),
            std::string::npos);
}

// Settings passed in are used in place and left alone when the manager is destroyed, so the
// counter stays 7. Without them, the manager's own settings start with counter 0 and an invalid
// global bbox.
TEST(Manager_Settings, OwnsOnlyTheSettingsItMade) {
  Temp_Dir dir;
  Nonsynced_Transaction transaction(false, false, dir.dir(), "");
  Parsed_Query settings;
  settings.derived_id_counter() = 7;
  {
    Resource_Manager rman(transaction, &settings, nullptr, nullptr);
    EXPECT_EQ(&rman.get_global_settings(), &settings);
  }
  EXPECT_EQ(settings.derived_id_counter(), 7u);
  Resource_Manager own(transaction, nullptr, nullptr, nullptr);
  EXPECT_EQ(own.get_global_settings().derived_id_counter(), 0u);
  EXPECT_FALSE(own.get_global_settings().get_global_bbox().valid());
}

// One user record: id, name length, name.
block_database::Bytes user(uint32_t id, const std::string& name) {
  // The record starts with the four bytes u32 gives for the id, then one byte of name length, a
  // zero byte, and the name's bytes.
  block_database::Bytes bytes = block_database::u32(id);
  bytes.push_back(static_cast<unsigned char>(name.size()));
  bytes.push_back(0);
  bytes.insert(bytes.end(), name.begin(), name.end());
  return bytes;
}

TEST(User_Names, LaterRecordWinsAndTheFileIsReadOnce) {
  Temp_Dir dir;
  block_database::Block_Builder block;
  // Id 5 appears twice in one group, and the cache is expected to keep the later name, "second".
  block.group(block_database::u32(0), {user(5, "first"), user(6, "other"), user(5, "second")});
  block_database::write_block_file(dir.dir(), "user_data", 8, 0, {{block.bytes()}});
  Nonsynced_Transaction transaction(false, false, dir.dir(), "");
  User_Data_Cache cache;
  const auto& users = cache.users(transaction);
  EXPECT_EQ(users, (std::map<uint32_t, std::string>{{5, "second"}, {6, "other"}}));

  // With both files deleted, the second call still returns two users, so the table is served from
  // the cache rather than read again.
  std::remove((dir.dir() + "user_data.bin").c_str());
  std::remove((dir.dir() + "user_data.bin.idx").c_str());
  EXPECT_EQ(cache.users(transaction).size(), 2u);
}

}  // namespace
