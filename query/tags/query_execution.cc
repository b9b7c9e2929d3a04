// Execution of a query: the clauses say how much they can deliver, the tag
// index narrows each element type to candidate ids, the clauses deliver
// data, ids or ranges, the candidates are fetched, and every filter runs
// over what was fetched.

#include <algorithm>
#include <iterator>

#include "elements/filter_attic_elements.h"
#include "elements/get_indexes.h"
#include "elements/huge_page_lists.h"
#include "elements/set.h"
#include "query/area_files.h"
#include "query/resource_manager.h"
#include "query/tags/fetch_by_id.h"
#include "query/tags/filter_by_tags.h"
#include "query/tags/index_ranges.h"
#include "query/tags/query_statement.h"
#include "storage/area_records.h"
#include "storage/settings.h"

namespace {

// A type starts unrestricted, becomes ranges_known once clauses or the tag index give index
// ranges, and becomes answered once its elements are in the work set or it is known to have none;
// every later stage skips answered types.
enum Answer_State { unrestricted = 0, ranges_known = 1, answered = 2 };

// What is known about one element type's candidates.
template <typename Skeleton>
struct Candidates {
  using Id = typename Skeleton::Id_Type;
  using Index = typename Element_Kind<Skeleton>::Index;
  Answer_State state = unrestricted;
  // intersect_ids expects these sorted by id. Empty means no restriction by id, unless ids_exclude
  // is set, in which case they are the ids to leave out.
  std::vector<Id> ids;
  // The tag index's coarse index for each id, at the same position as in ids until ask_for_ranges
  // hands it to intersect_ranges, which may sort it.
  std::vector<Index> index_list;
  // Used once state is ranges_known; while it stays empty, fetch reads by id alone.
  Index_Ranges<Index> ranges;
};

// Areas keep only ids: they never go through the tag index or index ranges, and run finds them by
// scanning the area file.
struct Area_Candidates {
  Answer_State state = unrestricted;
  std::vector<Uint32_Index> ids;
};

template <typename Id>
using Tag_Ids = std::vector<std::pair<Id, Uint31_Index>>;

// The entries of `list` whose id is not in `removed`; both sorted by id.
template <typename Id>
Tag_Ids<Id> without(const Tag_Ids<Id>& list, const Tag_Ids<Id>& removed) {
  Tag_Ids<Id> result;
  auto it = removed.begin();
  // Walks both lists once. Example: list ids 3, 5, 7 with removed 5, 6 give 3, 7, and every
  // duplicate of a removed id in list is dropped, since the cursor stays on the matching entry.
  for (const auto& entry : list) {
    while (it != removed.end() && it->first < entry.first) ++it;
    if (it == removed.end() || !(it->first == entry.first)) result.push_back(entry);
  }
  return result;
}

// Tag-index step of one element type: candidate ids with their coarse
// indexes, or an exclusion list when only negations are given.
template <typename Skeleton>
void progress_1(const Tag_Filters& filters, Candidates<Skeleton>& work, bool& ids_exclude,
                Query_Filter_Strategy& strategy, const File_Properties* tags_global,
                const File_Properties* attic_tags_global, const File_Properties* keys,
                Resource_Manager& rman, const Statement& stmt) {
  using Id = typename Skeleton::Id_Type;
  using Index = typename Element_Kind<Skeleton>::Index;
  work.ids.clear();
  work.index_list.clear();
  const uint64_t timestamp = rman.get_desired_timestamp();
  // Without key-value filters, the tag index yields no positive ids when clauses deliver data or
  // no condition is positive. Then only negations can restrict, as a list of ids to leave out, and
  // only when the strategy is not ids_from_key_values.
  if (filters.key_value_filters.empty() &&
      (strategy == ids_from_key_values || !filters.has_positive())) {
    if (strategy == ids_from_key_values || !filters.has_negation()) return;
    // ids_exclude is the execution's member, so a negation-only query flips it for every later
    // element type and for areas as well.
    ids_exclude = true;
    for (const auto& entry :
         collect_non_ids<Id>(filters, tags_global, attic_tags_global, rman, stmt, timestamp))
      work.ids.push_back(entry.first);
    return;
  }
  bool result_valid = true;
  auto list = collect_ids<Id>(filters, tags_global, attic_tags_global, keys, rman, stmt,
                              timestamp, strategy, result_valid);
  // Key-value negations are always subtracted here; key-regex negations only when the strategy is
  // not ids_from_key_values, in which case apply_all_filters tests tags on the fetched elements
  // instead.
  if (!filters.key_value_negations.empty() ||
      (strategy != ids_from_key_values && !filters.key_regex_negations.empty()))
    list = without(list, collect_non_ids<Id>(filters, tags_global, attic_tags_global,
                                                        rman, stmt, timestamp));
  // Both vectors are filled together so that index_list[i] is the coarse index of ids[i].
  reserve_on_huge_pages(work.ids, list.size());
  reserve_on_huge_pages(work.index_list, list.size());
  for (const auto& entry : list) {
    work.ids.push_back(entry.first);
    work.index_list.push_back(Index(entry.second.value));
  }
  // An empty list ends the type only when collect_ids vouches for it through result_valid;
  // otherwise the type stays open for the clauses.
  if (work.ids.empty() && result_valid) work.state = answered;
}

template <typename Id>
void intersect_ids(std::vector<Id>& ids, const std::vector<Id>& more) {
  // An empty ids stands for no restriction yet, so the first list a clause gives is taken as it
  // is. Both lists must be sorted. Example: 2, 4, 9 with 4, 9, 11 leaves 4, 9.
  if (ids.empty()) {
    ids = more;
    return;
  }
  std::vector<Id> common;
  std::set_intersection(ids.begin(), ids.end(), more.begin(), more.end(),
                        std::back_inserter(common));
  ids.swap(common);
}

// One single-index range per index the maps know for the candidates' ids.
template <typename Skeleton>
Index_Ranges<typename Candidates<Skeleton>::Index> ranges_from_ids(
    const Candidates<Skeleton>& work, Resource_Manager& rman) {
  using Index = typename Candidates<Skeleton>::Index;
  Index_Ranges<Index> ranges;
  // Ids the maps do not know give no range, and ids sharing one index give a single range, since
  // the set drops duplicates.
  for (const Index& index : get_indexes_<Index, Skeleton>(work.ids, rman))
    ranges.insert(single_index_range(index));
  return ranges;
}

}  // namespace

