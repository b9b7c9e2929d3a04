/*
 * Hands a statement's result on: the caller's filled set is swapped with the one the resource
 * manager keeps under the output name, then the set that comes back is cleared.
 */
#include "query/statement.h"

#include "query/diff_set.h"
#include "query/resource_manager.h"
#include "elements/set.h"

void Output_Statement::transfer_output(Resource_Manager& rman, Set& into) const {
  rman.swap_set(output_, into);
  into.clear();
}

void Output_Statement::transfer_output(Resource_Manager& rman, Diff_Set& into) const {
  rman.swap_diff_set(output_, into);
  into.clear();
}
