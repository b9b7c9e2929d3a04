#ifndef TESSEL_TESTS_STORAGE_RECORD_BYTES_H
#define TESSEL_TESTS_STORAGE_RECORD_BYTES_H

// Helpers for checking stored record layouts byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace record_bytes {

using Bytes = std::vector<unsigned char>;

// Places the bytes at an odd offset inside a larger buffer, so misaligned
// loads and reads past the record both show under the sanitizers.
class Unaligned {
 public:
  explicit Unaligned(const Bytes& stored) : buffer_(stored.size() + 1) {
    std::copy(stored.begin(), stored.end(), buffer_.begin() + 1);
  }
  const void* data() const { return buffer_.data() + 1; }

 private:
  Bytes buffer_;
};

// Encodes through to_data into a guarded buffer and checks that exactly the
// announced size was written.
template <typename T>
Bytes encode(const T& value) {
  const size_t size = value.size_of();
  Bytes buffer(size + 2, 0xEE);
  value.to_data(buffer.data() + 1);
  EXPECT_EQ(buffer.front(), 0xEE) << "writer touched the byte before the record";
  EXPECT_EQ(buffer.back(), 0xEE) << "writer ran past its size";
  return Bytes(buffer.begin() + 1, buffer.end() - 1);
}

// Decodes the stored bytes, checks size_of on them, and checks that the
// record encodes back to the same bytes.
template <typename T>
T decode_checked(const Bytes& stored) {
  const Unaligned copy(stored);
  EXPECT_EQ(T::size_of(copy.data()), stored.size());
  T decoded(copy.data());
  EXPECT_EQ(encode(decoded), stored) << "decoded record does not encode back";
  return decoded;
}

// The plain numbers inside a list of id or index wrappers.
template <typename Wrapper>
std::vector<decltype(Wrapper::value)> values(const std::vector<Wrapper>& list) {
  std::vector<decltype(Wrapper::value)> out;
  for (const auto& v : list) out.push_back(v.value);
  return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes le(uint64_t value, unsigned width) {
  Bytes out;
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  return out;
}

}  // namespace record_bytes

#endif
