#pragma once

#include <cstddef>
#include <cstdint>

namespace gnssd {

// The two check bytes of a UBX frame: the 8-bit Fletcher sums over the class,
// id, length and payload bytes.
struct UbxCheckBytes {
  uint8_t a;
  uint8_t b;
};

// Every frame the receiver sends passes through here, so it sums 16 bytes a
// step where the processor allows it.
UbxCheckBytes ubx_check_bytes(const uint8_t* bytes, size_t n);

}  // namespace gnssd
