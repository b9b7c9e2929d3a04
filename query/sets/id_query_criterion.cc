// The compact form of the id-query: "(id:1,2,3)" or a bare "(123)" among
// the clauses of a query.

#include <algorithm>
#include <string>
#include <vector>

#include "query/sets/id_query_statement.h"
#include "query/token_tree.h"

namespace {

// The id texts of the clause, in the order written: a "," chain of ids,
// its first one after "id:". Only each operand's top text is taken.
std::vector<std::string> id_texts(Token_Node_Ptr node) {
  std::vector<std::string> texts;
  while (node->token == "," && node->lhs && node->rhs) {
    texts.push_back(node.rhs()->token);
    node = node.lhs();
  }
  if (node->token == ":" && node->rhs)
    texts.push_back(node.rhs()->token);
  else
    texts.push_back(node->token);
  std::reverse(texts.begin(), texts.end());
  return texts;
}

class Id_Query_Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Id_Query_Criterion_Maker() { Statement::maker_by_ql_criterion().add("id", this, "Id_Query_Criterion_Maker"); }

  bool can_standalone(const std::string& type) override {
    return type == "node" || type == "way" || type == "relation";
  }

  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string& type,
                              const std::string& into, Statement::Factory&,
                              Parsed_Query& global_settings, Error_Output*) override {
    Statement::Attributes attributes;
    // The mixed types speak for every kind: no type.
    if (type != "nw" && type != "wr" && type != "nr" && type != "nwr") attributes["type"] = type;
    attributes["into"] = into;
    std::vector<std::string> texts = id_texts(tree_it);
    attributes["ref"] = texts[0];
    texts.erase(texts.begin());
    // Made here, not through the factory: the factory adopts what a
    // criterion maker returns.
    return new Id_Query_Statement(tree_it.line(), attributes, global_settings, texts);
  }
};

Id_Query_Criterion_Maker id_query_criterion_maker;

}  // namespace
