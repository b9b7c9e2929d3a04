/*
 * Tests how Resource_Manager::health_check paces watchdog pings and progress reports, and how it
 * ends a request that passes its time or space limit, using a clock the fixture sets by hand. Each
 * check reads the clock, compares elapsed seconds and the estimated size of the stored sets
 * against the limits, and returns whether the request is near its space limit. When a limit is
 * passed it throws Resource_Error, logs a line and reports once more. The same check also shrinks
 * the block cache to whatever the sets leave of the memory limit.
 */
#include "query/health_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "query/resource_manager.h"
#include "storage/block_cache.h"
#include "storage/transaction.h"
#include "storage/transactions_log.h"
#include "tests/query/runtime_fakes.h"
#include "tests/storage/temp_dir.h"

namespace {

// A manager whose clock the test moves by hand.
class Health : public testing::Test {
 protected:
  Health() {
    // The lambda reads `now` on every call, so a test moves the clock just by assigning `now`; the
    // manager's start is 1000, so the elapsed time is `now - 1000`.
    rman.set_clock([this] { return now; });
  }

  // Stores a set of 64 + 8 * count estimated bytes under `name`.
  void store_nodes(const std::string& name, uint64_t count) {
    // With one index entry, the estimate works out as 67 nodes giving 64 + 536 = 600 bytes and 117
    // nodes giving 64 + 936 = 1000 bytes.
    Set set;
    auto& vec = set.nodes[Uint32_Index(1u)];
    for (uint64_t id = 1; id <= count; ++id) vec.emplace_back(Uint64(id), 0u);
    rman.swap_set(name, set);
  }

  std::string log_text() const {
    std::ifstream in(dir.dir() + Logger::get_logfile_name());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs checks at the given elapsed seconds; returns those that pinged.
  std::vector<uint64_t> pings_at(const std::vector<uint64_t>& times) {
    std::vector<uint64_t> result;
    for (uint64_t t : times) {
      // Times are taken as seconds since construction, and each check sees the clock at 1000 + t.
      now = 1000 + t;
      const int before = watchdog.pings;
      rman.health_check(stmt);
      if (watchdog.pings > before) result.push_back(t);
    }
    return result;
  }

  std::vector<unsigned int> reported() const {
    std::vector<unsigned int> result;
    for (const auto& report : errors.reports) result.push_back(report.elapsed);
    return result;
  }

  // Members initialise in declaration order, so `dir` must come before `transaction`, and `errors`
  // and `watchdog` before `rman`, which takes them all.
  uint64_t now = 1000;
  Temp_Dir dir;
  Nonsynced_Transaction transaction{false, false, dir.dir(), ""};
  Recording_Error_Output errors;
  Counting_Watchdog watchdog;
  Resource_Manager rman{transaction, nullptr, &watchdog, &errors};
  Named_Statement stmt{"query", 12};
};

TEST_F(Health, PingsEveryFiveAndReportsEveryFifteenSecondsWithATimeLimit) {
  rman.max_allowed_time = 1000;
  // Pings need at least 5 seconds since the last one: 4 and 9 fall short, and after 20 the next
  // comes at 31. Reports need 15 seconds since the last: 31 is 16 after 15, but 45 is only 14
  // after 31.
  EXPECT_EQ(pings_at({0, 4, 5, 9, 10, 14, 15, 19, 20, 31, 36, 45}),
            (std::vector<uint64_t>{5, 10, 15, 20, 31, 36, 45}));
  EXPECT_EQ(reported(), (std::vector<unsigned int>{15, 31}));
}

TEST_F(Health, ReportsNameProgressLineAndStack) {
  rman.max_allowed_time = 100;
  stmt.set_progress(3);
  rman.count_loop();
  rman.push_stack_frame();
  rman.count_loop();
  rman.count_loop();
  pings_at({15});
  ASSERT_EQ(errors.reports.size(), 1u);
  const Progress_Report& report = errors.reports[0];
  EXPECT_EQ(report.name, "query");
  EXPECT_EQ(report.progress, 3);
  EXPECT_EQ(report.line, 12);
  // One loop is counted in the first frame; after the push, the second frame counts two loops, yet
  // both entries show 0.
  EXPECT_EQ(report.stack, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {2, 0}}));
}

