#include <gtest/gtest.h>

#include <capnp/serialize.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "plexa/messaging/message_builder.h"

namespace {

// A ubloxRaw event with `size` payload bytes and fixed stamps, so that two
// builds of it hold the same bytes.
void build_raw_event(capnp::MessageBuilder& msg, size_t size) {
  auto event = msg.initRoot<plexa::Event>();
  event.setLogMonoTime(123456789);
  event.setValid(true);
  std::vector<capnp::byte> payload(size);
  for (size_t i = 0; i < size; ++i) payload[i] = static_cast<capnp::byte>(i * 7 + size);
  event.setUbloxRaw(capnp::Data::Reader(payload.data(), payload.size()));
}

std::string bytes_of(kj::ArrayPtr<const capnp::word> words) {
  return std::string(reinterpret_cast<const char*>(words.begin()), words.size() * sizeof(capnp::word));
}

// The library's own flattening of a builder that owns its segments.
std::string reference_bytes(size_t size) {
  MessageBuilder own;
  build_raw_event(own, size);
  return bytes_of(capnp::messageToFlatArray(own));
}

// Payload sizes around the first segment's 8 KiB and far beyond it, in an
// order that follows large messages with small ones: what a builder leaves
// in the shared first segment must never reach the next message.
TEST(MessageSpace, SameBytesAsABuilderOfItsOwn) {
  const size_t sizes[] = {0, 100, 8000, 8200, 100, 40000, 0, 8100, 300000, 16};
  MessageSpace space;
  for (size_t size : sizes) {
    std::string built;
    size_t segments = 0;
    {
      MessageBuilder msg(space);
      build_raw_event(msg, size);
      segments = msg.getSegmentsForOutput().size();
      built = bytes_of(space.flatten(msg));
    }
    EXPECT_EQ(built, reference_bytes(size)) << "payload of " << size << " bytes, " << segments
                                            << " segments";
  }
}

TEST(MessageSpace, BuildCutShortByAnExceptionLeavesTheSpaceClean) {
  MessageSpace space;
  try {
    MessageBuilder msg(space);
    build_raw_event(msg, 5000);
    throw std::runtime_error("decoder gave up");
  } catch (const std::runtime_error&) {
  }
  MessageBuilder msg(space);
  build_raw_event(msg, 10);
  EXPECT_EQ(bytes_of(space.flatten(msg)), reference_bytes(10));
}

TEST(MessageBuilderBytes, ToBytesMatchesTheLibraryFlattening) {
  for (size_t size : {size_t{0}, size_t{9000}, size_t{50}}) {
    MessageBuilder msg;
    build_raw_event(msg, size);
    auto bytes = msg.toBytes();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.begin()), bytes.size()), reference_bytes(size))
        << "payload of " << size << " bytes";
  }
}

}  // namespace
