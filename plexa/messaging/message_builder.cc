/*
 * Builds Event messages and serialises them by hand into the Cap'n Proto flat-array form, in
 * reused buffers, so a steady stream of messages stops allocating once the buffers are big enough.
 * AlignedBuffer does the reverse step, copying received bytes into word-aligned memory for a
 * reader.
 */
#include "plexa/messaging/message_builder.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

void put_u32le(unsigned char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

uint64_t boot_time_nanos() {
  struct timespec t {};
  clock_gettime(CLOCK_BOOTTIME, &t);
  return uint64_t(t.tv_sec) * 1000000000ULL + uint64_t(t.tv_nsec);
}

MessageSpace::MessageSpace() : first_segment_(kj::heapArray<capnp::word>(kFirstSegmentWords)) {
  // Cap'n Proto requires a first segment handed to a builder to be zeroed.
  std::memset(first_segment_.begin(), 0, first_segment_.size() * sizeof(capnp::word));
}

kj::ArrayPtr<capnp::word> MessageSpace::flatten(capnp::MessageBuilder& msg) {
  return flatten_into(msg, flat_);
}

plexa::Event::Builder MessageBuilder::initEvent(bool valid) {
  auto event = initRoot<plexa::Event>();
  event.setLogMonoTime(boot_time_nanos());
  event.setValid(valid);
  return event;
}

kj::ArrayPtr<capnp::byte> MessageBuilder::toBytes() { return flatten_into(*this, flat_).asBytes(); }

kj::ArrayPtr<capnp::word> flatten_into(capnp::MessageBuilder& msg, kj::Array<capnp::word>& buffer) {
  const auto segments = msg.getSegmentsForOutput();
  const size_t words = capnp::computeSerializedSizeInWords(segments);
  // The buffer only grows, and to at least kFirstSegmentWords words, so a run of small messages
  // allocates once.
  if (buffer.size() < words) {
    buffer = kj::heapArray<capnp::word>(std::max<size_t>(words, kFirstSegmentWords));
  }

  // The segment table: count - 1, each segment's size in words, all as
  // little-endian 32-bit values, padded with zero to a whole word.
  auto* table = reinterpret_cast<unsigned char*>(buffer.begin());
  put_u32le(table, static_cast<uint32_t>(segments.size() - 1));
  for (size_t i = 0; i < segments.size(); ++i) {
    put_u32le(table + 4 * (i + 1), static_cast<uint32_t>(segments[i].size()));
  }
  if (segments.size() % 2 == 0) put_u32le(table + 4 * (segments.size() + 1), 0);

  // Data starts after the table. One segment needs 8 bytes, which is 1 word (1/2+1). Two segments
  // need 12 bytes padded to 16, which is 2 words (2/2+1).
  capnp::word* out = buffer.begin() + segments.size() / 2 + 1;
  for (const auto& segment : segments) {
    if (segment.size() > 0) std::memcpy(out, segment.begin(), segment.size() * sizeof(capnp::word));
    out += segment.size();
  }
  return buffer.slice(0, words);
}

kj::ArrayPtr<const capnp::word> AlignedBuffer::align(const char* data, size_t size) {
  // Sizes up to one word more than the whole words: 13 bytes gives 2 words, and 16 bytes gives 3.
  words_size = size / sizeof(capnp::word) + 1;
  if (aligned_buf.size() < words_size) {
    aligned_buf = kj::heapArray<capnp::word>(std::max<size_t>(words_size, 512));
  }
  if (size > 0) std::memcpy(aligned_buf.begin(), data, size);
  return aligned_buf.slice(0, words_size);
}
