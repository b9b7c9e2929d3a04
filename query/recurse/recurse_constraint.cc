/*
 * Lets a recursion statement act as a clause of a query: the constraint reads the input set named
 * by the statement and narrows the query's search by index ranges, fetches candidates itself, or
 * filters candidates found elsewhere. Each method fetches the input set from the resource manager
 * and checks whether the desired timestamp is NOW; historic (attic) maps are added only at a past
 * date. The ranges and data methods pick a branch by the statement's kind, using the groups from
 * kind_groups.h. The first filter handles most kinds; the filter that takes the query handles the
 * down and up kinds, whose work needs the query. Recurse_Statement::get_query_constraint creates
 * one constraint per call and keeps it in the statement.
 */
#include "query/recurse/recurse_constraint.h"

#include <algorithm>
#include <iterator>

#include "elements/collect_parent_relations.h"
#include "elements/collect_ways.h"
#include "elements/filter_items.h"
#include "elements/item_filter_map.h"
#include "elements/keep_matching_skeletons.h"
#include "elements/member_ids.h"
#include "elements/member_indices.h"
#include "elements/parent_child_helpers.h"
#include "elements/predicates.h"
#include "elements/relation_member_roles.h"
#include "elements/relation_members.h"
#include "elements/set.h"
#include "elements/way_members.h"
#include "query/recurse/kind_groups.h"
#include "query/recurse/map_union.h"
#include "query/recurse/recurse_statement.h"
#include "query/recurse/relation_closures.h"
#include "query/resource_manager.h"

namespace {

using namespace tessel::members;
using namespace tessel::recurse;

// Values of `asked` in the Uint31 get_data: a request equal to ways_asked is answered with ways,
// one equal to relations_asked with relations.
constexpr int ways_asked = 2;
constexpr int relations_asked = 4;

// The range that holds exactly `index` in Uint31_Index order.
std::pair<Uint31_Index, Uint31_Index> single_index_range(Uint31_Index index) {
  // A value with the high bit clear ends at the same value with the high bit set, and a value with
  // the high bit set ends at its low 31 bits plus one. For example, 0x10 gives the range [0x10,
  // 0x80000010), and 0x80000010 gives [0x80000010, 0x11).
  const uint32_t value = index.value;
  const uint32_t next = (value & 0x80000000u) ? (value & 0x7fffffffu) + 1 : value | 0x80000000u;
  return {index, Uint31_Index(next)};
}

// Inserts one single-index range per index, in the order the container yields them.
template <typename Container>
void add_single_ranges(const Container& indexes, Query_Constraint::Ranges31& ranges) {
  for (const Uint31_Index& index : indexes) ranges.insert(single_index_range(index));
}

// `lhs` is taken by value, so sorting it leaves the caller's vector alone. set_union needs both
// inputs sorted, and `rhs` is not sorted here. An id found in both lists appears once: {5, 3} with
// {3, 4} gives {3, 4, 5}.
template <typename Id>
std::vector<Id> merged(std::vector<Id> lhs, const std::vector<Id>& rhs) {
  std::vector<Id> result;
  std::sort(lhs.begin(), lhs.end());
  std::set_union(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), std::back_inserter(result));
  return result;
}

// Ids of a current and a historic map together, sorted.
template <typename Index, typename Element, typename Id>
std::vector<Id> ids_of(const std::map<Index, std::vector<Element>>& current,
                       const std::map<Index, std::vector<Attic<Element>>>& attic) {
  // The current ids are the ones sorted inside merged; the historic ids go in as
  // extract_children_ids returns them.
  return merged(extract_children_ids<Index, Element, Id>(current),
                extract_children_ids<Index, Attic<Element>, Id>(attic));
}

// Applies one id list to the current and the historic map, so both keep the same ids.
template <typename Index, typename Element, typename Id>
void keep_listed(const std::vector<Id>& ids, std::map<Index, std::vector<Element>>& current,
                 std::map<Index, std::vector<Attic<Element>>>& attic) {
  filter_items(Id_Predicate<Element>(ids), current);
  filter_items(Id_Predicate<Element>(ids), attic);
}

