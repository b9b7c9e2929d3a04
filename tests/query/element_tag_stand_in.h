/*
 * Registers test_tag, test_keyval and test_geom with the statement factory through maker objects
 * held in inline variables, so their constructors add them to maker_by_func_name once for the
 * whole program, before any request is parsed. Each maker checks the call form and builds an
 * evaluator that dumps itself in XML and compact QL, asks through request_context for tags or
 * geometry, and hands out a task. The tasks answer each element kind through
 * TESSEL_EACH_ELEMENT_KIND, one override per kind, and the no-element overload gives the empty
 * text or a null geometry.
 */
#ifndef TESSEL_TESTS_QUERY_ELEMENT_TAG_STAND_IN_H
#define TESSEL_TESTS_QUERY_ELEMENT_TAG_STAND_IN_H

// test_tag("key"): the element's value of a tag, for every element kind, the
// empty text without element or tag; test_keyval(): the element's value for
// the key a convert statement asks for; test_geom(): a copy of the geometry
// prepared for the element. Stand-ins for the element functions in the binaries that
// include this header.

#include <memory>
#include <string>

#include "language/token_helpers.h"
#include "query/error_output.h"
#include "query/evaluator.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace stand_in {

class Tag_Task : public Eval_Task {
 public:
  explicit Tag_Task(std::string key) : key_(std::move(key)) {}
  std::string eval(const std::string*) const override { return ""; }
// One override per element kind, each reading the kind's tags pointer.
#define TESSEL_STAND_IN_EVAL(Kind)                                                       \
  std::string eval(const Element_With_Context<Kind>& data, const std::string*) const    \
      override {                                                                         \
    return lookup(data.tags);                                                            \
  }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_STAND_IN_EVAL)
#undef TESSEL_STAND_IN_EVAL

 private:
  // Scans the tags in order and returns the first value whose key matches; null tags or no match
  // give "", the same as a tag with an empty value.
  template <typename Tags>
  std::string lookup(const Tags* tags) const {
    if (tags)
      for (const auto& [key, value] : *tags)
        if (key == key_)
          return value;
    return "";
  }
  std::string key_;
};

class Element_Tag : public Evaluator {
 public:
  Element_Tag(int line, std::string key) : Evaluator(line), key_(std::move(key)) {}
  std::string get_name() const override { return "test-tag"; }
  std::string dump_xml(const std::string& indent) const override {
    return indent + "<test-tag k=\"" + key_ + "\"/>\n";
  }
  std::string dump_compact_ql(const std::string&) const override {
    return "test_tag(\"" + key_ + "\")";
  }
  // Asking for TAGS is what makes the set prepared with tags, so data.tags is filled when the task
  // runs.
  Requested_Context request_context() const override {
    Requested_Context result;
    result.add_usage(Set_Usage::TAGS);
    return result;
  }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return std::make_unique<Tag_Task>(key_);
  }
  Eval_Return_Type return_type() const override { return string; }

 private:
  std::string key_;
};

class Element_Tag_Maker : public Statement::Evaluator_Maker {
 public:
  Element_Tag_Maker() { Statement::maker_by_func_name()["test_tag"].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context,
                              Statement::Factory&, Parsed_Query&, Error_Output*) override {
    // Only a call with an argument is built; test_tag() without one gets no evaluator here.
    if (tree_it->token != "(" || !tree_it->rhs)
      return nullptr;
    // The argument token is decoded as a JSON string literal, with no error output.
    return new Element_Tag(tree_it.line(), decode_json(tree_it.rhs()->token, nullptr));
  }
};
inline Element_Tag_Maker element_tag_maker;

// The value of the current key, as the generic value of convert reads it.
class Key_Value_Task : public Eval_Task {
 public:
  std::string eval(const std::string*) const override { return ""; }
// A temporary Tag_Task is built for each call from the key the caller passes, so the same task
// serves any key; a null key gives "".
#define TESSEL_STAND_IN_EVAL(Kind)                                                    \
  std::string eval(const Element_With_Context<Kind>& data, const std::string* key) const \
      override {                                                                      \
    return key ? Tag_Task(*key).eval(data, nullptr) : "";                             \
  }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_STAND_IN_EVAL)
#undef TESSEL_STAND_IN_EVAL
};

class Key_Value : public Evaluator {
 public:
  explicit Key_Value(int line) : Evaluator(line) {}
  std::string get_name() const override { return "test-keyval"; }
  std::string dump_xml(const std::string& indent) const override {
    return indent + "<test-keyval/>\n";
  }
  std::string dump_compact_ql(const std::string&) const override { return "test_keyval()"; }
  Requested_Context request_context() const override {
    Requested_Context result;
    result.add_usage(Set_Usage::TAGS);
    return result;
  }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return std::make_unique<Key_Value_Task>();
  }
  Eval_Return_Type return_type() const override { return string; }
};

class Key_Value_Maker : public Statement::Evaluator_Maker {
 public:
  Key_Value_Maker() { Statement::maker_by_func_name()["test_keyval"].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context,
                              Statement::Factory&, Parsed_Query&, Error_Output*) override {
    // Any call form is accepted, whatever its arguments.
    return tree_it->token == "(" ? new Key_Value(tree_it.line()) : nullptr;
  }
};
inline Key_Value_Maker key_value_maker;

class Geometry_Task : public Eval_Geometry_Task {
 public:
  Opaque_Geometry* eval() const override { return nullptr; }
// The copy is released to the caller, which must free it; an element without a prepared geometry
// gives null.
#define TESSEL_STAND_IN_EVAL(Kind)                                           \
  Opaque_Geometry* eval(const Element_With_Context<Kind>& data) const override { \
    return data.geometry ? data.geometry->clone().release() : nullptr;       \
  }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_STAND_IN_EVAL)
#undef TESSEL_STAND_IN_EVAL
};

class Element_Geometry : public Evaluator {
 public:
  explicit Element_Geometry(int line) : Evaluator(line) {}
  std::string get_name() const override { return "test-geom"; }
  std::string dump_xml(const std::string& indent) const override {
    return indent + "<test-geom/>\n";
  }
  std::string dump_compact_ql(const std::string&) const override { return "test_geom()"; }
  Requested_Context request_context() const override {
    Requested_Context result;
    // GEOMETRY makes the set prepare a geometry for each element, which the task then copies.
    result.add_usage(Set_Usage::GEOMETRY);
    return result;
  }
  // There is no string form: callers must go by return_type and ask for the geometry task, as a
  // null string task is all this gives.
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return nullptr;
  }
  std::unique_ptr<Eval_Geometry_Task> get_geometry_task(Prepare_Task_Context&) override {
    return std::make_unique<Geometry_Task>();
  }
  Eval_Return_Type return_type() const override { return geometry; }
};

class Element_Geometry_Maker : public Statement::Evaluator_Maker {
 public:
  Element_Geometry_Maker() { Statement::maker_by_func_name()["test_geom"].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context,
                              Statement::Factory&, Parsed_Query&, Error_Output*) override {
    return tree_it->token == "(" ? new Element_Geometry(tree_it.line()) : nullptr;
  }
};
inline Element_Geometry_Maker element_geometry_maker;

}  // namespace stand_in

#endif
