// Sockets and poller of the shared-memory backend.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plexa/messaging/impl_shm.h"
#include "plexa/messaging/messaging.h"
#include "test_support.h"

namespace {

// Counts calls of own_handler; volatile sig_atomic_t is used because the value is written from a
// signal handler.
volatile sig_atomic_t own_handler_calls = 0;
void own_handler(int) { own_handler_calls = own_handler_calls + 1; }

// prefix is constructed before context and destroyed after it.
class ShmSocketTest : public ::testing::Test {
 protected:
  ShmPrefix prefix;
  SHMQContext context;
};

TEST_F(ShmSocketTest, PublishAndReceive) {
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "clocks"));
  std::unique_ptr<PubSocket> pub(PubSocket::create(&context, "clocks"));
  ASSERT_TRUE(sub && pub);
  // The publisher took the queue after the subscriber registered: the
  // subscriber registers again on its next access, at the write pointer.
  std::unique_ptr<Message> none(sub->receive(true));
  EXPECT_EQ(none, nullptr);

  char text[] = "tick";
  // send returns the number of bytes it wrote, here the 4 letters without the terminating NUL.
  EXPECT_EQ(pub->send(text, 4), 4);
  std::unique_ptr<Message> msg(sub->receive());
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(std::string(msg->getData(), msg->getSize()), "tick");
  // Once the only reader has taken the message, no reader is behind.
  EXPECT_TRUE(pub->all_readers_updated());
}

// Received messages reuse the memory of freed ones: messages kept while
// others arrive, sizes that grow and shrink, and one freed on another thread
// must each keep their own bytes.
TEST_F(ShmSocketTest, ReceivedMessagesKeepTheirBytesWhileMemoryIsReused) {
  std::unique_ptr<PubSocket> pub(PubSocket::create(&context, "clocks"));
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "clocks"));
  std::unique_ptr<Message> none(sub->receive(true));  // registers again after the publisher
  // The first byte holds the sequence number and the rest repeat one letter; for example, seq 4
  // with size 3 gives "\x04ee".
  auto bytes = [](int seq, size_t size) {
    std::string text(size, char('a' + seq % 26));
    text[0] = char(seq);
    return text;
  };
  // Sizes alternate between large and small, up to 2000000 bytes, so freed memory is reused for
  // both larger and smaller messages.
  const std::vector<size_t> sizes = {1000, 10, 5000, 64, 2000000, 64, 3, 1000, 1000, 70000};
  std::vector<std::unique_ptr<Message>> kept;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string sent = bytes(int(i), sizes[i]);
    ASSERT_EQ(pub->send(sent.data(), sent.size()), int(sent.size()));
    std::unique_ptr<Message> msg(sub->receive());
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(std::string(msg->getData(), msg->getSize()), sent) << "message " << i;
    // Keeps messages 0, 3, 6 and 9 (sizes 1000, 64, 3 and 70000), so kept[k] holds message 3k.
    if (i % 3 == 0) kept.push_back(std::move(msg));  // the others are freed now
  }
  for (size_t k = 0; k < kept.size(); ++k) {
    EXPECT_EQ(std::string(kept[k]->getData(), kept[k]->getSize()), bytes(int(3 * k), sizes[3 * k]));
  }
  // The kept messages are freed on a different thread from the one that received them.
  std::thread([&kept] { kept.clear(); }).join();

  std::unique_ptr<Message> built(sub->receive(true));
  EXPECT_EQ(built, nullptr);
  char text[] = "again";
  ASSERT_EQ(pub->send(text, 5), 5);
  built.reset(sub->receive());
  ASSERT_NE(built, nullptr);
  // Replaces the message's bytes with a copy of the first three bytes of text.
  built->init(text, 3);
  EXPECT_EQ(std::string(built->getData(), built->getSize()), "aga");
  built->init(100000);
  EXPECT_EQ(built->getSize(), 100000u);
}

TEST_F(ShmSocketTest, NonBlockingReceiveOnEmptyQueue) {
  std::unique_ptr<PubSocket> pub(PubSocket::create(&context, "clocks"));
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "clocks"));
  // errno is set beforehand so the test shows that an empty non-blocking receive clears it to 0.
  errno = EBADF;
  std::unique_ptr<Message> msg(sub->receive(true));
  EXPECT_EQ(msg, nullptr);
  EXPECT_EQ(errno, 0);
}

