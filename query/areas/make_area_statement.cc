/*
 * Builds one area from a pivot set and an outline set during a rules run. execute picks the pivot
 * element, maps its id to an area id, checks that each way end is shared by an even number of
 * ways, turns the ways into area blocks, closes them and files the area under calc_index of its
 * block indexes. When the resource manager's area updater is an Area_Updater, the area, its blocks
 * and the pivot's tags are queued there and written once the pending blocks exceed
 * MAX_PENDING_BLOCKS. Every early exit still transfers an empty output set, several with a runtime
 * remark.
 */
#include "query/areas/make_area_statement.h"

#include <algorithm>
#include <optional>
#include <set>

#include "elements/area_closing.h"
#include "elements/area_segments.h"
#include "elements/index_arith.h"
#include "elements/node.h"
#include "elements/set.h"
#include "elements/tag_store.h"
#include "elements/way_geometry_store.h"
#include "query/area_updater.h"
#include "query/area_usage_flags.h"
#include "query/areas/area_ids.h"
#include "query/escaping.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"

namespace {

// Element name, passed to the statement maker and to eval_attributes_array.
const char* const ELEMENT = "make-area";

// Pending blocks after which a batch is written, to bound the memory of a
// long rules run.
constexpr uint64_t MAX_PENDING_BLOCKS = 524288;

Generic_Statement_Maker<Make_Area_Statement> statement_maker(ELEMENT);

// Finds the element with the given id by a linear scan and reads only its tags; the result is
// empty when the id is absent or the store has no tags for it.
template <typename Index, typename Skeleton>
std::vector<std::pair<std::string, std::string>> tags_of(
    Transaction& transaction, const std::map<Index, std::vector<Skeleton>>& elements,
    uint64_t id) {
  for (const auto& entry : elements)
    for (const Skeleton& element : entry.second)
      if (uint64_t(element.id.value) == id) {
        // A map holding just this element keeps the prefetch from reading tags for the whole set.
        std::map<Index, std::vector<Skeleton>> one{{entry.first, {element}}};
        Tag_Store<Index, Skeleton> store(transaction);
        store.prefetch_all(one);
        const Tag_List* tags = store.get(entry.first, element);
        return tags ? *tags : Tag_List();
      }
  return {};
}

// Codes as in Pivot_Element: 1 node, 2 way, anything else relation.
const char* kind_name(int type) {
  return type == 1 ? "node" : type == 2 ? "way" : "relation";
}

}  // namespace

Make_Area_Statement::Make_Area_Statement(int line_number, const Attributes& attributes,
                                         Parsed_Query&)
    : Output_Statement(line_number) {
  area_usage_flags().make_area_built = true;
  // pivot defaults to empty and return-area to "yes".
  Attributes allowed = {{"from", "_"}, {"into", "_"}, {"pivot", ""}, {"return-area", "yes"}};
  eval_attributes_array(ELEMENT, allowed, attributes);
  input_ = allowed["from"];
  pivot_ = allowed["pivot"];
  set_output(allowed["into"]);
  // Only "yes" and "no" are accepted; e.g. "false" is a static error and return_area_ stays true.
  if (allowed["return-area"] == "no")
    return_area_ = false;
  else if (allowed["return-area"] != "yes")
    add_static_error("For the attribute \"return-area\" of the element \"make-area\" the only "
                     "allowed values are \"yes\" or \"no\", default is \"yes\".");
}

// Map order makes the first element the front of the lowest non-empty index bucket; the returned
// index is that bucket's value.
Make_Area_Statement::Pivot_Element Make_Area_Statement::detect_pivot(const Set& pivot) {
  for (const auto& entry : pivot.nodes)
    if (!entry.second.empty()) return {1, entry.second.front().id.value, entry.first.value};
  for (const auto& entry : pivot.ways)
    if (!entry.second.empty()) return {2, entry.second.front().id.value, entry.first.value};
  for (const auto& entry : pivot.relations)
    if (!entry.second.empty()) return {4, entry.second.front().id.value, entry.first.value};
  // A pivot set without current elements gives type 0, which execute treats as no pivot.
  return {};
}

uint64_t Make_Area_Statement::check_node_parity(const Set& outline) {
  // Each end node is toggled in or out, so only nodes ending an odd number of ways remain. E.g.
  // one way 1,2,1 inserts then erases node 1 and leaves nothing; ways 1,3 and 3,4 leave {1,4},
  // giving 1.
  std::set<uint64_t> open_ends;
  for (const auto& entry : outline.ways)
    for (const Way_Skeleton& way : entry.second) {
      // Ways with fewer than two nodes have no ends and are ignored.
      if (way.nds.size() < 2) continue;
      for (uint64_t end : {way.nds.front().value, way.nds.back().value})
        if (!open_ends.erase(end)) open_ends.insert(end);
    }
  return open_ends.empty() ? 0 : *open_ends.begin();
}

bool Make_Area_Statement::create_area_blocks(
    std::map<Uint31_Index, std::vector<Area_Block>>& blocks, bool& odd, uint32_t id,
    const Set& outline) {
  // The outline's nodes with full coordinates, sorted by id before each way's geometry is built
  // from them.
  std::vector<Node> nodes;
  for (const auto& entry : outline.nodes)
    for (const Node_Skeleton& node : entry.second)
      nodes.emplace_back(node.id, Quad_Coord(entry.first.value, node.lower_word));
  std::sort(nodes.begin(), nodes.end(), Node_Comparator_By_Id());

  for (const auto& entry : outline.ways)
    for (const Way_Skeleton& way : entry.second) {
      const std::vector<Quad_Coord> coords = make_geometry(way, nodes);
      // A way without its nodes would leave the outline open, and an open
      // outline would fill every cell north of it.
      if (coords.empty() && !way.nds.empty()) return false;
      // Each way for which add_way_to_area_blocks answers true flips odd, so only the parity of
      // that count is kept. On a false return, blocks may already hold earlier ways' blocks;
      // execute then drops them.
      if (add_way_to_area_blocks(coords, id, blocks)) odd = !odd;
    }
  return true;
}

