#ifndef TESSEL_QUERY_AREAS_AREA_QUERY_STATEMENT_H
#define TESSEL_QUERY_AREAS_AREA_QUERY_STATEMENT_H

// Selects the nodes inside stored areas, named by one area id or as the
// areas of an input set; as a clause of a query it restricts any element
// type to those areas.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "query/statement.h"
#include "storage/area_records.h"

class Area_Query_Statement : public Output_Statement {
 public:
  Area_Query_Statement(int line_number, const Attributes& attributes,
                       Parsed_Query& global_settings);

  std::string get_name() const override { return "area-query"; }
  void execute(Resource_Manager& rman) override;
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override;

  const std::string& input() const { return input_; }
  bool by_ref() const { return ref_ > 0; }
  const std::vector<uint32_t>& area_ids() const { return area_ids_; }

  // The block indexes of the area named by ref, read again only when the
  // area files have been written to since.
  const std::set<Uint31_Index>& ref_block_indexes(Resource_Manager& rman);
  // The block indexes of the set's areas; their ids become area_ids().
  void get_ranges(const std::map<Uint31_Index, std::vector<Area_Skeleton>>& areas,
                  std::set<Uint31_Index>& block_indexes);

 private:
  std::string input_;
  int64_t ref_ = 0;
  std::vector<uint32_t> area_ids_;
  std::set<Uint31_Index> block_indexes_;
  // The area write count when block_indexes_ was read; none before.
  std::optional<uint64_t> block_indexes_read_at_;
  std::vector<std::unique_ptr<Query_Constraint>> constraints_;
};

#endif
