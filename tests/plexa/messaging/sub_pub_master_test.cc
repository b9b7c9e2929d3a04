// SubMaster, PubMaster, MessageBuilder and AlignedBuffer over the
// shared-memory backend.
#include <capnp/serialize.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plexa/messaging/impl_shm.h"
#include "plexa/messaging/message_builder.h"
#include "plexa/messaging/message_context.h"
#include "plexa/messaging/pub_master.h"
#include "plexa/messaging/sub_master.h"
#include "test_support.h"

namespace {

class MasterTest : public ::testing::Test {
 protected:
  // Clearing ZMQ keeps these tests on the shared-memory backend, even when the environment or an
  // earlier fixture set it.
  MasterTest() { unsetenv("ZMQ"); }
  // Constructed for every test, so each test gets its own /dev/shm directory for queues, and the
  // directory is removed when the test ends.
  ShmPrefix prefix;
};

// The flat bytes of an envelope holding `clocks` with one marked field.
std::vector<capnp::byte> clocks_message(uint64_t mark, bool valid = true) {
  // The marked modemUptimeMillis value lets a test tell which message a reader holds. The bytes
  // are copied into a vector so callers can pass data() and size() to a raw send.
  MessageBuilder builder;
  builder.initEvent(valid).initClocks().setModemUptimeMillis(mark);
  auto bytes = builder.toBytes();
  return std::vector<capnp::byte>(bytes.begin(), bytes.end());
}

TEST_F(MasterTest, UpdateCountsFramesAndMarksArrivals) {
  SubMaster sm({"clocks", "procLog"});
  PubMaster pm({"clocks"});
  // frame counts update() calls, whether or not anything arrived.
  EXPECT_EQ(sm.frame, 0u);

  sm.update(0);  // the new publisher took the queue: register again
  EXPECT_EQ(sm.frame, 1u);

  auto msg = clocks_message(42);
  // On success, send returns the number of bytes written.
  ASSERT_EQ(pm.send("clocks", msg.data(), msg.size()), int(msg.size()));
  sm.update(1000);
  EXPECT_EQ(sm.frame, 2u);
  EXPECT_TRUE(sm.updated("clocks"));
  // rcv_frame records the frame in which the message arrived. Here that is 2, because this was the
  // second update.
  EXPECT_EQ(sm.rcv_frame("clocks"), 2u);
  EXPECT_GT(sm.rcv_time("clocks"), 0u);
  EXPECT_EQ(sm["clocks"].getClocks().getModemUptimeMillis(), 42u);
  EXPECT_FALSE(sm.updated("procLog"));
  // A service that never received anything keeps rcv_frame at 0.
  EXPECT_EQ(sm.rcv_frame("procLog"), 0u);

  sm.update(0);
  EXPECT_EQ(sm.frame, 3u);
  // updated() is reset by every update, but rcv_frame and the last message are kept.
  EXPECT_FALSE(sm.updated("clocks"));
  EXPECT_EQ(sm.rcv_frame("clocks"), 2u);
  EXPECT_EQ(sm["clocks"].getClocks().getModemUptimeMillis(), 42u) << "the last message stays";
}

TEST_F(MasterTest, MessagesFromAPublisherProcess) {
  SubMaster sm({"clocks"});
  // ready tells the parent that the child's publisher exists. go holds the child back until the
  // parent has registered again, so no message is sent before the subscriber can see it.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = run_in_child([&] {
    PubMaster pm({"clocks"});
    char c = 1;
    // Exit code 2 marks a pipe failure, kept apart from 1, which marks a failed send.
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) return 2;
    for (uint64_t i = 1; i <= 3; ++i) {
      MessageBuilder builder;
      // Only the second message is built with valid false, which gives the expected pattern true,
      // false, true.
      builder.initEvent(i != 2).initClocks().setModemUptimeMillis(i);
      if (pm.send("clocks", builder) < 0) return 1;
      // The spacing lets each message arrive in its own update, so all three values are seen in
      // order.
      usleep(50 * 1000);
    }
    return 0;
  });
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  sm.update(0);  // register again after the publisher took the queue
  ASSERT_EQ(write(go[1], &c, 1), 1);

  std::vector<uint64_t> seen;
  std::vector<bool> valid;
  // The bound of 100 updates makes a lost message fail the test instead of hanging it.
  for (int i = 0; i < 100 && seen.size() < 3; ++i) {
    sm.update(100);
    if (sm.updated("clocks")) {
      seen.push_back(sm["clocks"].getClocks().getModemUptimeMillis());
      valid.push_back(sm.valid("clocks"));
    }
  }
  // Exit status 0 means the child got its go byte and all three sends succeeded.
  EXPECT_EQ(wait_child(child), 0);
  EXPECT_EQ(seen, std::vector<uint64_t>({1, 2, 3}));
  EXPECT_EQ(valid, std::vector<bool>({true, false, true}));
}

