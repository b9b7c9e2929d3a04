#pragma once

// Building, flattening and re-reading the Cap'n Proto messages that travel
// through the message services. Every message's root is a plexa::Event.

#include <capnp/message.h>
#include <capnp/serialize.h>

#include <cstddef>
#include <cstdint>

#include "plexa/messaging/event.capnp.h"
#include "plexa/messaging/messaging.h"

class MessageBuilder : public capnp::MallocMessageBuilder {
 public:
  // 1024 words (8 KiB) first, so that a typical message is one allocation.
  MessageBuilder() : capnp::MallocMessageBuilder(1024, capnp::AllocationStrategy::GROW_HEURISTICALLY) {}

  // Makes the envelope the root and stamps it with the boot-time clock.
  plexa::Event::Builder initEvent(bool valid = true);

  // The flat-array encoding; valid until the next call or destruction.
  kj::ArrayPtr<capnp::byte> toBytes();

 private:
  kj::Array<capnp::word> heapArray_;
};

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
