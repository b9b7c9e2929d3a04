/*
 * Finds the areas that contain or touch either a position given in the statement or the positions
 * of the current and attic nodes of an input set, and writes them as area skeletons to the output
 * set. Positions are grouped under their tile index with the low eight bits cleared.
 * containing_areas reads the area blocks at those indexes, tests each position against each block
 * and keeps a parity per position and area within each index. Only the ids found that way are then
 * looked up in the area skeleton file, at the parents of the block indexes.
 */
#include "query/areas/coord_query_statement.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/area_block_tests.h"
#include "elements/index_arith.h"
#include "elements/set.h"
#include "query/area_files.h"
#include "query/area_usage_flags.h"
#include "query/escaping.h"
#include "query/number_to_text.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/block_backend.h"
#include "storage/settings.h"
#include "storage/transaction.h"

namespace {

// Element name, passed to the statement maker and to eval_attributes_array.
const char* const ELEMENT = "coord-query";

// Registers the statement under ELEMENT at static initialisation, so the factory can build it by
// name.
Generic_Statement_Maker<Coord_Query_Statement> statement_maker(ELEMENT);

// The longest decimal prefix (blanks, a sign, digits, a point, digits, an
// exponent), 0 without one. strtod alone would also read "0x10" as 16 and
// "inf" or "nan" as numbers.
double leading_number(const std::string& text) {
  // E.g. " -.5e+3x" is read as blanks, sign, no integer digits, fraction 5 and exponent +3, so
  // strtod gets " -.5e+3" and returns -500.
  auto digits_from = [&](std::size_t i) {
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i;
  };
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t integer_start = i;
  i = digits_from(i);
  // A point with no digit on either side counts as no number.
  bool any_digit = i > integer_start;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction_end = digits_from(i + 1);
    any_digit = any_digit || fraction_end > i + 1;
    i = fraction_end;
  }
  // Blanks and a sign alone also end here, so " -" gives 0.
  if (!any_digit) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponent_end = digits_from(j);
    // An 'e' without digits after it stays outside the number, so "7e5" reads 7e5 but "7e" and
    // "7e+" read 7.
    if (exponent_end > j) i = exponent_end;
  }
  // Only the checked prefix reaches strtod, so forms it would read beyond that prefix never get to
  // it.
  return std::strtod(text.substr(0, i).c_str(), nullptr);
}

using Position = std::pair<double, double>;

void register_coord(double lat, double lon, std::set<Uint31_Index>& indexes,
                    std::map<uint32_t, std::vector<Position>>& positions) {
  // Clearing the low eight bits puts all positions of one area block index under one key, the same
  // value containing_areas compares with the index it reads.
  const uint32_t block_index = tile_index(lat, lon) & 0xffffff00u;
  indexes.insert(Uint31_Index(block_index));
  std::vector<Position>& listed = positions[block_index];
  // A position already listed for the block is not added again, so it is tested once against each
  // block.
  if (std::find(listed.begin(), listed.end(), Position(lat, lon)) == listed.end())
    listed.emplace_back(lat, lon);
}

// The map key supplies the index part of each coordinate and each node its lower_word; used for
// both current and attic nodes.
template <typename Node>
void register_nodes(const std::map<Uint32_Index, std::vector<Node>>& nodes,
                    std::set<Uint31_Index>& indexes,
                    std::map<uint32_t, std::vector<Position>>& positions) {
  for (const auto& entry : nodes)
    for (const Node& node : entry.second) {
      const Quad_Coord coord(entry.first.value, node.lower_word);
      register_coord(decode_lat(coord), decode_lon(coord), indexes, positions);
    }
}

// Ids of the areas that contain or touch one of the positions.
std::set<uint32_t> containing_areas(Transaction& transaction,
                                    const std::set<Uint31_Index>& indexes,
                                    const std::map<uint32_t, std::vector<Position>>& positions) {
  std::set<uint32_t> found;
  // For each position and area id, the XOR of the answers of that area's blocks at the current
  // index.
  std::map<Position, std::map<uint32_t, int>> parity;
  // Moves every area with a nonzero parity at any position into found and starts over; parities
  // combine only within one block index. E.g. two blocks of area 7 both answering 1 for a position
  // give 1^1 = 0, so that position does not add area 7.
  auto settle = [&]() {
    for (const auto& position : parity)
      for (const auto& area : position.second)
        if (area.second != 0) found.insert(area.first);
    parity.clear();
  };
  // An area file without blocks holds no areas, so the result is empty.
  if (!area_file_holds_blocks(transaction, area_settings().AREA_BLOCKS)) return found;
  Block_Backend<Uint31_Index, Area_Block> db(transaction.data_index(area_settings().AREA_BLOCKS));
  // The first settle runs on an empty parity map and changes nothing.
  uint32_t current_index = 0;
  // Only the positions' indexes are read, in ascending order, so the blocks of one index arrive
  // together.
  for (auto it = db.begin_discrete(indexes.begin(), indexes.end()); !(it == db.end_discrete());
       ++it) {
    if (it.index().value != current_index) {
      settle();
      current_index = it.index().value;
    }
    // An index without listed positions leaves nothing to test.
    auto listed = positions.find(current_index);
    if (listed == positions.end()) continue;
    const Area_Block& block = it.object();
    // The points are decoded relative to the block's index before each position of that index is
    // checked.
    const std::vector<Block_Point> points = decode_block_points(current_index, block);
    for (const Position& position : listed->second) {
      // ON_AREA_BORDER adds the area at once, whatever its parity; any other nonzero answer is
      // folded into the parity, and 0 changes nothing.
      const int answer = check_area_points(points, ilat(position.first), ilon(position.second));
      if (answer == ON_AREA_BORDER)
        found.insert(block.id);
      else if (answer != 0)
        parity[position][block.id] ^= answer;
    }
  }
  // The last index read has no later index change, so its parities are settled here.
  settle();
  return found;
}

}  // namespace