// Applies the same predicate to both maps, so the historic versions are narrowed exactly like the
// current ones.
template <typename Predicate, typename Index, typename Element>
void keep_matching(const Predicate& predicate, std::map<Index, std::vector<Element>>& current,
                   std::map<Index, std::vector<Attic<Element>>>& attic) {
  filter_items(predicate, current);
  filter_items(predicate, attic);
}

// Keeps a pointer to its statement. The statement owns the constraint through its constraints
// vector, so the pointer stays valid as long as the constraint exists.
class Recurse_Constraint : public Query_Constraint {
 public:
  explicit Recurse_Constraint(const Recurse_Statement& stmt_) : stmt(&stmt_) {}

  int delivers_data(Resource_Manager&) override { return 2; }

  // Yields the node index ranges that the kind can reach. With no input set it returns true and
  // leaves the ranges empty. Every kind other than the node-reaching membership kinds and way_node
  // returns false, still with the ranges cleared.
  bool get_ranges(Resource_Manager& rman, Ranges32& ranges) override {
    ranges.clear();
    const Set* input = rman.get_set(stmt->get_input());
    if (!input) return true;
    const int type = stmt->get_type();
    const bool now = rman.get_desired_timestamp() == Timestamp::NOW;
    if (to_nodes(type)) {
      // Historic input relations add their member nodes' indices only at a past date.
      ranges = now ? relation_node_member_indices<Relation_Skeleton>(
                         stmt, rman, input->relations.begin(), input->relations.end())
                   : relation_node_member_indices<Relation_Skeleton>(
                         stmt, rman, input->relations.begin(), input->relations.end(),
                         input->attic_relations.begin(), input->attic_relations.end());
      return true;
    }
    if (type == Kind::way_node) {
      // For way_node, the ranges are the indices of the nodes of the input ways, limited by the
      // statement's positions.
      ranges = now ? way_nd_indices(stmt, rman, input->ways.begin(), input->ways.end())
                   : way_nd_indices(stmt, rman, input->ways.begin(), input->ways.end(),
                                    input->attic_ways.begin(), input->attic_ways.end());
      return true;
    }
    return false;
  }

  // Way ranges come as one single-index range per way index. Membership kinds use the member ways'
  // indices, and node_way uses the parent indices of the input nodes.
  bool get_way_ranges(Resource_Manager& rman, Ranges31& ranges) override {
    ranges.clear();
    const Set* input = rman.get_set(stmt->get_input());
    if (!input) return true;
    const int type = stmt->get_type();
    const bool now = rman.get_desired_timestamp() == Timestamp::NOW;
    if (to_ways(type)) {
      add_single_ranges(now ? relation_way_member_indices<Relation_Skeleton>(
                                  stmt, rman, input->relations.begin(), input->relations.end())
                            : relation_way_member_indices<Relation_Skeleton>(
                                  stmt, rman, input->relations.begin(), input->relations.end(),
                                  input->attic_relations.begin(), input->attic_relations.end()),
                        ranges);
      return true;
    }
    if (type == Kind::node_way) {
      add_parent_ranges(*input, now, input->nodes, input->attic_nodes, ranges);
      return true;
    }
    return false;
  }

  // Only the two kinds that search parents of ways or nodes give relation ranges.
  // relation_relation and relation_backwards return false, which leaves the search unbounded by
  // index.
  bool get_relation_ranges(Resource_Manager& rman, Ranges31& ranges) override {
    ranges.clear();
    const Set* input = rman.get_set(stmt->get_input());
    if (!input) return true;
    const int type = stmt->get_type();
    const bool now = rman.get_desired_timestamp() == Timestamp::NOW;
    if (type == Kind::way_relation) {
      add_parent_ranges(*input, now, input->ways, input->attic_ways, ranges);
      return true;
    }
    if (type == Kind::node_relation) {
      add_parent_ranges(*input, now, input->nodes, input->attic_nodes, ranges);
      return true;
    }
    return false;
  }

