/*
 * Builds an id-query from its attributes: a type word, and ids given as "ref", any number of
 * "ref_" attributes, extra compact-clause texts, or a "lower"/"upper" range. The constructor reads
 * all of them into one sorted, duplicate-free list and reports bad input as static errors. execute
 * fetches the listed elements of the one type into a fresh set and hands it to the output name;
 * get_query_constraint instead hands out an Id_Query_Constraint that reads the same list. The dump
 * methods print the list back, with any range already expanded into single ids.
 */
#include "query/sets/id_query_statement.h"

#include <algorithm>
#include <cstdlib>

#include "elements/collect_listed_elements.h"
#include "elements/set.h"
#include "query/area_files.h"
#include "query/area_usage_flags.h"
#include "query/resource_manager.h"
#include "query/sets/id_lists.h"
#include "query/sets/id_query_constraint.h"
#include "query/statement_factory.h"
#include "storage/block_backend.h"
#include "storage/settings.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"

namespace {

Generic_Statement_Maker<Id_Query_Statement> id_query_maker("id-query");

const uint64_t MAX_32_BIT_ID = 0xffffffffu;

// The leading integer of the text, the way atoll reads it; a negative value
// wraps into the unsigned range.
uint64_t read_id(const std::string& text) {
  // An empty or non-numeric text reads as 0, which read_ids treats as no id.
  return static_cast<uint64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

// Ids above the signed range come from negative texts, which wrap; printed
// so again they read back as the same id, where the positive text would
// stop at the largest signed value.
std::string id_text(uint64_t id) { return std::to_string(static_cast<int64_t>(id)); }

// A name shorter than four characters is compared whole, so plain "ref" does not match and stays
// with the allowed attributes.
bool starts_with_ref_(const std::string& name) { return name.compare(0, 4, "ref_") == 0; }

// Areas have no id-to-index map: the whole area file is read.
void collect_areas(const std::vector<Uint32_Index>& ids, const Statement& stmt,
                   Resource_Manager& rman, std::map<Uint31_Index, std::vector<Area_Skeleton>>& areas) {
  // With no ids the area file is not opened at all.
  if (ids.empty()) return;
  Transaction* transaction = rman.area_transaction_for_reading();
  if (!transaction ||
      !area_file_holds_blocks(*transaction, area_settings().AREAS))
    return;
  Block_Backend<Uint31_Index, Area_Skeleton> db(transaction->data_index(area_settings().AREAS));
  uint32_t count = 0;
  for (auto it = db.begin_flat(); !(it == db.end_flat()); ++it) {
    if (health_check_due(count, areas)) rman.health_check(stmt, 0, eval_map(areas));
    // ids must be sorted; short_ids keeps the ascending order of the statement's list.
    if (std::binary_search(ids.begin(), ids.end(), Uint32_Index(it.object().id)))
      areas[it.index()].push_back(it.object());
  }
}

}  // namespace

Id_Query_Statement::Id_Query_Statement(int line_number, const Attributes& attributes,
                                       Parsed_Query& global_settings)
    : Id_Query_Statement(line_number, attributes, global_settings, {}) {}

Id_Query_Statement::Id_Query_Statement(int line_number, const Attributes& attributes,
                                       Parsed_Query&, const std::vector<std::string>& more_refs)
    : Output_Statement(line_number) {
  Attributes allowed = {{"type", ""}, {"ref", ""}, {"lower", ""}, {"upper", ""}, {"into", "_"}};
  // Every "ref_" name is allowed; a list of many ids is read once, below,
  // and not copied into a second table first.
  Attributes named;
  for (const auto& entry : attributes)
    if (!starts_with_ref_(entry.first)) named.insert(named.end(), entry);
  eval_attributes_array(get_name(), allowed, named);
  set_output(allowed["into"]);

  // An empty type leaves type at any; an unknown word adds an error and also leaves it at any.
  const std::string& type_text = allowed["type"];
  if (type_text == "node") {
    type = node;
  } else if (type_text == "way") {
    type = way;
  } else if (type_text == "relation") {
    type = relation;
  } else if (type_text == "area") {
    type = area;
    // The request then opens the area files.
    area_usage_flags().area_type_id_query_built = true;
  } else if (!type_text.empty()) {
    add_static_error(
        "For the attribute \"type\" of the element \"id-query\" the only allowed values are "
        "\"node\", \"way\", \"relation\", or \"area\".");
  }
  // The full attribute table is passed for the "ref_" entries, and the checked one for ref, lower
  // and upper.
  read_ids(attributes, allowed, more_refs);
}

void Id_Query_Statement::read_ids(const Attributes& given, const Attributes& values,
                                  const std::vector<std::string>& more_refs) {
  // A zero id, including one from an unreadable or missing text, is never listed.
  if (const uint64_t ref = read_id(values.at("ref"))) ids.push_back(ref);
  for (const auto& entry : given) {
    if (!starts_with_ref_(entry.first)) continue;
    if (const uint64_t ref = read_id(entry.second)) ids.push_back(ref);
  }
  for (const std::string& text : more_refs)
    if (const uint64_t ref = read_id(text)) ids.push_back(ref);
  // The range is read only when no single id is given.
  if (ids.empty()) {
    const uint64_t lower = read_id(values.at("lower"));
    const uint64_t upper = read_id(values.at("upper"));
    // With neither ref nor a range given, both bounds read as 0, so this error names "ref".
    if (lower == 0 || upper == 0) {
      add_static_error(
          "For the attribute \"ref\" of the element \"id-query\" the only allowed values are "
          "positive integers.");
    } else if (lower <= upper && upper != UINT64_MAX) {
      // At most MAX_RANGE_LENGTH ids: lower 1 and upper 1000000 differ by 999999 and expand to
      // 1000000 ids, while upper 1000001 is refused.
      if (upper - lower >= MAX_RANGE_LENGTH) {
        add_static_error(
            "For the attributes \"lower\" and \"upper\" of the element \"id-query\" the range "
            "must not hold more than " +
            std::to_string(MAX_RANGE_LENGTH) + " ids.");
      } else {
        for (uint64_t id = lower; id <= upper; ++id) ids.push_back(id);
      }
    }
  }
  // The binary searches of the constraint and of collect_areas depend on this order. Example: ref
  // 7, ref_1 3, ref_2 7 give {3, 7}.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // Way, relation and area ids have 32 bits; a larger id would otherwise
  // select a different element.
  if ((type == way || type == relation || type == area) && !ids.empty() &&
      ids.back() > MAX_32_BIT_ID)
    add_static_error("For the attribute \"ref\" of the element \"id-query\" the ids of ways, "
                     "relations and areas must not exceed 4294967295.");
}

void Id_Query_Statement::execute(Resource_Manager& rman) {
  Set result;
  // Type any fetches nothing, so a standalone query without a type yields an empty set at its
  // output.
  switch (type) {
    case node:
      collect_listed_elements(node_ids(ids), *this, rman, result.nodes, result.attic_nodes);
      break;
    case way:
      collect_listed_elements(short_ids(ids), *this, rman, result.ways, result.attic_ways);
      break;
    case relation:
      collect_listed_elements(short_ids(ids), *this, rman, result.relations, result.attic_relations);
      break;
    case area:
      collect_areas(short_ids(ids), *this, rman, result.areas);
      break;
    default:
      break;
  }
  transfer_output(rman, result);
  rman.health_check(*this, 0, 0);
}

Query_Constraint* Id_Query_Statement::get_query_constraint() {
  // The statement owns each constraint it hands out; every call adds a new one, which stays valid
  // as long as the statement does.
  constraints.push_back(std::make_unique<Id_Query_Constraint>(*this));
  return constraints.back().get();
}

std::string Id_Query_Statement::type_word() const {
  switch (type) {
    case node: return "node";
    case way: return "way";
    case relation: return "relation";
    case area: return "area";
    default: return "";
  }
}

std::string Id_Query_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<id-query type=\"" + type_word() + "\"";
  // Example: ids {3, 7} print as ref="3" ref_1="7"; a range comes out as its expanded ids.
  for (size_t i = 0; i < ids.size(); ++i)
    result += (i == 0 ? std::string(" ref") : " ref_" + std::to_string(i)) + "=\"" +
              id_text(ids[i]) + "\"";
  return result + dump_xml_result_name() + "/>\n";
}

std::string Id_Query_Statement::dump_ql_in_query(const std::string&) const {
  // Example: {3, 7} print as "(id:3,7)" and {3} as "(3)".
  std::string result = ids.size() >= 2 ? "(id:" : "(";
  for (size_t i = 0; i < ids.size(); ++i) result += (i == 0 ? "" : ",") + id_text(ids[i]);
  return result + ")";
}

std::string Id_Query_Statement::dump_compact_ql(const std::string& indent) const {
  // Without a type the type word is empty, and the clause stands alone, as "(id:3,7)".
  return type_word() + dump_ql_in_query(indent) + dump_ql_result_name() + ";";
}

std::string Id_Query_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
