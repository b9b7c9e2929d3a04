#ifndef TESSEL_STORAGE_INDEX_TYPES_H
#define TESSEL_STORAGE_INDEX_TYPES_H

// Index and id values under which records are filed, and the stored
// coordinate pair with its fixed-point encoding.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "storage/little_endian.h"

// Tile index of nodes; also the id of ways and relations. Plain order.
struct Uint32_Index {
  uint32_t value = 0;

  Uint32_Index() = default;
  // Any integer; the template keeps a literal 0 from meaning a null record.
  template <typename Int, typename = std::enable_if_t<std::is_integral<Int>::value>>
  explicit Uint32_Index(Int v) : value(static_cast<uint32_t>(v)) {}
  explicit Uint32_Index(const void* data) : value(tessel::le::load32(data)) {}

  static constexpr uint32_t size_of() { return 4; }
  static uint32_t size_of(const void*) { return 4; }
  static constexpr uint32_t max_size_of() { return 4; }
  void to_data(void* data) const { tessel::le::store32(data, value); }

  bool operator<(const Uint32_Index& rhs) const { return value < rhs.value; }
  bool operator==(const Uint32_Index& rhs) const { return value == rhs.value; }
  bool operator!=(const Uint32_Index& rhs) const { return value != rhs.value; }
};

// Index of ways, relations and areas: a tile index, or with bit 31 set a
// compound index covering a group of tiles. A compound index sorts right
// after the tile index with the same low 31 bits.
struct Uint31_Index {
  uint32_t value = 0;

  Uint31_Index() = default;
  // Any integer; the template keeps a literal 0 from meaning a null record.
  template <typename Int, typename = std::enable_if_t<std::is_integral<Int>::value>>
  explicit Uint31_Index(Int v) : value(static_cast<uint32_t>(v)) {}
  explicit Uint31_Index(const void* data) : value(tessel::le::load32(data)) {}

  static constexpr uint32_t size_of() { return 4; }
  static uint32_t size_of(const void*) { return 4; }
  static constexpr uint32_t max_size_of() { return 4; }
  void to_data(void* data) const { tessel::le::store32(data, value); }

  bool operator<(const Uint31_Index& rhs) const {
    const uint32_t low = value & 0x7FFFFFFFu;
    const uint32_t rhs_low = rhs.value & 0x7FFFFFFFu;
    if (low != rhs_low) return low < rhs_low;
    return value < rhs.value;
  }
  bool operator==(const Uint31_Index& rhs) const { return value == rhs.value; }
  bool operator!=(const Uint31_Index& rhs) const { return value != rhs.value; }
};

// Node id; index of the node history index file. Plain order.
struct Uint64 {
  uint64_t value = 0;

  Uint64() = default;
  // Any integer; the template keeps a literal 0 from meaning a null record.
  template <typename Int, typename = std::enable_if_t<std::is_integral<Int>::value>>
  explicit Uint64(Int v) : value(static_cast<uint64_t>(v)) {}
  explicit Uint64(const void* data) : value(tessel::le::load64(data)) {}

  static constexpr uint32_t size_of() { return 8; }
  static uint32_t size_of(const void*) { return 8; }
  static constexpr uint32_t max_size_of() { return 8; }
  void to_data(void* data) const { tessel::le::store64(data, value); }

  bool operator<(const Uint64& rhs) const { return value < rhs.value; }
  bool operator==(const Uint64& rhs) const { return value == rhs.value; }
  bool operator!=(const Uint64& rhs) const { return value != rhs.value; }
};

// A position as two interleaved words: upper_word is the node tile index.
struct Quad_Coord {
  uint32_t upper_word = 0;
  uint32_t lower_word = 0;

  Quad_Coord() = default;
  Quad_Coord(uint32_t upper, uint32_t lower) : upper_word(upper), lower_word(lower) {}
  explicit Quad_Coord(const void* data)
      : upper_word(tessel::le::load32(data)),
        lower_word(tessel::le::load32(tessel::le::at(data, 4))) {}

  static constexpr uint32_t size_of() { return 8; }
  static uint32_t size_of(const void*) { return 8; }
  void to_data(void* data) const {
    tessel::le::store32(data, upper_word);
    tessel::le::store32(tessel::le::at(data, 4), lower_word);
  }

