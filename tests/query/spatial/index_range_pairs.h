#ifndef TESSEL_TESTS_QUERY_SPATIAL_INDEX_RANGE_PAIRS_H
#define TESSEL_TESTS_QUERY_SPATIAL_INDEX_RANGE_PAIRS_H

// Short spellings of the index ranges that the around search works on.

#include <cstdint>
#include <utility>

#include "storage/index_types.h"

namespace spatial_test {

using R32 = std::pair<Uint32_Index, Uint32_Index>;
using R31 = std::pair<Uint31_Index, Uint31_Index>;

inline R32 r32(uint32_t a, uint32_t b) { return {Uint32_Index(a), Uint32_Index(b)}; }
inline R31 r31(uint32_t a, uint32_t b) { return {Uint31_Index(a), Uint31_Index(b)}; }

}  // namespace spatial_test

#endif
