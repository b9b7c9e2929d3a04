#ifndef TESSEL_QUERY_SETS_ITEM_CONSTRAINT_H
#define TESSEL_QUERY_SETS_ITEM_CONSTRAINT_H

// The query clause of an item statement. It reads the named set anew on
// every call, so one clause serves every pass of an enclosing loop.

#include <string>
#include <vector>

#include "query/statement.h"

class Item_Constraint : public Query_Constraint {
 public:
  explicit Item_Constraint(const std::string& input_name) : input(input_name) {}

  int delivers_data(Resource_Manager&) override { return 2; }
  bool collect_nodes(Resource_Manager& rman, Set& into, const std::vector<Uint64>& ids,
                     bool invert) override;
  bool collect(Resource_Manager& rman, Set& into, int type,
               const std::vector<Uint32_Index>& ids, bool invert) override;
  bool collect(Resource_Manager& rman, Set& into) override;
  void filter(Resource_Manager& rman, Set& into) override;

 private:
  const std::string& input;
};

#endif
