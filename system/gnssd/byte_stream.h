#pragma once

#include <cstddef>
#include <cstdint>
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

  uint8_t read_u1();
  int8_t read_s1();
  uint16_t read_u2le();
  int16_t read_s2le();
  uint32_t read_u4le();
  int32_t read_s4le();
  float read_f4le();
  double read_f8le();
  uint16_t read_u2be();
  std::string read_bytes(size_t n);

  // n from 1 to 64 bits, most significant bit first.
  uint64_t read_bits_int_be(int n);
  // An n-bit two's-complement field.
  int64_t read_bits_int_be_signed(int n);
  void align_to_byte() { bits_left_ = 0; bits_ = 0; }

  // Takes the next n bytes as a stream of their own and moves past them.
  ByteStream substream(size_t n);

 private:
  const uint8_t* take(size_t n);

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint64_t bits_ = 0;  // unread low bits_left_ bits of the current bit buffer
  int bits_left_ = 0;
};

}  // namespace gnssd