TEST_F(MasterTest, LivenessFollowsTheServiceRate) {
  struct Case {
    const char* service;
    double seconds_after;
    bool alive;
  };
  // Each pair brackets the cutoff, which these cases put at ten periods of the rate. For example,
  // 20 per second gives 0.5 s, and 9 per second gives 10/9 ≈ 1.111 s, so 1.11 s is alive and 1.112
  // s is not.
  const Case cases[] = {
      {"ubloxRaw", 0.49, true},    {"ubloxRaw", 0.5, false},     // 20 per second
      {"clocks", 9.99, true},      {"clocks", 10.0, false},      // 1 per second
      {"navModel", 4.99, true},    {"navModel", 5.0, false},     // 2 per second
      {"gpsNMEA", 1.11, true},     {"gpsNMEA", 1.112, false},    // 9 per second
      {"procLog", 1e6, true},      {"logMessage", 1e6, true},    // no rate: always
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.service) + " " + std::to_string(c.seconds_after));
    // A fresh prefix per case keeps each SubMaster's queues apart.
    ShmPrefix own;
    SubMaster sm({c.service});
    MessageBuilder builder;
    builder.initEvent().initClocks();
    auto event = builder.getRoot<plexa::Event>().asReader();
    const uint64_t t0 = 1000000000000ULL;
    // update_msgs injects a reader with an explicit time, with no queue involved. The clocks
    // payload is used for every service because only the arrival matters here.
    sm.update_msgs(t0, {{c.service, event}});
    EXPECT_TRUE(sm.alive(c.service));
    // The call with no messages only advances time. seconds_after becomes nanoseconds, so 0.49
    // becomes 490000000.
    sm.update_msgs(t0 + uint64_t(c.seconds_after * 1e9), {});
    EXPECT_EQ(sm.alive(c.service), c.alive);
  }
}

TEST_F(MasterTest, AllAliveAndValid) {
  SubMaster sm({"clocks", "procLog"}, {}, nullptr, {"clocks"});
  MessageBuilder builder;
  builder.initEvent(false).initClocks();
  auto invalid = builder.getRoot<plexa::Event>().asReader();
  // procLog arrives with valid false. clocks never arrives at all.
  sm.update_msgs(1, {{"procLog", invalid}});

  // clocks never delivered but its liveness is ignored; procLog is invalid.
  EXPECT_TRUE(sm.allAlive());
  EXPECT_FALSE(sm.allValid());
  // Restricting the check to clocks passes, so a service that has received nothing counts as
  // valid.
  EXPECT_TRUE(sm.allValid({"clocks"}));
  EXPECT_FALSE(sm.allAliveAndValid());
  EXPECT_TRUE(sm.allAliveAndValid({"clocks"}));
  // The list is not treated as a set: a repeated name makes the check fail.
  EXPECT_FALSE(sm.allAlive({"clocks", "clocks"})) << "a name twice";
  EXPECT_FALSE(sm.allAlive({"clocks", "ubloxRaw"})) << "a name not held";
}

