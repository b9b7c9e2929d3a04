#ifndef TESSEL_TESTS_QUERY_SETS_STAND_IN_EVALUATORS_H
#define TESSEL_TESTS_QUERY_SETS_STAND_IN_EVALUATORS_H

// Expressions for the tests of the statements that take one (for, if,
// filter): a table from element to value, and XML elements for the
// expression harness's literal and tag stand-ins, so that requests with
// expressions can be written and printed in both notations.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "query/evaluator.h"
#include "query/statement_factory.h"
#include "tests/query/evaluators/expression_harness.h"
#include "tests/query/unprinted_statement.h"

// An element as the texts of block_fixture.h name it: "n3", "w7", "an9"...
inline std::string element_name(const Node_Skeleton& e) { return "n" + std::to_string(e.id.value); }
inline std::string element_name(const Attic<Node_Skeleton>& e) {
  return "an" + std::to_string(e.id.value);
}
inline std::string element_name(const Way_Skeleton& e) { return "w" + std::to_string(e.id.value); }
inline std::string element_name(const Attic<Way_Skeleton>& e) {
  return "aw" + std::to_string(e.id.value);
}
inline std::string element_name(const Relation_Skeleton& e) {
  return "r" + std::to_string(e.id.value);
}
inline std::string element_name(const Attic<Relation_Skeleton>& e) {
  return "ar" + std::to_string(e.id.value);
}
inline std::string element_name(const Area_Skeleton& e) { return "a" + std::to_string(e.id); }
inline std::string element_name(const Derived_Structure& e) {
  return "d" + std::to_string(e.id.value);
}

// Values from a table keyed by element name; an element not in the table
// has the empty text or the empty list. Without an element the value is
// `no_element`. Of the geometry kind it hands out no task at all.
class Value_Table : public Unprinted<Evaluator> {
 public:
  using Table = std::map<std::string, std::vector<std::string>>;
  Value_Table(Table table, Eval_Return_Type kind, std::string no_element = "")
      : Unprinted(1), table(std::move(table)), kind(kind), no_element(std::move(no_element)) {}

  std::string get_name() const override { return "test-value-table"; }
  Requested_Context request_context() const override { return {}; }
  Eval_Return_Type return_type() const override { return kind; }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    ++tasks_given;
    return kind == string ? std::make_unique<Text>(*this) : nullptr;
  }
  std::unique_ptr<Eval_Container_Task> get_container_task(Prepare_Task_Context&,
                                                          const std::string*) override {
    ++tasks_given;
    return kind == container ? std::make_unique<List>(*this) : nullptr;
  }

  int tasks_given = 0;

 private:
  std::vector<std::string> values(const std::string& name) const {
    auto it = table.find(name);
    return it == table.end() ? std::vector<std::string>{} : it->second;
  }

  struct Text : Eval_Task {
    explicit Text(const Value_Table& owner) : owner(owner) {}
    std::string eval(const std::string*) const override { return owner.no_element; }
#define TESSEL_TEST_EVAL(Kind)                                                                  \
  std::string eval(const Element_With_Context<Kind>& data, const std::string*) const override { \
    const auto found = owner.values(element_name(*data.element));                               \
    return found.empty() ? "" : found.front();                                                  \
  }
    TESSEL_EACH_ELEMENT_KIND(TESSEL_TEST_EVAL)
#undef TESSEL_TEST_EVAL
    const Value_Table& owner;
  };

  struct List : Eval_Container_Task {
    explicit List(const Value_Table& owner) : owner(owner) {}
    std::vector<std::string> eval(const std::string*) const override { return {}; }
#define TESSEL_TEST_EVAL(Kind)                                                              \
  std::vector<std::string> eval(const Element_With_Context<Kind>& data, const std::string*) \
      const override {                                                                      \
    return owner.values(element_name(*data.element));                                       \
  }
    TESSEL_EACH_ELEMENT_KIND(TESSEL_TEST_EVAL)
#undef TESSEL_TEST_EVAL
    const Value_Table& owner;
  };

  Table table;
  Eval_Return_Type kind;
  std::string no_element;
};

// An evaluator element of a given kind with no value, for the checks of
// the XML form: "test-geometry" and "test-container".
template <Statement::Eval_Return_Type kind>
class Kind_Only : public Unprinted<Evaluator> {
 public:
  Kind_Only(int line, const Attributes&, Parsed_Query&) : Unprinted(line) {}
  std::string get_name() const override {
    return kind == geometry ? "test-geometry" : "test-container";
  }
  Requested_Context request_context() const override { return {}; }
  Eval_Return_Type return_type() const override { return kind; }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return nullptr;
  }
};
inline Generic_Statement_Maker<Kind_Only<Statement::geometry>> test_geometry_maker("test-geometry");
inline Generic_Statement_Maker<Kind_Only<Statement::container>> test_container_maker(
    "test-container");

// The XML elements the harness's stand-ins print: <test-literal v="..."/>
// (v holds the token as written in the compact form) and <test-tag k=".."/>,
// <test-is-tag k=".."/>.
class Xml_Literal : public harness::Literal {
 public:
  Xml_Literal(int line, const Attributes& attributes, Parsed_Query&)
      : Literal(line, attributes.count("v") ? attributes.at("v") : "") {}
};
template <bool presence>
class Xml_Tag : public harness::Tag_Reader<presence> {
 public:
  Xml_Tag(int line, const Statement::Attributes& attributes, Parsed_Query&)
      : harness::Tag_Reader<presence>(line, attributes.count("k") ? attributes.at("k") : "") {}
};
inline Generic_Statement_Maker<Xml_Literal> xml_literal_maker("test-literal");
inline Generic_Statement_Maker<Xml_Tag<false>> xml_tag_maker("test-tag");
inline Generic_Statement_Maker<Xml_Tag<true>> xml_is_tag_maker("test-is-tag");

#endif