  bool operator<(const Quad_Coord& rhs) const {
    if (upper_word != rhs.upper_word) return upper_word < rhs.upper_word;
    return lower_word < rhs.lower_word;
  }
  bool operator==(const Quad_Coord& rhs) const {
    return upper_word == rhs.upper_word && lower_word == rhs.lower_word;
  }
  bool operator!=(const Quad_Coord& rhs) const { return !(*this == rhs); }
};

namespace tessel::coord_detail {

// Truncates towards zero into [low, high]; NaN and values outside the range
// come from outside input (request bounds) and would otherwise make the
// conversion undefined.
inline double clamp_for_cast(double value, double low, double high) {
  if (std::isnan(value)) return 0.0;
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// Spreads the low 16 bits of x to the even bits, bit k to bit 2k. Done in
// four mask-and-shift steps: positions are interleaved and decoded for
// every node an around search or a box tests.
inline uint32_t spread_bits(uint32_t x) {
  x &= 0xFFFFu;
  x = (x | x << 8) & 0x00FF00FFu;
  x = (x | x << 4) & 0x0F0F0F0Fu;
  x = (x | x << 2) & 0x33333333u;
  x = (x | x << 1) & 0x55555555u;
  return x;
}

// Bit k of a goes to bit 2k+1, bit k of b to bit 2k (bits above 15 of a and
// b are ignored).
inline uint32_t interleave(uint32_t a, uint32_t b) { return spread_bits(a) << 1 | spread_bits(b); }

// Gathers the bits 2k + shift (k = 0..15, shift 0 or 1) into bits k.
inline uint32_t compact(uint32_t word, unsigned shift) {
  uint32_t x = (word >> shift) & 0x55555555u;
  x = (x | x >> 1) & 0x33333333u;
  x = (x | x >> 2) & 0x0F0F0F0Fu;
  x = (x | x >> 4) & 0x00FF00FFu;
  x = (x | x >> 8) & 0x0000FFFFu;
  return x;
}

}  // namespace tessel::coord_detail

// Latitude as unsigned fixed point: (lat + 91) x 10^7, rounded.
inline uint32_t ilat(double lat) {
  const double scaled = (lat + 91.0) * 10000000.0 + 0.5;
  return static_cast<uint32_t>(
      tessel::coord_detail::clamp_for_cast(scaled, 0.0, 4294967295.0));
}

// Longitude as signed fixed point lon x 10^7, halves rounded away from zero.
inline int32_t ilon(double lon) {
  const double scaled = lon > 0 ? lon * 10000000.0 + 0.5 : lon * 10000000.0 - 0.5;
  return static_cast<int32_t>(
      tessel::coord_detail::clamp_for_cast(scaled, -2147483648.0, 2147483647.0));
}

// The signed fixed-point longitude with its top bit flipped, so that it
// orders like an unsigned number.
inline uint32_t ulon(double lon) {
  return static_cast<uint32_t>(ilon(lon)) ^ 0x80000000u;
}

inline Quad_Coord encode_coord(uint32_t ilat_value, uint32_t ulon_value) {
  using tessel::coord_detail::interleave;
  return Quad_Coord(interleave(ilat_value >> 16, ulon_value >> 16),
                    interleave(ilat_value & 0xFFFFu, ulon_value & 0xFFFFu));
}

inline Quad_Coord encode_coord(double lat, double lon) {
  return encode_coord(ilat(lat), ulon(lon));
}

// Node tile index of a position: the upper word of its coordinate.
inline uint32_t tile_index(double lat, double lon) {
  return encode_coord(lat, lon).upper_word;
}

inline uint32_t decode_ilat(const Quad_Coord& coord) {
  using tessel::coord_detail::compact;
  return compact(coord.upper_word, 1) << 16 | compact(coord.lower_word, 1);
}

inline uint32_t decode_ulon(const Quad_Coord& coord) {
  using tessel::coord_detail::compact;
  return compact(coord.upper_word, 0) << 16 | compact(coord.lower_word, 0);
}

inline double decode_lat(const Quad_Coord& coord) {
  return static_cast<double>(decode_ilat(coord)) / 10000000.0 - 91.0;
}

inline double decode_lon(const Quad_Coord& coord) {
  const int32_t signed_lon = static_cast<int32_t>(decode_ulon(coord) ^ 0x80000000u);
  return static_cast<double>(signed_lon) / 10000000.0;
}

#endif
