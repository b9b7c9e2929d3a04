/*
 * Feeds UBX byte streams made by the generator into a parser harness in chosen chunks, then checks
 * how many messages are published after each chunk, which services receive them in order, and what
 * the captured log holds. One parameterized suite covers split and byte-wise delivery, garbage
 * between frames, damaged frames, oversized declared lengths and unknown or ignored types, with a
 * fresh ParserHarness for each case. The remaining tests call UbloxMsgParser::add_data directly to
 * pin down how many bytes each call consumes, or check that a frame that fails to decode is logged
 * without stopping later frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser_harness.h"
#include "ubx_generator.h"

namespace gnssd {
namespace {

// Class 0x0A, id 0x09 with a default payload; every case that includes it expects one ubloxGnss
// message from it.
std::string hw_frame() { return ubxgen::frame(0x0A, 0x09, ubxgen::mon_hw_payload({})); }

std::string corrupted(std::string frame, size_t at) {
  // XOR with 0x40 always changes the byte, so the frame's checksum can no longer match. At index
  // 20 of kPvt the byte lies in the payload, past the 6-byte header, and the cases expect
  // "Checksum a mismatch". At the last index only check byte B changes, and they expect "Checksum
  // b mismatch".
  frame[at] = static_cast<char>(frame[at] ^ 0x40);
  return frame;
}

// Cuts consecutive pieces of the given sizes and adds whatever is left as one final piece. The {3,
// 40, 57} split of kPvt expects three entries, so the frame is exactly 100 bytes with no
// remainder. longest_frame() is 65,535 bytes, so {1000, 30000} gives pieces of 1000, 30000 and a
// remainder of 34,535.
std::vector<std::string> split(const std::string& bytes, const std::vector<size_t>& sizes) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (size_t n : sizes) {
    out.push_back(bytes.substr(pos, n));
    pos += n;
  }
  if (pos < bytes.size()) out.push_back(bytes.substr(pos));
  return out;
}

// One single-byte chunk per input byte, so the parser must keep its partial state across every
// call.
std::vector<std::string> byte_by_byte(const std::string& bytes) {
  std::vector<std::string> out;
  for (char c : bytes) out.emplace_back(1, c);
  return out;
}

// A NAV-SAT frame of the largest acceptable size: 65,527 payload bytes.
std::string longest_frame() {
  // The payload is padded with 0x55 to 65,527 bytes. With the 6-byte header and 2 check bytes the
  // frame totals 65,535 bytes, the most a 16-bit total can hold.
  std::string payload = ubxgen::nav_sat_payload(5, std::vector<ubxgen::SatBlock>(3));
  payload.resize(65527, '\x55');
  return ubxgen::frame(0x01, 0x35, payload);
}

// Each case records one published count per chunk and the services in publish order. log_text is a
// substring the log must contain, or null when the log must stay empty.
struct AssemblyCase {
  const char* name;
  std::vector<std::string> chunks;
  // Messages published after each chunk.
  std::vector<size_t> published_after;
  std::vector<std::string> services;
  const char* log_text;  // a line the log must hold, or null
};

// Lets gtest print the case name instead of dumping the chunk bytes.
void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.name; }

class FrameAssembly : public ::testing::TestWithParam<AssemblyCase> {};

// Every chunk is fed inside captured_log, so log lines written during parsing are caught. feed's
// return value is recorded per chunk to compare with published_after.
TEST_P(FrameAssembly, PublishesWhatTheStreamHolds) {
  const AssemblyCase& c = GetParam();
  ParserHarness h;
  std::vector<size_t> after;
  std::string log = captured_log([&] {
    for (const std::string& chunk : c.chunks) after.push_back(h.feed(chunk));
  });
  EXPECT_EQ(after, c.published_after);
  std::vector<std::string> services;
  for (const Published& p : h.published) services.push_back(p.service);
  EXPECT_EQ(services, c.services);
  if (c.log_text) {
    EXPECT_NE(log.find(c.log_text), std::string::npos) << log;
  } else {
    EXPECT_EQ(log, "");
  }
}

// Built once and shared by the cases below.
const std::string kPvt = ubxgen::nav_pvt_frame(ubxgen::sample_nav_pvt());
const std::string kHw = hw_frame();

// Header and two bytes, then a whole MON-HW frame whose last two bytes serve
// as the outer frame's (wrong) check bytes.
std::string frame_ending_inside_damaged_frame() {
  // The header declares a payload of kHw.size() bytes. The outer payload is therefore "\x01\x02"
  // plus all of kHw except its last two bytes, and those two bytes become the outer check bytes.
  // The outer frame fails its checksum and ends exactly where kHw ends, so kHw can only be
  // published if the parser rescans the bytes it dropped.
  ubxgen::ByteWriter w;
  w.u1(0xB5).u1(0x62).u1(0x01).u1(0x07).u2(static_cast<uint16_t>(kHw.size()));
  return w.bytes() + "\x01\x02" + kHw;
}
// Only its 6-byte header is used below, so no payload ever follows the declared length of 65535.
const std::string kTooLong = ubxgen::frame_with_length(0x01, 0x07, 65535, "");
// An 8-byte frame with an empty payload. The expected log text "Unknown message type 102" matches
// class 0x01 and id 0x02 printed together in hex.
const std::string kUnknown = ubxgen::frame(0x01, 0x02, "");
// First generator argument 2, where the GPS tests use 0 and the GLONASS tests use 6. The case
// expects nothing published and an empty log.
const std::string kGalileoSubframe =
    ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(2, 5, 0, std::vector<uint32_t>(8, 0)));

INSTANTIATE_TEST_SUITE_P(
    Streams, FrameAssembly,
    ::testing::Values(
        AssemblyCase{"split_3_40_57", split(kPvt, {3, 40, 57}), {0, 0, 1}, {"gpsLocationExternal"}, nullptr},
        AssemblyCase{"byte_by_byte", byte_by_byte(kHw), [] {
                       // Zero after every single-byte chunk except the last, which completes the
                       // frame.
                       std::vector<size_t> v(kHw.size(), 0);
                       v.back() = 1;
                       return v;
                     }(), {"ubloxGnss"}, nullptr},
        AssemblyCase{"two_frames_one_chunk", {kHw + kPvt}, {2}, {"ubloxGnss", "gpsLocationExternal"}, nullptr},
        AssemblyCase{"garbage_before_frame", {std::string("\x00\xb5\x00", 3) + kPvt}, {1},
                     {"gpsLocationExternal"}, nullptr},
        AssemblyCase{"sync_bytes_in_garbage", {std::string("\x62\xb5\xb5", 3) + kHw}, {1},
                     {"ubloxGnss"}, nullptr},
        AssemblyCase{"corrupted_payload_byte", {corrupted(kPvt, 20) + kHw}, {1}, {"ubloxGnss"},
                     "Checksum a mismatch: "},
        AssemblyCase{"corrupted_check_byte", {corrupted(kPvt, kPvt.size() - 1), kHw}, {0, 1},
                     {"ubloxGnss"}, "Checksum b mismatch: "},
        // A frame that ends exactly where a damaged one ends is still found.
        AssemblyCase{"frame_inside_damaged_frame", {frame_ending_inside_damaged_frame(), kPvt}, {1, 1},
                     {"ubloxGnss", "gpsLocationExternal"}, "Checksum"},
        // The header's total of 7 takes 8 bytes: the next frame's sync pair
        // goes with the dropped buffer, and that frame with it.
        AssemblyCase{"length_65535_then_frame", {kTooLong.substr(0, 6) + kPvt}, {0}, {}, nullptr},
        AssemblyCase{"length_65535_garbage_then_frame", {kTooLong.substr(0, 6) + "\x10\x20\x30" + kPvt}, {1},
                     {"gpsLocationExternal"}, nullptr},
        AssemblyCase{"longest_frame", split(longest_frame(), {1000, 30000}), {0, 0, 1}, {"ubloxGnss"}, nullptr},
        AssemblyCase{"unknown_type", {kUnknown + kHw}, {1}, {"ubloxGnss"}, "Unknown message type 102"},
        AssemblyCase{"subframe_of_other_system", {kGalileoSubframe}, {0}, {}, nullptr},
        AssemblyCase{"only_garbage", {std::string(500, '\xb5'), std::string(300, '\x62')}, {0, 0}, {},
                     nullptr}),
    [](const ::testing::TestParamInfo<AssemblyCase>& info) { return info.param.name; });

// The stream holds kPvt followed by kHw, so any byte taken past kPvt's end would belong to kHw.
TEST(FrameAssemblyAddData, NeverTakesBytesOfTheNextFrame) {
  UbloxMsgParser parser;
  const std::string stream = kPvt + kHw;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  size_t consumed = 0;
  // The first call takes only enough to learn the payload length. It returns false because the
  // frame is not yet complete.
  EXPECT_FALSE(parser.add_data(1.0, bytes, stream.size(), consumed));
  EXPECT_EQ(consumed, 8u);  // header and two more bytes
  EXPECT_TRUE(parser.add_data(1.0, bytes + 8, stream.size() - 8, consumed));
  EXPECT_EQ(consumed, kPvt.size() - 8);
  // Without a reset the complete frame stays and further bytes are refused.
  EXPECT_TRUE(parser.add_data(1.0, bytes + kPvt.size(), 5, consumed));
  EXPECT_EQ(consumed, 5u);
  EXPECT_EQ(parser.buffered_bytes(), kPvt.size());
  parser.reset();
  EXPECT_EQ(parser.buffered_bytes(), 0u);
}

// With an empty payload, the 8 bytes are the 6-byte header plus the 2 check bytes. The call
// completes the frame without taking any of kHw.
TEST(FrameAssemblyAddData, EmptyPayloadCompletesInOneCall) {
  UbloxMsgParser parser;
  const std::string f = kUnknown + kHw;
  size_t consumed = 0;
  EXPECT_TRUE(parser.add_data(1.0, reinterpret_cast<const uint8_t*>(f.data()), f.size(), consumed));
  EXPECT_EQ(consumed, 8u);
}

// In 16-bit arithmetic, 65528 + 8 wraps to 0, 65531 + 8 to 3, and 65535 + 8 to 7. After the header
// and 100 zero bytes nothing is published and the buffer is empty.
TEST(FrameAssemblyAddData, WrappedLengthNeverCompletes) {
  // Declared payloads of 65,528 and more wrap below the header size.
  for (uint16_t declared : {uint16_t{65528}, uint16_t{65531}, uint16_t{65535}}) {
    ParserHarness h;
    std::string header = ubxgen::frame_with_length(0x01, 0x35, declared, "").substr(0, 6);
    EXPECT_EQ(h.feed(header + std::string(100, '\0')), 0u) << declared;
    EXPECT_EQ(h.parser.buffered_bytes(), 0u) << declared;
  }
}

// The checksum covers the truncated payload, so framing succeeds and only decoding fails. kHw
// after it is still published, so feed returns 1.
TEST(FrameAssemblyErrors, UndecodableFrameIsLoggedAndAssemblyGoesOn) {
  ParserHarness h;
  // Correct checksum, but a NAV-PVT payload of 90 bytes.
  std::string short_pvt = ubxgen::frame(0x01, 0x07, ubxgen::nav_pvt_payload({}).substr(0, 90));
  std::string log = captured_log([&] { EXPECT_EQ(h.feed(short_pvt + kHw), 1u); });
  EXPECT_NE(log.find("Error parsing ublox message"), std::string::npos) << log;
  EXPECT_EQ(h.published.back().service, "ubloxGnss");
}

}  // namespace
}  // namespace gnssd