TEST_F(Health, WithoutATimeLimitNeitherPingsNorReports) {
  // One node makes 72 bytes, which is under the 100-byte limit, so the check neither throws nor
  // pings.
  store_nodes("_", 1);
  rman.max_allowed_space = 100;
  EXPECT_TRUE(pings_at({5, 20, 100000}).empty());
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Health, CadenceCanBeSlowedButNotQuickened) {
  rman.max_allowed_time = 1000;
  // Intervals shorter than 5 and 15 seconds are ignored, so pings still come at 5, 10 and 15.
  rman.set_health_cadence(1, 1);
  EXPECT_EQ(pings_at({1, 4, 5, 9, 10, 14, 15}), (std::vector<uint64_t>{5, 10, 15}));
  EXPECT_EQ(reported(), (std::vector<unsigned int>{15}));

  rman.set_health_cadence(10, 30);
  // From the ping at 15, the next one needs 10 seconds, so 24 misses and 25 hits. The next report
  // needs 30 seconds, so it comes at 45.
  EXPECT_EQ(pings_at({24, 25, 34, 35, 44, 45}), (std::vector<uint64_t>{25, 35, 45}));
  EXPECT_EQ(reported(), (std::vector<unsigned int>{15, 45}));
}

TEST_F(Health, ClockStartsAtConstructionNotAtTheEpoch) {
  // A real monotonic clock gives a manager a few seconds old an elapsed
  // time of a few seconds, whatever the clock's origin.
  Resource_Manager fresh(transaction, nullptr, nullptr, nullptr);
  fresh.max_allowed_time = 3;
  // A space limit of zero means no space limit here, so the check returns false instead of
  // throwing, as long as fewer than 3 seconds have passed.
  EXPECT_FALSE(fresh.health_check(stmt));
}

// One row of the table: `near` is the expected return value when `throws` is false; otherwise the
// caught error must match `timed_out`, `size` and `runtime`. Near counts from 80% of the limit in
// these rows: 600 + 200 = 800 of 1000 is near, while 799 is not.
struct Limit_Case {
  std::string name;
  uint32_t time_limit;
  uint64_t space_limit;
  uint64_t elapsed;
  uint64_t stored_nodes;  // one index entry: 64 + 8 * count bytes
  uint64_t extra_space;
  bool near;              // the answer when the check passes
  bool throws;
  bool timed_out;
  uint64_t size;
  uint32_t runtime;
};

// Gives googletest the case name to print instead of a byte dump.
void PrintTo(const Limit_Case& c, std::ostream* os) { *os << c.name; }

class Limits : public Health, public testing::WithParamInterface<Limit_Case> {};

TEST_P(Limits, PassOrEndTheRequest) {
  const Limit_Case& c = GetParam();
  rman.max_allowed_time = c.time_limit;
  rman.max_allowed_space = c.space_limit;
  if (c.stored_nodes) store_nodes("_", c.stored_nodes);
  // An elapsed time equal to the limit still passes: 180 of 180 passes, while 181 throws with
  // runtime 181.
  now = 1000 + c.elapsed;
  if (!c.throws) {
    EXPECT_EQ(rman.health_check(stmt, 0, c.extra_space), c.near);
    return;
  }
  try {
    rman.health_check(stmt, 0, c.extra_space);
    FAIL() << "no Resource_Error";
  } catch (const Resource_Error& e) {
    EXPECT_EQ(e.timed_out, c.timed_out);
    EXPECT_EQ(e.stmt_name, "query");
    EXPECT_EQ(e.line_number, 12u);
    EXPECT_EQ(e.size, c.size);
    EXPECT_EQ(e.runtime, c.runtime);
  }
}

// Stored nodes: 67 make 600 bytes, 117 make 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Limits,
    testing::Values(
        Limit_Case{"NoLimits", 0, 0, 1000000, 117, 1 << 30, false, false, false, 0, 0},
        Limit_Case{"ElapsedEqualsLimit", 180, 0, 180, 0, 0, false, false, false, 0, 0},
        Limit_Case{"OneSecondOver", 180, 0, 181, 0, 0, false, true, true, 0, 181},
        Limit_Case{"SizeEqualsLimit", 0, 1000, 0, 117, 0, true, false, false, 0, 0},
        Limit_Case{"OneByteOver", 0, 999, 0, 117, 0, false, true, false, 1000, 0},
        Limit_Case{"ExtraSpaceCounts", 0, 1000, 0, 67, 401, false, true, false, 1001, 0},
        Limit_Case{"NearLimit", 0, 1000, 0, 67, 200, true, false, false, 0, 0},
        Limit_Case{"NotYetNear", 0, 1000, 0, 67, 199, false, false, false, 0, 0},
        Limit_Case{"BothPassedReportsTime", 10, 100, 11, 67, 0, false, true, true, 600, 11},
        Limit_Case{"NoMemoryLimitStillTimesOut", 10, 0, 20, 117, 0, false, true, true, 0, 20}),
    [](const auto& info) { return info.param.name; });

