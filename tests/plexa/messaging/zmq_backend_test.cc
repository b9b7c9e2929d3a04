// The ZeroMQ backend against python3-zmq peers outside the project, and the
// published envelope against the schema compiler's own decoder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plexa/messaging/impl_zmq.h"
#include "plexa/messaging/message_builder.h"
#include "plexa/messaging/messaging.h"
#include "plexa/messaging/pub_master.h"
#include "plexa/messaging/sub_master.h"

namespace {

using namespace std::chrono_literals;

// A python3-zmq process; killed at the end of the test if still running.
class Peer {
 public:
  // The child reads its stdin from a pipe and runs zmq_peer.py with the given arguments. The
  // parent keeps the write end. If pipe fails, pid_ stays -1 and no process is started.
  explicit Peer(const std::vector<std::string>& args) {
    int in[2];
    if (pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      close(in[0]);
      // Both original pipe ends are closed in the child, so the peer sees end of input once the
      // parent closes stdin_.
      close(in[1]);
      std::vector<std::string> full = {TESSEL_SYSTEM_PYTHON, MESSAGING_TEST_DIR "/zmq_peer.py"};
      full.insert(full.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : full) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Exit code 127 marks a failed exec. _exit skips the parent's atexit handlers in the forked
      // copy.
      _exit(127);
    }
    close(in[0]);
    stdin_ = in[1];
  }
  // The peer is killed and reaped only if running() has not already reaped it.
  ~Peer() {
    close_stdin();
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // running() polls without blocking and caches the exit status once the peer is reaped, with 128
  // for a signal death. Later calls never wait again.
  bool running() {
    if (status_ >= 0) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      return false;
    }
    return true;
  }
  // wait() polls every 10 ms and has no deadline of its own.
  int wait() {
    while (running()) std::this_thread::sleep_for(10ms);
    return status_;
  }
  void write_line() {
    if (write(stdin_, "\n", 1) != 1) ADD_FAILURE() << "peer's stdin";
  }
  void close_stdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int status_ = -1;
};

// A file that cannot be opened reads as an empty string, so a missing output fails the comparison.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// run() returns the command's standard output, and the deleter closes the pipe with pclose.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p.get())) > 0) out.append(buf, n);
  return out;
}

