/*
 * Applies a changed clause inside a query. The id methods give the query, as its starting point,
 * every id the change log lists in the statement's window, unrestricted. Afterwards, filter cuts a
 * set down to the elements changed in that window. Each call recomputes the window from the
 * statement and the resource manager's dates.
 */
#include "query/edits/changed_constraint.h"

#include "elements/filter_elems.h"
#include "elements/set.h"
#include "query/edits/change_log.h"
#include "query/edits/changed_statement.h"
#include "query/resource_manager.h"

namespace {

using namespace tessel::edits;

template <typename Skeleton, typename Index>
void keep_changed(const Change_Window& window, Transaction& transaction,
                  std::map<Index, std::vector<Skeleton>>& current,
                  std::map<Index, std::vector<Attic<Skeleton>>>& attic) {
  using Id = typename Change_Log<Skeleton>::Id;
  // Only ids already in the set are accepted while reading the log, so the kept ids never include
  // elements the set lacks.
  const Ids_In_Set<Id> in_set(current, attic);
  // Nothing to keep: no need to read the log.
  if (in_set.empty()) return;
  const std::vector<Id> ids = changed_ids<Skeleton>(window, in_set, transaction);
  filter_elems(ids, current);
  filter_elems(ids, attic);
}

}  // namespace

bool Changed_Constraint::get_node_ids(Resource_Manager& rman, std::vector<Uint64>& ids) {
  ids = changed_ids<Node_Skeleton>(changed_.window(rman), Any_Id(), *rman.get_transaction());
  return true;
}

bool Changed_Constraint::get_way_ids(Resource_Manager& rman, std::vector<Uint32_Index>& ids) {
  ids = changed_ids<Way_Skeleton>(changed_.window(rman), Any_Id(), *rman.get_transaction());
  return true;
}

bool Changed_Constraint::get_relation_ids(Resource_Manager& rman,
                                          std::vector<Uint32_Index>& ids) {
  ids = changed_ids<Relation_Skeleton>(changed_.window(rman), Any_Id(), *rman.get_transaction());
  return true;
}

void Changed_Constraint::filter(Resource_Manager& rman, Set& into) {
  // With since "init" the set keeps all its nodes, ways and relations.
  if (!changed_.since_is_init()) {
    const Change_Window window = changed_.window(rman);
    Transaction& transaction = *rman.get_transaction();
    keep_changed(window, transaction, into.nodes, into.attic_nodes);
    keep_changed(window, transaction, into.ways, into.attic_ways);
    keep_changed(window, transaction, into.relations, into.attic_relations);
  }
  // Areas are dropped in every case; no change log covers them.
  into.areas.clear();
}
