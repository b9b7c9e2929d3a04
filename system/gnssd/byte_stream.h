#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace gnssd {

// Raised when a read needs more bytes than the stream holds.
class EndOfStreamError : public std::runtime_error {
 public:
  explicit EndOfStreamError(const std::string& what) : std::runtime_error(what) {}
};

// Raised when a fixed field (magic bytes, preamble) does not hold its value.
class ValidationNotEqualError : public std::runtime_error {
 public:
  explicit ValidationNotEqualError(const std::string& src_path)
      : std::runtime_error("not equal, at " + src_path), src_path_(src_path) {}
  const std::string& src_path() const { return src_path_; }

 private:
  std::string src_path_;
};

// A read-only view over bytes with little- and big-endian readers and a
// most-significant-bit-first bit reader. Bit reads continue across calls
// until a byte-sized read, which first drops the unread rest of the current
// byte. The bytes must outlive the stream.
class ByteStream {
 public:
  ByteStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteStream(const std::string& bytes)
      : ByteStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}

  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  bool is_eof() const { return bits_left_ == 0 && pos_ >= size_; }
  void seek(size_t pos);

  // The fixed-size readers are inline: decoding a frame makes hundreds of
  // these calls.
  uint8_t read_u1() { return *take(1); }
  int8_t read_s1() { return static_cast<int8_t>(read_u1()); }
  uint16_t read_u2le() {
    const uint8_t* p = take(2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  int16_t read_s2le() { return static_cast<int16_t>(read_u2le()); }
  uint32_t read_u4le() {
    const uint8_t* p = take(4);
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  int32_t read_s4le() { return static_cast<int32_t>(read_u4le()); }
  float read_f4le() {
    uint32_t bits = read_u4le();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double read_f8le() {
    const uint8_t* p = take(8);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  uint16_t read_u2be() {
    const uint8_t* p = take(2);
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
  }
  std::string read_bytes(size_t n) {
    const uint8_t* p = take(n);
    return std::string(reinterpret_cast<const char*>(p), n);
  }

  // n from 1 to 64 bits, most significant bit first.
  uint64_t read_bits_int_be(int n);
  // An n-bit two's-complement field.
  int64_t read_bits_int_be_signed(int n);
  void align_to_byte() { bits_left_ = 0; bits_ = 0; }

  // Takes the next n bytes as a stream of their own and moves past them.
  ByteStream substream(size_t n);

 private:
  const uint8_t* take(size_t n) {
    align_to_byte();
    if (n > size_ - pos_) throw_past_end(n);
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  [[noreturn]] void throw_past_end(size_t n) const;

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint64_t bits_ = 0;  // unread low bits_left_ bits of the current bit buffer
  int bits_left_ = 0;
};

}  // namespace gnssd
