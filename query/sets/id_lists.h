#ifndef TESSEL_QUERY_SETS_ID_LISTS_H
#define TESSEL_QUERY_SETS_ID_LISTS_H

// An id-query's ids in the id type of each element kind.

#include <cstdint>
#include <vector>

#include "storage/index_types.h"

inline std::vector<Uint64> node_ids(const std::vector<uint64_t>& ids) {
  return std::vector<Uint64>(ids.begin(), ids.end());
}

// Ids that do not fit 32 bits name no way, relation or area: left out, so
// that they cannot select the element their low bits name.
inline std::vector<Uint32_Index> short_ids(const std::vector<uint64_t>& ids) {
  std::vector<Uint32_Index> result;
  for (uint64_t id : ids)
    if (id <= 0xffffffffu) result.emplace_back(id);
  return result;
}

#endif
