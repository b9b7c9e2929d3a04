#ifndef TESSEL_QUERY_DIFF_SET_H
#define TESSEL_QUERY_DIFF_SET_H

// The result of comparing two sets: pairs of the old and the new form of
// each changed element, with the tags, metadata and geometry that were
// compared, and the derived elements found on one side only. A side whose
// index carries a marker value stands for "no element on this side".

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "elements/set.h"
#include "storage/metadata_records.h"
#include "storage/timestamp.h"

// One element version with everything the comparison looked at. Ordered by
// id, then by metadata version.
template <typename Index, typename Object, typename Geometry>
struct Compared_Element {
  using Id = typename Object::Id_Type;
  using Meta = OSM_Element_Metadata_Skeleton<Id>;

  Index idx;
  Object elem;
  uint64_t timestamp = 0;  // NOW for a current version, the expiry for a historic one
  Meta meta;               // all zero when none was found
  std::vector<std::pair<std::string, std::string>> tags;
  Geometry geometry;  // empty when none was compared

  Compared_Element() = default;
  Compared_Element(Index idx_, Object elem_, uint64_t timestamp_, Meta meta_,
                       std::vector<std::pair<std::string, std::string>> tags_, Geometry geometry_)
      : idx(idx_),
        elem(std::move(elem_)),
        timestamp(timestamp_),
        meta(meta_),
        tags(std::move(tags_)),
        geometry(std::move(geometry_)) {}

  // A side without an element: only the id and, in adiff mode, metadata.
  static Compared_Element marker(uint32_t marker_value, Id id, Meta meta_ = Meta()) {
    Compared_Element result;
    result.idx = Index(marker_value);
    result.elem = Object();
    result.elem.id = id;
    result.meta = meta_;
    return result;
  }

  bool operator<(const Compared_Element& rhs) const {
    if (elem.id.value != rhs.elem.id.value) return elem.id.value < rhs.elem.id.value;
    return meta.version < rhs.meta.version;
  }
};

using Node_With_Context = Compared_Element<Uint32_Index, Node_Skeleton, std::vector<Quad_Coord>>;
using Way_With_Context = Compared_Element<Uint31_Index, Way_Skeleton, std::vector<Quad_Coord>>;
using Relation_With_Context =
    Compared_Element<Uint31_Index, Relation_Skeleton, std::vector<std::vector<Quad_Coord>>>;

// Bytes of a compared element with what it carries, for the memory limit:
// a comparison keeps every element of both sides with its tags and
// geometry while it runs, and a difference keeps the changed ones.
inline uint64_t member_bytes(const Node_Skeleton&) { return 0; }
inline uint64_t member_bytes(const Way_Skeleton& way) { return way.nds.size() * sizeof(Uint64); }
inline uint64_t member_bytes(const Relation_Skeleton& relation) {
  return relation.members.size() * sizeof(Relation_Entry);
}
inline uint64_t coordinate_bytes(const std::vector<Quad_Coord>& line) {
  return line.size() * sizeof(Quad_Coord);
}
inline uint64_t coordinate_bytes(const std::vector<std::vector<Quad_Coord>>& lines) {
  uint64_t size = 0;
  for (const auto& line : lines) size += sizeof(line) + coordinate_bytes(line);
  return size;
}
template <typename Index, typename Object, typename Geometry>
uint64_t eval_compared(const Compared_Element<Index, Object, Geometry>& element) {
  uint64_t size = sizeof(element) + member_bytes(element.elem) + coordinate_bytes(element.geometry);
  for (const auto& [key, value] : element.tags)
    size += sizeof(std::pair<std::string, std::string>) + key.size() + value.size();
  return size;
}

template <typename Context>
using Diff_Pairs = std::vector<std::pair<Context, Context>>;

// Pairs sort by the old side first, then by the new side.
template <typename Context>
bool pair_less(const std::pair<Context, Context>& lhs, const std::pair<Context, Context>& rhs) {
  if (lhs.first < rhs.first) return true;
  if (rhs.first < lhs.first) return false;
  return lhs.second < rhs.second;
}

struct Diff_Set {
  // The side has no element.
  static constexpr uint32_t NO_ELEMENT = 255;
  // The side is absent from its set but the element exists at that date
  // (augmented differences only).
  static constexpr uint32_t NOT_IN_SET = 253;

  static bool is_marker(uint32_t idx) { return idx == NO_ELEMENT || idx == NOT_IN_SET; }

  Diff_Pairs<Node_With_Context> nodes;
  Diff_Pairs<Way_With_Context> ways;
  Diff_Pairs<Relation_With_Context> relations;
  std::vector<Derived_Structure> deriveds_old;
  std::vector<Derived_Structure> deriveds_new;

  // Bytes the difference holds, for the memory limit.
  uint64_t bytes() const {
    uint64_t size = pairs_bytes(nodes) + pairs_bytes(ways) + pairs_bytes(relations);
    for (const auto& element : deriveds_old) size += eval_derived(element);
    for (const auto& element : deriveds_new) size += eval_derived(element);
    return size;
  }

  // Empties the pairs; the derived lists stay.
  void clear() {
    nodes.clear();
    ways.clear();
    relations.clear();
  }

  void swap(Diff_Set& other) noexcept {
    nodes.swap(other.nodes);
    ways.swap(other.ways);
    relations.swap(other.relations);
    deriveds_old.swap(other.deriveds_old);
    deriveds_new.swap(other.deriveds_new);
  }

  // The old sides as a set, in pair order. Marker sides have no position
  // and are left out; derived elements are not carried over.
  Set make_from_set() const { return make_side_set(true); }
  // The new sides as a set, in the same way.
  Set make_to_set() const { return make_side_set(false); }

 private:
  template <typename Context>
  static uint64_t pairs_bytes(const Diff_Pairs<Context>& pairs) {
    uint64_t size = 0;
    for (const auto& pair : pairs) size += eval_compared(pair.first) + eval_compared(pair.second);
    return size;
  }

  Set make_side_set(bool old_side) const {
    Set result;
    add_sides(nodes, old_side, result.nodes, result.attic_nodes);
    add_sides(ways, old_side, result.ways, result.attic_ways);
    add_sides(relations, old_side, result.relations, result.attic_relations);
    return result;
  }

  template <typename Context, typename Index, typename Object>
  static void add_sides(const Diff_Pairs<Context>& pairs, bool old_side,
                        std::map<Index, std::vector<Object>>& current,
                        std::map<Index, std::vector<Attic<Object>>>& attic) {
    for (const auto& pair : pairs) {
      const Context& side = old_side ? pair.first : pair.second;
      if (is_marker(side.idx.value)) continue;
      if (side.timestamp == Timestamp::NOW)
        current[side.idx].push_back(side.elem);
      else
        attic[side.idx].emplace_back(side.elem, side.timestamp);
    }
  }
};

#endif
