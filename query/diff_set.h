#ifndef TESSEL_QUERY_DIFF_SET_H
#define TESSEL_QUERY_DIFF_SET_H

// The result of comparing two sets: pairs of the old and the new version of
// each changed element, and the derived elements of either side. A side
// whose index carries a marker value stands for "no element on this side".

#include <cstdint>
#include <utility>
#include <vector>

#include "elements/set.h"
#include "storage/timestamp.h"

template <typename Index, typename Object>
struct Diff_Side {
  Index idx;
  Attic<Object> elem;  // expiry NOW for a current version
};

template <typename Index, typename Object>
using Diff_Pairs = std::vector<std::pair<Diff_Side<Index, Object>, Diff_Side<Index, Object>>>;

struct Diff_Set {
  static constexpr uint32_t NO_ELEMENT = 255;  // no element on this side
  static constexpr uint32_t NOT_SHOWN = 253;   // a new side left out of the set of new sides

  Diff_Pairs<Uint32_Index, Node_Skeleton> nodes;
  Diff_Pairs<Uint31_Index, Way_Skeleton> ways;
  Diff_Pairs<Uint31_Index, Relation_Skeleton> relations;
  std::vector<std::pair<Uint31_Index, Derived_Structure>> deriveds_old;
  std::vector<std::pair<Uint31_Index, Derived_Structure>> deriveds_new;

  void clear() {
    nodes.clear();
    ways.clear();
    relations.clear();
    deriveds_old.clear();
    deriveds_new.clear();
  }

  void swap(Diff_Set& other) noexcept {
    nodes.swap(other.nodes);
    ways.swap(other.ways);
    relations.swap(other.relations);
    deriveds_old.swap(other.deriveds_old);
    deriveds_new.swap(other.deriveds_new);
  }

  // The old sides as a set, in pair order (not sorted).
  Set make_from_set() const {
    Set result;
    auto skip = [](uint32_t idx) { return idx == NO_ELEMENT; };
    add_sides(nodes, true, skip, result.nodes, result.attic_nodes);
    add_sides(ways, true, skip, result.ways, result.attic_ways);
    add_sides(relations, true, skip, result.relations, result.attic_relations);
    for (const auto& entry : deriveds_old) result.deriveds[entry.first].push_back(entry.second);
    return result;
  }

  // The new sides as a set, in pair order (not sorted).
  Set make_to_set() const {
    Set result;
    auto skip = [](uint32_t idx) { return idx == NO_ELEMENT || idx == NOT_SHOWN; };
    add_sides(nodes, false, skip, result.nodes, result.attic_nodes);
    add_sides(ways, false, skip, result.ways, result.attic_ways);
    add_sides(relations, false, skip, result.relations, result.attic_relations);
    for (const auto& entry : deriveds_new) result.deriveds[entry.first].push_back(entry.second);
    return result;
  }

 private:
  template <typename Index, typename Object, typename Skip>
  static void add_sides(const Diff_Pairs<Index, Object>& pairs, bool old_side, Skip skip,
                        std::map<Index, std::vector<Object>>& current,
                        std::map<Index, std::vector<Attic<Object>>>& attic) {
    for (const auto& pair : pairs) {
      const Diff_Side<Index, Object>& side = old_side ? pair.first : pair.second;
      if (skip(side.idx.value)) continue;
      if (side.elem.timestamp == Timestamp::NOW)
        current[side.idx].push_back(static_cast<const Object&>(side.elem));
      else
        attic[side.idx].push_back(side.elem);
    }
  }
};

#endif
