#ifndef TESSEL_QUERY_AREAS_MAKE_AREA_STATEMENT_H
#define TESSEL_QUERY_AREAS_MAKE_AREA_STATEMENT_H

// Makes one area in a rules run: the first element of the pivot set gives
// the area its id and tags, the ways of the outline set its border. The
// area is queued in the area updater and, unless told otherwise, returned.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "query/statement.h"
#include "storage/area_records.h"

class Make_Area_Statement : public Output_Statement {
 public:
  Make_Area_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  std::string get_name() const override { return "make-area"; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

  // Kind (1 node, 2 way, 4 relation, 0 none) and id of the set's first
  // current node, else way, else relation.
  struct Pivot_Element {
    int type = 0;
    uint64_t id = 0;
    uint32_t index = 0;
  };
  static Pivot_Element detect_pivot(const Set& pivot);
  // The smallest node id that ends an odd number of ways, 0 when the
  // outline is closed.
  static uint64_t check_node_parity(const Set& outline);
  // The area blocks of the outline's ways. False when a way has a node
  // missing from the set, so the outline cannot be completed. `odd` tells
  // whether the outline crosses the antimeridian an odd number of times.
  static bool create_area_blocks(std::map<Uint31_Index, std::vector<Area_Block>>& blocks,
                                 bool& odd, uint32_t id, const Set& outline);

 private:
  std::string input_;
  std::string pivot_;
  bool return_area_ = true;
};

#endif
