#include "plexa/messaging/message_builder.h"

#include <algorithm>
#include <cstring>
#include <ctime>

uint64_t boot_time_nanos() {
  struct timespec t {};
  clock_gettime(CLOCK_BOOTTIME, &t);
  return uint64_t(t.tv_sec) * 1000000000ULL + uint64_t(t.tv_nsec);
}

plexa::Event::Builder MessageBuilder::initEvent(bool valid) {
  auto event = initRoot<plexa::Event>();
  event.setLogMonoTime(boot_time_nanos());
  event.setValid(valid);
  return event;
}

kj::ArrayPtr<capnp::byte> MessageBuilder::toBytes() {
  heapArray_ = capnp::messageToFlatArray(*this);
  return heapArray_.asBytes();
}

kj::ArrayPtr<const capnp::word> AlignedBuffer::align(const char* data, size_t size) {
  words_size = size / sizeof(capnp::word) + 1;
  if (aligned_buf.size() < words_size) {
    aligned_buf = kj::heapArray<capnp::word>(std::max<size_t>(words_size, 512));
  }
  if (size > 0) std::memcpy(aligned_buf.begin(), data, size);
  return aligned_buf.slice(0, words_size);
}