// The fetching part of execute, per element type; kept here so that the
// statement's header need not know the runtime's working types.
class Query_Execution {
 public:
  Query_Execution(const Query_Statement& stmt_, const std::vector<Query_Constraint*>& clauses_,
                  Resource_Manager& rman_)
      : stmt(stmt_), clauses(clauses_), rman(rman_), timestamp(rman_.get_desired_timestamp()) {}

  void run(Set& work_set);

 private:
  bool requested(int bit) const { return stmt.get_element_types() & bit; }
  // Records the stage number and lets the resource manager stop the request; the stages run from 1
  // to 8 in run and 9 in execute.
  void step(uint32_t progress) const {
    const_cast<Query_Statement&>(stmt).set_progress(progress);
    rman.health_check(stmt, 0, 0);
  }


  template <typename Skeleton>
  using Current_Map = std::map<typename Element_Kind<Skeleton>::Index, std::vector<Skeleton>>;
  template <typename Skeleton>
  using Attic_Map = std::map<typename Element_Kind<Skeleton>::Index, std::vector<Attic<Skeleton>>>;

  template <typename Skeleton>
  void collect_tag_ids(int bit, Candidates<Skeleton>& work, const File_Properties* tags_global,
                       const File_Properties* attic_tags_global, const File_Properties* keys,
                       Set& work_set);
  template <typename Skeleton>
  void ask_for_ids(Candidates<Skeleton>& work,
                   bool (Query_Constraint::*get_ids)(Resource_Manager&,
                                                     std::vector<typename Skeleton::Id_Type>&));
  template <typename Skeleton>
  bool narrowed_to_exact_indexes(Candidates<Skeleton>& work);
  template <typename Skeleton, typename Ranges>
  void ask_for_ranges(Candidates<Skeleton>& work,
                      bool (Query_Constraint::*get_ranges)(Resource_Manager&, Ranges&));
  template <typename Skeleton>
  void fetch(Candidates<Skeleton>& work, Set& work_set, Set& earlier_chunks,
             Current_Map<Skeleton> Set::*current, Attic_Map<Skeleton> Set::*attic);
  void refuse_if_unrestricted(int bit, Answer_State state, bool has_ids) const;
  void apply_all_filters(Set& set);