// Each case compares the cache's room after one check with the space the sets leave under the
// limit.
struct Cache_Room_Case {
  std::string name;
  uint64_t space_limit;
  uint64_t stored_nodes;  // 67 make 600 bytes
  uint64_t room;          // the blocks the cache may keep afterwards
  bool block_kept;        // a block kept before the check stays
  bool throws;
};

void PrintTo(const Cache_Room_Case& c, std::ostream* os) { *os << c.name; }

class Cache_Room : public Health, public testing::WithParamInterface<Cache_Room_Case> {};

constexpr uint64_t kept_block_bytes = 4096;

// The blocks a request keeps count in its memory limit: they get what the
// sets leave of it, up to the cache's own bound, and never push a request
// over the limit or change the size it reports.
TEST_P(Cache_Room, BlockCacheKeepsWhatTheSetsLeaveOfTheLimit) {
  const Cache_Room_Case& c = GetParam();
  Block_Cache& cache = *transaction.block_cache();
  // The block is inserted before the limit is set, so the check itself must shrink the cache and
  // evict the block if it no longer fits.
  cache.insert(cache.file_id("nodes.bin"), 0, std::make_shared<Cached_Block>(kept_block_bytes));
  rman.max_allowed_space = c.space_limit;
  if (c.stored_nodes) store_nodes("_", c.stored_nodes);
  if (c.throws)
    EXPECT_THROW(rman.health_check(stmt), Resource_Error);
  else
    rman.health_check(stmt);
  // With 600 bytes of sets, a limit of 10600 leaves room for 10000 bytes, and 1600 leaves 1000,
  // too little for the kept block. Without a limit, or with a limit above the cache's bound, the
  // room stays at default_room.
  EXPECT_EQ(cache.room(), c.room);
  EXPECT_EQ(cache.held_bytes(), c.block_kept ? Cached_Block::footprint(kept_block_bytes) : 0u);
  EXPECT_LE(cache.held_bytes(), cache.room());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cache_Room,
    testing::Values(
        Cache_Room_Case{"NoLimitKeepsTheBound", 0, 67, Block_Cache::default_room, true, false},
        Cache_Room_Case{"LimitAboveTheBound", uint64_t(1) << 40, 67, Block_Cache::default_room,
                        true, false},
        Cache_Room_Case{"LimitLessTheSets", 600 + 10000, 67, 10000, true, false},
        Cache_Room_Case{"TooLittleLeftDropsTheBlock", 600 + 1000, 67, 1000, false, false},
        Cache_Room_Case{"SetsAtTheLimitLeaveNothing", 600, 67, 0, false, false},
        Cache_Room_Case{"SetsOverTheLimitLeaveNothing", 599, 67, 0, false, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(Health, TimeoutIsLoggedAndReportedOnceMore) {
  rman.max_allowed_time = 180;
  Named_Statement root("osm-script", 1);
  // This is one second past the 180-second limit.
  now = 1000 + 181;
  EXPECT_THROW(rman.health_check(root), Resource_Error);
  EXPECT_NE(log_text().find("] Timeout: runtime 181 seconds, size 0 bytes, in line 1, "
                            "statement osm-script\n"),
            std::string::npos);
  ASSERT_EQ(errors.reports.size(), 2u);  // the ping at 181 and the final one
  EXPECT_EQ(errors.reports[1].name, "osm-script");
}

TEST_F(Health, OversizeIsLoggedWithTheSize) {
  rman.max_allowed_space = 599;
  store_nodes("_", 67);
  EXPECT_THROW(rman.health_check(stmt), Resource_Error);
  EXPECT_NE(log_text().find(
                "] Oversized: runtime 0 seconds, size 600 bytes, in line 12, statement query\n"),
            std::string::npos);
  // Without a time limit no ping reports happen, so this single report is the final one sent with
  // the error.
  EXPECT_EQ(errors.reports.size(), 1u);
}

TEST_F(Health, SetsStayAfterALimitError) {
  rman.max_allowed_space = 100;
  store_nodes("_", 67);
  // A 600-byte set is over the 100-byte limit; the error must not discard the stored sets.
  EXPECT_THROW(rman.health_check(stmt), Resource_Error);
  ASSERT_NE(rman.get_set("_"), nullptr);
  EXPECT_EQ(rman.get_set("_")->nodes.begin()->second.size(), 67u);
}

}  // namespace
