#ifndef TESSEL_QUERY_OSM_SCRIPT_STATEMENT_H
#define TESSEL_QUERY_OSM_SCRIPT_STATEMENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "query/compile_limits.h"
#include "query/statement.h"

// The time and memory limits that a root's attributes ("timeout",
// "element-limit") set, the defaults for those not given. A value that is
// not a positive integer leaves the default here; the root reports it.
Request_Limits request_limits(const Statement::Attributes& attributes);

// The root of a request: its attributes carry the settings of the whole
// request (limits, output format, global box, dates, difference mode).
class Osm_Script_Statement : public Statement {
 public:
  Osm_Script_Statement(int line_number, const Attributes& attributes,
                       Parsed_Query& global_settings);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "osm-script"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager& rman) override;

  // A request's settings are printed back from the parse's dump statements,
  // which see the attributes as given; the root itself prints nothing.
  std::string dump_xml(const std::string&) const override { return ""; }
  std::string dump_compact_ql(const std::string&) const override { return ""; }
  std::string dump_pretty_ql(const std::string&) const override { return ""; }

  uint32_t get_max_allowed_time() const { return max_allowed_time_; }
  uint64_t get_max_allowed_space() const { return max_allowed_space_; }
  uint64_t get_desired_timestamp() const { return desired_timestamp_; }
  uint64_t get_comparison_timestamp() const { return comparison_timestamp_; }
  bool get_add_deletion_info() const { return add_deletion_info_; }

  void set_factory(Statement::Factory* factory) { factory_ = factory; }

 private:
  void read_bbox(const std::string& value);
  void execute_substatements(Resource_Manager& rman);

  std::vector<Statement*> substatements_;
  uint64_t desired_timestamp_;
  uint64_t comparison_timestamp_ = 0;
  bool add_deletion_info_ = false;
  uint32_t max_allowed_time_ = 0;
  uint64_t max_allowed_space_ = 0;
  Statement::Factory* factory_ = nullptr;
  Parsed_Query& global_settings_;
};

#endif
