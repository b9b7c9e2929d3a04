/*
 * Cuts a query's result set to the versions whose metadata timestamp is at or after the clause's
 * date; an equal date passes.
 */
#include "query/edits/newer_constraint.h"

#include "query/edits/meta_filter.h"
#include "query/resource_manager.h"

void Newer_Constraint::filter(const Statement&, Resource_Manager& rman, Set& into) {
  const uint64_t than = than_;
  tessel::edits::keep_by_meta(into, *rman.get_transaction(),
                              [than](const auto& record) { return record.timestamp >= than; });
}
