/*
 * Declares the map-to-area statement: the constructor takes from and into, execute does the
 * lookup, and the dump methods write it back as XML or QL.
 */
#ifndef TESSEL_QUERY_AREAS_MAP_TO_AREA_STATEMENT_H
#define TESSEL_QUERY_AREAS_MAP_TO_AREA_STATEMENT_H

// The areas made from the ways and relations of a set.

#include <string>

#include "query/statement.h"

class Map_To_Area_Statement : public Output_Statement {
 public:
  Map_To_Area_Statement(int line_number, const Attributes& attributes,
                        Parsed_Query& global_settings);

  std::string get_name() const override { return "map-to-area"; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  // Name of the input set, "_" by default.
  std::string input_;
};

#endif
