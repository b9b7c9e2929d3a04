#ifndef TESSEL_ELEMENTS_BBOX_FILTER_H
#define TESSEL_ELEMENTS_BBOX_FILTER_H

// Restricts a result set to the elements that touch one box, in two stages:
// a cheap one that decides nodes by position and ways and relations by
// index alone, and an exact one that reads the positions of ways and the
// members of relations. Filters keep every map entry; an entry whose
// elements are all dropped stays with an empty list.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/fixed_crop_box.h"
#include "elements/way_geometry_store.h"
#include "storage/element_records.h"
#include "storage/geometry_values.h"
#include "storage/index_types.h"

class Collection_Context;
class Statement;
struct Set;

class Bbox_Filter {
 public:
  using Ranges32 = std::set<std::pair<Uint32_Index, Uint32_Index>>;
  using Ranges31 = std::set<std::pair<Uint31_Index, Uint31_Index>>;

  explicit Bbox_Filter(const Bbox_Double& bbox_) : bbox(bbox_) {}

  const Bbox_Double& get_bbox() const { return bbox; }

  // Node ranges of the box, computed on first use; empty for an invalid box.
  const Ranges32& get_ranges_32() const;
  // Way and relation ranges of the box, computed on first use.
  const Ranges31& get_ranges_31() const;

  // Cheap stage: nodes and derived elements by position, ways and relations
  // by index. Areas are never touched; an invalid box changes nothing.
  void filter(Set& into) const;
  // Exact stage: ways by their positions, relations by their member nodes
  // and ways; with_attic also filters the historic ways and relations.
  void filter(const Statement& query, Collection_Context& rman, Set& into, bool with_attic) const;

  // Whether the positions touch the box: a single position by containment,
  // more by the segments between consecutive positions.
  bool matches(const std::vector<Quad_Coord>& positions) const;

 private:
  Bbox_Double bbox;
  // Caches filled by the const accessors.
  mutable Ranges32 ranges_32;
  mutable Ranges31 ranges_31;
};

// Keeps the nodes (current or historic) inside the box, borders included.
// The box is compared in fixed point, rounded like stored positions and not
// aligned to tiles; a box with north below south keeps nothing.
template <typename Index, typename Object>
void filter_by_bbox(const Bbox_Double& bbox, std::map<Index, std::vector<Object>>& nodes) {
  const Fixed_Crop_Box fixed(bbox.south, bbox.north, bbox.west, bbox.east);
  for (auto& entry : nodes) {
    std::vector<Object> kept;
    if (fixed.is_box()) {
      for (Object& node : entry.second) {
        if (fixed.matches(entry.first.value, node.lower_word)) kept.push_back(std::move(node));
      }
    }
    entry.second.swap(kept);
  }
}

// Keeps the derived elements whose geometry is relevant to the box.
void filter_deriveds_by_bbox(const Bbox_Double& bbox,
                             std::map<Uint31_Index, std::vector<Derived_Structure>>& deriveds);

// Empties the entries whose index lies in none of the ranges.
template <typename Object>
void filter_relations_by_ranges(std::map<Uint31_Index, std::vector<Object>>& relations,
                                const std::set<std::pair<Uint31_Index, Uint31_Index>>& ranges) {
  auto range = ranges.begin();
  auto entry = relations.begin();
  while (entry != relations.end() && range != ranges.end()) {
    if (!(entry->first < range->second)) {
      ++range;
    } else {
      if (entry->first < range->first) entry->second.clear();
      ++entry;
    }
  }
  for (; entry != relations.end(); ++entry) entry->second.clear();
}

namespace tessel::bbox_filter_detail {

inline const Way_Skeleton& way_of(const Way_Skeleton& way) { return way; }
inline const Way_Skeleton& way_of(const Attic<Way_Skeleton>& way) { return way; }
inline const Relation_Skeleton& relation_of(const Relation_Skeleton& relation) {
  return relation;
}
inline const Relation_Skeleton& relation_of(const Attic<Relation_Skeleton>& relation) {
  return relation;
}

// Binary search by halving; the first equal id met wins.
template <typename Index, typename Object, typename Id>
const std::pair<Index, const Object*>* find_by_id(
    const std::vector<std::pair<Index, const Object*>>& sorted, const Id& id) {
  size_t lo = 0;
  size_t hi = sorted.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const Id& found = sorted[mid].second->id;
    if (found == id) return &sorted[mid];
    if (found < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

}  // namespace tessel::bbox_filter_detail

// Keeps the ways whose positions touch the box; a way whose positions the
// store cannot give is dropped.
template <typename Object>
void filter_ways_expensive(const Bbox_Filter& filter, const Way_Geometry_Store& way_store,
                           std::map<Uint31_Index, std::vector<Object>>& ways) {
  if (!filter.get_bbox().valid()) return;
  for (auto& entry : ways) {
    std::vector<Object> kept;
    for (Object& way : entry.second) {
      if (filter.matches(way_store.get_geometry(tessel::bbox_filter_detail::way_of(way))))
        kept.push_back(std::move(way));
    }
    entry.second.swap(kept);
  }
}

// Keeps the relations with a node member inside the box or a way member
// whose positions touch it. Members not in the lists do not qualify.
template <typename Object>
void filter_relations_expensive(const Bbox_Filter& filter,
                                std::vector<std::pair<Uint32_Index, const Node_Skeleton*>> nodes_by_id,
                                std::vector<std::pair<Uint31_Index, const Way_Skeleton*>> ways_by_id,
                                const Way_Geometry_Store& way_store,
                                std::map<Uint31_Index, std::vector<Object>>& relations) {
  using tessel::bbox_filter_detail::find_by_id;
  const Bbox_Double& bbox = filter.get_bbox();
  for (auto& entry : relations) {
    std::vector<Object> kept;
    for (Object& relation : entry.second) {
      bool qualifies = false;
      for (const Relation_Entry& member : tessel::bbox_filter_detail::relation_of(relation).members) {
        if (member.type == Relation_Entry::WAY) {
          const auto* way = find_by_id(ways_by_id, Uint32_Index(uint32_t(member.ref.value)));
          qualifies = way && filter.matches(way_store.get_geometry(*way->second));
        } else if (member.type == Relation_Entry::NODE) {
          const auto* node = find_by_id(nodes_by_id, member.ref);
          if (node) {
            const Quad_Coord position(node->first.value, node->second->lower_word);
            qualifies = bbox.contains(Point_Double{decode_lat(position), decode_lon(position)});
          }
        }
        if (qualifies) break;
      }
      if (qualifies) kept.push_back(std::move(relation));
    }
    entry.second.swap(kept);
  }
}

#endif
