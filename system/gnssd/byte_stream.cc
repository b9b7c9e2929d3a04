/*
 * Holds the out-of-line members of ByteStream: seeking, the error for reads past the end, and the
 * bit-field readers. Bits are taken most significant first from a one-byte buffer that is refilled
 * from the data as it empties. Byte-sized reads and seeks discard any bits left in that buffer.
 */
#include "system/gnssd/byte_stream.h"

#include <cstring>

namespace gnssd {

// Seeking exactly to size is allowed and leaves the stream at its end.
void ByteStream::seek(size_t pos) {
  if (pos > size_) {
    throw EndOfStreamError("seek to " + std::to_string(pos) + " past the end (" +
                           std::to_string(size_) + " bytes)");
  }
  align_to_byte();
  pos_ = pos;
}

void ByteStream::throw_past_end(size_t n) const {
  throw EndOfStreamError("read of " + std::to_string(n) + " bytes at " + std::to_string(pos_) +
                         " past the end (" + std::to_string(size_) + " bytes)");
}

// Bits come from the buffered byte, high bits first, and a new byte is loaded whenever the buffer
// runs out. After reading 3 bits of 0xB5 (101, value 5), 5 bits remain, so a following 7-bit read
// takes those 5 and then 2 bits of the next byte.
uint64_t ByteStream::read_bits_int_be(int n) {
  if (n < 1 || n > 64) throw std::invalid_argument("bit field width out of range");
  uint64_t result = 0;
  int wanted = n;
  while (wanted > 0) {
    if (bits_left_ == 0) {
      if (pos_ >= size_) {
        throw EndOfStreamError("bit read of " + std::to_string(n) + " bits past the end (" +
                               std::to_string(size_) + " bytes)");
      }
      bits_ = data_[pos_++];
      bits_left_ = 8;
    }
    int now = wanted < bits_left_ ? wanted : bits_left_;
    // This shifts the wanted bits down and masks them: with 0xB5, 8 bits left and 3 wanted, 0xB5
    // >> 5 gives 5, and the mask 7 keeps 5.
    uint64_t chunk = (bits_ >> (bits_left_ - now)) & ((uint64_t{1} << now) - 1);
    // now <= 8, so shifting result by now never drops set bits of an n <= 64 field
    result = (now == 64 ? 0 : result << now) | chunk;
    bits_left_ -= now;
    wanted -= now;
  }
  return result;
}

int64_t ByteStream::read_bits_int_be_signed(int n) {
  uint64_t raw = read_bits_int_be(n);
  // Sign extension: for n = 5 the raw value 22 (10110) has bit 4 set, so all higher bits are set
  // and the result is 22 - 32 = -10.
  if (n < 64 && (raw >> (n - 1)) & 1) raw |= ~uint64_t{0} << n;
  return static_cast<int64_t>(raw);
}

// The substream shares the parent's bytes and starts at its position 0, while the parent moves
// past those n bytes.
ByteStream ByteStream::substream(size_t n) {
  const uint8_t* p = take(n);
  return ByteStream(p, n);
}

}  // namespace gnssd
