// The shared-memory queue: framing, wrap, invalidation, ownership, polling,
// damaged files, and one writer with several reader processes.
#include "plexa/messaging/shmq.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "test_support.h"

namespace {

constexpr size_t kServiceRing = 10 * 1024 * 1024;
constexpr size_t kSmallRing = 1024;

// A payload whose bytes depend on its sequence number, so that a reader can
// tell a whole, correct message from a torn or stale one.
std::vector<char> payload(uint64_t seq, size_t size) {
  std::vector<char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = char((seq * 131 + i * 7) & 0xFF);
  if (size >= 8) std::memcpy(bytes.data(), &seq, 8);
  return bytes;
}

bool is_payload(const shmq_msg_t& msg, uint64_t seq, size_t size) {
  if (msg.size != size) return false;
  auto expected = payload(seq, size);
  return std::memcmp(msg.data, expected.data(), size) == 0;
}

int send_bytes(shmq_queue_t* q, std::vector<char> bytes) {
  shmq_msg_t msg;
  msg.data = bytes.data();
  msg.size = bytes.size();
  return shmq_msg_send(&msg, q);
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

uint64_t word(const shmq_queue_t& q, uint64_t* p) {
  (void)q;
  return __atomic_load_n(p, __ATOMIC_SEQ_CST);
}

// An opened queue handle that is unmapped at the end of the test.
struct Queue {
  Queue(const char* service, size_t size) { open_result = shmq_new_queue(&q, service, size); }
  ~Queue() { shmq_close_queue(&q); }
  shmq_queue_t q;
  int open_result;
};

class ShmqTest : public ::testing::Test {
 protected:
  ShmPrefix prefix;
};

TEST_F(ShmqTest, FileIsHeaderPlusRing) {
  Queue queue("clocks", kServiceRing);
  ASSERT_EQ(queue.open_result, 0);
  EXPECT_EQ(std::filesystem::file_size(prefix.path("clocks")), 10486216u);
}

TEST_F(ShmqTest, FreshQueueGivesNothingUntilTheFirstSend) {
  Queue pub("svc", kSmallRing), sub("svc", kSmallRing);
  shmq_init_publisher(&pub.q);
  shmq_init_subscriber(&sub.q);
  shmq_msg_t msg;
  EXPECT_EQ(shmq_msg_recv(&msg, &sub.q), 0);
  EXPECT_EQ(msg.size, 0u);
  EXPECT_EQ(shmq_msg_ready(&sub.q), 0);

  ASSERT_EQ(send_bytes(&pub.q, payload(1, 20)), 20);
  EXPECT_EQ(shmq_msg_ready(&sub.q), 1);
  ASSERT_EQ(shmq_msg_recv(&msg, &sub.q), 20);
  EXPECT_TRUE(is_payload(msg, 1, 20));
  shmq_msg_close(&msg);
}

TEST_F(ShmqTest, ReaderSeesOnlyMessagesAfterItRegistered) {
  Queue pub("svc", kSmallRing), sub("svc", kSmallRing);
  shmq_init_publisher(&pub.q);
  send_bytes(&pub.q, payload(1, 10));
  shmq_init_subscriber(&sub.q);
  send_bytes(&pub.q, payload(2, 10));
  shmq_msg_t msg;
  ASSERT_EQ(shmq_msg_recv(&msg, &sub.q), 10);
  EXPECT_TRUE(is_payload(msg, 2, 10));
  shmq_msg_close(&msg);
  EXPECT_EQ(shmq_msg_recv(&msg, &sub.q), 0);
}

// A message too big for the caller's buffer stays unread until a buffer of
// the size reported comes.
TEST_F(ShmqTest, ReceiveIntoTheCallersBuffer) {
  Queue pub("svc", kSmallRing), sub("svc", kSmallRing);
  shmq_init_publisher(&pub.q);
  shmq_init_subscriber(&sub.q);
  send_bytes(&pub.q, payload(1, 40));
  send_bytes(&pub.q, payload(2, 8));

  std::vector<char> small(16), big(64);
  shmq_msg_t msg;
  errno = 0;
  EXPECT_EQ(shmq_msg_recv_into(&msg, &sub.q, small.data(), small.size()), -1);
  EXPECT_EQ(errno, ENOBUFS);
  EXPECT_EQ(msg.size, 40u);
  EXPECT_EQ(shmq_msg_recv_into(&msg, &sub.q, nullptr, 0), -1) << "still unread";
  ASSERT_EQ(shmq_msg_recv_into(&msg, &sub.q, big.data(), big.size()), 40);
  EXPECT_EQ(msg.data, big.data());
  EXPECT_TRUE(is_payload(msg, 1, 40));
  ASSERT_EQ(shmq_msg_recv_into(&msg, &sub.q, small.data(), small.size()), 8);
  EXPECT_TRUE(is_payload(msg, 2, 8));
  EXPECT_EQ(shmq_msg_recv_into(&msg, &sub.q, small.data(), small.size()), 0);
}

TEST_F(ShmqTest, LargestPayloadIsAThirdOfTheRing) {
  Queue pub("svc", kServiceRing), sub("svc", kServiceRing);
  shmq_init_publisher(&pub.q);
  shmq_init_subscriber(&sub.q);
  ASSERT_EQ(send_bytes(&pub.q, payload(7, 3495240)), 3495240);
  shmq_msg_t msg;
  ASSERT_EQ(shmq_msg_recv(&msg, &sub.q), 3495240);
  EXPECT_TRUE(is_payload(msg, 7, 3495240));
  shmq_msg_close(&msg);
}

TEST_F(ShmqTest, OneByteAboveTheLargestPayloadIsRefused) {
  EXPECT_DEATH(
      {
        Queue pub("svc", kServiceRing);
        shmq_init_publisher(&pub.q);
        send_bytes(&pub.q, payload(7, 3495241));
      },
      "3 \\* total_msg_size <= q->size");
}

TEST_F(ShmqTest, RingOf4GiBIsRefused) {
  shmq_queue_t q;
  EXPECT_DEATH(shmq_new_queue(&q, "svc", 0xFFFFFFFFull), "size < 0xFFFFFFFF");
}

// Fills a 1024-byte ring up to offset 904 and then sends one more message:
// a message whose total size plus the 8-byte marker exactly reaches the end
// wraps; one 8 bytes shorter still fits.
TEST_F(ShmqTest, WrapAtExactFit) {
  struct Case {
    size_t last_payload;
    bool wraps;
  };
  const Case cases[] = {{100, true}, {97, true}, {96, false}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_payload);
    ShmPrefix own_prefix;
    Queue pub("svc", kSmallRing), sub("svc", kSmallRing);
    shmq_init_publisher(&pub.q);
    shmq_init_subscriber(&sub.q);
    for (int i = 0; i < 7; ++i) send_bytes(&pub.q, payload(i, 100));  // 7 x 112
    send_bytes(&pub.q, payload(7, 112));                              // 120
    ASSERT_EQ(word(pub.q, pub.q.write_pointer), 904u);
    shmq_msg_t msg;
    for (uint64_t seq = 0; seq < 8; ++seq) {
      size_t size = seq < 7 ? 100 : 112;
      ASSERT_EQ(shmq_msg_recv(&msg, &sub.q), int(size)) << seq;
      EXPECT_TRUE(is_payload(msg, seq, size)) << seq;
      shmq_msg_close(&msg);
    }

    ASSERT_EQ(send_bytes(&pub.q, payload(8, c.last_payload)), int(c.last_payload));
    uint64_t total = (c.last_payload + 15) & ~uint64_t(7);
    int64_t at_904;
    std::memcpy(&at_904, pub.q.data + 904, 8);
    int64_t at_0;
    std::memcpy(&at_0, pub.q.data, 8);
    if (c.wraps) {
      EXPECT_EQ(word(pub.q, pub.q.write_pointer), (uint64_t(1) << 32) | total);
      EXPECT_EQ(at_904, -1);
      EXPECT_EQ(at_0, int64_t(c.last_payload));
    } else {
      EXPECT_EQ(word(pub.q, pub.q.write_pointer), 904 + total);
      EXPECT_EQ(at_904, int64_t(c.last_payload));
    }

    // The reader follows the marker into the next cycle and misses nothing.
    ASSERT_EQ(shmq_msg_recv(&msg, &sub.q), int(c.last_payload));
    EXPECT_TRUE(is_payload(msg, 8, c.last_payload));
    shmq_msg_close(&msg);
    EXPECT_EQ(shmq_msg_recv(&msg, &sub.q), 0);
  }
}

TEST_F(ShmqTest, OvertakenReaderJumpsToTheNewestMessage) {
  Queue pub("svc", kSmallRing), sub("svc", kSmallRing);
  shmq_init_publisher(&pub.q);
  shmq_init_subscriber(&sub.q);
  // 10 x 112 bytes wrap the ring and overwrite the reader's next message.
  for (int i = 0; i < 10; ++i) send_bytes(&pub.q, payload(i, 100));
  EXPECT_EQ(word(sub.q, sub.q.read_valids[sub.q.reader_id]), 0u);

  shmq_msg_t msg;
  EXPECT_EQ(shmq_msg_recv(&msg, &sub.q), 0) << "everything unread is skipped";
  send_bytes(&pub.q, payload(10, 50));
  ASSERT_EQ(shmq_msg_recv(&msg, &sub.q), 50);
  EXPECT_TRUE(is_payload(msg, 10, 50));
  shmq_msg_close(&msg);
}

// A reader still in the previous cycle, with an unread message beyond the
// offset where the writer wraps again, has lost that message.
TEST_F(ShmqTest, ReaderInThePreviousCycleIsInvalidatedAtTheWrap) {
  Queue pub("svc", kSmallRing), sub("svc", kSmallRing);
  shmq_init_publisher(&pub.q);
  shmq_init_subscriber(&sub.q);
  shmq_msg_t msg;
  for (int i = 0; i < 60; ++i) {  // 60 x 16 bytes, read as they come
    send_bytes(&pub.q, payload(i, 8));
    ASSERT_EQ(shmq_msg_recv(&msg, &sub.q), 8);
    shmq_msg_close(&msg);
  }
  send_bytes(&pub.q, payload(60, 8));  // unread, at offset 960 of cycle 0
  // Messages of 296 bytes: wrap at 976, then 0, 296 and 592 in cycle 1.
  for (int i = 0; i < 3; ++i) send_bytes(&pub.q, payload(61 + i, 288));
  EXPECT_EQ(word(pub.q, pub.q.write_pointer), (uint64_t(1) << 32) | 888);
  EXPECT_EQ(word(sub.q, sub.q.read_valids[sub.q.reader_id]), 1u);

  send_bytes(&pub.q, payload(64, 288));  // wraps at 888 < 960
  EXPECT_EQ(word(sub.q, sub.q.read_valids[sub.q.reader_id]), 0u);
  EXPECT_EQ(shmq_msg_recv(&msg, &sub.q), 0);
}

TEST_F(ShmqTest, ConflatingReaderGetsOnlyTheNewest) {
  Queue pub("svc", kSmallRing), sub("svc", kSmallRing);
  shmq_init_publisher(&pub.q);
  shmq_init_subscriber(&sub.q);
  sub.q.read_conflate = true;
  for (int i = 0; i < 5; ++i) send_bytes(&pub.q, payload(i, 30));
  shmq_msg_t msg;
  ASSERT_EQ(shmq_msg_recv(&msg, &sub.q), 30);
  EXPECT_TRUE(is_payload(msg, 4, 30));
  shmq_msg_close(&msg);
  EXPECT_EQ(shmq_msg_recv(&msg, &sub.q), 0);
}

TEST_F(ShmqTest, SecondPublisherTakesOverTheQueue) {
  Queue first("gpsNMEA", kSmallRing), second("gpsNMEA", kSmallRing), sub("gpsNMEA", kSmallRing);
  shmq_init_publisher(&first.q);
  shmq_init_subscriber(&sub.q);
  send_bytes(&first.q, payload(1, 16));

  shmq_init_publisher(&second.q);
  testing::internal::CaptureStdout();
  errno = 0;
  EXPECT_EQ(send_bytes(&first.q, payload(2, 16)), -1);
  EXPECT_EQ(errno, EADDRINUSE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Killing old publisher: gpsNMEA\n");

  // The reader lost its slot, registers again at the write pointer, and the
  // new publisher continues after the first one's last message.
  shmq_msg_t msg;
  EXPECT_EQ(shmq_msg_recv(&msg, &sub.q), 0);
  send_bytes(&second.q, payload(3, 16));
  ASSERT_EQ(shmq_msg_recv(&msg, &sub.q), 16);
  EXPECT_TRUE(is_payload(msg, 3, 16));
  shmq_msg_close(&msg);
  EXPECT_EQ(word(second.q, second.q.write_pointer), 48u);
}

TEST_F(ShmqTest, NineteenthReaderWipesAllSlots) {
  Queue pub("svc", kSmallRing);
  shmq_init_publisher(&pub.q);
  std::vector<std::unique_ptr<Queue>> readers;
  for (int i = 0; i < 19; ++i) {
    readers.push_back(std::make_unique<Queue>("svc", kSmallRing));
    shmq_init_subscriber(&readers.back()->q);
  }
  EXPECT_EQ(readers.back()->q.reader_id, 0);
  EXPECT_EQ(word(pub.q, pub.q.num_readers), 1u);
  // An old reader registers again on its next access and resumes.
  send_bytes(&pub.q, payload(1, 10));
  shmq_msg_t msg;
  EXPECT_EQ(shmq_msg_recv(&msg, &readers[5]->q), 0);
  EXPECT_EQ(readers[5]->q.reader_id, 1);
  send_bytes(&pub.q, payload(2, 10));
  ASSERT_EQ(shmq_msg_recv(&msg, &readers[5]->q), 10);
  EXPECT_TRUE(is_payload(msg, 2, 10));
  shmq_msg_close(&msg);
}

// SIGUSR2 caught by a child of signal_child.
volatile sig_atomic_t signals_caught = 0;

// A child process that catches SIGUSR2 (counting it in signals_caught) or
// leaves it at its default action, then runs `body`, whose result is its
// exit status. Returns once the child is ready for signals.
pid_t start_signal_child(bool catches, const std::function<int()>& body) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = run_in_child([&] {
    if (catches) {
      signal(SIGUSR2, [](int) { signals_caught = signals_caught + 1; });
    } else {
      signal(SIGUSR2, SIG_DFL);
    }
    char one = 1;
    if (write(ready[1], &one, 1) != 1) return 100;
    return body();
  });
  char one;
  if (read(ready[0], &one, 1) != 1) child = -1;
  close(ready[0]);
  close(ready[1]);
  return child;
}

// A child that waits up to a second for SIGUSR2; its exit status is 7 when
// it was woken, 0 when it saw no signal.
pid_t start_signal_watcher(bool catches) {
  return start_signal_child(catches, [] {
    for (int i = 0; i < 100 && signals_caught == 0; ++i) usleep(10 * 1000);
    return signals_caught > 0 ? 7 : 0;
  });
}

// A child that counts the SIGUSR2 it gets for `ms` milliseconds; the count is
// its exit status.
pid_t start_signal_counter(int ms) {
  return start_signal_child(true, [ms] {
    for (int i = 0; i < ms; ++i) usleep(1000);
    return int(signals_caught);
  });
}

// Makes slot 0 of the queue name the given thread as a valid reader.
void plant_reader(shmq_queue_t* q, uint64_t uid) {
  __atomic_store_n(q->read_uids[0], uid, __ATOMIC_SEQ_CST);
  __atomic_store_n(q->read_valids[0], 1, __ATOMIC_SEQ_CST);
  __atomic_store_n(q->num_readers, 1, __ATOMIC_SEQ_CST);
}

// A queue whose slot 0 names a child process as its reader, and the marks
// file beside it, under a prefix of its own.
struct QueueWithPlantedReader {
  explicit QueueWithPlantedReader(pid_t child) : uid((uint64_t(0x4321) << 32) | uint32_t(child)) {
    shmq_init_publisher(&pub.q);
    plant_reader(&pub.q, uid);
    marks.open("svc");
  }
  ShmPrefix own_prefix;
  Queue pub{"svc", kSmallRing};
  const uint64_t uid;
  SleepMarks marks;
};

// A slot may name the thread id of a reader that has gone away; the id may
// now belong to a process that does not expect SIGUSR2, whose default
// action would end it. Only processes that catch the signal are woken.
TEST_F(ShmqTest, WakeUpOnlyReachesThreadsThatCatchIt) {
  struct Case {
    const char* what;
    bool catches;
    int expected_exit;  // 0 survived without a signal, 7 woken
  };
  const Case cases[] = {{"default action", false, 0}, {"a reader's handler", true, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = start_signal_watcher(c.catches);
    ASSERT_GT(child, 0);
    ShmPrefix own_prefix;
    Queue pub("svc", kSmallRing);
    shmq_init_publisher(&pub.q);
    plant_reader(&pub.q, (uint64_t(0x1234) << 32) | uint32_t(child));
    send_bytes(&pub.q, payload(1, 10));
    EXPECT_EQ(wait_child(child), c.expected_exit);
  }
}

// The publisher may leave out the wake-up only for a reader that keeps a
// sleep mark under its own uid and has it clear: that reader is between
// its sleeps and tests again before the next one. Every other reader, such
// as one that tests and then sleeps without a mark, is woken after every
// message.
TEST_F(ShmqTest, WakeUpIsLeftOutOnlyForAMarkedReaderThatIsAwake) {
  struct Case {
    const char* what;
    bool claimed;         // the marks entry names this reader
    bool entry_of_other;  // the entry names an earlier reader of the slot
    bool asleep;          // the reader's mark is set
    int expected_exit;    // 7 woken, 0 left out
  };
  const Case cases[] = {
      {"reader without a mark", false, false, false, 7},
      {"marked reader, awake", true, false, false, 0},
      {"marked reader, asleep", true, false, true, 7},
      {"entry of an earlier reader", false, true, false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = start_signal_watcher(true);
    ASSERT_GT(child, 0);
    QueueWithPlantedReader queue(child);
    ASSERT_TRUE(queue.marks.is_open());
    if (c.claimed) queue.marks.claim(0, queue.uid);
    if (c.entry_of_other) queue.marks.claim(0, queue.uid + (uint64_t(1) << 32));
    queue.marks.set_asleep(0, c.asleep);
    send_bytes(&queue.pub.q, payload(1, 10));
    EXPECT_EQ(wait_child(child), c.expected_exit);
  }
}

// A marked reader needs one wake-up per sleep: it clears its mark and tests
// again once a signal ends the sleep. Messages sent while it still shows the
// sleep already signalled get none; its next sleep gets one again. A reader
// without a mark gets one after every message.
TEST_F(ShmqTest, MarkedReaderIsSignalledOncePerSleep) {
  struct Case {
    const char* what;
    bool marked;
    int expected_signals;  // for 3 messages in a first sleep, 2 in a second
  };
  const Case cases[] = {{"marked reader", true, 2}, {"reader without a mark", false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = start_signal_counter(1000);
    ASSERT_GT(child, 0);
    QueueWithPlantedReader queue(child);
    ASSERT_TRUE(queue.marks.is_open());
    if (c.marked) queue.marks.claim(0, queue.uid);
    for (int sleep = 0; sleep < 2; ++sleep) {
      queue.marks.set_asleep(0, true);
      for (int i = 0; i < 3 - sleep; ++i) {
        send_bytes(&queue.pub.q, payload(uint64_t(i), 10));
        usleep(50 * 1000);  // each signal is caught before the next
      }
      queue.marks.set_asleep(0, false);
    }
    EXPECT_EQ(wait_child(child), c.expected_signals);
  }
}

// A reader in another process, asleep in the poll, is woken by each
// message at once rather than by its sleep's end.
TEST_F(ShmqTest, SleepingReaderIsWokenByEachMessage) {
  Queue pub("svc", kServiceRing);
  shmq_init_publisher(&pub.q);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = run_in_child([&] {
    Queue sub("svc", kServiceRing);
    shmq_init_subscriber(&sub.q);
    char one = 1;
    if (write(ready[1], &one, 1) != 1) return 2;
    for (int i = 0; i < 20; ++i) {
      shmq_pollitem_t items[1];
      items[0].q = &sub.q;
      // A poll that is not woken sleeps its whole 10 s.
      if (shmq_poll(items, 1, 10000) != 1) return 3;
      shmq_msg_t msg;
      if (shmq_msg_recv(&msg, &sub.q) != 10) return 4;
      shmq_msg_close(&msg);
      if (write(ready[1], &one, 1) != 1) return 2;
    }
    return 0;
  });
  char one;
  ASSERT_EQ(read(ready[0], &one, 1), 1);
  for (int i = 0; i < 20; ++i) {
    // Give the reader time to fall asleep before each message.
    usleep(2000);
    ASSERT_EQ(send_bytes(&pub.q, payload(uint64_t(i), 10)), 10);
    ASSERT_EQ(read(ready[0], &one, 1), 1);
  }
  EXPECT_EQ(wait_child(child), 0);
  close(ready[0]);
  close(ready[1]);
}

// The publisher's half of the sleep handshake is light (the reader fences
// for it before each sleep). Messages sent after gaps of up to a few tens of
// microseconds meet the reader in every phase of its wait: re-testing,
// setting its mark, fencing, testing, asleep. A lost wake-up would leave the
// reader in its 10 s sleep; each message must be taken within seconds.
TEST_F(ShmqTest, NoWakeUpIsLostWhateverPhaseTheReaderIsIn) {
  constexpr uint64_t kRounds = 3000;
  Queue pub("svc", kServiceRing);
  shmq_init_publisher(&pub.q);
  void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* taken = static_cast<uint64_t*>(shared);
  pid_t child = run_in_child([&] {
    Queue sub("svc", kServiceRing);
    shmq_init_subscriber(&sub.q);
    __atomic_store_n(taken, uint64_t(-1), __ATOMIC_SEQ_CST);  // registered
    for (uint64_t i = 0; i < kRounds; ++i) {
      shmq_pollitem_t items[1];
      items[0].q = &sub.q;
      if (shmq_poll(items, 1, 10000) != 1) return 3;
      shmq_msg_t msg;
      if (shmq_msg_recv(&msg, &sub.q) != 16 || !is_payload(msg, i, 16)) return 4;
      shmq_msg_close(&msg);
      __atomic_store_n(taken, i + 1, __ATOMIC_SEQ_CST);
    }
    return 0;
  });
  using Clock = std::chrono::steady_clock;
  while (__atomic_load_n(taken, __ATOMIC_SEQ_CST) != uint64_t(-1)) usleep(100);
  __atomic_store_n(taken, 0, __ATOMIC_SEQ_CST);
  uint64_t lost = 0;
  uint32_t gap_state = 12345;
  for (uint64_t i = 0; i < kRounds && lost == 0; ++i) {
    ASSERT_EQ(send_bytes(&pub.q, payload(i, 16)), 16);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (__atomic_load_n(taken, __ATOMIC_SEQ_CST) != i + 1) {
      if (Clock::now() > deadline) {
        lost = i + 1;
        break;
      }
    }
    // A gap of 0 to 63 us, spent awake, before the next message.
    gap_state = gap_state * 1103515245u + 12345u;
    const auto gap_end = Clock::now() + std::chrono::microseconds((gap_state >> 16) % 64);
    while (Clock::now() < gap_end) {
    }
  }
  EXPECT_EQ(lost, 0u) << "message " << lost - 1 << " waited while its reader slept";
  if (lost != 0) kill(child, SIGKILL);
  EXPECT_EQ(wait_child(child), lost == 0 ? 0 : -1);
  munmap(shared, 4096);
}

TEST_F(ShmqTest, AllReadersUpdated) {
  Queue pub("svc", kSmallRing), a("svc", kSmallRing), b("svc", kSmallRing);
  shmq_init_publisher(&pub.q);
  EXPECT_EQ(shmq_all_readers_updated(&pub.q), 0) << "no reader";
  shmq_init_subscriber(&a.q);
  shmq_init_subscriber(&b.q);
  EXPECT_EQ(shmq_all_readers_updated(&pub.q), 1);
  send_bytes(&pub.q, payload(1, 10));
  EXPECT_EQ(shmq_all_readers_updated(&pub.q), 0);
  shmq_msg_t msg;
  shmq_msg_recv(&msg, &a.q);
  shmq_msg_close(&msg);
  EXPECT_EQ(shmq_all_readers_updated(&pub.q), 0);
  __atomic_store_n(b.q.read_valids[b.q.reader_id], 0, __ATOMIC_SEQ_CST);
  EXPECT_EQ(shmq_all_readers_updated(&pub.q), 1) << "invalidated readers do not count";
}

TEST_F(ShmqTest, PollWithTimeoutZeroReturnsAtOnce) {
  Queue pub("svc", kSmallRing), sub("svc", kSmallRing);
  shmq_init_publisher(&pub.q);
  shmq_init_subscriber(&sub.q);
  shmq_pollitem_t items[1];
  items[0].q = &sub.q;
  EXPECT_EQ(shmq_poll(items, 1, 0), 0);
  EXPECT_EQ(items[0].revents, 0);
  send_bytes(&pub.q, payload(1, 10));
  EXPECT_EQ(shmq_poll(items, 1, 0), 1);
  EXPECT_EQ(items[0].revents, 1);
}

// The halves of a poll (re-testing, then test-and-sleep) used on their own:
// each reports a waiting message, and none on an empty queue, whatever the
// item held from an earlier poll.
TEST_F(ShmqTest, SpinAndSleepHalvesReportWaitingMessages) {
  struct Case {
    const char* half;
    int (*poll)(shmq_pollitem_t*, size_t);
  };
  const Case cases[] = {
      {"spin", [](shmq_pollitem_t* items, size_t n) { return shmq_spin(items, n); }},
      {"sleep, 1 ms", [](shmq_pollitem_t* items, size_t n) { return shmq_sleep_poll(items, n, 1); }},
      {"sleep, test only", [](shmq_pollitem_t* items, size_t n) { return shmq_sleep_poll(items, n, 0); }},
  };
  for (const Case& c : cases) {
    Queue pub("svc", kSmallRing), sub("svc", kSmallRing);
    shmq_init_publisher(&pub.q);
    shmq_init_subscriber(&sub.q);
    shmq_pollitem_t items[1];
    items[0].q = &sub.q;
    items[0].revents = 1;  // left over from an earlier poll
    EXPECT_EQ(c.poll(items, 1), 0) << c.half;
    EXPECT_EQ(items[0].revents, 0) << c.half;
    send_bytes(&pub.q, payload(1, 10));
    EXPECT_EQ(c.poll(items, 1), 1) << c.half;
    EXPECT_EQ(items[0].revents, 1) << c.half;
  }
}

TEST_F(ShmqTest, PollWithoutTimeoutWaitsForAPublisherInAnotherProcess) {
  Queue sub("svc", kServiceRing);
  {
    Queue pub("svc", kServiceRing);
    shmq_init_publisher(&pub.q);
  }
  shmq_init_subscriber(&sub.q);
  // Long enough for several 100 ms steps of the sleep.
  pid_t child = run_in_child([] {
    usleep(800 * 1000);
    Queue pub("svc", kServiceRing);
    // Keep the reader's slot: take the queue over without wiping it.
    pub.q.write_uid_local = __atomic_load_n(pub.q.write_uid, __ATOMIC_SEQ_CST);
    return send_bytes(&pub.q, payload(5, 64)) == 64 ? 0 : 1;
  });
  shmq_pollitem_t items[1];
  items[0].q = &sub.q;
  const double cpu_before = thread_cpu_seconds();
  EXPECT_EQ(shmq_poll(items, 1, -1), 1);
  // A wait that kept testing instead of sleeping would use most of the
  // 0.8 s it waited, even on a busy machine.
  EXPECT_LT(thread_cpu_seconds() - cpu_before, 0.3) << "the wait sleeps between its steps";
  EXPECT_EQ(wait_child(child), 0);
  shmq_msg_t msg;
  ASSERT_EQ(shmq_msg_recv(&msg, &sub.q), 64);
  EXPECT_TRUE(is_payload(msg, 5, 64));
  shmq_msg_close(&msg);
}

// Damage that another process or a broken file can leave in the shared
// words. A reader must survive each and then carry on with new messages.
TEST_F(ShmqTest, DamagedQueueDoesNotCrashAReader) {
  struct Damage {
    const char* what;
    std::function<void(shmq_queue_t&, int reader)> apply;
  };
  auto set = [](uint64_t* p, uint64_t v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); };
  const std::vector<Damage> damages = {
      {"read offset past the ring",
       [&](shmq_queue_t& q, int r) { set(q.read_pointers[r], 0xFFFFFFF0ull); }},
      {"read offset not 8-aligned",
       [&](shmq_queue_t& q, int r) { set(q.read_pointers[r], 3); }},
      {"read offset in the last 8 bytes",
       [&](shmq_queue_t& q, int r) { set(q.read_pointers[r], kSmallRing - 4); }},
      {"size word 0", [&](shmq_queue_t& q, int) { std::memset(q.data, 0, 8); }},
      {"size word past the ring",
       [&](shmq_queue_t& q, int) {
         int64_t s = 1017;
         std::memcpy(q.data, &s, 8);
       }},
      {"size word negative",
       [&](shmq_queue_t& q, int) {
         int64_t s = -5;
         std::memcpy(q.data, &s, 8);
       }},
      {"wrap marker at offset 0",
       [&](shmq_queue_t& q, int) {
         int64_t s = -1;
         std::memcpy(q.data, &s, 8);
       }},
      {"wrap marker that leads back to itself",
       [&](shmq_queue_t& q, int) {
         int64_t s = 8, marker = -1;
         std::memcpy(q.data, &s, 8);
         std::memcpy(q.data + 16, &marker, 8);
       }},
      {"reader count beyond the slots",
       [&](shmq_queue_t& q, int) { set(q.num_readers, 1000000); }},
      {"write offset past the ring",
       [&](shmq_queue_t& q, int) { set(q.write_pointer, 0x7FFFFFF8ull); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    ShmPrefix own_prefix;
    Queue pub("svc", kSmallRing), sub("svc", kSmallRing);
    shmq_init_publisher(&pub.q);
    shmq_init_subscriber(&sub.q);
    send_bytes(&pub.q, payload(1, 40));
    d.apply(sub.q, sub.q.reader_id);

    shmq_msg_t msg;
    int r = shmq_msg_recv(&msg, &sub.q);
    if (r > 0) shmq_msg_close(&msg);
    shmq_msg_ready(&sub.q);

    bool recovered = false;
    for (uint64_t seq = 2; seq < 6 && !recovered; ++seq) {
      ASSERT_EQ(send_bytes(&pub.q, payload(seq, 40)), 40);
      while ((r = shmq_msg_recv(&msg, &sub.q)) > 0) {
        recovered = is_payload(msg, seq, 40) || recovered;
        shmq_msg_close(&msg);
      }
    }
    EXPECT_TRUE(recovered);
  }
}

TEST_F(ShmqTest, OpenRefusesPlantedOrForeignFiles) {
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const std::string target = prefix.path("target");
  const std::vector<Case> cases = {
      {"symbolic link",
       [&] {
         std::ofstream(target) << "x";
         ASSERT_EQ(symlink(target.c_str(), prefix.path("svc").c_str()), 0);
       }},
      {"file of another length", [&] { std::ofstream(prefix.path("svc")) << "short"; }},
      {"directory", [&] { std::filesystem::create_directory(prefix.path("svc")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(prefix.path("svc"));
    c.plant();
    shmq_queue_t q;
    testing::internal::CaptureStdout();
    EXPECT_EQ(shmq_new_queue(&q, "svc", kSmallRing), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning, could not open: " + prefix.path("svc") + "\n");
    shmq_close_queue(&q);
  }
  EXPECT_EQ(std::filesystem::file_size(target), 1u) << "the link target is untouched";
}

TEST_F(ShmqTest, PrefixLeavingDevShmIsRefused) {
  setenv("VORANT_PREFIX", "../tmp", 1);
  shmq_queue_t q;
  testing::internal::CaptureStdout();
  EXPECT_EQ(shmq_new_queue(&q, "svc", kSmallRing), -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::StartsWith("Warning, could not open: "));
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/../tmp/svc"));
}

// One publisher and three reader processes; every reader must get every
// message whole, including the largest one, while the writer wraps the ring
// several times. The writer waits for the readers between messages, so no
// reader is overtaken.
TEST_F(ShmqTest, OnePublisherSeveralReaderProcesses) {
  const std::vector<size_t> sizes = {1, 7, 8, 9, 1000, 65536, 3495240, 1000000, 3495240, 12};
  const int rounds = 3;
  const int kReaders = 3;

  Queue pub("svc", kServiceRing);
  shmq_init_publisher(&pub.q);

  int ready_pipe[2];
  ASSERT_EQ(pipe(ready_pipe), 0);
  std::vector<pid_t> children;
  for (int r = 0; r < kReaders; ++r) {
    children.push_back(run_in_child([&] {
      close(ready_pipe[0]);
      Queue sub("svc", kServiceRing);
      shmq_init_subscriber(&sub.q);
      char one = 1;
      if (write(ready_pipe[1], &one, 1) != 1) return 2;
      shmq_pollitem_t items[1];
      items[0].q = &sub.q;
      for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < sizes.size(); ++i) {
          uint64_t seq = uint64_t(round) * sizes.size() + i;
          shmq_msg_t msg;
          int got;
          while ((got = shmq_msg_recv(&msg, &sub.q)) == 0) shmq_poll(items, 1, -1);
          bool ok = got == int(sizes[i]) && is_payload(msg, seq, sizes[i]);
          shmq_msg_close(&msg);
          if (!ok) return 3;
        }
      }
      return 0;
    }));
  }
  close(ready_pipe[1]);
  for (int r = 0; r < kReaders; ++r) {
    char one;
    ASSERT_EQ(read(ready_pipe[0], &one, 1), 1);
  }
  close(ready_pipe[0]);

  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      uint64_t seq = uint64_t(round) * sizes.size() + i;
      ASSERT_EQ(send_bytes(&pub.q, payload(seq, sizes[i])), int(sizes[i]));
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!shmq_all_readers_updated(&pub.q) && std::chrono::steady_clock::now() < deadline) {
        usleep(200);
      }
    }
  }
  EXPECT_GE(word(pub.q, pub.q.write_pointer) >> 32, 2u) << "the ring wrapped";
  for (pid_t child : children) EXPECT_EQ(wait_child(child), 0);
}

}  // namespace
