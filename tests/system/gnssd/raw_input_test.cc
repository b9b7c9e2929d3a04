/*
 * Checks the step from a logged plexa::Event to the parser. A ubloxRaw member is split into frames
 * and published. Any other member, or a flat message that fails to decode, is logged and yields
 * false without publishing. The fixture runs process_raw_event, captures the log text and records
 * the service of every publication.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "parser_harness.h"
#include "plexa/messaging/message_builder.h"
#include "ubx_generator.h"

namespace gnssd {
namespace {

// Pads the bytes with zeros up to whole eight-byte words, so 8 bytes give one word and 9 give two.
// This lets hand-written Cap'n Proto framing be offered as a message.
kj::Array<capnp::word> words_of(const std::string& bytes) {
  auto out = kj::heapArray<capnp::word>((bytes.size() + 7) / 8);
  if (out.size() != 0) std::memset(out.begin(), 0, out.size() * sizeof(capnp::word));
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(out.begin()));
  return out;
}

kj::Array<capnp::word> raw_event(const std::string& bytes) {
  MessageBuilder msg;
  msg.initEvent().setUbloxRaw(capnp::Data::Reader(reinterpret_cast<const capnp::byte*>(bytes.data()), bytes.size()));
  return capnp::messageToFlatArray(msg);
}

kj::Array<capnp::word> clocks_event() {
  MessageBuilder msg;
  msg.initEvent().initClocks();
  return capnp::messageToFlatArray(msg);
}

class RawInput : public ::testing::Test {
 protected:
  bool process(kj::ArrayPtr<const capnp::word> message, std::string* log = nullptr) {
    bool result = false;
    std::string text = captured_log([&] {
      result = process_raw_event(
          parser, message, [] { return false; },
          [this](const std::string& service, kj::ArrayPtr<capnp::word>) { services.push_back(service); });
    });
    if (log) *log = text;
    return result;
  }
  UbloxMsgParser parser;
  std::vector<std::string> services;
};

TEST_F(RawInput, UbloxRawBytesAreProcessed) {
  auto event = raw_event(ubxgen::frame(0x0A, 0x09, ubxgen::mon_hw_payload({})));
  EXPECT_TRUE(process(event));
  EXPECT_EQ(services, std::vector<std::string>{"ubloxGnss"});
}

TEST_F(RawInput, OtherMessagesAreLoggedAndSkipped) {
  auto damaged_pointer = raw_event("abc");
  // Corrupts byte 35 (8 + 8 + 16 + 3) of an otherwise valid message. The decoder must reject it as
  // damaged rather than read past the data.
  reinterpret_cast<uint8_t*>(damaged_pointer.begin())[8 + 8 + 16 + 3] = 0x7f;
  struct Case {
    const char* name;
    kj::Array<capnp::word> message;
    const char* log_text;
  };
  // The segment tables are read as little-endian. The first claims one segment of 16 words though
  // only one word exists, and the second claims a segment count far past the data.
  Case cases[] = {
      {"another member", clocks_event(), "not ubloxRaw"},
      {"segment table too long", words_of(std::string("\x00\x00\x00\x00\x10\x00\x00\x00", 8)), "damaged"},
      {"too many segments", words_of(std::string("\xff\xff\xff\x00\x00\x00\x00\x00", 8)), "damaged"},
      {"pointer out of bounds", std::move(damaged_pointer), "damaged"},
      {"empty", kj::heapArray<capnp::word>(0), "damaged"},
  };
  for (Case& c : cases) {
    std::string log;
    EXPECT_FALSE(process(c.message, &log)) << c.name;
    EXPECT_NE(log.find(c.log_text), std::string::npos) << c.name << ": " << log;
  }
  EXPECT_TRUE(services.empty());
  // The parser goes on with the next good message.
  EXPECT_TRUE(process(raw_event(ubxgen::frame(0x0A, 0x0B, ubxgen::mon_hw2_payload({})))));
  EXPECT_EQ(services.size(), 1u);
}

TEST_F(RawInput, StopFlagEndsTheChunkBetweenFrames) {
  const std::string two = ubxgen::frame(0x0A, 0x09, ubxgen::mon_hw_payload({})) +
                          ubxgen::frame(0x0A, 0x0B, ubxgen::mon_hw2_payload({}));
  bool stop = false;
  // The stop flag is set inside the first publish, so process_chunk must check it before the
  // second frame. A single recorded service shows it ends the chunk between frames.
  process_chunk(
      parser, 1.0, reinterpret_cast<const uint8_t*>(two.data()), two.size(), [&stop] { return stop; },
      [&](const std::string& service, kj::ArrayPtr<capnp::word>) {
        services.push_back(service);
        stop = true;
      });
  EXPECT_EQ(services.size(), 1u);
}

}  // namespace
}  // namespace gnssd