class ZmqBackendTest : public ::testing::Test {
 protected:
  // ZMQ=1 selects the ZeroMQ backend. The per-test directory is named by pid and test name, so
  // runs and tests do not share files.
  ZmqBackendTest() {
    setenv("ZMQ", "1", 1);
    unsetenv("VORANT_PREFIX");
    unsetenv("PLEXA_FAKE");
    dir_ = std::filesystem::temp_directory_path() /
           ("plexa_zmq_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  ~ZmqBackendTest() override {
    unsetenv("ZMQ");
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(ZmqBackendTest, PublishedEnvelopeReachesAPythonSubscriberAndDecodes) {
  MessageBuilder builder;
  auto event = builder.initEvent(true);
  event.setLogMonoTime(123456789);
  auto clocks = event.initClocks();
  clocks.setBootTimeNanos(1000000001);
  clocks.setWallTimeNanos(1700000000123456789ULL);
  clocks.setModemUptimeMillis(5000);
  auto bytes = builder.toBytes();
  const std::string sent(reinterpret_cast<const char*>(bytes.begin()), bytes.size());

  PubMaster pm({"uiDebug"});  // ZeroMQ port 8062
  // Per the expected files, the peer subscribes on 8062 and writes two messages to got.0 and
  // got.1, then exits.
  Peer peer({"sub", "8062", path("got"), "2"});
  auto deadline = std::chrono::steady_clock::now() + 15s;
  // Sending repeats until the peer exits, or for at most 15 s.
  while (peer.running() && std::chrono::steady_clock::now() < deadline) {
    // ZeroMQ drops what is sent before the subscriber has joined.
    EXPECT_EQ(pm.send("uiDebug", bytes.begin(), bytes.size()), int(bytes.size()));
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(peer.wait(), 0);
  // Both files must match the sent bytes exactly.
  EXPECT_EQ(read_file(path("got.0")), sent);
  EXPECT_EQ(read_file(path("got.1")), sent);

  // The capnp tool decodes the file against the schema, independently of this project's readers.
  std::string decoded = run("capnp decode " + std::string(PLEXA_SCHEMA_FILE) + " Event < " +
                            path("got.0"));
  EXPECT_THAT(decoded, testing::HasSubstr("logMonoTime = 123456789"));
  EXPECT_THAT(decoded, testing::HasSubstr("bootTimeNanos = 1000000001"));
  EXPECT_THAT(decoded, testing::HasSubstr("wallTimeNanos = 1700000000123456789"));
  EXPECT_THAT(decoded, testing::HasSubstr("modemUptimeMillis = 5000"));
  EXPECT_THAT(decoded, testing::HasSubstr("valid = true"));
}

TEST_F(ZmqBackendTest, PythonPublisherReachesSubMaster) {
  const std::string raw = std::string("\xb5\x62\x01\x07", 4) + "receiver bytes";
  MessageBuilder builder;
  // valid false checks that the flag survives the trip through the Python publisher.
  auto event = builder.initEvent(false);
  event.setUbloxRaw(kj::arrayPtr(reinterpret_cast<const capnp::byte*>(raw.data()), raw.size()));
  auto bytes = builder.toBytes();
  std::ofstream(path("event.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.begin()), bytes.size());

  SubMaster sm({"testJoystick"});  // ZeroMQ port 8063
  Peer peer({"pub", "8063", path("event.bin")});
  // The peer may join late, so the test polls up to 100 updates.
  for (int i = 0; i < 100 && !sm.updated("testJoystick"); ++i) sm.update(100);
  ASSERT_TRUE(sm.updated("testJoystick"));
  EXPECT_FALSE(sm.valid("testJoystick"));
  auto got = sm["testJoystick"];
  ASSERT_TRUE(got.isUbloxRaw());
  auto data = got.getUbloxRaw();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.begin()), data.size()), raw);
}

TEST_F(ZmqBackendTest, ConflatingSubscriberGetsOnlyTheNewest) {
  ZMQContext context;
  // With check_endpoint false the endpoint text is the port.
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "28064", "127.0.0.1", true, false));
  ASSERT_NE(sub, nullptr);
  // The long timeout lets the first, blocking receive wait for the peer's hello.
  sub->setTimeout(10000);
  Peer peer({"burst", "28064"});
  std::unique_ptr<Message> hello(sub->receive());
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(std::string(hello->getData(), hello->getSize()), "hello");
  // The newline triggers the peer's burst, and the pause lets the burst arrive.
  peer.write_line();
  std::this_thread::sleep_for(500ms);
  // receive(true) does not block. With conflation, only the newest message, "99", remains.
  std::unique_ptr<Message> newest(sub->receive(true));
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(std::string(newest->getData(), newest->getSize()), "99");
  // With nothing left, the non-blocking receive returns null and sets errno to EAGAIN.
  EXPECT_EQ(std::unique_ptr<Message>(sub->receive(true)), nullptr);
  EXPECT_EQ(errno, EAGAIN);
}

TEST_F(ZmqBackendTest, UnknownServiceIsOutOfRange) {
  ZMQContext context;
  ZMQSubSocket sub;
  EXPECT_THROW(sub.connect(&context, "noSuchService", "127.0.0.1"), std::out_of_range);
  ZMQPubSocket pub;
  EXPECT_THROW(pub.connect(&context, "noSuchService"), std::out_of_range);
}

TEST_F(ZmqBackendTest, PollerTakes127Sockets) {
  // ZeroMQ runs I/O threads: re-run the test body in the dying child.
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ZMQContext context;
  std::unique_ptr<SubSocket> sub(SubSocket::create(&context, "28067", "127.0.0.1", false, false));
  ASSERT_NE(sub, nullptr);
  ZMQPoller poller;
  // Registering the same socket 127 times fills the poller, and the next registration trips the
  // assertion.
  for (int i = 0; i < 127; ++i) poller.registerSocket(sub.get());
  EXPECT_DEATH(poller.registerSocket(sub.get()), "num_polls \\+ 1 < MAX_POLLERS");
}

TEST_F(ZmqBackendTest, PollerReportsTheSocketWithAMessage) {
  ZMQContext context;
  std::unique_ptr<PubSocket> pub(PubSocket::create(&context, "28065", false));
  // Nothing publishes on quiet's port, so only busy can become ready.
  std::unique_ptr<SubSocket> quiet(SubSocket::create(&context, "28066", "127.0.0.1", false, false));
  std::unique_ptr<SubSocket> busy(SubSocket::create(&context, "28065", "127.0.0.1", false, false));
  ASSERT_TRUE(pub && quiet && busy);
  std::unique_ptr<Poller> poller(Poller::create({quiet.get(), busy.get()}));
  std::vector<SubSocket*> ready;
  char text[] = "m";
  // Sends repeat because ZeroMQ drops messages sent before the subscription has joined.
  for (int i = 0; i < 100 && ready.empty(); ++i) {
    pub->send(text, 1);
    ready = poller->poll(50);
  }
  EXPECT_EQ(ready, std::vector<SubSocket*>({busy.get()}));
}

}  // namespace