TEST_F(ShmSocketTest, BlockingReceiveWithTimeoutGivesUp) {
  std::unique_ptr<PubSocket> pub(PubSocket::create(&context, "clocks"));
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "clocks"));
  // The timeout is in milliseconds; when it runs out, receive returns null and errno stays 0,
  // which tells a timeout apart from an interrupted receive.
  sub->setTimeout(50);
  auto start = std::chrono::steady_clock::now();
  std::unique_ptr<Message> msg(sub->receive());
  EXPECT_EQ(msg, nullptr);
  EXPECT_EQ(errno, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(ShmSocketTest, BlockingReceiveEndedBySigtermRestoresHandlers) {
  std::unique_ptr<PubSocket> pub(PubSocket::create(&context, "clocks"));
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "clocks"));

  // Empty braces zero the structs, so sa_flags is 0.
  struct sigaction own {}, saved_term {}, saved_int {};
  own.sa_handler = own_handler;
  sigemptyset(&own.sa_mask);
  sigaction(SIGTERM, &own, &saved_term);
  sigaction(SIGINT, &own, &saved_int);

  pid_t parent = getpid();
  // The child sends SIGTERM after 200 ms and returns 0 only if kill succeeded, which wait_child
  // reports below.
  pid_t child = run_in_child([parent] {
    usleep(200 * 1000);
    return kill(parent, SIGTERM) == 0 ? 0 : 1;
  });
  std::unique_ptr<Message> msg(sub->receive());
  // errno is saved at once, because the checks that follow may call library functions that change
  // it.
  int receive_errno = errno;
  EXPECT_EQ(msg, nullptr);
  EXPECT_EQ(receive_errno, EINTR);
  EXPECT_EQ(wait_child(child), 0);

  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  // After receive returns, the handlers installed before it are back in place, and since
  // own_handler ran 0 times, the SIGTERM was handled during the receive by other code.
  EXPECT_EQ(now.sa_handler, own_handler);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, own_handler);
  EXPECT_EQ(own_handler_calls, 0) << "the signal went to the receive's own handler";

  // Restores the handlers that were in place before this test.
  sigaction(SIGTERM, &saved_term, nullptr);
  sigaction(SIGINT, &saved_int, nullptr);
}

TEST_F(ShmSocketTest, ServiceMissingFromTheTableWarnsAndWorks) {
  testing::internal::CaptureStdout();
  std::unique_ptr<PubSocket> pub(PubSocket::create(&context, "myOwnService"));
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "myOwnService"));
  // Both factories print the same warning, once each.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning, myOwnService is not in service list.\n"
            "Warning, myOwnService is not in service list.\n");
  ASSERT_TRUE(pub && sub);
  std::unique_ptr<Message> none(sub->receive(true));
  char text[] = "x";
  pub->send(text, 1);
  std::unique_ptr<Message> msg(sub->receive(true));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->getSize(), 1u);
}

TEST_F(ShmSocketTest, FailedOpenIsReportedByTheFactories) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the factories try to open it.
  std::ofstream(prefix.path("clocks")) << "not a queue";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "clocks"));
  std::unique_ptr<PubSocket> pub(PubSocket::create(&context, "clocks"));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(pub, nullptr);
  EXPECT_THAT(out, testing::HasSubstr("Warning, could not open: " + prefix.path("clocks")));
  EXPECT_THAT(err, testing::HasSubstr("Error, failed to connect SubSocket to clocks: "));
  EXPECT_THAT(err, testing::HasSubstr("Error, failed to bind PubSocket to clocks: "));
}

TEST_F(ShmSocketTest, SubscriberNeedsTheLoopbackAddress) {
  std::unique_ptr<SubSocket> sub(SubSocket::create());
  // Only the loopback address is accepted; any other address aborts on the assertion.
  EXPECT_DEATH(sub->connect(&context, "clocks", "10.0.0.1"), "address == \"127.0.0.1\"");
}

TEST_F(ShmSocketTest, PollerTakes127Sockets) {
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "clocks"));
  std::unique_ptr<Poller> poller(Poller::create());
  // Registering the same socket again adds one more entry each time.
  for (int i = 0; i < 127; ++i) poller->registerSocket(sub.get());
  // The 128th call, with num_polls at 127, fails the check, so these counts match a limit of 128.
  EXPECT_DEATH(poller->registerSocket(sub.get()), "num_polls \\+ 1 < MAX_POLLERS");
}

TEST_F(ShmSocketTest, PollerReportsReadySocketsInRegistrationOrder) {
  std::unique_ptr<PubSocket> pub_a(PubSocket::create(&context, "clocks"));
  std::unique_ptr<PubSocket> pub_b(PubSocket::create(&context, "procLog"));
  std::unique_ptr<SubSocket> a(SubSocket::create(&context, "clocks"));
  std::unique_ptr<SubSocket> b(SubSocket::create(&context, "procLog"));
  std::unique_ptr<Poller> poller(Poller::create({a.get(), b.get()}));
  EXPECT_TRUE(poller->poll(0).empty());
  char text[] = "m";
  pub_b->send(text, 1);
  EXPECT_EQ(poller->poll(100), std::vector<SubSocket*>({b.get()}));
  pub_a->send(text, 1);
  // Receiving is not part of polling: b's unread message keeps it ready, and the result follows
  // registration order, with a first, even though b became ready first.
  EXPECT_EQ(poller->poll(100), std::vector<SubSocket*>({a.get(), b.get()}));
}

}  // namespace
