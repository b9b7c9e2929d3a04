// The gnssd program between shared-memory queues: ubloxRaw events in,
// gpsLocationExternal and ubloxGnss messages out, read back by the capnp
// tool as an outside decoder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plexa/messaging/message_builder.h"
#include "plexa/messaging/messaging.h"
#include "tests/plexa/messaging/test_support.h"
#include "tests/system/prefix_refusal.h"
#include "ubx_generator.h"

extern char** environ;

namespace {

const std::string kGnssd = std::string(TESSEL_BINARY_DIR) + "/system/gnssd/gnssd";
const std::string kSchema = std::string(TESSEL_SOURCE_DIR) + "/plexa/messaging/event.capnp";

std::string raw_event(const std::string& bytes, uint64_t mono_time = 5000000000ull) {
  MessageBuilder msg;
  auto event = msg.initEvent();
  event.setLogMonoTime(mono_time);
  event.setUbloxRaw(capnp::Data::Reader(reinterpret_cast<const capnp::byte*>(bytes.data()), bytes.size()));
  auto flat = msg.toBytes();
  return std::string(reinterpret_cast<const char*>(flat.begin()), flat.size());
}

std::string clocks_event() {
  MessageBuilder msg;
  msg.initEvent().initClocks().setBootTimeNanos(1);
  auto flat = msg.toBytes();
  return std::string(reinterpret_cast<const char*>(flat.begin()), flat.size());
}

// The text `capnp decode` prints for one flat-array message. Through files
// rather than a pipe: the queues wake this process with signals, which would
// cut a pipe read short.
std::string capnp_decode(const std::string& message) {
  char dir[] = "/tmp/gnssd_e2e_XXXXXX";
  if (!mkdtemp(dir)) return "";
  const std::string in = std::string(dir) + "/message.bin";
  const std::string out = std::string(dir) + "/message.txt";
  std::ofstream(in, std::ios::binary) << message;
  std::string cmd = "capnp decode " + kSchema + " Event < " + in + " > " + out + " 2>&1";
  std::string text;
  if (system(cmd.c_str()) != -1) {
    std::ifstream result(out);
    text.assign(std::istreambuf_iterator<char>(result), std::istreambuf_iterator<char>());
  }
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(dir);
  return text;
}

class GnssdProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kGnssd.c_str(), X_OK) != 0) GTEST_SKIP() << "no gnssd at " << kGnssd;
    if (system("command -v capnp > /dev/null 2>&1") != 0) GTEST_SKIP() << "capnp tool not installed";
    context_.reset(Context::create());
    raw_.reset(PubSocket::create(context_.get(), "ubloxRaw"));
    gnss_.reset(SubSocket::create(context_.get(), "ubloxGnss"));
    location_.reset(SubSocket::create(context_.get(), "gpsLocationExternal"));
    ASSERT_TRUE(raw_ && gnss_ && location_);
    gnss_->setTimeout(100);
    location_->setTimeout(100);
    char* argv[] = {const_cast<char*>(kGnssd.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, kGnssd.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(wait_until_listening());
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void send(const std::string& message) {
    std::string copy = message;
    raw_->send(copy.data(), copy.size());
  }

  // Sends a MON-HW2 frame until gnssd answers, then drains the answers.
  bool wait_until_listening() {
    const std::string probe = raw_event(ubxgen::frame(0x0A, 0x0B, ubxgen::mon_hw2_payload({})));
    for (int attempt = 0; attempt < 100; ++attempt) {
      send(probe);
      std::unique_ptr<Message> answer(gnss_->receive());
      if (answer) {
        while (std::unique_ptr<Message>(gnss_->receive())) {
        }
        // gnssd's publishers exist now; a first access puts the location
        // subscriber on its queue.
        std::unique_ptr<Message> none(location_->receive(true));
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> collect(SubSocket* socket, size_t count) {
    std::vector<std::string> out;
    for (int idle = 0; out.size() < count && idle < 30;) {
      std::unique_ptr<Message> m(socket->receive());
      if (!m) {
        ++idle;
        continue;
      }
      out.emplace_back(m->getData(), m->getSize());
    }
    return out;
  }

  // Exit status after SIGTERM, or -1 when gnssd did not end within 10 s
  // (it ends after at most one receive timeout; the margin is for loaded
  // sanitizer runs).
  int terminate() {
    kill(pid_, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  ShmPrefix prefix_;
  std::unique_ptr<Context> context_;
  std::unique_ptr<PubSocket> raw_;
  std::unique_ptr<SubSocket> gnss_, location_;
  pid_t pid_ = -1;
};

TEST_F(GnssdProgram, RawEventsBecomePublishedMessages) {
  ubxgen::NavPvt pvt;
  pvt.lat = 473977418;
  pvt.lon = 85455939;
  pvt.nano = -500000;
  const std::string pvt_frame = ubxgen::nav_pvt_frame(pvt);
  ubxgen::Rawx rawx;
  rawx.leap_s = -1;
  rawx.rec_stat = 2;
  ubxgen::RawxMeasurement m;
  m.sv_id = 7;
  m.pr_stdev = 0x25;
  m.cp_stdev = 15;
  rawx.meas = {m};
  const std::string rawx_frame = ubxgen::frame(0x02, 0x15, ubxgen::rxm_rawx_payload(rawx));

  // A frame over three events of 3, 40 and 57 bytes.
  send(raw_event(pvt_frame.substr(0, 3)));
  send(raw_event(pvt_frame.substr(3, 40)));
  send(raw_event(pvt_frame.substr(43) + rawx_frame));

  std::vector<std::string> locations = collect(location_.get(), 1);
  ASSERT_EQ(locations.size(), 1u);
  std::string text = capnp_decode(locations[0]);
  EXPECT_NE(text.find("gpsLocationExternal = ("), std::string::npos) << text;
  EXPECT_NE(text.find("latitude = 47.3977418"), std::string::npos) << text;
  EXPECT_NE(text.find("longitude = 8.5455939"), std::string::npos) << text;
  EXPECT_NE(text.find("unixTimestampMillis = 1704067199999"), std::string::npos) << text;
  EXPECT_NE(text.find("source = ublox"), std::string::npos) << text;

  std::vector<std::string> gnss = collect(gnss_.get(), 1);
  ASSERT_EQ(gnss.size(), 1u);
  text = capnp_decode(gnss[0]);
  EXPECT_NE(text.find("ubloxGnss = ("), std::string::npos) << text;
  EXPECT_NE(text.find("measurementReport = ("), std::string::npos) << text;
  EXPECT_NE(text.find("leapSeconds = 65535"), std::string::npos) << text;
  EXPECT_NE(text.find("pseudorangeStdev = 0.32"), std::string::npos) << text;
  EXPECT_NE(text.find("carrierPhaseStdev = 0.06"), std::string::npos) << text;
  EXPECT_NE(text.find("clkReset = true"), std::string::npos) << text;

  EXPECT_EQ(terminate(), 0);
}

TEST_F(GnssdProgram, ForeignAndDamagedEventsAreSkipped) {
  send(clocks_event());
  send(std::string("\x00\x00\x00\x00\x10\x00\x00\x00garbage!", 16));
  send(std::string(3, '\xff'));
  std::string bad_pointer = raw_event("abc");
  // The event's payload pointer (after the segment table, the root pointer
  // and two data words) now points far outside the message.
  bad_pointer[8 + 8 + 16 + 3] = '\x7f';
  send(bad_pointer);
  // Still running and decoding.
  send(raw_event(ubxgen::frame(0x0A, 0x09, ubxgen::mon_hw_payload({}))));
  std::vector<std::string> gnss = collect(gnss_.get(), 1);
  ASSERT_EQ(gnss.size(), 1u);
  EXPECT_NE(capnp_decode(gnss[0]).find("hwStatus = ("), std::string::npos);
  EXPECT_EQ(terminate(), 0);
}

TEST_F(GnssdProgram, SigtermEndsTheProgram) { EXPECT_EQ(terminate(), 0); }

TEST(GnssdStart, RefusedQueuePrefixesStopItWithOneLine) {
  prefix_refusal::expect_refusals(kGnssd, "gnssd");
}

}  // namespace