TEST_F(MasterTest, UnknownNamesAreOutOfRange) {
  SubMaster sm({"clocks"});
  PubMaster pm({"clocks"});
  // Accessors and send report an unknown name by throwing. The constructors instead fail an
  // assertion, so they are checked with death tests against the assertion text.
  EXPECT_THROW(sm.updated("procLog"), std::out_of_range);
  EXPECT_THROW(sm["procLog"], std::out_of_range);
  MessageBuilder builder;
  builder.initEvent().initClocks();
  EXPECT_THROW(pm.send("procLog", builder), std::out_of_range);
  EXPECT_DEATH(SubMaster({"noSuchService"}), "services.count\\(std::string\\(name\\)\\) > 0");
  EXPECT_DEATH(PubMaster({"noSuchService"}), "services.count\\(name\\) > 0");
}

// Queue bytes are outside input: whatever a publisher writes, update()
// must neither crash nor hand out a broken reader.
TEST_F(MasterTest, MalformedMessagesAreSkipped) {
  SubMaster sm({"clocks"});
  SHMQContext context;
  // A raw PubSocket writes arbitrary bytes to the queue, bypassing PubMaster and MessageBuilder.
  std::unique_ptr<PubSocket> raw(PubSocket::create(&context, "clocks"));
  sm.update(0);  // registers again after the publisher took the queue
  // A first good message gives a last good message to compare against after each bad one.
  auto first = clocks_message(6);
  raw->send(reinterpret_cast<char*>(first.data()), first.size());
  sm.update(100);
  ASSERT_TRUE(sm.updated("clocks"));

  const std::vector<std::string> garbage = {
      std::string("\x05\x00\x00\x00", 4),                           // 6 segments, no table
      std::string("\x00\x00\x00\x00\xff\xff\xff\x0f", 8),           // huge first segment
      std::string("\x00\x00\x00\x00\x01\x00\x00\x00" "\x03\x00\x00\x00\x10\x00\x10\x00", 16),
  };
  for (const std::string& g : garbage) {
    // A non-const copy is needed because send takes a mutable char pointer.
    std::string copy = g;
    raw->send(copy.data(), copy.size());
    EXPECT_NO_THROW(sm.update(100));
    // A rejected message must not mark the service updated and must leave the last good message
    // readable.
    EXPECT_FALSE(sm.updated("clocks"));
    EXPECT_EQ(sm["clocks"].getClocks().getModemUptimeMillis(), 6u) << "the last good message";
  }
  // A good message after the garbage shows the subscriber still reads the queue.
  auto good = clocks_message(7);
  raw->send(reinterpret_cast<char*>(good.data()), good.size());
  sm.update(100);
  ASSERT_TRUE(sm.updated("clocks"));
  EXPECT_EQ(sm["clocks"].getClocks().getModemUptimeMillis(), 7u);
}

TEST_F(MasterTest, DrainEmptiesTheQueues) {
  SubMaster sm({"clocks"});
  PubMaster pm({"clocks"});
  // Register again after the publisher took the queue, as in the other tests, so the five sends
  // reach this subscriber.
  sm.update(0);
  for (uint64_t i = 0; i < 5; ++i) {
    auto msg = clocks_message(i);
    pm.send("clocks", msg.data(), msg.size());
  }
  // drain reads and discards every pending message, so the next update finds nothing new.
  sm.drain();
  sm.update(0);
  EXPECT_FALSE(sm.updated("clocks"));
}

TEST_F(MasterTest, DrainEndsWithTheFakePoller) {
  setenv("PLEXA_FAKE", "1", 1);
  {
    // The test passes if drain returns. The block destroys the SubMaster before PLEXA_FAKE is
    // cleared.
    SubMaster sm({"clocks"});
    sm.drain();
  }
  unsetenv("PLEXA_FAKE");
}