  // Fetches nodes for the kind, bounded by the query's ranges and ids. An empty range list or id
  // list becomes a null pointer, meaning no bound. `invert` counts only when ids are given.
  bool get_data(const Statement& query, Resource_Manager& rman, Set& into, const Ranges32& ranges,
                const std::vector<Uint64>& ids, bool invert) override {
    const Set* input = rman.get_set(stmt->get_input());
    if (!input) return true;
    const bool now = rman.get_desired_timestamp() == Timestamp::NOW;
    const int type = stmt->get_type();
    uint32_t role_id = 0;
    const uint32_t* role = nullptr;
    // A role can only restrict node membership kinds. An unknown role, or a role on any other
    // kind, returns true with nothing added.
    if (stmt->restricted_to_role()) {
      role_id = determine_role_id(*rman.get_transaction(), stmt->get_role());
      if (role_id == UNKNOWN_ROLE_ID || !to_nodes(type)) return true;
      role = &role_id;
    }
    const Node_Ranges* range_arg = ranges.empty() ? nullptr : &ranges;
    const std::vector<Uint64>* id_arg = ids.empty() ? nullptr : &ids;
    const bool invert_arg = id_arg && invert;

    // Kinds that reach no nodes in this branch chain, such as the parent searches, leave `into`
    // untouched and still return true.
    if (to_nodes(type)) {
      node_members(query, rman, input->relations, input->attic_relations, now, range_arg, id_arg,
                   invert_arg, role, into);
    } else if (type == Kind::way_node) {
      // Inverted ids reach beyond the ranges, which only bound the listed ids.
      const Node_Ranges* way_ranges = invert_arg ? nullptr : range_arg;
      std::tie(into.nodes, into.attic_nodes) =
          way_members(&query, rman, input->ways, input->attic_ways, stmt->get_pos(), way_ranges,
                      id_arg, invert_arg);
    } else if (type == Kind::down || type == Kind::down_rel) {
      // For down, these are the input relations themselves. For down_rel, they are the relations
      // reached by closure_down from the input.
      Relation_Map relations;
      Attic_Relation_Map attic_relations;
      if (type == Kind::down) {
        relations = input->relations;
        attic_relations = input->attic_relations;
      } else {
        closure_down(rman, *input, now, relations, attic_relations);
      }
      down_nodes(query, rman, relations, attic_relations, now, range_arg, id_arg, invert_arg, into);
    }
    return true;
  }

