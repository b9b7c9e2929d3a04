#ifndef TESSEL_QUERY_EDITS_CHANGED_STATEMENT_H
#define TESSEL_QUERY_EDITS_CHANGED_STATEMENT_H

// Selects the nodes, ways and relations the change log lists inside a date
// window, or, as a clause of a query, keeps only those.

#include <memory>
#include <string>
#include <vector>

#include "query/edits/change_window.h"
#include "query/statement.h"

class Changed_Statement : public Output_Statement {
 public:
  Changed_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  std::string get_name() const override { return "changed"; }
  void execute(Resource_Manager& rman) override;
  // Each call hands out another constraint; the statement owns them all.
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

  // Recomputed at every call: a difference request runs the statement
  // under changing dates.
  Change_Window window(Resource_Manager& rman) const;
  // Given as "init": the clause then keeps every element, the window still
  // runs up to `until`.
  bool since_is_init() const { return since_is_init_; }

 private:
  uint64_t since_;
  uint64_t until_;
  bool since_is_init_ = false;
  std::vector<std::unique_ptr<Query_Constraint>> constraints_;
};

#endif
