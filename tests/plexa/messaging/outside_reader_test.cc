// A reader outside the project (Python's mmap and struct) decodes a queue
// file written here: header words, packed positions and message framing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plexa/messaging/shmq.h"
#include "test_support.h"

namespace {

// Runs the Python reader script on the queue file through popen and returns everything it printed;
// the unique_ptr closes the pipe with pclose.
std::string run_outside_reader(const std::string& queue_file) {
  std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " " + MESSAGING_TEST_DIR +
                        "/read_queue.py " + queue_file;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe.get())) > 0) out.append(buf, n);
  return out;
}

// Byte i is (i*31 + seed) & 0xFF; for example, seed 2 gives 2, 33, 64, so each message's bytes and
// sum are known in advance.
std::vector<char> bytes_of(size_t size, int seed) {
  std::vector<char> b(size);
  for (size_t i = 0; i < size; ++i) b[i] = char((i * 31 + seed) & 0xFF);
  return b;
}

unsigned byte_sum(const std::vector<char>& b) {
  unsigned s = 0;
  // Adding each byte as unsigned char makes values above 127 count as 128 to 255 instead of
  // negative.
  for (char c : b) s += static_cast<unsigned char>(c);
  return s;
}

struct Sent {
  size_t size;
  int seed;
};

class OutsideReader : public ::testing::Test {
 protected:
  ShmPrefix prefix;
};

TEST_F(OutsideReader, DecodesHeaderPositionsAndFraming) {
  // The reader takes the first `taken` messages; the outside reader walks
  // what is left, from the reader's position to the writer's.
  struct Case {
    const char* what;
    size_t ring;
    std::vector<Sent> messages;
    size_t taken;
  };
  const std::vector<Case> cases = {
      {"service ring, odd sizes", 10 * 1024 * 1024, {{1, 1}, {8, 2}, {9, 3}, {100, 4}, {4096, 5}}, 1},
      {"small ring that wrapped", 1024, {{200, 1}, {200, 2}, {200, 3}, {200, 4}, {100, 5}, {150, 6}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string service = std::string("svc") + std::to_string(c.ring);
    shmq_queue_t pub, sub;
    ASSERT_EQ(shmq_new_queue(&pub, service.c_str(), c.ring), 0);
    ASSERT_EQ(shmq_new_queue(&sub, service.c_str(), c.ring), 0);
    shmq_init_publisher(&pub);
    shmq_init_subscriber(&sub);

    std::ostringstream expected;
    // offset and cycle follow the writer's position as the expected output reports it; read_offset
    // and read_cycle record that position after the last taken message.
    uint64_t offset = 0, cycle = 0;
    std::vector<std::string> message_lines;
    uint64_t read_offset = 0, read_cycle = 0;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      auto bytes = bytes_of(c.messages[i].size, c.messages[i].seed);
      shmq_msg_t msg;
      msg.data = bytes.data();
      msg.size = bytes.size();
      ASSERT_EQ(shmq_msg_send(&msg, &pub), int(bytes.size()));
      // A frame takes the size plus 8 bytes, rounded up to a multiple of 8: size 1 takes 16, size
      // 9 takes 24 and size 200 takes 208.
      uint64_t total = (bytes.size() + 15) & ~uint64_t(7);
      std::string wrap_line;
      // A frame moves to offset 0 in the next cycle when it would not leave more than 8 bytes at
      // the end. In the 1024-byte ring, the 200-byte messages sit at 0, 208, 416 and 624, and the
      // 100-byte one at 832. The 150-byte frame of 160 would leave 1024-944-160-8 = -88, so it
      // wraps at 944.
      if (int64_t(c.ring) - int64_t(offset) - int64_t(total) - 8 <= 0) {
        wrap_line = "wrap at=" + std::to_string(offset) + "\n";
        offset = 0;
        ++cycle;
      }
      message_lines.push_back(wrap_line + "message at=" + std::to_string(offset) +
                              " size=" + std::to_string(bytes.size()) +
                              " sum=" + std::to_string(byte_sum(bytes)) + "\n");
      offset += total;
      // After the taken messages, the reader's slot sits where the writer was at that moment, for
      // example offset 624 in cycle 0 for the wrapped case.
      if (i < c.taken) {
        shmq_msg_t got;
        ASSERT_EQ(shmq_msg_recv(&got, &sub), int(bytes.size()));
        shmq_msg_close(&got);
        read_offset = offset;
        read_cycle = cycle;
      }
    }
    expected << "ring " << c.ring << "\n"
             << "writer cycle=" << cycle << " offset=" << offset << " uid_set=1\n"
             << "readers 1\n"
             << "slot 0 cycle=" << read_cycle << " offset=" << read_offset
             << " valid=1 tid_set=1\n";
    for (size_t i = c.taken; i < message_lines.size(); ++i) {
      std::string line = message_lines[i];
      // A wrap that lies behind the reader is not on its way.
      if (i == c.taken && read_cycle == cycle && line.rfind("wrap", 0) == 0) {
        line = line.substr(line.find('\n') + 1);
      }
      expected << line;
    }
    EXPECT_EQ(run_outside_reader(prefix.path(service)), expected.str());
    shmq_close_queue(&pub);
    shmq_close_queue(&sub);
  }
}

}  // namespace