  // Fetches ways or relations, depending on the kind and on `asked`. The order of the tests
  // matters. relation_way always yields ways, and relation_relation always yields relations. Kinds
  // reaching several types answer whatever `asked` names. Down without a role answers a way
  // request with the relations' member ways.
  bool get_data(const Statement& query, Resource_Manager& rman, Set& into, const Ranges31& ranges,
                int asked, const std::vector<Uint32_Index>& ids, bool invert) override {
    const Set* input = rman.get_set(stmt->get_input());
    if (!input) return true;
    const bool now = rman.get_desired_timestamp() == Timestamp::NOW;
    const int type = stmt->get_type();
    uint32_t role_id = 0;
    const uint32_t* role = nullptr;
    if (stmt->restricted_to_role()) {
      role_id = determine_role_id(*rman.get_transaction(), stmt->get_role());
      // An unknown role can match no member, so the result stays empty; this counts as an answered
      // request.
      if (role_id == UNKNOWN_ROLE_ID) return true;
      role = &role_id;
    }
    const Index_Ranges* range_arg = ranges.empty() ? nullptr : &ranges;
    const std::vector<Uint32_Index>* id_arg = ids.empty() ? nullptr : &ids;
    const bool invert_arg = id_arg && invert;

    // For example, relation_nwr with asked == ways_asked takes this branch. With asked ==
    // relations_asked it takes the next one, and with any other value it falls through to the
    // final false.
    if (type == Kind::relation_way || (asked == ways_asked && to_ways(type)) ||
        (!role && type == Kind::down && asked == ways_asked)) {
      way_members_of(query, rman, input->relations, input->attic_relations, now, range_arg,
                     id_arg, invert_arg, role, into);
      return true;
    }
    if (type == Kind::relation_relation || (asked == relations_asked && to_relations(type))) {
      if (now)
        into.relations = relation_relation_members(query, rman, input->relations, range_arg,
                                                   id_arg, invert_arg, role);
      else
        std::tie(into.relations, into.attic_relations) =
            relation_relation_members(query, rman, input->relations, input->attic_relations,
                                      range_arg, id_arg, invert_arg, role);
      return true;
    }
    // The ids, the inversion and the role travel together to the parent collectors.
    Parent_Restriction restriction{id_arg, invert_arg, role};
    if (to_parents(type)) {
      parents(query, rman, *input, now, type, restriction, into.relations, into.attic_relations);
      return true;
    }
    // With a role, the kinds still left have no role-aware lookup, so the request is declined.
    if (role) return false;
    if (type == Kind::node_way) {
      ways_of_nodes(query, rman, *input, now, stmt->get_pos(), id_arg, invert_arg, into);
      return true;
    }
    // Down reaches no relations, so a request other than for ways adds nothing.
    if (type == Kind::down) return true;
    if (type == Kind::down_rel) {
      Relation_Map relations;
      Attic_Relation_Map attic_relations;
      closure_down(rman, *input, now, relations, attic_relations);
      if (asked == ways_asked) {
        way_members_of(query, rman, relations, attic_relations, now, range_arg, id_arg,
                       invert_arg, nullptr, into);
        return true;
      }
      // Ids are applied after the closure so that the closure is complete first. Otherwise an
      // unlisted relation in the middle of the chain would cut off the relations below it.
      if (id_arg) keep_ids(*id_arg, invert_arg, relations, attic_relations);
      // The swap replaces whatever `into` held with the closure without copying it. The old
      // contents are dropped with the locals.
      into.relations.swap(relations);
      into.attic_relations.swap(attic_relations);
      if (!now)
        keep_matching_skeletons(into.relations, into.attic_relations,
                                rman.get_desired_timestamp());
      return true;
    }
    // No role reaches this point. A way request returns the ways holding an input node at any
    // position.
    if (type == Kind::up || type == Kind::up_rel) {
      if (asked == ways_asked) {
        ways_of_nodes(query, rman, *input, now, nullptr, id_arg, invert_arg, into);
        return true;
      }
      if (type == Kind::up) {
        parents_up(query, rman, *input, now, restriction, into.relations, into.attic_relations);
        return true;
      }
      Relation_Map relations;
      Attic_Relation_Map attic_relations;
      closure_up(query, rman, *input, now, relations, attic_relations);
      if (id_arg) keep_ids(*id_arg, invert_arg, relations, attic_relations);
      into.relations.swap(relations);
      into.attic_relations.swap(attic_relations);
      return true;
    }
    return false;
  }

  void filter(Resource_Manager& rman, Set& into) override;
  void filter(const Statement& query, Resource_Manager& rman, Set& into) override;

 private:
  // The Set argument is not used. Historic parent indices are added only at a past date.
  template <typename Index, typename Element>
  void add_parent_ranges(const Set&, bool now, const std::map<Index, std::vector<Element>>& current,
                         const std::map<Index, std::vector<Attic<Element>>>& attic,
                         Ranges31& ranges) const {
    add_single_ranges(extract_parent_indices(current), ranges);
    if (!now) add_single_ranges(extract_parent_indices(attic), ranges);
  }

  // The ids are relation ids typed as Uint32_Index. With `invert`, the relations not listed are
  // kept instead.
  static void keep_ids(const std::vector<Uint32_Index>& ids, bool invert, Relation_Map& relations,
                       Attic_Relation_Map& attic_relations) {
    const Id_Predicate<Relation_Skeleton> listed(ids);
    if (invert) {
      const Not_Predicate<Relation_Skeleton, Id_Predicate<Relation_Skeleton>> unlisted(listed);
      keep_matching(unlisted, relations, attic_relations);
    } else {
      keep_matching(listed, relations, attic_relations);
    }
  }

  // At the present only current nodes are fetched and into.attic_nodes is left as it was. At a
  // past date both maps are assigned.
  void node_members(const Statement& query, Resource_Manager& rman, const Relation_Map& relations,
                    const Attic_Relation_Map& attic_relations, bool now, const Node_Ranges* ranges,
                    const std::vector<Uint64>* ids, bool invert, const uint32_t* role,
                    Set& into) const {
    if (now)
      into.nodes = relation_node_members(&query, rman, relations, ranges, ids, invert, role);
    else
      std::tie(into.nodes, into.attic_nodes) = relation_node_members(
          &query, rman, relations, attic_relations, ranges, ids, invert, role);
  }

