#include "system/gnssd/ubx_checksum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gnssd {

// Byte by byte the sums are A += x, B += A, so after m bytes A is their sum
// and B weighs the i-th byte (from 0) by m - i. Only both mod 256 are wanted,
// which 32-bit wrap-around keeps exact. Over a block of k bytes that starts
// with the running A, B grows by k * A plus the block's own weighted sum,
// which needs no carry from one byte to the next.
UbxCheckBytes ubx_check_bytes(const uint8_t* bytes, size_t n) {
  uint32_t a = 0, b = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights_low = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weights_high = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  // Lanes: the block sums so far (sad puts each half's sum in a 64-bit lane),
  // the sum of those running totals taken before each block, and the blocks'
  // own weighted sums.
  __m128i sums = zero, earlier = zero, weighted = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    earlier = _mm_add_epi32(earlier, sums);
    sums = _mm_add_epi32(sums, _mm_sad_epu8(block, zero));
    const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(block, zero), weights_low);
    const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(block, zero), weights_high);
    weighted = _mm_add_epi32(weighted, _mm_add_epi32(low, high));
  }
  alignas(16) uint32_t s[4], e[4], w[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
  _mm_store_si128(reinterpret_cast<__m128i*>(e), earlier);
  _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
  a = s[0] + s[2];
  b = 16 * (e[0] + e[2]) + w[0] + w[1] + w[2] + w[3];
#else
  for (; i + 32 <= n; i += 32) {
    uint32_t block_sum = 0, block_weighted = 0;
    for (uint32_t k = 0; k < 32; ++k) {
      block_sum += bytes[i + k];
      block_weighted += (32 - k) * bytes[i + k];
    }
    b += 32 * a + block_weighted;
    a += block_sum;
  }
#endif
  for (; i < n; ++i) {
    a += bytes[i];
    b += a;
  }
  return {static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
}

}  // namespace gnssd
