#ifndef TESSEL_ELEMENTS_VALID_AT_DATE_H
#define TESSEL_ELEMENTS_VALID_AT_DATE_H

// Versions read at a past date over many indexes, or only over some, can
// include versions not valid then: the history merge judges each index on
// its own, so a later version stored elsewhere than the valid one, or a
// record that moved there after the date, looks valid where it is read.
// This keeps, of each element, only the version valid at the request's
// date; at the present it does nothing.

#include <map>
#include <vector>

#include "elements/collection_context.h"
#include "elements/filter_attic_elements.h"
#include "elements/keep_matching_skeletons.h"
#include "storage/timestamp.h"

template <typename Index, typename Skeleton>
void keep_valid_at_date(Collection_Context& rman, std::map<Index, std::vector<Skeleton>>& current,
                        std::map<Index, std::vector<Attic<Skeleton>>>& attic) {
  const uint64_t timestamp = rman.get_desired_timestamp();
  if (timestamp == Timestamp::NOW) return;
  // Per index first: what came there after the date, or was made after it.
  filter_attic_elements(rman, timestamp, current, attic);
  // Then across indexes: one version per element.
  keep_matching_skeletons(current, attic, timestamp);
}

#endif