// SIMULATION is read once at program start, so this case runs in a fresh
// copy of this test program started with it set.
TEST_F(MasterTest, SimulationCountsArrivalsAsAlive) {
  // In the parent run, the program re-executes itself through /proc/<pid>/exe, filtered to this
  // one test. The child's exit status 0 means that run passed.
  if (!SIMULATION) {
    std::string command = "SIMULATION=1 /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter=MasterTest.SimulationCountsArrivalsAsAlive "
                          "> /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return;
  }
  SubMaster sm({"clocks", "procLog"});
  MessageBuilder builder;
  builder.initEvent().initClocks();
  auto event = builder.getRoot<plexa::Event>().asReader();
  sm.update_msgs(1000, {{"clocks", event}});
  EXPECT_TRUE(sm.alive("clocks"));
  // Without a delivered message, procLog keeps its initial not-alive state.
  EXPECT_FALSE(sm.alive("procLog")) << "no rate rule: untouched services stay as they were";
  // This advances time by 100 s, which is far past the timeout for clocks in normal runs.
  sm.update_msgs(1000 + 100000000000ULL, {});
  EXPECT_TRUE(sm.alive("clocks")) << "no timeout under simulation";
}

TEST(MessageBuilder, StampsTheEnvelope) {
  uint64_t before = boot_time_nanos();
  MessageBuilder builder;
  auto event = builder.initEvent(true);
  uint64_t after = boot_time_nanos();
  // logMonoTime is stamped when initEvent is called, so it falls between the two clock reads.
  EXPECT_GE(event.getLogMonoTime(), before);
  EXPECT_LE(event.getLogMonoTime(), after);
  event.initProcLog();
  auto bytes = builder.toBytes();
  // The serialized message is whole 8-byte words.
  EXPECT_EQ(bytes.size() % 8, 0u);

  AlignedBuffer buffer;
  // align copies the bytes into 8-byte-aligned words, which FlatArrayMessageReader reads.
  auto words = buffer.align(reinterpret_cast<const char*>(bytes.begin()), bytes.size());
  capnp::FlatArrayMessageReader reader(words);
  auto read = reader.getRoot<plexa::Event>();
  EXPECT_TRUE(read.isProcLog());
  EXPECT_TRUE(read.getValid());
  EXPECT_EQ(read.getLogMonoTime(), event.getLogMonoTime());
}

TEST(MessageBuilder, ShortDataSectionReadsValid) {
  // A root struct of one data word lacks byte 10, so valid takes its default.
  capnp::MallocMessageBuilder builder;
  builder.initRoot<plexa::SatInfo>().setSvId(3);
  auto words = capnp::messageToFlatArray(builder);
  capnp::FlatArrayMessageReader reader(words);
  EXPECT_TRUE(reader.getRoot<plexa::Event>().getValid());
}

TEST(AlignedBufferTest, HandsOutOneSpareWordAndKeepsAlignment) {
  struct Case {
    size_t bytes;
    size_t words;
  };
  // The word count is bytes/8 + 1. For example, 0 gives 1, 8 gives 2, 4096 gives 513, and 100000
  // gives 12501.
  const Case cases[] = {{0, 1}, {1, 1}, {7, 1}, {8, 2}, {9, 2}, {4096, 513}, {100000, 12501}};
  // A single buffer is reused across cases, so growing an existing buffer is covered too.
  AlignedBuffer buffer;
  for (const Case& c : cases) {
    std::vector<char> data(c.bytes);
    // The fill depends on the size, so stale bytes from an earlier case would not match.
    for (size_t i = 0; i < c.bytes; ++i) data[i] = char(i * 13 + c.bytes);
    auto words = buffer.align(data.data(), data.size());
    EXPECT_EQ(words.size(), c.words) << c.bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(words.begin()) % 8, 0u);
    // memcmp is skipped for the empty case.
    if (c.bytes > 0) {
      EXPECT_EQ(std::memcmp(words.begin(), data.data(), c.bytes), 0) << c.bytes;
    }
  }
}

}  // namespace