  // Like node_members, but for member ways into into.ways and into.attic_ways.
  void way_members_of(const Statement& query, Resource_Manager& rman,
                      const Relation_Map& relations, const Attic_Relation_Map& attic_relations,
                      bool now, const Index_Ranges* ranges, const std::vector<Uint32_Index>* ids,
                      bool invert, const uint32_t* role, Set& into) const {
    if (now)
      into.ways = relation_way_members(&query, rman, relations, ranges, ids, invert, role);
    else
      std::tie(into.ways, into.attic_ways) = relation_way_members(
          &query, rman, relations, attic_relations, ranges, ids, invert, role);
  }

  // Member nodes of the relations and the nodes of their member ways.
  void down_nodes(const Statement& query, Resource_Manager& rman, const Relation_Map& relations,
                  const Attic_Relation_Map& attic_relations, bool now, const Node_Ranges* ranges,
                  const std::vector<Uint64>* ids, bool invert, Set& into) const {
    // The member ways are fetched without ranges or ids, because a way outside the query's ranges
    // can still hold nodes inside them.
    Set ways;
    way_members_of(query, rman, relations, attic_relations, now, nullptr, nullptr, false, nullptr,
                   ways);
    node_members(query, rman, relations, attic_relations, now, ranges, ids, invert, nullptr, into);
    // With inverted ids the ranges only bound the listed ids, so the way nodes are searched
    // without them.
    const Node_Ranges* way_ranges = invert ? nullptr : ranges;
    auto way_nodes =
        way_members(&query, rman, ways.ways, ways.attic_ways, nullptr, way_ranges, ids, invert);
    // The collectors return vectors in storage order; sorted_union sorts both sides before
    // merging.
    sorted_union(into.nodes, way_nodes.first);
    sorted_union(into.attic_nodes, way_nodes.second);
    if (!now) keep_matching_skeletons(into.nodes, into.attic_nodes, rman.get_desired_timestamp());
  }

  // relations_loop fills the output maps starting from the input relations. The historic input and
  // output take part only at a past date.
  void closure_down(Resource_Manager& rman, const Set& input, bool now, Relation_Map& relations,
                    Attic_Relation_Map& attic_relations) const {
    if (now)
      relations_loop(*stmt, rman, input.relations, relations);
    else
      relations_loop(*stmt, rman, input.relations, input.attic_relations, relations,
                     attic_relations);
  }

  // Picks the collect_relations variant by member type. relation_backwards looks for parents of
  // input relations, way_relation for parents of input ways, and every other kind given here for
  // parents of input nodes. Only to_parents kinds reach this method.
  void parents(const Statement& query, Resource_Manager& rman, const Set& input, bool now,
               int type, const Parent_Restriction& restriction, Relation_Map& relations,
               Attic_Relation_Map& attic_relations) const {
    if (type == Kind::relation_backwards) {
      if (now)
        collect_relations(query, rman, input.relations, relations, restriction);
      else
        collect_relations(query, rman, input.relations, input.attic_relations, relations,
                          attic_relations, restriction);
    } else if (type == Kind::way_relation) {
      if (now)
        collect_relations(query, rman, input.ways, Relation_Entry::WAY, relations, restriction);
      else
        collect_relations(query, rman, input.ways, input.attic_ways, Relation_Entry::WAY,
                          relations, attic_relations, restriction);
    } else {
      if (now)
        collect_relations(query, rman, input.nodes, Relation_Entry::NODE, relations, restriction);
      else
        collect_relations(query, rman, input.nodes, input.attic_nodes, Relation_Entry::NODE,
                          relations, attic_relations, restriction);
    }
  }