  const Query_Statement& stmt;
  const std::vector<Query_Constraint*>& clauses;
  Resource_Manager& rman;
  uint64_t timestamp;
  // Raised in run to the largest strategy any clause reports; ids_from_key_values makes
  // apply_all_filters test tags on the fetched elements.
  Query_Filter_Strategy strategy = ids_from_tags;
  // Shared by all element types and areas; when set, each type's ids are ids to leave out, not
  // candidates.
  bool ids_exclude = false;
};

void Query_Execution::apply_all_filters(Set& set) {
  // Filter order: clause filters on the data, then attic versions resolved at the requested
  // timestamp, then tags, then the clauses' statement-level filters.
  step(5);
  for (Query_Constraint* clause : clauses) clause->filter(rman, set);
  step(6);
  filter_attic_elements(rman, timestamp, set.nodes, set.attic_nodes);
  filter_attic_elements(rman, timestamp, set.ways, set.attic_ways);
  filter_attic_elements(rman, timestamp, set.relations, set.attic_relations);
  step(7);
  const Tag_Filters& filters = stmt.get_filters();
  Transaction& transaction = *rman.get_transaction();
  auto health_check = [this]() { rman.health_check(stmt, 0, 0); };
  // With ids_from_key_values, progress_1 skips negation-only lookups and key-regex negations, so
  // every fetched element set is tested on its tags here.
  if (strategy == ids_from_key_values) {
    filter_by_tags(filters, transaction, set.nodes, health_check);
    filter_by_tags(filters, transaction, set.ways, health_check);
    filter_by_tags(filters, transaction, set.relations, health_check);
    filter_by_tags(filters, transaction, set.attic_nodes, health_check);
    filter_by_tags(filters, transaction, set.attic_ways, health_check);
    filter_by_tags(filters, transaction, set.attic_relations, health_check);
  }
  // Areas are never looked up in the tag index, so their tags are always
  // tested here.
  if (!set.areas.empty())
    if (Transaction* area_transaction = rman.area_transaction_for_reading())
      filter_by_tags(filters, *area_transaction, set.areas, health_check);
  step(8);
  for (Query_Constraint* clause : clauses) clause->filter(stmt, rman, set);
}

template <typename Skeleton>
void Query_Execution::collect_tag_ids(int bit, Candidates<Skeleton>& work,
                                      const File_Properties* tags_global,
                                      const File_Properties* attic_tags_global,
                                      const File_Properties* keys, Set& work_set) {
  // Unrequested types are skipped here; run later marks them answered.
  if (!requested(bit)) return;
  progress_1(stmt.get_filters(), work, ids_exclude, strategy, tags_global, attic_tags_global, keys,
             rman, stmt);
  // The first clause that collects the elements itself ends the loop; a type the tag step already
  // found empty asks no clause.
  for (Query_Constraint* clause : clauses) {
    if (work.state == answered) break;
    bool delivered;
    if constexpr (std::is_same<Skeleton, Node_Skeleton>::value)
      delivered = clause->collect_nodes(rman, work_set, work.ids, ids_exclude);
    else
      delivered = clause->collect(rman, work_set, bit, work.ids, ids_exclude);
    if (delivered) work.state = answered;
  }
}

template <typename Skeleton>
void Query_Execution::ask_for_ids(
    Candidates<Skeleton>& work,
    bool (Query_Constraint::*get_ids)(Resource_Manager&,
                                      std::vector<typename Skeleton::Id_Type>&)) {
  for (Query_Constraint* clause : clauses) {
    if (work.state == answered) return;
    std::vector<typename Skeleton::Id_Type> ids;
    // A clause with no ids for this type returns false and leaves the candidates unchanged.
    if (!(clause->*get_ids)(rman, ids)) continue;
    intersect_ids(work.ids, ids);
    // An empty intersection means no element can match, so later stages skip the type.
    if (work.ids.empty()) work.state = answered;
  }
}

