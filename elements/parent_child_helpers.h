#ifndef TESSEL_ELEMENTS_PARENT_CHILD_HELPERS_H
#define TESSEL_ELEMENTS_PARENT_CHILD_HELPERS_H

// Building blocks for finding parents and children of elements: id lists
// of an element map, the indexes at which parents of elements may be
// stored, and the test whether a way holds one of given nodes.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "elements/index_arith.h"
#include "storage/block_backend_iterators.h"
#include "storage/element_records.h"
#include "storage/index_types.h"

// The ids of every element of `elements`, sorted ascending. Repeats stay:
// the same element under two indexes is listed twice.
template <typename Index, typename Element, typename Id>
std::vector<Id> extract_children_ids(const std::map<Index, std::vector<Element>>& elements) {
  std::vector<Id> ids;
  for (const auto& entry : elements)
    for (const Element& element : entry.second) ids.push_back(Id(element.id.value));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Every index at which a way or relation holding one of the elements can
// be stored: the map's own indexes, all compound indexes enclosing them
// and the world index. Entries with empty vectors count too.
template <typename Index, typename Element>
std::set<Uint31_Index> extract_parent_indices(
    const std::map<Index, std::vector<Element>>& elements) {
  std::vector<uint32_t> indexes;
  indexes.reserve(elements.size());
  for (const auto& entry : elements) indexes.push_back(entry.first.value);
  std::set<Uint31_Index> result;
  for (uint32_t parent : calc_parents(indexes)) result.insert(Uint31_Index(parent));
  return result;
}

namespace tessel::parent_detail {

inline bool listed(const std::vector<Uint64>& ids, const Uint64& id) {
  auto it = std::lower_bound(ids.begin(), ids.end(), id);
  return it != ids.end() && *it == id;
}

}  // namespace tessel::parent_detail

// Whether a node of `way` is in the sorted `node_ids`; with `positions`,
// only the nodes at those 1-based way-node positions count (negative ones
// from the end, -1 the last node; 0 and positions beyond the way select
// nothing).
inline bool has_a_child_with_id(const Way_Skeleton& way, const std::vector<int>* positions,
                                const std::vector<Uint64>& node_ids) {
  using tessel::parent_detail::listed;
  if (!positions) {
    for (const Uint64& nd : way.nds)
      if (listed(node_ids, nd)) return true;
    return false;
  }
  const int64_t n = int64_t(way.nds.size());
  auto it = positions->begin();
  for (; it != positions->end() && *it < 0; ++it)
    if (*it + n >= 0 && listed(node_ids, way.nds[size_t(n + *it)])) return true;
  for (; it != positions->end(); ++it)
    if (*it >= 1 && *it <= n && listed(node_ids, way.nds[size_t(*it - 1)])) return true;
  return false;
}

// Accepts the ways that hold one of the nodes, optionally only at given
// positions. Both lists must outlive the predicate.
class Get_Parent_Ways_Predicate {
 public:
  Get_Parent_Ways_Predicate(const std::vector<Uint64>& node_ids_,
                            const std::vector<int>* positions_)
      : node_ids(&node_ids_), positions(positions_) {}

  bool match(Handle<Way_Skeleton>& handle) const { return match(handle.object()); }
  bool match(const Way_Skeleton& way) const {
    return has_a_child_with_id(way, positions, *node_ids);
  }

 private:
  const std::vector<Uint64>* node_ids;
  const std::vector<int>* positions;
};

// Accepts the relations with a member of `member_type` (Relation_Entry::NODE,
// WAY or RELATION) whose id is in the sorted `member_ids`; with a role, only
// members under that role id count. The list must outlive the predicate.
class Get_Parent_Rels_Predicate {
 public:
  Get_Parent_Rels_Predicate(const std::vector<Uint64>& member_ids_, uint32_t member_type_)
      : member_ids(&member_ids_), member_type(member_type_) {}

  // The handle keeps the decoded relation for the collector to reuse.
  bool match(Handle<Relation_Skeleton>& handle) const { return match(handle.object()); }
  bool match(const Relation_Skeleton& relation) const {
    for (const Relation_Entry& member : relation.members)
      if (member.type == member_type && tessel::parent_detail::listed(*member_ids, member.ref))
        return true;
    return false;
  }

 private:
  const std::vector<Uint64>* member_ids;
  uint32_t member_type;
};

class Get_Parent_Rels_Role_Predicate {
 public:
  Get_Parent_Rels_Role_Predicate(const std::vector<Uint64>& member_ids_, uint32_t member_type_,
                                 uint32_t role_id_)
      : member_ids(&member_ids_), member_type(member_type_), role_id(role_id_) {}

  bool match(Handle<Relation_Skeleton>& handle) const { return match(handle.object()); }
  bool match(const Relation_Skeleton& relation) const {
    for (const Relation_Entry& member : relation.members)
      if (member.type == member_type && member.role == role_id &&
          tessel::parent_detail::listed(*member_ids, member.ref))
        return true;
    return false;
  }

 private:
  const std::vector<Uint64>* member_ids;
  uint32_t member_type;
  uint32_t role_id;
};

#endif