  // The ways holding an input node, added to the candidate's ways.
  void ways_of_nodes(const Statement& query, Resource_Manager& rman, const Set& input, bool now,
                     const std::vector<int>* positions, const std::vector<Uint32_Index>* ids,
                     bool invert, Set& into) const {
    // `positions` may be null, which puts no limit on the node's place in the way. With ids, the
    // found ways are narrowed to them, or to the unlisted ones when `invert` is set.
    if (now) {
      if (ids)
        collect_ways(query, rman, input.nodes, positions, into.ways, *ids, invert);
      else
        collect_ways(query, rman, input.nodes, positions, into.ways);
    } else {
      if (ids)
        collect_ways(query, rman, input.nodes, input.attic_nodes, positions, into.ways,
                     into.attic_ways, *ids, invert);
      else
        collect_ways(query, rman, input.nodes, input.attic_nodes, positions, into.ways,
                     into.attic_ways);
    }
  }

  // The input ways with the ways holding an input node.
  void ways_up(const Statement& query, Resource_Manager& rman, const Set& input, bool now,
               Way_Map& ways, Attic_Way_Map& attic_ways) const {
    // The found ways go into a scratch set, so they can be merged with the input ways.
    Set found;
    ways_of_nodes(query, rman, input, now, nullptr, nullptr, false, found);
    // The input ways are copied first because sorted_union sorts its target in place, and the
    // input set is const.
    ways = input.ways;
    sorted_union(ways, found.ways);
    attic_ways = input.attic_ways;
    sorted_union(attic_ways, found.attic_ways);
  }

  // Relations with a member among the input nodes or those ways.
  void parents_up(const Statement& query, Resource_Manager& rman, const Set& input, bool now,
                  const Parent_Restriction& restriction, Relation_Map& relations,
                  Attic_Relation_Map& attic_relations) const {
    // The ways are the input ways together with the ways of input nodes. Relations over them are
    // collected straight into the output.
    Way_Map ways;
    Attic_Way_Map attic_ways;
    ways_up(query, rman, input, now, ways, attic_ways);
    // Parents of nodes go into separate maps and are then merged, so the output holds both lists
    // sorted and without repeats.
    Relation_Map node_parents;
    Attic_Relation_Map attic_node_parents;
    if (now) {
      collect_relations(query, rman, ways, Relation_Entry::WAY, relations, restriction);
      collect_relations(query, rman, input.nodes, Relation_Entry::NODE, node_parents, restriction);
    } else {
      collect_relations(query, rman, ways, attic_ways, Relation_Entry::WAY, relations,
                        attic_relations, restriction);
      collect_relations(query, rman, input.nodes, input.attic_nodes, Relation_Entry::NODE,
                        node_parents, attic_node_parents, restriction);
    }
    sorted_union(relations, node_parents);
    sorted_union(attic_relations, attic_node_parents);
  }

  // The starting relations are the input relations plus the parents of input nodes and ways.
  void closure_up(const Statement& query, Resource_Manager& rman, const Set& input, bool now,
                  Relation_Map& relations, Attic_Relation_Map& attic_relations) const {
    Relation_Map start = input.relations;
    Attic_Relation_Map attic_start = input.attic_relations;
    Relation_Map found;
    Attic_Relation_Map attic_found;
    // An empty restriction collects every parent, so the upward loop starts from the full set.
    // Callers apply ids afterwards.
    parents_up(query, rman, input, now, {}, found, attic_found);
    sorted_union(start, found);
    sorted_union(attic_start, attic_found);
    // relations_up_loop continues upward from the starting relations. Historic maps join only at a
    // past date.
    if (now)
      relations_up_loop(*stmt, rman, start, relations);
    else
      relations_up_loop(*stmt, rman, start, attic_start, relations, attic_relations);
  }

  // Not owned; see the class comment.
  const Recurse_Statement* stmt;
};

// Each remove helper clears the current and the historic map of one element type together.
void remove_nodes(Set& into) {
  into.nodes.clear();
  into.attic_nodes.clear();
}
void remove_ways(Set& into) {
  into.ways.clear();
  into.attic_ways.clear();
}
void remove_relations(Set& into) {
  into.relations.clear();
  into.attic_relations.clear();
}

