#include "query/edits/user_constraint.h"

#include "query/edits/meta_filter.h"
#include "query/edits/user_statement.h"
#include "query/resource_manager.h"

bool User_Constraint::get_ranges(Resource_Manager& rman, Ranges31& ranges) {
  Ranges32 node_ranges;
  ranges.clear();
  user_.ranges(*rman.get_transaction(), node_ranges, ranges);
  return true;
}

bool User_Constraint::get_ranges(Resource_Manager& rman, Ranges32& ranges) {
  Ranges31 way_ranges;
  ranges.clear();
  user_.ranges(*rman.get_transaction(), ranges, way_ranges);
  return true;
}

void User_Constraint::filter(const Statement&, Resource_Manager& rman, Set& into) {
  const std::set<Uint32_Index> users = user_.user_ids(*rman.get_transaction());
  tessel::edits::keep_by_meta(into, *rman.get_transaction(), [&users](const auto& record) {
    return users.count(Uint32_Index(record.user_id)) > 0;
  });
}
