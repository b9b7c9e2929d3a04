/*
 * Registers three evaluator makers during static initialisation: one for bare tokens, one for
 * t[...] and one for is_tag(...). Each maker's constructor adds itself to a global lookup table
 * keyed by token or by function name, and the inline variables give one instance per program. This
 * lets the factory build operator trees over arbitrary operand text. The evaluators built this way
 * hand out fixed-text or tag-reading tasks, and the tag readers ask for TAGS so that a prepared
 * context fetches the element's tags.
 */
#ifndef TESSEL_TESTS_QUERY_EVALUATORS_EXPRESSION_HARNESS_H
#define TESSEL_TESTS_QUERY_EVALUATORS_EXPRESSION_HARNESS_H

// The expression harness with stand-in operands for the operator tests:
// literals, t["key"] and is_tag("key") here take any token, so that those
// tests need not link the element functions. They are built only in the
// binaries that include this header; tests of the real element functions
// include expression_core.h instead.

#include "tests/query/evaluators/expression_core.h"

namespace harness {

// A task of one fixed text for every element.
class Text_Task : public Eval_Task {
 public:
  explicit Text_Task(std::string value) : value_(std::move(value)) {}
  using Eval_Task::eval;
  // The key argument is ignored; every call returns the same stored text.
  std::string eval(const std::string*) const override { return value_; }

 private:
  std::string value_;
};

// The token as written; its value is the token with quotes and escapes
// resolved.
class Literal : public Evaluator {
 public:
  Literal(int line, std::string token) : Evaluator(line), token_(std::move(token)) {}
  std::string get_name() const override { return "test-literal"; }
  std::string dump_xml(const std::string& indent) const override {
    return indent + "<test-literal v=\"" + token_ + "\"/>\n";
  }
  // The token comes back verbatim, so printing and reading again reproduce the same literal.
  std::string dump_compact_ql(const std::string&) const override { return token_; }
  Requested_Context request_context() const override { return {}; }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    // The token is decoded when the task is made, not when it is evaluated.
    return std::make_unique<Text_Task>(decode_json(token_, nullptr));
  }
  Eval_Return_Type return_type() const override { return string; }

 private:
  std::string token_;
};

class Literal_Maker : public Statement::Evaluator_Maker {
 public:
  Literal_Maker() { Statement::maker_by_token()[""].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context,
                              Statement::Factory&, Parsed_Query&, Error_Output*) override {
    // Refuses any node with an operand, so an operator node is never read as a literal.
    if (tree_it->lhs || tree_it->rhs)
      return nullptr;
    return new Literal(tree_it.line(), tree_it->token);
  }
};
inline Literal_Maker literal_maker;

// Reads the element's tags: t["key"] gives the value, is_tag("key") 1 or 0.
template <bool presence>
class Tag_Task : public Eval_Task {
 public:
  explicit Tag_Task(std::string key) : key_(std::move(key)) {}
  using Eval_Task::eval;
  // Without an element, is_tag reads as "0" and the tag value as empty text.
  std::string eval(const std::string*) const override { return presence ? "0" : ""; }
  // Only nodes are read here, and a missing tag list counts as no tags. The first entry with the
  // key wins, giving "1" for is_tag or else the value.
  std::string eval(const Element_With_Context<Node_Skeleton>& data,
                   const std::string*) const override {
    if (data.tags)
      for (const auto& [key, value] : *data.tags)
        if (key == key_)
          return presence ? "1" : value;
    return presence ? "0" : "";
  }

 private:
  std::string key_;
};

template <bool presence>
class Tag_Reader : public Evaluator {
 public:
  Tag_Reader(int line, std::string key) : Evaluator(line), key_(std::move(key)) {}
  std::string get_name() const override { return presence ? "test-is-tag" : "test-tag"; }
  std::string dump_xml(const std::string& indent) const override {
    return indent + "<" + get_name() + " k=\"" + key_ + "\"/>\n";
  }
  std::string dump_compact_ql(const std::string&) const override {
    return presence ? "is_tag(\"" + key_ + "\")" : "t[\"" + key_ + "\"]";
  }
  // TAGS is left pending with no set name, for a surrounding statement to bind.
  Requested_Context request_context() const override {
    Requested_Context result;
    result.add_usage(Set_Usage::TAGS);
    return result;
  }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return std::make_unique<Tag_Task<presence>>(key_);
  }
  Eval_Return_Type return_type() const override { return string; }

 private:
  std::string key_;
};

class Tag_Value_Maker : public Statement::Evaluator_Maker {
 public:
  Tag_Value_Maker() { Statement::maker_by_token()["["].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context,
                              Statement::Factory&, Parsed_Query&, Error_Output*) override {
    // Needs the left operand to be exactly "t" plus a right operand; the key is decoded once, at
    // build time.
    if (!tree_it->lhs || tree_it.lhs()->token != "t" || !tree_it->rhs)
      return nullptr;
    return new Tag_Reader<false>(tree_it.line(), decode_json(tree_it.rhs()->token, nullptr));
  }
};
inline Tag_Value_Maker tag_value_maker;

class Is_Tag_Maker : public Statement::Evaluator_Maker {
 public:
  Is_Tag_Maker() { Statement::maker_by_func_name()["is_tag"].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context,
                              Statement::Factory&, Parsed_Query&, Error_Output*) override {
    // is_tag needs an argument; its token is decoded into the key.
    if (!tree_it->rhs)
      return nullptr;
    return new Tag_Reader<true>(tree_it.line(), decode_json(tree_it.rhs()->token, nullptr));
  }
};
inline Is_Tag_Maker is_tag_maker;

}  // namespace harness

#endif
