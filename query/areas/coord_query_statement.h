#ifndef TESSEL_QUERY_AREAS_COORD_QUERY_STATEMENT_H
#define TESSEL_QUERY_AREAS_COORD_QUERY_STATEMENT_H

// The areas that contain or touch a position, or the positions of the
// nodes of a set.

#include <string>

#include "query/statement.h"

class Coord_Query_Statement : public Output_Statement {
 public:
  Coord_Query_Statement(int line_number, const Attributes& attributes,
                        Parsed_Query& global_settings);

  std::string get_name() const override { return "coord-query"; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  bool has_position() const { return lat_ != 100.0; }

  std::string input_;
  // 100 and 200 stand for "no position given".
  double lat_ = 100.0;
  double lon_ = 200.0;
};

#endif
