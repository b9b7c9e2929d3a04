#ifndef TESSEL_QUERY_SETS_ELEMENT_ID_H
#define TESSEL_QUERY_SETS_ELEMENT_ID_H

// The id of any element as a plain number, for code written once for all
// element kinds (areas keep a bare number, the others a wrapped one).

#include <cstdint>

#include "storage/area_records.h"

template <typename Element>
uint64_t plain_id(const Element& element) {
  return element.id.value;
}

inline uint64_t plain_id(const Area_Skeleton& area) { return area.id; }

#endif
