/*
 * Builds a recurse statement from its attribute map, checks the type, role and position list
 * against the kind, and prints the statement back as XML or as query language. One table indexed
 * by kind holds each kind's XML name, query keyword and target type, so the constructor's lookup
 * and every printer read the same row; the enum in the header must follow the table's row order. A
 * bad attribute is recorded as a static error and construction goes on, leaving the type invalid
 * or the restriction unset.
 */
#include "query/recurse/recurse_statement.h"

#include <algorithm>
#include <cstdlib>

#include "language/ql_literal.h"
#include "query/escaping.h"
#include "query/recurse/kind_groups.h"
#include "query/statement_factory.h"

namespace {

using tessel::recurse::takes_positions;
using tessel::recurse::takes_role;

// xml is the value of the type attribute, ql the query keyword, and target the element type
// written before the keyword in compact query language; target is empty for the closure kinds,
// which print without a type.
struct Kind_Text {
  const char* xml;
  const char* ql;
  const char* target;
};

// Indexed by kind; kind 0 stands for an invalid type attribute.
const Kind_Text kind_texts[] = {
    {"void", "", ""},
    {"relation-relation", "r", "relation"},
    {"relation-backwards", "br", "relation"},
    {"relation-way", "r", "way"},
    {"relation-node", "r", "node"},
    {"relation-nwr", "r", "nwr"},
    {"relation-nw", "r", "nw"},
    {"relation-wr", "r", "wr"},
    {"relation-nr", "r", "nr"},
    {"way-node", "w", "node"},
    {"way-relation", "bw", "relation"},
    {"node-relation", "bn", "relation"},
    {"node-way", "bn", "way"},
    {"node-wr", "bn", "wr"},
    {"down", ">", ""},
    {"down-rel", ">>", ""},
    {"up", "<", ""},
    {"up-rel", "<<", ""},
};
// Eighteen rows, so the valid kinds are 1 to 17 and every range check below compares against this
// count.
constexpr int kind_count = int(sizeof(kind_texts) / sizeof(kind_texts[0]));

// Joins with commas and no spaces, e.g. {1, 3} gives "1,3"; an empty list gives "".
std::string number_list(const std::vector<int>& numbers) {
  std::string result;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i) result += ",";
    result += std::to_string(numbers[i]);
  }
  return result;
}

Generic_Statement_Maker<Recurse_Statement> statement_maker("recurse");

}  // namespace

Recurse_Statement::Recurse_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Output_Statement(line_number) {
  // Defaults: "_" for both sets, no role, not restricted, no positions.
  Attributes allowed = {{"from", "_"}, {"into", "_"},          {"type", ""},
                        {"role", ""},  {"role-restricted", "no"}, {"pos", ""}};
  eval_attributes_array(get_name(), allowed, attributes);

  input = allowed["from"];
  set_output(allowed["into"]);

  // Starts at 1 so the "void" row never matches; an empty or unknown type leaves type at invalid.
  for (int kind = 1; kind < kind_count; ++kind)
    if (allowed["type"] == kind_texts[kind].xml) type = kind;
  if (type == invalid)
    add_static_error(
        "For the attribute \"type\" of the element \"recurse\" the only allowed values are "
        "\"relation-relation\", \"relation-backwards\",\"relation-way\", \"relation-node\", "
        "\"way-node\", \"way-relation\",\"node-relation\", \"node-way\", \"down\", "
        "\"down-rel\", \"up\", or \"up-rel\".");

  const std::string& role_text = allowed["role"];
  // role-restricted="yes" with an empty role still restricts, to the empty role; the query form
  // stores a quoted empty role this way.
  if (!role_text.empty() || allowed["role-restricted"] == "yes") {
    if (takes_role(type)) {
      role = role_text;
      restrict_to_role = true;
    } else {
      add_static_error(
          "A role can only be specified for values \"relation-relation\", "
          "\"relation-backwards\",\"relation-way\", \"relation-node\", \"way-relation\",or "
          "\"node-relation\".");
    }
  }

  const std::string& pos_text = allowed["pos"];
  if (!pos_text.empty()) {
    if (takes_positions(type))
      read_positions(pos_text);
    else
      add_static_error(
          "A position list can only be specified for values \"way-node\" or \"node-way\".");
    // Positions are kept ascending whatever order they were written in, so the dumps print them
    // sorted.
    std::sort(pos.begin(), pos.end());
  }
}

Recurse_Statement::~Recurse_Statement() = default;

// Each comma starts a new piece, so "3,,5" reads as 3, 0, 5 and the empty middle piece is reported
// as invalid; a trailing comma does the same.
void Recurse_Statement::read_positions(const std::string& text) {
  std::string::size_type start = 0;
  while (true) {
    const auto end = text.find(',', start);
    const std::string piece =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Read like atoll: blanks, a sign, digits up to the first other byte;
    // only the low 32 bits are kept.
    const int value = int(uint32_t(uint64_t(std::strtoll(piece.c_str(), nullptr, 10))));
    pos.push_back(value);
    if (value == 0) add_static_error("Invalid pos '" + piece + "' in positions list.");
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// Out-of-range kinds, invalid included, give an empty string here and in the query keyword, but
// "void" in XML.
std::string Recurse_Statement::to_target_type(int type) {
  return type >= 1 && type < kind_count ? kind_texts[type].target : "";
}

std::string Recurse_Statement::to_xml_representation(int type) {
  return type >= 1 && type < kind_count ? kind_texts[type].xml : "void";
}

std::string Recurse_Statement::to_ql_representation(int type) {
  return type >= 1 && type < kind_count ? kind_texts[type].ql : "";
}

std::string Recurse_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<recurse";
  // The default set "_" is left out, here and for into below.
  if (input != "_") result += " from=\"" + xml_escaper(input) + "\"";
  result += " type=\"" + to_xml_representation(type) + "\"";
  if (!role.empty()) result += " role=\"" + xml_escaper(role) + "\"";
  // Written apart from role so that a restriction to the empty role still prints.
  if (restrict_to_role) result += " role-restricted=\"yes\"";
  if (!pos.empty()) result += " pos=\"" + number_list(pos) + "\"";
  std::string into = get_result_name();
  if (into != "_") result += " into=\"" + xml_escaper(into) + "\"";
  return result + "/>\n";
}

// A role prints quoted and positions as a bare list, e.g. ":\"outer\"" or ":1,3"; with neither
// there is no colon at all.
std::string Recurse_Statement::restriction_ql() const {
  if (!restrict_to_role && pos.empty()) return "";
  std::string result = ":";
  if (restrict_to_role) result += "\"" + escape_ql_literal(role) + "\"";
  return result + number_list(pos);
}

// e.g. relation-relation from set a restricted to role outer gives (r.a:"outer").
std::string Recurse_Statement::dump_ql_in_query(const std::string&) const {
  return "(" + to_ql_representation(type) + (input != "_" ? "." + input : "") + restriction_ql() +
         ")";
}

std::string Recurse_Statement::dump_compact_ql(const std::string& indent) const {
  // Kinds relation-relation through node-wr print as a query on their target type, e.g.
  // relation-way from a as way(r.a); the closure kinds print as the set then the keyword, e.g. ".a
  // <", each followed by the result name and ";".
  if (type >= relation_relation && type <= node_wr)
    return to_target_type(type) + dump_ql_in_query(indent) + dump_ql_result_name() + ";";
  return (input != "_" ? "." + input + " " : "") + to_ql_representation(type) +
         dump_ql_result_name() + ";";
}

std::string Recurse_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
