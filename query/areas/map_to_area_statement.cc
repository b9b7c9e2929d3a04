/*
 * Maps the current and attic ways and relations of an input set to area ids and collects the
 * stored area skeletons with those ids into the output set; nodes get no area here. The ids are
 * sorted and deduplicated, then the whole area skeleton file is scanned, as nothing here maps an
 * id to the index its skeleton is stored under.
 */
#include "query/areas/map_to_area_statement.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "elements/set.h"
#include "query/area_files.h"
#include "query/area_usage_flags.h"
#include "query/areas/area_ids.h"
#include "query/escaping.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/block_backend.h"
#include "storage/settings.h"
#include "storage/transaction.h"

namespace {

const char* const ELEMENT = "map-to-area";

Generic_Statement_Maker<Map_To_Area_Statement> statement_maker(ELEMENT);

// Ids outside their kind's range have no area of their own.
template <typename Index, typename Object>
void add_area_ids(const std::map<Index, std::vector<Object>>& elements,
                  std::optional<uint32_t> (*area_id)(uint64_t), std::vector<uint32_t>& ids) {
  // area_id is one of the per-kind mappings; elements it gives no value for are skipped.
  for (const auto& entry : elements)
    for (const Object& element : entry.second)
      if (std::optional<uint32_t> id = area_id(element.id.value)) ids.push_back(*id);
}

}  // namespace

Map_To_Area_Statement::Map_To_Area_Statement(int line_number, const Attributes& attributes,
                                             Parsed_Query&)
    : Output_Statement(line_number) {
  area_usage_flags().map_to_area_built = true;
  Attributes allowed = {{"from", "_"}, {"into", "_"}};
  eval_attributes_array(ELEMENT, allowed, attributes);
  input_ = allowed["from"];
  set_output(allowed["into"]);
}

void Map_To_Area_Statement::execute(Resource_Manager& rman) {
  std::vector<uint32_t> ids;
  if (const Set* input = rman.get_set(input_)) {
    add_area_ids(input->ways, way_area_id, ids);
    add_area_ids(input->relations, relation_area_id, ids);
    add_area_ids(input->attic_ways, way_area_id, ids);
    add_area_ids(input->attic_relations, relation_area_id, ids);
  }
  // Sorted and unique, so front() and back() bound the range and binary_search works; an area
  // reached from both a current and an attic version is listed once.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  Set into;
  // No ids, or an area file without blocks, skips reading altogether.
  if (!ids.empty() &&
      area_file_holds_blocks(*rman.area_transaction_for_reading(), area_settings().AREAS)) {
    // Through the area transaction: in a rules run that is the one the
    // areas are written to.
    Block_Backend<Uint31_Index, Area_Skeleton> db(
        rman.area_transaction_for_reading()->data_index(area_settings().AREAS));
    // Every skeleton is visited; the range check rejects ids outside the smallest and largest
    // wanted id before the binary search.
    for (auto it = db.begin_flat(); !(it == db.end_flat()); ++it) {
      const uint32_t id = it.object().id;
      if (id >= ids.front() && id <= ids.back() && std::binary_search(ids.begin(), ids.end(), id))
        into.areas[it.index()].push_back(it.object());
    }
  }
  transfer_output(rman, into);
  rman.health_check(*this, 0, 0);
}

std::string Map_To_Area_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<map-to-area";
  if (input_ != "_") result += " from=\"" + xml_escaper(input_) + "\"";
  return result + dump_xml_result_name() + "/>\n";
}

std::string Map_To_Area_Statement::dump_compact_ql(const std::string&) const {
  return (input_ == "_" ? "" : "." + input_ + " ") + "map_to_area" + dump_ql_result_name() + ";";
}

std::string Map_To_Area_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