template <typename Skeleton, typename Ranges>
void Query_Execution::ask_for_ranges(Candidates<Skeleton>& work,
                                     bool (Query_Constraint::*get_ranges)(Resource_Manager&,
                                                                          Ranges&)) {
  using Index = typename Element_Kind<Skeleton>::Index;
  if (work.state == answered) return;
  for (Query_Constraint* clause : clauses) {
    Ranges ranges;
    if (!(clause->*get_ranges)(rman, ranges)) continue;
    // The first clause's ranges are taken as they are and later ones intersect. Example: [10, 50)
    // then [40, 90) leave [40, 50).
    work.ranges = work.state == unrestricted ? ranges : intersect_ranges(work.ranges, ranges);
    work.state = ranges_known;
  }
  // Without tag candidates there are no coarse blocks to narrow by; with few candidates, their
  // exact indexes replace the blocks.
  if (work.index_list.empty() || narrowed_to_exact_indexes(work)) return;
  if (work.state == unrestricted) {
    work.state = ranges_known;
    // A type with no ranges yet starts from the whole index space, so the coarse blocks alone
    // become its ranges.
    work.ranges = {{Index(0u), Index(0xffffffffu)}};
  }
  // Ranges already narrower than the blocks come back unchanged. Otherwise index_list is sorted
  // and no longer lines up with ids. Example: the whole space against 1000 coarse indexes gives
  // one range per distinct block.
  work.ranges = intersect_ranges(work.ranges, work.index_list);
}

// The tag index knows only coarse indexes, and on dense data the blocks of
// 256 indexes behind one candidate fill several data blocks of many
// thousand elements each. For a few candidates, one id-to-index lookup each
// is much cheaper than reading and inflating those blocks. False when the
// candidates are too many or the maps know none of them.
template <typename Skeleton>
bool Query_Execution::narrowed_to_exact_indexes(Candidates<Skeleton>& work) {
  constexpr size_t kFewCandidates = 64;
  // Excluded ids say nothing about where the remaining candidates lie, and past 64 candidates the
  // per-id lookups are not taken.
  if (ids_exclude || work.ids.empty() || work.ids.size() > kFewCandidates) return false;
  auto exact = ranges_from_ids(work, rman);
  // Empty when the maps know no index for any candidate; the coarse blocks are used instead.
  if (exact.empty()) return false;
  work.ranges = work.state == unrestricted ? exact : intersect_ranges(work.ranges, exact);
  work.state = ranges_known;
  return true;
}

template <typename Skeleton>
void Query_Execution::fetch(Candidates<Skeleton>& work, Set& work_set, Set& earlier_chunks,
                            Current_Map<Skeleton> Set::*current, Attic_Map<Skeleton> Set::*attic) {
  using Index = typename Element_Kind<Skeleton>::Index;
  if (work.state == answered) return;
  // Only a type still unrestricted and without exclusion takes its ranges from the ids' exact
  // indexes here.
  if (work.state == unrestricted && work.ranges.empty() && !ids_exclude)
    work.ranges = ranges_from_ids(work, rman);
  // With no ranges at all, the elements are read by id in a single call, without a resume index.
  if (work.ranges.empty()) {
    get_elements_by_id_from_db(work_set.*current, work_set.*attic, work.ids, ids_exclude,
                               work.ranges, static_cast<Index*>(nullptr), stmt, rman);
    return;
  }
  // A paused read leaves one part in the set: it is filtered at once, so
  // that only what passes is held while the next part is read.
  Index resume = work.ranges.begin()->first;
  // Each call that returns true has paused and left a part in the set; resume carries the position
  // into the next call.
  while (get_elements_by_id_from_db(work_set.*current, work_set.*attic, work.ids, ids_exclude,
                                    work.ranges, &resume, stmt, rman)) {
    // The swaps empty the work set's maps, so the next call fills them with the next part only.
    Set part;
    (part.*current).swap(work_set.*current);
    (part.*attic).swap(work_set.*attic);
    apply_all_filters(part);
    // earlier_chunks holds parts that are already filtered. run merges it back only after
    // filtering the last part, which stays in work_set, so no part is filtered twice.
    indexed_set_union(earlier_chunks.*current, part.*current);
    indexed_set_union(earlier_chunks.*attic, part.*attic);
  }
}

