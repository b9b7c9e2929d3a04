// The recursion clauses of a query: "r", "w", "bn", "bw", "br" with an
// optional input set and role or position list, and "<", "<<", ">", ">>"
// with an optional input set. Both become recurse statements through the
// same attribute map as the XML element.

#include <map>
#include <string>
#include <vector>

#include "language/token_helpers.h"
#include "query/error_output.h"
#include "query/recurse/recurse_statement.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace {

// Splits "keyword.set" into the keyword node and the set name.
Token_Node_Ptr split_input(const Token_Node_Ptr& node, std::string& from) {
  if (node->token == "." && node->rhs) {
    from = node.rhs()->token;
    return node.lhs();
  }
  from = "_";
  return node;
}

struct Typed_Keyword {
  const char* keyword;
  const char* query_type;
  const char* recurse_type;
};

const Typed_Keyword typed_keywords[] = {
    {"r", "relation", "relation-relation"}, {"r", "way", "relation-way"},
    {"r", "node", "relation-node"},         {"r", "nwr", "relation-nwr"},
    {"r", "nw", "relation-nw"},             {"r", "wr", "relation-wr"},
    {"r", "nr", "relation-nr"},             {"w", "node", "way-node"},
    {"br", "relation", "relation-backwards"}, {"bw", "relation", "way-relation"},
    {"bn", "relation", "node-relation"},    {"bn", "way", "node-way"},
    {"bn", "wr", "node-wr"},
};

const std::map<std::string, std::string> produces = {
    {"r", "nodes, ways, or relations"}, {"w", "nodes"}, {"br", "relations"},
    {"bw", "relations"},                {"bn", "ways or relations"}};

class Typed_Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Typed_Criterion_Maker() {
    for (const char* keyword : {"w", "r", "bn", "bw", "br"})
      Statement::maker_by_ql_criterion().add(keyword, this, "Typed_Criterion_Maker");
  }

  bool can_standalone(const std::string& type) override { return type != "nwr"; }

  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string& type,
                              const std::string& into, Statement::Factory&,
                              Parsed_Query& global_settings, Error_Output* error_output) override {
    const int line = tree_it.line();
    // Values are met from the last written to the first; the one right
    // after ":" comes last.
    std::vector<std::string> values;
    bool restricted = false;
    Token_Node_Ptr node = tree_it;
    while (node->token == "," && node->lhs && node->rhs) {
      values.push_back(node.rhs()->token);
      node = node.lhs();
    }
    if (node->token == ":" && node->rhs) {
      values.push_back(decode_json(node.rhs()->token, error_output));
      restricted = true;
      node = node.lhs();
    }
    std::string from;
    const std::string keyword = split_input(node, from)->token;
    const auto message = produces.find(keyword);
    if (message == produces.end()) return nullptr;

    Statement::Attributes attributes = {{"from", from}, {"into", into}};
    for (const Typed_Keyword& entry : typed_keywords)
      if (keyword == entry.keyword && type == entry.query_type)
        attributes["type"] = entry.recurse_type;
    if (!attributes.count("type") && error_output)
      error_output->add_parse_error(
          "A recursion from type '" + keyword + "' produces " + message->second + ".", line);

    if (restricted) {
      if (keyword == "r" || type == "relation") {
        attributes["role"] = values.back();
        attributes["role-restricted"] = "yes";
      } else if (keyword == "w" || type == "way") {
        std::string positions;
        for (size_t i = 0; i < values.size(); ++i) positions += (i ? "," : "") + values[i];
        attributes["pos"] = positions;
      } else if (error_output) {
        error_output->add_parse_error(
            "A recursion of type '" + keyword + "' cannot have restrictions.", line);
      }
    }
    return new Recurse_Statement(line, attributes, global_settings);
  }
};

class Closure_Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Closure_Criterion_Maker() {
    for (const char* keyword : {"<", "<<", ">", ">>"})
      Statement::maker_by_ql_criterion().add(keyword, this, "Closure_Criterion_Maker");
  }

  bool can_standalone(const std::string&) override { return false; }

  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string&,
                              const std::string& into, Statement::Factory&,
                              Parsed_Query& global_settings, Error_Output*) override {
    static const std::map<std::string, std::string> types = {
        {">>", "down-rel"}, {"<<", "up-rel"}, {">", "down"}, {"<", "up"}};
    std::string from;
    const auto type = types.find(split_input(tree_it, from)->token);
    if (type == types.end()) return nullptr;
    return new Recurse_Statement(tree_it.line(),
                                 {{"from", from}, {"into", into}, {"type", type->second}},
                                 global_settings);
  }
};

Typed_Criterion_Maker typed_criterion_maker;
Closure_Criterion_Maker closure_criterion_maker;

}  // namespace
