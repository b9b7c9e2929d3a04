#ifndef TESSEL_TESTING_DB_BUILDER_RECORD_TIMELINE_H
#define TESSEL_TESTING_DB_BUILDER_RECORD_TIMELINE_H

// The stretches of time over which the stored record of an element stays
// the same. Each version starts one; while a way or relation version
// stands, a move of one of its nodes may change where its record lies or
// what it stores, and such a change starts another.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel::db_builder {

// One stretch: it lasts until the next one starts, the last one until now.
struct Span {
  size_t version = 0;  // offset of its version among the element's versions
  uint64_t start = 0;  // packed Timestamp
  bool visible = true;
  uint32_t index = 0;  // where the record lies; 0 for a deletion
};

template <typename Place>
struct Placed {
  uint64_t start = 0;
  Place place;
};

// The places of a version standing from `from` until `until`: its place at
// `from`, then each place that differs from the one before at one of the
// `times` in between.
template <typename Place, typename Place_At>
std::vector<Placed<Place>> places_over_time(uint64_t from, uint64_t until,
                                            std::vector<uint64_t> times, Place_At place_at) {
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  std::vector<Placed<Place>> result{{from, place_at(from)}};
  for (uint64_t time : times) {
    if (time <= from || time >= until) continue;
    Place place = place_at(time);
    if (!(place == result.back().place)) result.push_back({time, std::move(place)});
  }
  return result;
}

// The place that stands at `time`; the first one for an earlier time.
template <typename Place>
const Place& place_at(const std::vector<Placed<Place>>& places, uint64_t time) {
  const Placed<Place>* chosen = &places.front();
  for (const Placed<Place>& placed : places)
    if (placed.start <= time) chosen = &placed;
  return chosen->place;
}

}  // namespace tessel::db_builder

#endif
