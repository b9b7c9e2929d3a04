/*
 * Builds the "query" statement, which sorts each substatement into tag filters (has-kv statements)
 * or criterion constraints, and prints itself back as XML or QL. The constructor turns the "type"
 * attribute into bits through a name table. If the request has a valid request-wide bbox, it also
 * builds a bbox-query statement by name, so that box's constraint comes before any clause added
 * later. After that, add_statement is called once per substatement. clause_statements keeps the
 * text order for the dumps, while request_box is left out of them.
 */
#include "query/tags/query_statement.h"

#include <cstdio>
#include <map>

#include "query/area_usage_flags.h"
#include "query/parsed_query.h"
#include "query/statement_factory.h"
#include "query/tags/has_kv_statement.h"

namespace {

Generic_Statement_Maker<Query_Statement> query_maker("query");

// Names that select several types are the sum of their bits: "nwr" is 1+2+4 = 7 and "nr" is 1+4 =
// 5. "area" (16) is never combined with another type.
const std::map<std::string, int>& type_bits() {
  static const std::map<std::string, int> bits = {
      {"node", 1}, {"way", 2}, {"relation", 4}, {"derived", 8}, {"nwr", 7},
      {"nw", 3},   {"wr", 6},  {"nr", 5},       {"area", 16}};
  return bits;
}

}  // namespace

Query_Statement::Query_Statement(int line_number, const Attributes& attributes,
                                 Parsed_Query& global_settings)
    : Output_Statement(line_number) {
  Attributes allowed = {{"into", "_"}, {"type", ""}};
  eval_attributes_array(get_name(), allowed, attributes);
  set_output(allowed["into"]);

  // A missing "type" keeps the default "", which is not in the table, so it takes the error
  // branch.
  auto it = type_bits().find(allowed["type"]);
  if (it == type_bits().end()) {
    add_static_error(
        "For the attribute \"type\" of the element \"query\" the only allowed values are "
        "\"node\", \"way\", \"relation\", \"nwr\", \"nw\", \"wr\", \"nr\", or \"area\".");
  } else {
    element_types = it->second;
    // An area query makes the request open the area files.
    if (element_types == area) area_usage_flags().area_type_query_built = true;
  }
  if (global_settings.get_global_bbox().valid()) restrict_to_request_box(global_settings);
}

namespace {

// Enough digits that the text reads back as the same double.
std::string exact_text(double value) {
  char buffer[32];
  // "%.17g" gives 0.1 as "0.10000000000000001", which reads back as the same double, so the box
  // does not drift when it is passed as text.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

}  // namespace

// The box statement belongs to another statement family; it is found by
// its element name so that this family need not know it. A query must
// never run without the box it was asked to keep to.
void Query_Statement::restrict_to_request_box(Parsed_Query& global_settings) {
  Statement_Maker* maker = Statement::maker_by_name().find("bbox-query");
  if (!maker) {
    add_static_error("The request-wide bbox cannot be applied: no bbox-query statement.");
    return;
  }
  const Bbox_Double& bbox = global_settings.get_global_bbox();
  const Attributes box = {{"s", exact_text(bbox.south)},
                          {"w", exact_text(bbox.west)},
                          {"n", exact_text(bbox.north)},
                          {"e", exact_text(bbox.east)}};
  request_box.reset(maker->create_statement(0, box, global_settings));
  // A bbox statement that yields no constraint is still kept, but it restricts nothing.
  if (Query_Constraint* constraint = request_box ? request_box->get_query_constraint() : nullptr)
    clause_constraints.push_back(constraint);
}

void Query_Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  // Has-kv substatements give no constraint. They become filters and are kept in clause_statements
  // only so the dumps reproduce them.
  if (auto* has_kv = dynamic_cast<Has_Kv_Statement*>(statement)) {
    clause_statements.push_back(statement);
    const std::string& key = has_kv->get_key();
    const std::string value = has_kv->get_value();
    const Regular_Expression* key_regex = has_kv->get_key_regex();
    const Regular_Expression* value_regex = has_kv->get_value_regex();
    const bool negated = has_kv->get_negation();
    // The order of checks matters: a key pattern wins, then a value pattern, then a plain value.
    // Whether the filter is negated only chooses which list it goes to.
    if (key_regex) {
      // Without a value pattern the has-kv has reported an error already.
      if (value_regex && !negated)
        filters.regkey_regex_filters.emplace_back(key_regex, value_regex);
    } else if (value_regex) {
      (negated ? filters.key_regex_negations : filters.key_regex_filters)
          .emplace_back(key, value_regex);
    } else if (!value.empty()) {
      (negated ? filters.key_value_negations : filters.key_value_filters).emplace_back(key, value);
    } else {
      // An empty value with no pattern only checks that the key is present, as in [name].
      filters.key_filters.push_back(key);
    }
    return;
  }
  // Any other statement is accepted only if it supplies a constraint; otherwise it is reported as
  // an invalid substatement.
  if (Query_Constraint* constraint = statement->get_query_constraint()) {
    clause_constraints.push_back(constraint);
    clause_statements.push_back(statement);
    return;
  }
  substatement_error(get_name(), statement);
}

std::string Query_Statement::type_word() const {
  switch (element_types) {
    case 1: return "node";
    case 2: return "way";
    case 3: return "nw";
    case 4: return "relation";
    case 5: return "nr";
    case 6: return "wr";
    case 7: return "nwr";
    case 8: return "derived";
    case 16: return "area";
    // A refused type prints as nothing, so the dump reads back to the same
    // refusal instead of to an area query.
    default: return "";
  }
}

std::string Query_Statement::dump_xml(const std::string& indent) const {
  std::string result =
      indent + "<query" + dump_xml_result_name() + " type=\"" + type_word() + "\">\n";
  for (const Statement* clause : clause_statements) result += clause->dump_xml(indent + "  ");
  return result + indent + "</query>\n";
}

std::string Query_Statement::dump_subquery_map_ql(const std::string& indent, bool pretty) const {
  std::string result = (pretty ? indent : "") + type_word();
  int others = 0;
  // "item" clauses are printed right after the type word, and the others are only counted to
  // decide the layout.
  for (const Statement* clause : clause_statements) {
    if (clause->get_name() == "item")
      result += clause->dump_ql_in_query("");
    else
      ++others;
  }
  // Non-item clauses go on their own lines only in pretty mode and when there are at least two.
  // For example, indent "  " gives the separator "\n    ".
  const std::string separator = pretty && others >= 2 ? "\n  " + indent : "";
  for (const Statement* clause : clause_statements)
    if (clause->get_name() != "item") result += separator + clause->dump_ql_in_query("");
  // The caller passes "(bbox)" as the indent to ask for the bbox clause. Area queries never get
  // it.
  if (indent == "(bbox)" && element_types != area) result += "(bbox)";
  const std::string suffix = dump_ql_result_name();
  // The result name moves to its own line only when the clauses were split over lines.
  if (!separator.empty() && !suffix.empty()) result += "\n  " + indent;
  return result + suffix + ";";
}
