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

bool is_leaf(const Token_Node_Ptr& node) { return !node->lhs && !node->rhs; }

// Splits "keyword.set" into the keyword node and the set name. "<" and ">"
// bind as operators, so "<.a" arrives as "<" over a "." without a left
// operand. Returns no node (index 0) when the shape is none of these.
Token_Node_Ptr split_input(const Token_Node_Ptr& node, std::string& from) {
  from = "_";
  if (node->token == "." && node->lhs && node->rhs) {
    if (!is_leaf(node.rhs())) return Token_Node_Ptr(*node.tree(), 0);
    from = node.rhs()->token;
    return node.lhs();
  }
  if ((node->token == "<" || node->token == ">") && !node->lhs && node->rhs) {
    const Token_Node_Ptr set = node.rhs();
    if (set->token != "." || set->lhs || !set->rhs || !is_leaf(set.rhs()))
      return Token_Node_Ptr(*node.tree(), 0);
    from = set.rhs()->token;
  }
  return node;
}

// The clause as written, its tokens joined, for the message about a clause
// that cannot be read; a long clause is cut short. Walked with a list of
// pending steps: a clause can be a list of any length.
std::string clause_text(const Token_Node_Ptr& top) {
  constexpr std::size_t kLongest = 60;
  enum Step { enter, emit, close };
  const Token_Tree& tree = *top.tree();
  std::string text;
  std::vector<std::pair<uint32_t, Step>> pending = {{top.pos(), enter}};
  while (!pending.empty() && text.size() <= kLongest) {
    const auto [index, step] = pending.back();
    pending.pop_back();
    const Token_Node& node = tree.tree[index];
    if (step == enter) {
      pending.emplace_back(index, emit);
      if (node.lhs) pending.emplace_back(node.lhs, enter);
    } else if (step == emit) {
      text += node.token;
      if (node.token == "(" || node.token == "[" || node.token == "{")
        pending.emplace_back(index, close);
      if (node.rhs) pending.emplace_back(node.rhs, enter);
    } else {
      text += node.token == "(" ? ")" : node.token == "[" ? "]" : "}";
    }
  }
  return text.size() > kLongest ? text.substr(0, kLongest) + "..." : text;
}

// A maker that builds nothing says why: the query would else run without
// the clause.
Statement* malformed(const Token_Node_Ptr& clause, Error_Output* error_output) {
  if (error_output)
    error_output->add_parse_error("Malformed recursion clause \"" + clause_text(clause) + "\".",
                                  clause.line());
  return nullptr;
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
    const Token_Node_Ptr keyword_node = split_input(node, from);
    const std::string& keyword = keyword_node->token;
    const auto message = produces.find(keyword);
    if (!keyword_node.pos() || !is_leaf(keyword_node) || message == produces.end())
      return malformed(tree_it, error_output);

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
                              Parsed_Query& global_settings, Error_Output* error_output) override {
    static const std::map<std::string, std::string> types = {
        {">>", "down-rel"}, {"<<", "up-rel"}, {">", "down"}, {"<", "up"}};
    std::string from;
    const Token_Node_Ptr keyword_node = split_input(tree_it, from);
    const auto type = types.find(keyword_node->token);
    // Only the "<.a" shape leaves an operand below the keyword.
    if (!keyword_node.pos() || type == types.end() || keyword_node->lhs ||
        (keyword_node->rhs && keyword_node.pos() != tree_it.pos()))
      return malformed(tree_it, error_output);
    return new Recurse_Statement(tree_it.line(),
                                 {{"from", from}, {"into", into}, {"type", type->second}},
                                 global_settings);
  }
};

Typed_Criterion_Maker typed_criterion_maker;
Closure_Criterion_Maker closure_criterion_maker;

}  // namespace
