/*
 * Builds comparable snapshots of elements for tests. expected_state reduces a list of OSM
 * versions, grouped by id with the newest last, to the newest visible version of each id.
 * add_state turns the index-keyed skeleton maps that collectors fill, read through a
 * Set_With_Context, into the same Element_State form. Both sides sort their tags, so two State
 * maps compare with == and gtest prints them through operator<< when they differ.
 * collect_everything_at supplies the collected side: it fills a Set with current and attic nodes,
 * ways and relations for one date, then filters the attic entries for that date.
 */
#ifndef TESSEL_TESTS_ELEMENTS_ELEMENT_STATE_H
#define TESSEL_TESTS_ELEMENTS_ELEMENT_STATE_H

// Elements as an outside reader sees them (shape, sorted tags, metadata),
// from the versions of an OSM file or from what the collectors return.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <tuple>
#include <vector>

#include "elements/collect_items_by_timestamp.h"
#include "elements/filter_attic_elements.h"
#include "elements/predicates.h"
#include "elements/set_with_context.h"
#include "query/evaluation_context.h"
#include "query/resource_manager.h"
#include "testing/db_builder/osm_data.h"
#include "tests/query/runtime_fakes.h"

namespace tessel::element_state {

using namespace tessel::db_builder;
using ::Tag_List;

// What one element looks like at a date: its geometry or members, tags
// sorted by key, and (version, timestamp, changeset, user id).
struct Element_State {
  // Nodes give two values (ilat, ulon), ways their node ids in order, and relations a flat list of
  // member type and ref pairs. Both sets of shape_of overloads produce this layout, so a shape
  // from a version and one from a skeleton compare equal.
  std::vector<uint64_t> shape;
  Tag_List tags;
  // Stays all zero for a collected element whose context carries no meta.
  std::tuple<uint32_t, uint64_t, uint32_t, uint32_t> meta;

  bool operator==(const Element_State& rhs) const {
    return shape == rhs.shape && tags == rhs.tags && meta == rhs.meta;
  }
};
using State = std::map<uint64_t, Element_State>;

// Prints a state on one line, such as "shape 3 4 tags a=b v2 t100 c7 u9", for gtest failure
// messages.
std::ostream& operator<<(std::ostream& out, const Element_State& state) {
  out << "shape";
  for (uint64_t v : state.shape) out << " " << v;
  out << " tags";
  for (const auto& tag : state.tags) out << " " << tag.first << "=" << tag.second;
  out << " v" << std::get<0>(state.meta) << " t" << std::get<1>(state.meta) << " c"
      << std::get<2>(state.meta) << " u" << std::get<3>(state.meta);
  return out;
}

// Fills tags and meta only; the caller sets shape, because the shape_of overload depends on the
// version type.
template <typename Version>
Element_State expected_common(const Version& version) {
  Element_State state;
  state.tags = version.tags;
  std::sort(state.tags.begin(), state.tags.end());
  state.meta = {version.version, version.timestamp, version.changeset, version.user_id};
  return state;
}

std::vector<uint64_t> shape_of(const Node_Version& v) { return {v.ilat, v.ulon}; }
std::vector<uint64_t> shape_of(const Way_Version& v) { return v.nds; }
// Members become [type1, ref1, type2, ref2, ...], so two members give four values.
std::vector<uint64_t> shape_of(const Relation_Version& v) {
  std::vector<uint64_t> shape;
  for (const Member& m : v.members) {
    shape.push_back(m.type);
    shape.push_back(m.ref);
  }
  return shape;
}

// The visible versions that are the newest of their element in `versions`.
template <typename Version>
State expected_state(const std::vector<Version>& versions) {
  State state;
  for (size_t i = 0; i < versions.size(); ++i) {
    // Only the last of a run of equal ids is kept, so the versions of one element must be adjacent
    // with the newest last. For ids [5, 5, 8], indices 1 and 2 are used and index 0 is skipped.
    if (i + 1 < versions.size() && versions[i + 1].id == versions[i].id) continue;
    // A deleted newest version drops the element entirely; an older visible version is never used
    // in its place.
    if (!versions[i].visible) continue;
    Element_State element = expected_common(versions[i]);
    element.shape = shape_of(versions[i]);
    state[versions[i].id] = element;
  }
  return state;
}

// The coordinate is rebuilt from the index value and the node's lower word, then decoded into the
// same ilat, ulon pair that a Node_Version gives.
std::vector<uint64_t> shape_of(const Uint32_Index& index, const Node_Skeleton& node) {
  const Quad_Coord coord(index.value, node.lower_word);
  return {decode_ilat(coord), decode_ulon(coord)};
}
// Ways and relations do not need the index; it is taken so add_state can call
// shape_of(entry.first, element) for every element type.
std::vector<uint64_t> shape_of(const Uint31_Index&, const Way_Skeleton& way) {
  std::vector<uint64_t> shape;
  for (const Uint64& nd : way.nds) shape.push_back(nd.value);
  return shape;
}
std::vector<uint64_t> shape_of(const Uint31_Index&, const Relation_Skeleton& relation) {
  std::vector<uint64_t> shape;
  for (const Relation_Entry& m : relation.members) {
    shape.push_back(m.type);
    shape.push_back(m.ref.value);
  }
  return shape;
}

// Adds every element of the map, as the set context describes it.
template <typename Index, typename Element>
void add_state(State& state, const std::map<Index, std::vector<Element>>& items,
               const Set_With_Context& context) {
  for (const auto& entry : items)
    for (const Element& element : entry.second) {
      const auto with_context = context.get_context(entry.first, element);
      Element_State found;
      found.shape = shape_of(entry.first, element);
      if (with_context.tags) found.tags = *with_context.tags;
      std::sort(found.tags.begin(), found.tags.end());
      if (with_context.meta)
        found.meta = {with_context.meta->version, with_context.meta->timestamp,
                      with_context.meta->changeset, with_context.meta->user_id};
      // A second element with the same id fails the test and the first one stays. Several maps can
      // be added to one State, so this also catches an id found in both a current and an attic
      // map.
      EXPECT_TRUE(state.emplace(element.id.value, found).second)
          << "element " << element.id.value << " collected twice";
    }
}

template <typename Skeleton>
using All = Not_Predicate<Skeleton, Id_Predicate<Skeleton>>;

template <typename Skeleton>
All<Skeleton> all_elements() {
  // The empty id list is function-static, so it outlives every predicate returned here, whether or
  // not the predicate refers to it.
  static const std::vector<typename Skeleton::Id_Type> none;
  return All<Skeleton>(Id_Predicate<Skeleton>(none));
}

// Everything valid at `date`, collected over the whole files the way
// statements do for a past date.
inline Set collect_everything_at(Resource_Manager& rman, uint64_t date) {
  Named_Statement stmt("test", 1);
  // The date is set on the resource manager first, before any of the collections below use it.
  rman.set_desired_timestamp(date);
  Set set;
  collect_items_flat_by_timestamp(stmt, rman, all_elements<Node_Skeleton>(), set.nodes,
                                  set.attic_nodes);
  collect_items_flat_by_timestamp(stmt, rman, all_elements<Way_Skeleton>(), set.ways,
                                  set.attic_ways);
  collect_items_flat_by_timestamp(stmt, rman, all_elements<Relation_Skeleton>(), set.relations,
                                  set.attic_relations);
  filter_attic_elements(rman, date, set.nodes, set.attic_nodes);
  filter_attic_elements(rman, date, set.ways, set.attic_ways);
  filter_attic_elements(rman, date, set.relations, set.attic_relations);
  return set;
}

}  // namespace tessel::element_state

#endif
