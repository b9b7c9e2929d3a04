// The fake backend: socket event files, event counters and the receive
// handshake between a controlling process and a subscriber.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "plexa/messaging/impl_fake.h"
#include "plexa/messaging/impl_shm.h"
#include "plexa/messaging/messaging.h"
#include "plexa/messaging/socket_event.h"
#include "test_support.h"

namespace {

// Fake events and the fake prefix are set through static calls. The fixture therefore turns fake
// events on for each test, and afterwards turns them off and clears the prefix, so one test's
// settings do not reach the next.
class FakeBackendTest : public ::testing::Test {
 protected:
  FakeBackendTest() { SocketEventHandle::toggle_fake_events(true); }
  ~FakeBackendTest() override {
    SocketEventHandle::toggle_fake_events(false);
    SocketEventHandle::set_fake_prefix("");
  }
  ShmPrefix prefix;
  SHMQContext context;
};

// With the fake prefix "a", the handle creates plexa_events/a/clocks under the shared-memory
// prefix and gives its directories owner read, write and search bits. The handle starts disabled
// and removes the file when it goes out of scope.
TEST_F(FakeBackendTest, EventFileUnderTheFakePrefix) {
  SocketEventHandle::set_fake_prefix("a");
  EXPECT_EQ(SocketEventHandle::fake_prefix(), "a");
  const std::string path = prefix.path("plexa_events/a/clocks");
  {
    SocketEventHandle handle("clocks", SocketEventHandle::fake_prefix());
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 12u);
    struct stat st {};
    ASSERT_EQ(stat(prefix.path("plexa_events/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0700, 0700u) << "directories are searchable";
    EXPECT_FALSE(handle.is_enabled()) << "a new file is disabled";
    EXPECT_TRUE(handle.recv_called().is_valid());
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the controller removes its file";
}

TEST_F(FakeBackendTest, PrefixesLeavingDevShmAreRefused) {
  struct Case {
    const char* vorant_prefix;
    const char* fake_prefix;
  };
  // Each case puts a ".." step into either VORANT_PREFIX or the fake prefix, and connect must
  // refuse all three by throwing.
  const Case cases[] = {{nullptr, "../x"}, {"..", ""}, {nullptr, "a/../../b"}};
  for (const Case& c : cases) {
    ShmPrefix own;
    if (c.vorant_prefix) setenv("VORANT_PREFIX", c.vorant_prefix, 1);
    SocketEventHandle::set_fake_prefix(c.fake_prefix);
    std::unique_ptr<SubSocket> sub(SubSocket::create());
    try {
      sub->connect(&context, "clocks", "127.0.0.1");
      ADD_FAILURE() << "connect accepted " << c.fake_prefix;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Could not open shared memory file.");
    }
  }
}

// A handle that only opened an existing file did not create the
// descriptors named in it and must not close them (0 and 0 in a new file).
TEST_F(FakeBackendTest, HandleClosesOnlyItsOwnDescriptors) {
  // A duplicate of standard error gives the test a descriptor it owns, so it can check that the
  // descriptor survives after the handles are destroyed.
  int probe = dup(2);
  ASSERT_GE(probe, 0);
  const bool stdin_was_open = fcntl(0, F_GETFD) != -1;
  {
    SocketEventHandle controller("clocks");
    // Writes the probe into both descriptor slots of the procLog file and unmaps it before
    // observer opens that file; fresh opens ubloxRaw, whose slots stay 0 and 0.
    auto* state = static_cast<EventState*>(event_state_shm_mmap("procLog", ""));
    state->fds[RECV_CALLED] = probe;
    state->fds[RECV_READY] = probe;
    munmap(state, sizeof(EventState));
    SocketEventHandle observer("procLog", "", false);
    SocketEventHandle fresh("ubloxRaw", "", false);
  }
  EXPECT_NE(fcntl(probe, F_GETFD), -1) << "descriptor named in the file was closed";
  if (stdin_was_open) {
    EXPECT_NE(fcntl(0, F_GETFD), -1) << "standard input was closed";
  }
  close(probe);
}

TEST_F(FakeBackendTest, CreateDirectory) {
  struct Case {
    std::string path;
    bool result;
  };
  std::ofstream(prefix.path("file")) << "x";
  // Nested and trailing-slash paths are created, and an existing directory counts as success; any
  // path that runs through the regular file fails.
  const Case cases[] = {
      {prefix.path("d1/d2/d3"), true},
      {prefix.path("d1/d2/d3/"), true},
      {prefix.path("d1"), true},
      {prefix.path("file"), false},
      {prefix.path("file/sub"), false},
      {prefix.path("file/a/b"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(createDirectory(c.path, 0775), c.result) << c.path;
  }
  EXPECT_TRUE(std::filesystem::is_directory(prefix.path("d1/d2/d3")));
}

TEST_F(FakeBackendTest, EventCounters) {
  SocketEventHandle handle("clocks");
  Event called = handle.recv_called();
  Event ready = handle.recv_ready();
  EXPECT_FALSE(called.peek());
  called.set();
  EXPECT_TRUE(called.peek());
  // wait_for_one returns the index of the set event in its list, here 1 for called; clear returns
  // the count it removed, which is 1 after one set.
  EXPECT_EQ(Event::wait_for_one({ready, called}, 1), 1);
  EXPECT_EQ(called.clear(), 1);
  EXPECT_FALSE(called.peek());
  // An unset event waited on with timeout 0 throws, and the message names this process's id; a
  // default-constructed Event throws on set.
  try {
    ready.wait(0);
    ADD_FAILURE() << "wait did not time out";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Event timed out pid: " + std::to_string(getpid()));
  }
  EXPECT_THROW(Event().set(), std::runtime_error);
}

// With fake events on but the handle never enabled, the subscriber acts as the plain one. A
// non-blocking receive gives null before any send and the message after it, and recv_called is
// never set.
TEST_F(FakeBackendTest, DisabledFakeSubscriberIsItsBase) {
  SocketEventHandle handle("clocks");
  std::unique_ptr<PubSocket> pub(PubSocket::create(&context, "clocks"));
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "clocks"));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(std::unique_ptr<Message>(sub->receive(true)), nullptr);
  char text[] = "abc";
  pub->send(text, 3);
  std::unique_ptr<Message> msg(sub->receive(true));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->getSize(), 3u);
  EXPECT_FALSE(handle.recv_called().peek()) << "no handshake while disabled";
}

// Descriptor numbers in an event file that nobody filled, or that name
// something other than an event counter, are never written to or waited on.
TEST_F(FakeBackendTest, UnconfiguredOrForeignDescriptorsAreNotUsed) {
  struct Case {
    const char* what;
    int called, ready;
  };
  // The cases are zeros as in a new file, the standard output and error streams, and numbers that
  // are not open; enabled is set so that the handshake path is taken.
  const Case cases[] = {{"fresh file", 0, 0}, {"standard streams", 1, 2}, {"closed", 900, 901}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path;
    auto* state = static_cast<EventState*>(event_state_shm_mmap("clocks", "", &path));
    state->fds[RECV_CALLED] = c.called;
    state->fds[RECV_READY] = c.ready;
    state->enabled = 1;
    std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "clocks"));
    ASSERT_NE(sub, nullptr);
    // Capturing stdout catches any write to descriptor 1 in the standard-streams case; receive
    // must throw and print nothing.
    testing::internal::CaptureStdout();
    EXPECT_THROW(std::unique_ptr<Message>(sub->receive(true)), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    munmap(state, sizeof(EventState));
    unlink(path.c_str());
  }
}

// The controller releases a subscriber in a child process (which inherited
// the event counters) one message at a time.
TEST_F(FakeBackendTest, HandshakeWithASubscriberProcess) {
  SocketEventHandle handle("clocks");
  handle.set_enabled(true);
  std::unique_ptr<PubSocket> pub(PubSocket::create(&context, "clocks"));

  // The child returns 2 if it cannot subscribe and 3 on a missing or wrong message, so its exit
  // status names the failure.
  pid_t child = run_in_child([] {
    SHMQContext child_context;
    std::unique_ptr<SubSocket> sub(SubSocket::create(&child_context, "clocks"));
    if (!sub) return 2;
    for (char expected : {'1', '2'}) {
      std::unique_ptr<Message> msg(sub->receive(true));
      if (!msg || msg->getSize() != 1 || msg->getData()[0] != expected) return 3;
    }
    return 0;
  });

  // For each message, the controller waits for the child's receive to set recv_called and clears
  // it, so the next wait blocks until the next receive. It then sends and sets recv_ready to
  // release the child.
  for (char text : {'1', '2'}) {
    handle.recv_called().wait(10);
    handle.recv_called().clear();
    pub->send(&text, 1);
    handle.recv_ready().set();
  }
  EXPECT_EQ(wait_child(child), 0);
}

TEST_F(FakeBackendTest, FakePollerReturnsEverySocket) {
  std::unique_ptr<Poller> poller(Poller::create());
  SHMQSubSocket a, b;
  poller->registerSocket(&a);
  poller->registerSocket(&b);
  // The fake poller returns every registered socket in registration order, even with a zero
  // timeout and nothing sent.
  EXPECT_EQ(poller->poll(0), std::vector<SubSocket*>({&a, &b}));
}

}  // namespace