Coord_Query_Statement::Coord_Query_Statement(int line_number, const Attributes& attributes,
                                             Parsed_Query&)
    : Output_Statement(line_number) {
  // Records in the shared area usage flags that a coord-query was built.
  area_usage_flags().coord_query_built = true;
  // Defaults: read and write the set "_", and lat and lon empty, meaning no position.
  Attributes allowed = {{"from", "_"}, {"into", "_"}, {"lat", ""}, {"lon", ""}};
  eval_attributes_array(ELEMENT, allowed, attributes);
  input_ = allowed["from"];
  set_output(allowed["into"]);
  // With neither coordinate given, lat_ and lon_ keep their defaults and execute reads the nodes
  // of the input set.
  if (allowed["lat"].empty() && allowed["lon"].empty()) return;

  // NaN passes no range comparison, so it is refused explicitly.
  lat_ = leading_number(allowed["lat"]);
  // Giving only one of lat and lon fails, since the empty one is refused here or below; e.g.
  // lat="95" fails the range, lat="45.5" passes.
  if (allowed["lat"].empty() || !(lat_ >= -90.0 && lat_ <= 90.0))
    add_static_error("For the attribute \"lat\" of the element \"coord-query\" the only allowed "
                     "values are floats between -90.0 and 90.0.");
  lon_ = leading_number(allowed["lon"]);
  if (allowed["lon"].empty() || !(lon_ >= -180.0 && lon_ <= 180.0))
    add_static_error("For the attribute \"lon\" of the element \"coord-query\" the only allowed "
                     "values are floats between -180.0 and 180.0.");
}

void Coord_Query_Statement::execute(Resource_Manager& rman) {
  std::set<Uint31_Index> indexes;
  std::map<uint32_t, std::vector<Position>> positions;
  // Without a position, every current and attic node of the input set is a position; a missing
  // input set gives no positions and an empty result.
  if (!has_position()) {
    if (const Set* input = rman.get_set(input_)) {
      register_nodes(input->nodes, indexes, positions);
      register_nodes(input->attic_nodes, indexes, positions);
    }
  } else {
    register_coord(lat_, lon_, indexes, positions);
  }

  Set into;
  // Both the area blocks and the skeletons are read through the area transaction.
  Transaction& transaction = *rman.area_transaction_for_reading();
  const std::set<uint32_t> found = containing_areas(transaction, indexes, positions);
  // The skeleton file is read only when some area was found.
  if (!found.empty()) {
    std::vector<uint32_t> requested;
    for (const Uint31_Index& index : indexes) requested.push_back(index.value);
    // Skeletons are filed under an index made from all their blocks (make-area stores them at
    // calc_index of their block indexes), so they are searched at the parents of the positions'
    // block indexes.
    const std::vector<uint32_t> parents = calc_parents(requested);
    std::set<Uint31_Index> parent_indexes;
    for (uint32_t parent : parents) parent_indexes.insert(Uint31_Index(parent));
    Block_Backend<Uint31_Index, Area_Skeleton> db(transaction.data_index(area_settings().AREAS));
    for (auto it = db.begin_discrete(parent_indexes.begin(), parent_indexes.end());
         !(it == db.end_discrete()); ++it)
      if (found.count(it.object().id)) into.areas[it.index()].push_back(it.object());
  }
  transfer_output(rman, into);
  rman.health_check(*this, 0, 0);
}

std::string Coord_Query_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<coord-query";
  if (input_ != "_") result += " from=\"" + xml_escaper(input_) + "\"";
  // lat is written whenever a position is given and lon whenever lon_ is not 200, which after a
  // constructor without errors is the same case.
  if (has_position()) result += " lat=\"" + to_string(lat_) + "\"";
  if (lon_ != 200.0) result += " lon=\"" + to_string(lon_) + "\"";
  return result + dump_xml_result_name() + "/>\n";
}

std::string Coord_Query_Statement::dump_compact_ql(const std::string&) const {
  std::string result = input_ == "_" ? "" : "." + input_ + " ";
  result += "is_in";
  // E.g. from "a" with lat and lon gives ".a is_in(" then both numbers as to_string writes them,
  // comma-separated, then ")"; without a position just "is_in".
  if (has_position()) result += "(" + to_string(lat_);
  if (lon_ != 200.0) result += "," + to_string(lon_);
  if (has_position()) result += ")";
  return result + dump_ql_result_name() + ";";
}

std::string Coord_Query_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