// Filters candidates found by other clauses, type by type: it keeps what the kind can reach and
// clears the types it cannot reach. A missing input set empties everything. Down, down_rel and the
// relations of up and up_rel are left to the filter that takes the query.
void Recurse_Constraint::filter(Resource_Manager& rman, Set& into) {
  const Set* input = rman.get_set(stmt->get_input());
  if (!input) {
    into.clear();
    return;
  }
  const int type = stmt->get_type();
  if (type == Kind::down || type == Kind::down_rel) return;
  const bool now = rman.get_desired_timestamp() == Timestamp::NOW;
  uint32_t role_id = 0;
  const uint32_t* role = nullptr;
  if (stmt->restricted_to_role()) {
    role_id = determine_role_id(*rman.get_transaction(), stmt->get_role());
    // An unknown role matches no member, so no candidate of any type survives.
    if (role_id == UNKNOWN_ROLE_ID) {
      remove_nodes(into);
      remove_ways(into);
      remove_relations(into);
      return;
    }
    role = &role_id;
  }
  // Member ids come from the historic input relations too at a past date;
  // an empty historic map adds nothing at the present.
  const Attic_Relation_Map no_attic_relations;
  const Attic_Relation_Map& attic_relations = now ? no_attic_relations : input->attic_relations;

  if (to_nodes(type)) {
    const auto node_ids = relation_node_member_ids(rman, input->relations, attic_relations, role);
    // Limits are checked after gathering the member ids, which may take a while, and before
    // filtering.
    rman.health_check(*stmt);
    keep_listed(node_ids, into.nodes, into.attic_nodes);
  } else if (type == Kind::way_node && !role) {
    // Nodes of the input ways are kept only at the positions the statement names. A role excludes
    // this kind, so its nodes are removed.
    const auto node_ids = way_nd_ids(input->ways, input->attic_ways, stmt->get_pos());
    rman.health_check(*stmt);
    keep_listed(node_ids, into.nodes, into.attic_nodes);
  } else {
    remove_nodes(into);
  }

  if (to_ways(type)) {
    keep_listed(relation_way_member_ids(rman, input->relations, attic_relations, role), into.ways,
                into.attic_ways);
  } else if (!role && (type == Kind::node_way || type == Kind::up || type == Kind::up_rel)) {
    const auto node_ids = ids_of<Uint32_Index, Node_Skeleton, Uint64>(input->nodes,
                                                                      input->attic_nodes);
    keep_matching(Get_Parent_Ways_Predicate(node_ids, type == Kind::node_way ? stmt->get_pos()
                                                                               : nullptr),
                  into.ways, into.attic_ways);
  } else {
    remove_ways(into);
  }

  // The relations of up and up_rel stay as they are here, for the filter that takes the query.
  if (type == Kind::up || type == Kind::up_rel) return;
  if (to_relations(type)) {
    keep_listed(relation_relation_member_ids(rman, input->relations, attic_relations, role),
                into.relations, into.attic_relations);
    return;
  }
  // A kind that reaches no relations, for example way_node, clears them.
  if (!to_parents(type)) {
    remove_relations(into);
    return;
  }
  // The member ids are the input elements' ids for the parent kind; member_type tells the
  // predicate which kind of membership to match.
  std::vector<Uint64> member_ids;
  uint32_t member_type = Relation_Entry::RELATION;
  if (type == Kind::relation_backwards) {
    member_ids = ids_of<Uint31_Index, Relation_Skeleton, Uint64>(input->relations,
                                                                 input->attic_relations);
  } else if (type == Kind::way_relation) {
    member_type = Relation_Entry::WAY;
    member_ids = ids_of<Uint31_Index, Way_Skeleton, Uint64>(input->ways, input->attic_ways);
  } else {
    member_type = Relation_Entry::NODE;
    member_ids = ids_of<Uint32_Index, Node_Skeleton, Uint64>(input->nodes, input->attic_nodes);
  }
  // With a role, a relation must hold one of the ids under that role, not just as a member of the
  // given type.
  if (role)
    keep_matching(Get_Parent_Rels_Role_Predicate(member_ids, member_type, *role), into.relations,
                  into.attic_relations);
  else
    keep_matching(Get_Parent_Rels_Predicate(member_ids, member_type), into.relations,
                  into.attic_relations);
}

