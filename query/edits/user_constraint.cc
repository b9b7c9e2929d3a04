/*
 * Serves a user clause to a query through a cache that fills on demand. The first call that needs
 * the users resolves their ids and the index ranges where they edited, and later calls reuse that
 * result until delivers_data clears it for the next run. The filter then keeps the elements whose
 * metadata names one of those user ids.
 */
#include "query/edits/user_constraint.h"

#include <utility>

#include "query/edits/meta_filter.h"
#include "query/edits/user_ids.h"
#include "query/edits/user_statement.h"
#include "query/resource_manager.h"

int User_Constraint::delivers_data(Resource_Manager&) {
  users_.reset();
  return 0;
}

const User_Constraint::Users& User_Constraint::users(Resource_Manager& rman) {
  if (!users_) {
    Users found;
    found.ids = user_.user_ids(rman);
    tessel::edits::user_ranges(found.ids, *rman.get_transaction(), found.node_ranges,
                               found.way_ranges);
    users_ = std::move(found);
  }
  return *users_;
}

bool User_Constraint::get_ranges(Resource_Manager& rman, Ranges31& ranges) {
  ranges = users(rman).way_ranges;
  return true;
}

bool User_Constraint::get_ranges(Resource_Manager& rman, Ranges32& ranges) {
  ranges = users(rman).node_ranges;
  return true;
}

void User_Constraint::filter(const Statement&, Resource_Manager& rman, Set& into) {
  const std::set<Uint32_Index>& ids = users(rman).ids;
  tessel::edits::keep_by_meta(into, *rman.get_transaction(), [&ids](const auto& record) {
    return ids.count(Uint32_Index(record.user_id)) > 0;
  });
}
