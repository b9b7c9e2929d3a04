#ifndef TESSEL_ELEMENTS_CHILD_RANGES_H
#define TESSEL_ELEMENTS_CHILD_RANGES_H

// From parent indexes down to what can lie inside their areas. The answer
// grows with the square of a parent's area: give only plain indexes and
// compound indexes of the two smallest levels.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "storage/index_types.h"

// Every way and relation index (plain and compound) whose area lies inside
// the area of one of the parents, in Uint31_Index order without repeats.
std::vector<Uint31_Index> calc_children(const std::vector<uint32_t>& parents);

// Node tile ranges covering the areas of the parents, without overlaps.
std::set<std::pair<Uint32_Index, Uint32_Index>> calc_node_children_ranges(
    const std::vector<uint32_t>& parents);

#endif
