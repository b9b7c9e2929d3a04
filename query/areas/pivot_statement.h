#ifndef TESSEL_QUERY_AREAS_PIVOT_STATEMENT_H
#define TESSEL_QUERY_AREAS_PIVOT_STATEMENT_H

// The nodes, ways and relations that the areas of a set were made from,
// read from the current data; as a clause of a query it restricts the
// candidates to them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "query/statement.h"
#include "storage/area_records.h"

class Pivot_Statement : public Output_Statement {
 public:
  Pivot_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  std::string get_name() const override { return "pivot"; }
  void execute(Resource_Manager& rman) override;
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override;

  const std::string& input() const { return input_; }

 private:
  std::string input_;
  std::vector<std::unique_ptr<Query_Constraint>> constraints_;
};

using Area_Map = std::map<Uint31_Index, std::vector<Area_Skeleton>>;

// The pivot ids of the areas, each kind sorted ascending.
std::vector<Uint64> get_node_pivot_ids(const Area_Map& areas);
std::vector<Uint32_Index> get_way_pivot_ids(const Area_Map& areas);
std::vector<Uint32_Index> get_relation_pivot_ids(const Area_Map& areas);

#endif
