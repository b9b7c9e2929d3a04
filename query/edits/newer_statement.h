#ifndef TESSEL_QUERY_EDITS_NEWER_STATEMENT_H
#define TESSEL_QUERY_EDITS_NEWER_STATEMENT_H

// A query clause only: keeps the elements whose version was made at or
// after a date. On its own it does nothing; block statements refuse it.

#include <memory>
#include <string>
#include <vector>

#include "query/statement.h"

class Newer_Statement : public Statement {
 public:
  Newer_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  std::string get_name() const override { return "newer"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override;

 private:
  uint64_t than_ = 0;
  std::vector<std::unique_ptr<Query_Constraint>> constraints_;
};

#endif
