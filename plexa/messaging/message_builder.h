#pragma once

// Building, flattening and re-reading the Cap'n Proto messages that travel
// through the message services. Every message's root is a plexa::Event.

#include <capnp/message.h>
#include <capnp/serialize.h>

#include <cstddef>
#include <cstdint>

#include "plexa/messaging/event.capnp.h"
#include "plexa/messaging/messaging.h"

// 1024 words (8 KiB) first, so that a typical message is one segment.
constexpr unsigned kFirstSegmentWords = 1024;

// Space for messages built one after another on one thread, for a program
// that sends a message per input record: a zeroed first segment (each
// builder that borrows it zeroes what it used when it goes) and the buffer
// the finished message is flattened into. Both are allocated once.
class MessageSpace {
 public:
  MessageSpace();
  MessageSpace(const MessageSpace&) = delete;
  MessageSpace& operator=(const MessageSpace&) = delete;

  kj::ArrayPtr<capnp::word> first_segment() { return first_segment_; }
  // The flat-array encoding of `msg`; valid until the next flatten.
  kj::ArrayPtr<capnp::word> flatten(capnp::MessageBuilder& msg);

 private:
  kj::Array<capnp::word> first_segment_;
  kj::Array<capnp::word> flat_;
};

class MessageBuilder : public capnp::MallocMessageBuilder {
 public:
  MessageBuilder()
      : capnp::MallocMessageBuilder(kFirstSegmentWords, capnp::AllocationStrategy::GROW_HEURISTICALLY) {}
  // Builds in the space's first segment: the same segments, and so the same
  // bytes, as a builder of its own. One builder at a time per space.
  explicit MessageBuilder(MessageSpace& space)
      : capnp::MallocMessageBuilder(space.first_segment(),
                                    capnp::AllocationStrategy::GROW_HEURISTICALLY) {}

  // Makes the envelope the root and stamps it with the boot-time clock.
  plexa::Event::Builder initEvent(bool valid = true);

  // The flat-array encoding; valid until the next call or destruction.
  kj::ArrayPtr<capnp::byte> toBytes();

 private:
  kj::Array<capnp::word> flat_;
};

// Writes the flat-array encoding of `msg` into `buffer`, which grows when
// too small, and returns the part written.
kj::ArrayPtr<capnp::word> flatten_into(capnp::MessageBuilder& msg, kj::Array<capnp::word>& buffer);

// Gives received bytes the 8-byte alignment the Cap'n Proto reader needs.
// The buffer is reused and only grows.
class AlignedBuffer {
 public:
  kj::ArrayPtr<const capnp::word> align(const char* data, size_t size);
  kj::ArrayPtr<const capnp::word> align(Message* m) { return align(m->getData(), m->getSize()); }

 private:
  kj::Array<capnp::word> aligned_buf;
  size_t words_size = 0;
};

// Nanoseconds of the boot-time clock.
uint64_t boot_time_nanos();
