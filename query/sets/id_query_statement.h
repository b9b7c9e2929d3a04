#ifndef TESSEL_QUERY_SETS_ID_QUERY_STATEMENT_H
#define TESSEL_QUERY_SETS_ID_QUERY_STATEMENT_H

// Selects elements of one kind by their ids. On its own it fetches them;
// as a query clause it tells the query which ids and index ranges to read
// and keeps only the listed elements.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "query/statement.h"

class Id_Query_Statement : public Output_Statement {
 public:
  enum Type { any = 0, node = 1, way = 2, relation = 4, area = 8 };

  // A range may not stand for more ids than this: it is expanded before
  // anything can check the memory limit.
  static constexpr uint64_t MAX_RANGE_LENGTH = 1000000;

  Id_Query_Statement(int line_number, const Attributes& attributes,
                     Parsed_Query& global_settings);
  // The compact clause's ids after its first, read like "ref_" attributes
  // but without a table entry each: a list can hold any number of them.
  Id_Query_Statement(int line_number, const Attributes& attributes,
                     Parsed_Query& global_settings, const std::vector<std::string>& more_refs);

  std::string get_name() const override { return "id-query"; }
  void execute(Resource_Manager& rman) override;
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override;

  int get_type() const { return type; }
  // Sorted ascending, without duplicates.
  const std::vector<uint64_t>& get_ids() const { return ids; }
  // True when the clause speaks for elements of that type.
  bool covers(Type kind) const { return type == any || type == kind; }

 private:
  void read_ids(const Attributes& given, const Attributes& values,
                const std::vector<std::string>& more_refs);
  std::string type_word() const;

  int type = any;
  std::vector<uint64_t> ids;
  std::vector<std::unique_ptr<Query_Constraint>> constraints;
};

#endif
