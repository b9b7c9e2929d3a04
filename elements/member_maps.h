#ifndef TESSEL_ELEMENTS_MEMBER_MAPS_H
#define TESSEL_ELEMENTS_MEMBER_MAPS_H

// Short names for the element maps and index ranges that member
// resolution takes and gives.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "storage/element_records.h"
#include "storage/index_types.h"

namespace tessel::members {

using Node_Map = std::map<Uint32_Index, std::vector<Node_Skeleton>>;
using Attic_Node_Map = std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>;
using Way_Map = std::map<Uint31_Index, std::vector<Way_Skeleton>>;
using Attic_Way_Map = std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>;
using Relation_Map = std::map<Uint31_Index, std::vector<Relation_Skeleton>>;
using Attic_Relation_Map = std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>;

// Half-open index intervals [first, second).
using Node_Ranges = std::set<std::pair<Uint32_Index, Uint32_Index>>;
using Index_Ranges = std::set<std::pair<Uint31_Index, Uint31_Index>>;

}  // namespace tessel::members

#endif
