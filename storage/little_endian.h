#ifndef TESSEL_STORAGE_LITTLE_ENDIAN_H
#define TESSEL_STORAGE_LITTLE_ENDIAN_H

// Loads and stores of packed little-endian fields. Records sit at any byte
// offset inside a block, so every access goes byte by byte, never through a
// cast pointer.

#include <cstdint>
#include <limits>

namespace tessel::le {

inline uint64_t load(const void* data, unsigned width) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint64_t result = 0;
  for (unsigned i = width; i > 0; --i)
    result = (result << 8) | bytes[i - 1];
  return result;
}

inline void store(void* data, uint64_t value, unsigned width) {
  auto* bytes = static_cast<unsigned char*>(data);
  for (unsigned i = 0; i < width; ++i) {
    bytes[i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
}

inline uint16_t load16(const void* data) { return static_cast<uint16_t>(load(data, 2)); }
inline uint32_t load24(const void* data) { return static_cast<uint32_t>(load(data, 3)); }
inline uint32_t load32(const void* data) { return static_cast<uint32_t>(load(data, 4)); }
inline uint64_t load40(const void* data) { return load(data, 5); }
inline uint64_t load64(const void* data) { return load(data, 8); }

inline void store16(void* data, uint16_t value) { store(data, value, 2); }
inline void store24(void* data, uint32_t value) { store(data, value, 3); }
inline void store32(void* data, uint32_t value) { store(data, value, 4); }
inline void store40(void* data, uint64_t value) { store(data, value, 5); }
inline void store64(void* data, uint64_t value) { store(data, value, 8); }

inline const unsigned char* at(const void* data, uint64_t offset) {
  return static_cast<const unsigned char*>(data) + offset;
}
inline unsigned char* at(void* data, uint64_t offset) {
  return static_cast<unsigned char*>(data) + offset;
}

// Record sizes are computed from stored counts. A damaged count must not wrap
// the size to something small, or a caller checking the size against its
// buffer would let the decoder run past it; the largest size stands in.
inline uint32_t saturated_size(uint64_t size) {
  constexpr uint64_t max = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(size > max ? max : size);
}

}  // namespace tessel::le

#endif
