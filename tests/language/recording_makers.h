/*
 * The objects print back the expression they were made from, and the XML they print reads back
 * into equal objects. text_of flattens a token tree into compact, fully bracketed text.
 * Expression_Maker registers under the empty token and makes Recorded_Expression, which carries
 * that text and the parse context. Criterion_Maker registers under a criterion keyword and makes
 * Recorded_Criterion, which carries the text, the element type and the target set. Each maker
 * registers itself when constructed, so it has to exist before a request is parsed.
 */
#ifndef TESSEL_TESTS_LANGUAGE_RECORDING_MAKERS_H
#define TESSEL_TESTS_LANGUAGE_RECORDING_MAKERS_H

// Stand-ins for the evaluator and criterion makers of the statement
// families: each object records the expression it was made from and prints
// it back, so the grammar can be tested before the families exist.

#include <iostream>
#include <string>

#include "query/evaluator.h"
#include "query/parsed_query.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace recording {

// The expression as compact text, fully bracketed.
inline std::string text_of(const Token_Node_Ptr& node) {
  // Position 0 with an empty token is the empty top slot of a tree with nothing parsed, which
  // prints as nothing.
  if (node.pos() == 0 && node->token.empty())
    return "";
  std::string result = node->lhs ? text_of(node.lhs()) : "";
  // A bracket node's lhs is the name before it, and its closing bracket is derived from the
  // opening one. Example: "f(x, y)" prints as "f(x,y)".
  if (node->token == "(" || node->token == "[" || node->token == "{") {
    const std::string closing = node->token == "(" ? ")" : node->token == "[" ? "]" : "}";
    return result + node->token + (node->rhs ? text_of(node.rhs()) : "") + closing;
  }
  // Any other node prints its left side, its token, then its right side; a leaf is just its token.
  return result + node->token + (node->rhs ? text_of(node.rhs()) : "");
}

class Recorded_Expression : public Evaluator {
 public:
  Recorded_Expression(int line, std::string text, std::string context)
      : Evaluator(line), text_(std::move(text)), context_(std::move(context)) {}
  // Read back from its own XML.
  Recorded_Expression(int line, const Attributes& attributes, Parsed_Query&)
      : Recorded_Expression(line, attributes.at("expr"), attributes.at("context")) {}
  Eval_Return_Type return_type() const override { return string; }
  Requested_Context request_context() const override { return {}; }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return nullptr;
  }
  std::string get_name() const override { return "eval"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}
  std::string dump_xml(const std::string&) const override {
    // The attribute names here are the ones the XML constructor reads back, which keeps a dump
    // readable as a request.
    return "<eval context=\"" + context_ + "\" expr=\"" + text_ + "\"/>\n";
  }
  // Both QL notations print the same text, so compact and pretty output agree.
  std::string dump_compact_ql(const std::string&) const override { return text_; }
  std::string dump_pretty_ql(const std::string&) const override { return text_; }

 private:
  std::string text_;
  std::string context_;
};

class Expression_Maker : public Statement::Evaluator_Maker {
 public:
  // Each construction appends one more pointer under the empty token; one instance is expected per
  // program.
  Expression_Maker() { Statement::maker_by_token()[""].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory&, Parsed_Query&, Error_Output*) override {
    // The context enum is stored as its number in text, so it survives the XML round trip as a
    // string.
    return new Recorded_Expression(tree_it.line(), text_of(tree_it),
                                   std::to_string(static_cast<int>(context)));
  }
};

class Recorded_Criterion : public Statement {
 public:
  Recorded_Criterion(int line, std::string text, std::string type, std::string into)
      : Statement(line), text_(std::move(text)), type_(std::move(type)), into_(std::move(into)) {}
  Recorded_Criterion(int line, const Attributes& attributes, Parsed_Query&)
      : Recorded_Criterion(line, attributes.at("expr"), attributes.at("type"),
                           attributes.at("into")) {}
  std::string get_name() const override { return "criterion"; }
  std::string get_result_name() const override { return into_; }
  void execute(Resource_Manager&) override {}
  std::string dump_xml(const std::string&) const override {
    // The three attributes printed here are the three the attribute constructor reads back.
    return "<criterion expr=\"" + text_ + "\" into=\"" + into_ + "\" type=\"" + type_ +
           "\"/>\n";
  }
  // The criterion prints in brackets, as a criterion appears after a set type in a request.
  std::string dump_compact_ql(const std::string&) const override { return "(" + text_ + ")"; }
  std::string dump_pretty_ql(const std::string&) const override { return "(" + text_ + ")"; }

 private:
  std::string text_;
  std::string type_;
  std::string into_;
};

// Stands alone for node, way and relation, like an id criterion.
class Criterion_Maker : public Statement::Criterion_Maker {
 public:
  explicit Criterion_Maker(const std::string& keyword) {
    // Registers this maker under the given keyword, so one object per keyword is needed.
    Statement::maker_by_ql_criterion().add(keyword, this, "recording::Criterion_Maker");
  }
  // Only these three element types accept the criterion standing alone.
  bool can_standalone(const std::string& type) override {
    return type == "node" || type == "way" || type == "relation";
  }
  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string& type,
                              const std::string& into, Statement::Factory&, Parsed_Query&,
                              Error_Output*) override {
    return new Recorded_Criterion(tree_it.line(), text_of(tree_it), type, into);
  }
};

// Both read back from the XML they print.
inline Generic_Statement_Maker<Recorded_Expression> expression_from_xml("eval");
// Both map their XML element names to the attribute constructors above, so the XML that was
// printed parses back into the same statements.
inline Generic_Statement_Maker<Recorded_Criterion> criterion_from_xml("criterion");

}  // namespace recording

#endif