// Second filter pass, for the kinds that need the query to follow members or parents. A missing
// input set leaves `into` untouched here, unlike the first filter. Kinds other than down,
// down_rel, up and up_rel return without change.
void Recurse_Constraint::filter(const Statement& query, Resource_Manager& rman, Set& into) {
  const Set* input = rman.get_set(stmt->get_input());
  if (!input) return;
  const int type = stmt->get_type();
  const bool now = rman.get_desired_timestamp() == Timestamp::NOW;

  if (type == Kind::down || type == Kind::down_rel) {
    Relation_Map relations;
    Attic_Relation_Map attic_relations;
    if (type == Kind::down) {
      relations = input->relations;
      // At the present the historic map stays empty, so member lookups see only current relations.
      if (!now) attic_relations = input->attic_relations;
    } else {
      closure_down(rman, *input, now, relations, attic_relations);
    }
    Set ways;
    // Member ways are gathered without bounds, because their nodes count whether or not the ways
    // themselves are candidates.
    way_members_of(query, rman, relations, attic_relations, now, nullptr, nullptr, false, nullptr,
                   ways);
    // A node survives if it is a direct member of a relation or a node of a member way.
    const auto node_ids =
        merged(relation_node_member_ids(rman, relations, attic_relations, nullptr),
               way_nd_ids(ways.ways, ways.attic_ways, nullptr));
    rman.health_check(*stmt);
    keep_listed(node_ids, into.nodes, into.attic_nodes);
    keep_listed(relation_way_member_ids(rman, relations, attic_relations, nullptr), into.ways,
                into.attic_ways);
    // Down yields no relations. down_rel keeps the candidates found in the closure; at the present
    // this is done by id, and at a past date item_filter_map applies the closure maps directly.
    if (type == Kind::down) {
      remove_relations(into);
    } else if (now) {
      keep_listed(extract_children_ids<Uint31_Index, Relation_Skeleton, Uint32_Index>(relations),
                  into.relations, into.attic_relations);
    } else {
      item_filter_map(into.relations, relations);
      item_filter_map(into.attic_relations, attic_relations);
    }
    return;
  }
  if (type != Kind::up && type != Kind::up_rel) return;
  // With no relation candidates there is nothing to filter, and the costly way and parent search
  // is skipped.
  if (into.relations.empty() && into.attic_relations.empty()) return;

  if (type == Kind::up) {
    Way_Map ways;
    Attic_Way_Map attic_ways;
    ways_up(query, rman, *input, now, ways, attic_ways);
    const auto node_ids = ids_of<Uint32_Index, Node_Skeleton, Uint64>(input->nodes,
                                                                      input->attic_nodes);
    const auto way_ids = ids_of<Uint31_Index, Way_Skeleton, Uint64>(ways, attic_ways);
    // Under up, a relation passes if it has one of the input nodes as a node member, or one of the
    // collected ways as a way member.
    keep_matching(Or_Predicate<Relation_Skeleton, Get_Parent_Rels_Predicate,
                               Get_Parent_Rels_Predicate>(
                      Get_Parent_Rels_Predicate(node_ids, Relation_Entry::NODE),
                      Get_Parent_Rels_Predicate(way_ids, Relation_Entry::WAY)),
                  into.relations, into.attic_relations);
    return;
  }
  Relation_Map relations;
  Attic_Relation_Map attic_relations;
  // Under up_rel, the candidates are narrowed to the relations the upward closure reaches, current
  // and historic ids together.
  closure_up(query, rman, *input, now, relations, attic_relations);
  keep_listed(ids_of<Uint31_Index, Relation_Skeleton, Uint32_Index>(relations, attic_relations),
              into.relations, into.attic_relations);
}

}  // namespace

// The caller owns the returned constraint.
std::unique_ptr<Query_Constraint> make_recurse_constraint(const Recurse_Statement& stmt) {
  return std::make_unique<Recurse_Constraint>(stmt);
}

// Each call appends a new constraint. The unique_ptr keeps its address fixed when the vector
// grows, so pointers handed out earlier stay valid while the statement lives.
Query_Constraint* Recurse_Statement::get_query_constraint() {
  constraints.push_back(make_recurse_constraint(*this));
  return constraints.back().get();
}