void Query_Execution::refuse_if_unrestricted(int bit, Answer_State state, bool has_ids) const {
  // A requested type that neither clauses nor the tag index restricted would mean reading every
  // element, so the query is refused.
  if (requested(bit) && state == unrestricted && !has_ids)
    stmt.runtime_error(
        "Filters too weak in query statement: specify in addition a bbox, a tag filter, or "
        "similar.");
}

void Query_Execution::run(Set& work_set) {
  step(1);
  // Starting from ids_from_tags, strategy can only rise by the enum's order. It is fixed before
  // the tag step reads it.
  for (Query_Constraint* clause : clauses)
    strategy = std::max(strategy, Query_Filter_Strategy(clause->delivers_data(rman)));

  const Osm_Base_Settings& base = osm_base_settings();
  Candidates<Node_Skeleton> nodes;
  Candidates<Way_Skeleton> ways;
  Candidates<Relation_Skeleton> relations;
  Area_Candidates areas;
  const Attic_Settings& attic = attic_settings();
  // The tag step comes first, so clauses that collect data themselves see the tag candidates and
  // ids_exclude.
  collect_tag_ids(Query_Statement::node, nodes, base.NODE_TAGS_GLOBAL, attic.NODE_TAGS_GLOBAL,
                  base.NODE_KEYS, work_set);
  collect_tag_ids(Query_Statement::way, ways, base.WAY_TAGS_GLOBAL, attic.WAY_TAGS_GLOBAL,
                  base.WAY_KEYS, work_set);
  collect_tag_ids(Query_Statement::relation, relations, base.RELATION_TAGS_GLOBAL,
                  attic.RELATION_TAGS_GLOBAL, base.RELATION_KEYS, work_set);
  // Derived elements come from the first clause that collects them and are then tested on their
  // tags directly.
  if (requested(Query_Statement::derived)) {
    for (Query_Constraint* clause : clauses)
      if (clause->collect(rman, work_set)) break;
    filter_by_tags(stmt.get_filters(), work_set.deriveds,
                   [this]() { rman.health_check(stmt, 0, 0); });
  }
  if (requested(Query_Statement::area)) {
    // Areas are not looked up in the tag index: with tag filters and no
    // clause, every area is read and tested on its tags.
    for (Query_Constraint* clause : clauses)
      if (areas.state != answered &&
          clause->collect(rman, work_set, Query_Statement::area, areas.ids, ids_exclude))
        areas.state = answered;
  }

  step(2);
  // Unrequested types are marked answered so that the id, range, data and fetch stages skip them.
  if (!requested(Query_Statement::node)) nodes.state = answered;
  if (!requested(Query_Statement::way)) ways.state = answered;
  if (!requested(Query_Statement::relation)) relations.state = answered;
  if (!requested(Query_Statement::area)) areas.state = answered;
  ask_for_ids(nodes, &Query_Constraint::get_node_ids);
  ask_for_ids(ways, &Query_Constraint::get_way_ids);
  ask_for_ids(relations, &Query_Constraint::get_relation_ids);
  // Areas get the same id narrowing as ask_for_ids, written out here since they have no
  // Candidates.
  for (Query_Constraint* clause : clauses) {
    if (areas.state == answered) break;
    std::vector<Uint32_Index> ids;
    if (!clause->get_area_ids(rman, ids)) continue;
    intersect_ids(areas.ids, ids);
    if (areas.ids.empty()) areas.state = answered;
  }
  using Ranges32 = Query_Constraint::Ranges32;
  using Ranges31 = Query_Constraint::Ranges31;
  // Nodes use 32-bit indexes and ways and relations 31-bit ones, hence the separate range getters.
  ask_for_ranges<Node_Skeleton, Ranges32>(nodes, &Query_Constraint::get_ranges);
  ask_for_ranges<Way_Skeleton, Ranges31>(ways, &Query_Constraint::get_way_ranges);
  ask_for_ranges<Relation_Skeleton, Ranges31>(relations, &Query_Constraint::get_relation_ranges);

  step(3);
  // A clause may deliver a type's data into work_set from the current ranges and ids; once one
  // does, the type is answered and later clauses skip it. Areas get no ranges.
  for (Query_Constraint* clause : clauses) {
    if (nodes.state != answered &&
        clause->get_data(stmt, rman, work_set, nodes.ranges, nodes.ids, ids_exclude))
      nodes.state = answered;
    if (ways.state != answered &&
        clause->get_data(stmt, rman, work_set, ways.ranges, Query_Statement::way, ways.ids,
                         ids_exclude))
      ways.state = answered;
    if (relations.state != answered &&
        clause->get_data(stmt, rman, work_set, relations.ranges, Query_Statement::relation,
                         relations.ids, ids_exclude))
      relations.state = answered;
    if (areas.state != answered &&
        clause->get_data(stmt, rman, work_set, Ranges31(), Query_Statement::area, areas.ids,
                         ids_exclude))
      areas.state = answered;
  }

  step(4);
  // With tag filters, areas may stay unrestricted, since every area is then read and tested on its
  // tags.
  const bool area_tags = !stmt.get_filters().empty();
  refuse_if_unrestricted(Query_Statement::node, nodes.state, !nodes.ids.empty());
  refuse_if_unrestricted(Query_Statement::way, ways.state, !ways.ids.empty());
  refuse_if_unrestricted(Query_Statement::relation, relations.state, !relations.ids.empty());
  if (!area_tags) refuse_if_unrestricted(Query_Statement::area, areas.state, !areas.ids.empty());
  Set earlier_chunks;
  fetch(nodes, work_set, earlier_chunks, &Set::nodes, &Set::attic_nodes);
  fetch(ways, work_set, earlier_chunks, &Set::ways, &Set::attic_ways);
  fetch(relations, work_set, earlier_chunks, &Set::relations, &Set::attic_relations);
  // The area file is read only for open areas that tag filters or ids restrict.
  Transaction* area_transaction = areas.state != answered && (area_tags || !areas.ids.empty())
                                      ? rman.area_transaction_for_reading()
                                      : nullptr;
  if (area_transaction && area_file_holds_blocks(*area_transaction, area_settings().AREAS)) {
    Block_Backend<Uint31_Index, Area_Skeleton> db(
        area_transaction->data_index(area_settings().AREAS));
    uint32_t count = 0;
    for (auto it = db.begin_flat(); !(it == db.end_flat()); ++it) {
      if (++count >= COLLECT_HEALTH_CADENCE) {
        count = 0;
        rman.health_check(stmt, 0, 0);
      }
      // areas.ids must be sorted for the binary search.
      const bool listed = std::binary_search(areas.ids.begin(), areas.ids.end(),
                                             Uint32_Index(it.object().id));
      // An area is kept when no ids restrict areas, when it is listed and ids_exclude is false, or
      // when it is unlisted and ids_exclude is true.
      if (areas.ids.empty() || listed != ids_exclude)
        work_set.areas[it.index()].push_back(it.object());
    }
  }
  // Filters the last fetched parts, clause data and areas; the earlier chunks are merged only
  // afterwards because they were filtered already.
  apply_all_filters(work_set);
  indexed_set_union(work_set.nodes, earlier_chunks.nodes);
  indexed_set_union(work_set.attic_nodes, earlier_chunks.attic_nodes);
  indexed_set_union(work_set.ways, earlier_chunks.ways);
  indexed_set_union(work_set.attic_ways, earlier_chunks.attic_ways);
  indexed_set_union(work_set.relations, earlier_chunks.relations);
  indexed_set_union(work_set.attic_relations, earlier_chunks.attic_relations);
}

void Query_Statement::execute(Resource_Manager& rman) {
  rman.start_cpu_timer(1);
  // The destructor stops the timer also when execution leaves by an exception.
  struct Stop_Timer {
    Resource_Manager& rman;
    ~Stop_Timer() { rman.stop_cpu_timer(1); }
  } stop_timer{rman};
  Set work_set;
  Query_Execution(*this, clause_constraints, rman).run(work_set);
  set_progress(9);
  rman.health_check(*this, 0, 0);
  // Filters can leave index entries with no elements; those entries are dropped before output.
  clear_empty_indices(work_set.nodes);
  clear_empty_indices(work_set.attic_nodes);
  clear_empty_indices(work_set.ways);
  clear_empty_indices(work_set.attic_ways);
  clear_empty_indices(work_set.relations);
  clear_empty_indices(work_set.attic_relations);
  clear_empty_indices(work_set.areas);
  clear_empty_indices(work_set.deriveds);
  transfer_output(rman, work_set);
  rman.health_check(*this, 0, 0);
}