void Make_Area_Statement::execute(Resource_Manager& rman) {
  Set into;
  // A missing pivot set, one with no current element, or a missing outline set gives an empty
  // result without a remark.
  const Set* pivot_set = rman.get_set(pivot_);
  const Pivot_Element pivot = pivot_set ? detect_pivot(*pivot_set) : Pivot_Element();
  const Set* outline = rman.get_set(input_);
  if (pivot.type == 0 || !outline) {
    transfer_output(rman, into);
    return;
  }
  // E.g. "way 42", used in the remarks below.
  const std::string pivot_name = std::string(kind_name(pivot.type)) + " " + std::to_string(pivot.id);

  // Each kind has its own id mapping; an id outside its kind's range gives no value.
  const std::optional<uint32_t> area_id = pivot.type == 1   ? node_area_id(pivot.id)
                                          : pivot.type == 2 ? way_area_id(pivot.id)
                                                            : relation_area_id(pivot.id);
  if (!area_id) {
    runtime_remark("make-area: The id of " + pivot_name +
                   " is outside the range of area ids of its kind; no area is made.\n");
    transfer_output(rman, into);
    return;
  }

  // The parity check runs before any block is made, so an unclosed outline is refused without
  // building blocks.
  const uint64_t open_node = check_node_parity(*outline);
  if (open_node != 0) {
    runtime_remark("make-area: Node " + std::to_string(open_node) +
                   " is contained in an odd number of ways.\n");
    transfer_output(rman, into);
    return;
  }

  std::map<Uint31_Index, std::vector<Area_Block>> blocks;
  bool odd = false;
  if (!create_area_blocks(blocks, odd, *area_id, *outline)) {
    runtime_remark("make-area: The outline of " + pivot_name +
                   " has a way whose nodes are not all in the input set; no area is made.\n");
    transfer_output(rman, into);
    return;
  }
  // An odd count gets a south pole line added before the blocks are closed.
  if (odd) add_south_pole_line(blocks, *area_id);
  // Closing fails when the area would cover more than MAX_AREA_BLOCK_CELLS blocks, the number
  // named in the remark.
  if (!close_area_blocks(blocks, *area_id)) {
    runtime_remark("make-area: The area of " + pivot_name + " covers more than " +
                   std::to_string(MAX_AREA_BLOCK_CELLS) + " blocks; no area is made.\n");
    transfer_output(rman, into);
    return;
  }

  Area_Location location;
  location.id = *area_id;
  for (const auto& entry : blocks) location.block_indexes.push_back(entry.first.value);
  std::sort(location.block_indexes.begin(), location.block_indexes.end());
  // Without blocks there is nothing to file, so no area results.
  if (location.block_indexes.empty()) {
    transfer_output(rman, into);
    return;
  }
  // The area's own index, derived from all its block indexes; 0 is refused.
  const uint32_t index = calc_index(location.block_indexes);
  if (index == 0) {
    transfer_output(rman, into);
    return;
  }

  // Only an Area_Updater receives the area; with another updater or none the area is still
  // returned but not queued.
  if (auto* updater = dynamic_cast<Area_Updater*>(rman.get_area_updater())) {
    Transaction& transaction = *rman.get_transaction();
    // Tags come from the pivot set's element of the pivot's kind, read through the main
    // transaction.
    if (pivot.type == 1)
      location.tags = tags_of(transaction, pivot_set->nodes, pivot.id);
    else if (pivot.type == 2)
      location.tags = tags_of(transaction, pivot_set->ways, pivot.id);
    else
      location.tags = tags_of(transaction, pivot_set->relations, pivot.id);
    updater->set_area(Uint31_Index(index), location);
    updater->add_blocks(blocks);
    // Once more than MAX_PENDING_BLOCKS blocks wait, update() writes the batch.
    if (updater->pending_block_count() > MAX_PENDING_BLOCKS) updater->update();
  }

  if (return_area_) {
    std::vector<Uint31_Index> indexes;
    for (uint32_t block_index : location.block_indexes) indexes.emplace_back(block_index);
    // The returned skeleton sits at the same index given to the updater and lists the sorted block
    // indexes.
    into.areas[Uint31_Index(index)].push_back(Area_Skeleton(*area_id, indexes));
  }
  transfer_output(rman, into);
  rman.health_check(*this);
}

std::string Make_Area_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<make-area";
  if (input_ != "_") result += " from=\"" + xml_escaper(input_) + "\"";
  if (!pivot_.empty()) result += " pivot=\"" + xml_escaper(pivot_) + "\"";
  if (!return_area_) result += " return-area=\"no\"";
  return result + dump_xml_result_name() + "/>\n";
}

std::string Make_Area_Statement::dump_compact_ql(const std::string&) const {
  std::string result = input_ == "_" ? "" : "." + input_ + " ";
  // E.g. from "a", pivot "p" and return-area no give ".a make_area(.p,no)" plus the result name
  // and ";"; the pivot is written with a dot even when empty.
  result += "make_area(." + pivot_ + (return_area_ ? "" : ",no") + ")";
  return result + dump_ql_result_name() + ";";
}

std::string Make_Area_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
