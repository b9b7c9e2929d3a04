#ifndef TESSEL_QUERY_TAGS_QUERY_STATEMENT_H
#define TESSEL_QUERY_TAGS_QUERY_STATEMENT_H

// Selects the elements of some element types that pass all its tag
// filters (has-kv substatements) and all its criterion clauses (any
// statement that hands it a Query_Constraint).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "query/statement.h"
#include "query/tags/tag_filters.h"
#include "query/tags/tag_id_collection.h"

class Query_Statement : public Output_Statement {
 public:
  enum Type_Bits { node = 1, way = 2, relation = 4, derived = 8, area = 16 };

  Query_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "query"; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override {
    return dump_subquery_map_ql(indent, false);
  }
  std::string dump_pretty_ql(const std::string& indent) const override {
    return dump_subquery_map_ql(indent, true);
  }

  int get_element_types() const { return element_types; }
  const Tag_Filters& get_filters() const { return filters; }


 private:
  std::string dump_subquery_map_ql(const std::string& indent, bool pretty) const;
  std::string type_word() const;
  void restrict_to_request_box(Parsed_Query& global_settings);

  int element_types = 0;
  Tag_Filters filters;
  std::vector<Query_Constraint*> clause_constraints;
  std::vector<Statement*> clause_statements;
  // The clause of the request-wide box; not part of the query's text.
  std::unique_ptr<Statement> request_box;
};

#endif
