// Resynchronisation on damaged recorded streams: the parser accepts exactly
// the frames that the step-by-step reference assembler accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser_harness.h"
#include "recorded_streams.h"
#include "reference_assembler.h"
#include "ubx_generator.h"

namespace gnssd {
namespace {

// The parser behind the reference assembler's interface.
struct ParserAssembler {
  bool add(const uint8_t* data, size_t count, size_t& consumed) {
    return parser.add_data(1.0, data, static_cast<uint32_t>(count), consumed);
  }
  void reset() { parser.reset(); }
  size_t buffered() const { return parser.buffered_bytes(); }
  UbloxMsgParser parser;
};

// Frames of the parser and of the reference, whole and in odd chunks.
void expect_same_frames(const std::string& stream, const std::string& label) {
  for (size_t chunk : {stream.size(), size_t{1}, size_t{7}, size_t{1000}}) {
    ReferenceAssembler reference;
    ParserAssembler parser;
    const std::vector<FrameSpan> expected = accepted_frames(reference, stream, chunk);
    std::vector<FrameSpan> got;
    captured_log([&] { got = accepted_frames(parser, stream, chunk); });
    EXPECT_EQ(got, expected) << label << ", chunks of " << chunk;
  }
}

TEST(ResyncOnRecordedStreams, CleanCapturesGiveTheSameFrames) {
  const std::string all = all_recorded();
  if (all.empty()) GTEST_SKIP() << "no recorded streams under " << TESSEL_SHARED_DATA_DIR;
  expect_same_frames(all, "clean");
}

TEST(ResyncOnRecordedStreams, OneFlippedByte) {
  const std::string clean = all_recorded();
  if (clean.empty()) GTEST_SKIP() << "no recorded streams under " << TESSEL_SHARED_DATA_DIR;
  // Sync bytes, class and id, both length bytes, payload and check bytes of
  // the first frames, places where a damaged frame's payload holds a sync
  // pair with a short or long length (17, 165, 1302, 4471, 4817, 6267), and
  // places spread over the stream. The masks turn a byte into a sync byte,
  // flip its top bit or all of its bits.
  const size_t offsets[] = {0,    1,    2,    3,    4,    5,    6,    7,    12,   17,
                            30,   100,  165,  1302, 4096, 4471, 4817, 6267, 9999, clean.size() / 2,
                            clean.size() - 40, clean.size() - 2, clean.size() - 1};
  for (size_t at : offsets) {
    for (uint8_t mask : {uint8_t{0x80}, uint8_t{0xFF}, static_cast<uint8_t>(clean[at] ^ 0xB5)}) {
      std::string damaged = clean;
      damaged[at] = static_cast<char>(damaged[at] ^ mask);
      expect_same_frames(damaged, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
    }
  }
}

// A frame with a wrong checksum whose payload holds a false sync pair with
// a short length, then one with a long length.
std::string damaged_frame_with_false_starts() {
  ubxgen::ByteWriter inner;
  inner.u1(0xB5).u1(0x62).u1(0x01).u1(0x07).u2(4).u4(0);
  inner.u1(0xB5).u1(0x62).u1(0x0A).u1(0x09).u2(60000).u4(0);
  std::string frame = ubxgen::frame(0x01, 0x35, inner.bytes());
  frame.back() = static_cast<char>(frame.back() ^ 1);
  return frame;
}

TEST(ResyncOnRecordedStreams, FalseSyncPairsBeforeACapture) {
  const std::string capture = all_recorded();
  if (capture.empty()) GTEST_SKIP() << "no recorded streams under " << TESSEL_SHARED_DATA_DIR;
  ReferenceAssembler clean_reference;
  const size_t clean_frames = accepted_frames(clean_reference, capture, capture.size()).size();

  struct Case {
    const char* name;
    std::string prefix;
    bool capture_found_whole;
  };
  const Case cases[] = {
      // The short false length ends the search: the capture follows intact.
      {"damaged_frame_with_false_starts", damaged_frame_with_false_starts(), true},
      // A false pair with a wrapped length inside the frame under assembly
      // drops the buffered start of the capture.
      {"wrapped_length_inside_frame", std::string("\x00\xb5\x62\x01\x07\x40\x00\xb5\x62\x01\x35\xff\xfe", 13),
       false},
      // A false pair with a long length holds the capture as its payload.
      {"long_length_after_bad_checksum",
       std::string("\xb5\x62\x01\x07\x02\x00\x00\x00\x00\x00\xb5\x62\x0a\x09\x00\xf0", 16), false},
  };
  for (const Case& c : cases) {
    const std::string stream = c.prefix + capture;
    expect_same_frames(stream, c.name);
    if (c.capture_found_whole) {
      ReferenceAssembler reference;
      EXPECT_EQ(accepted_frames(reference, stream, stream.size()).size(), clean_frames) << c.name;
    }
  }
}

}  // namespace
}  // namespace gnssd
