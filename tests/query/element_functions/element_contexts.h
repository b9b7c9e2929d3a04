#ifndef TESSEL_TESTS_QUERY_ELEMENT_FUNCTIONS_ELEMENT_CONTEXTS_H
#define TESSEL_TESTS_QUERY_ELEMENT_FUNCTIONS_ELEMENT_CONTEXTS_H

// One element of every kind, made by hand with tags, metadata and
// geometry, and the value of a compact expression for each of them.

#include <memory>
#include <string>
#include <vector>

#include "elements/line_geometries.h"
#include "elements/simple_geometries.h"
#include "storage/timestamp.h"
#include "tests/elements/built_database.h"
#include "tests/query/evaluators/expression_core.h"

namespace element_test {

// A database that holds only the role names "a" (id 0) and "b" (id 1) and
// the user 7 "alice", for the functions that read those tables.
inline Resource_Manager& runtime() {
  static Built_Database* database = [] {
    auto* result = new Built_Database;
    tessel::db_builder::Database_Content content;
    content.relation_roles[Uint32_Index(0)].insert(String_Object(std::string("a")));
    content.relation_roles[Uint32_Index(1)].insert(String_Object(std::string("b")));
    content.users[Uint32_Index(7)].insert(User_Data(7, "alice"));
    result->write(content);
    return result;
  }();
  return *database->rman;
}

// A string task of the expression, prepared over runtime().
inline std::unique_ptr<Eval_Task> string_task(harness::Expression& expression) {
  Prepare_Task_Context& context = expression.context.emplace(
      expression.evaluator->request_context(), *expression.evaluator, runtime());
  return expression.evaluator->get_string_task(context, nullptr);
}

struct Elements {
  Tag_List tags{{"name", "Foo"}, {"b", "1"}, {"a", "2"}, {"empty", ""}, {"highway", "primary"}};
  std::string user = "alice";
  uint64_t when = Timestamp(2019, 4, 1, 12, 0, 5).timestamp;
  OSM_Element_Metadata_Skeleton<Uint64> node_meta{Uint64(5), 3, when, 42, 7};
  OSM_Element_Metadata_Skeleton<Uint32_Index> meta{Uint32_Index(9), 4, when, 43, 8};
  Point_Geometry point{51.5, -0.1};
  Linestring_Geometry line{{{0, 0}, {0, 0.001}, {0.001, 0.001}}};

  Node_Skeleton node{Uint64((uint64_t(1) << 40) + 5), 0};
  Attic<Node_Skeleton> attic_node{node, when};
  Way_Skeleton way{Uint32_Index(4294967295u), {Uint64(7), Uint64(8), Uint64(9)}, {}};
  Attic<Way_Skeleton> attic_way{way, when};
  Relation_Skeleton relation{Uint32_Index(12),
                             {{Uint64(1), Relation_Entry::NODE, 0},
                              {Uint64(2), Relation_Entry::WAY, 0},
                              {Uint64(3), Relation_Entry::RELATION, 0}},
                             {},
                             {}};
  Attic<Relation_Skeleton> attic_relation{relation, when};
  Area_Skeleton area{2400000012u, {}};
  Derived_Structure derived{"stats", Uint64(uint64_t(1) << 35), {{"k", "v"}},
                            std::make_unique<Linestring_Geometry>(
                                std::vector<Point_Double>{{0, 0}, {0, 1}})};

  // Full contexts: tags, metadata, user name and geometry where the kind
  // carries them.
  template <typename Kind, typename Meta>
  Element_With_Context<Kind> full(const Kind& element, const Meta* element_meta,
                                  const Opaque_Geometry* geometry) const {
    Element_With_Context<Kind> result;
    result.element = &element;
    result.tags = &tags;
    result.meta = element_meta;
    result.user_name = element_meta ? &user : nullptr;
    result.geometry = geometry;
    return result;
  }
  Element_With_Context<Node_Skeleton> node_context() const { return full(node, &node_meta, &point); }
  Element_With_Context<Attic<Node_Skeleton>> attic_node_context() const {
    return full(attic_node, &node_meta, &point);
  }
  Element_With_Context<Way_Skeleton> way_context() const { return full(way, &meta, &line); }
  Element_With_Context<Attic<Way_Skeleton>> attic_way_context() const {
    return full(attic_way, &meta, &line);
  }
  Element_With_Context<Relation_Skeleton> relation_context() const {
    return full(relation, &meta, &line);
  }
  Element_With_Context<Attic<Relation_Skeleton>> attic_relation_context() const {
    return full(attic_relation, &meta, &line);
  }
  Element_With_Context<Area_Skeleton> area_context() const {
    return full(area, static_cast<const OSM_Element_Metadata_Skeleton<Uint32_Index>*>(nullptr),
                nullptr);
  }
  Element_With_Context<Derived_Structure> derived_context() const {
    Element_With_Context<Derived_Structure> result;
    result.element = &derived;
    result.tags = &derived.tags;
    result.geometry = derived.geometry.get();
    return result;
  }
};

// The value of the expression, built where elements are evaluated, for one
// element; "error: " and the first message when it is not built.
template <typename Kind>
std::string value_of(const std::string& text, const Element_With_Context<Kind>& data,
                     Statement::QL_Context where = Statement::elem_eval) {
  harness::Expression expression(text, where);
  if (!expression.evaluator || !expression.all_errors().empty())
    return "error: " + (expression.all_errors().empty() ? std::string("none built")
                                                        : expression.all_errors()[0]);
  auto task = string_task(expression);
  return task ? task->eval(data, nullptr) : "no task";
}

// The value without an element.
inline std::string value_without_element(const std::string& text) {
  harness::Expression expression(text, Statement::elem_eval);
  if (!expression.evaluator || !expression.all_errors().empty())
    return "error";
  auto task = string_task(expression);
  return task ? task->eval(nullptr) : "no task";
}

// The values for the eight kinds, in the order of TESSEL_EACH_ELEMENT_KIND,
// joined by "|".
inline std::string values_by_kind(const std::string& text, const Elements& e) {
  return value_of(text, e.node_context()) + "|" + value_of(text, e.attic_node_context()) + "|" +
         value_of(text, e.way_context()) + "|" + value_of(text, e.attic_way_context()) + "|" +
         value_of(text, e.relation_context()) + "|" +
         value_of(text, e.attic_relation_context()) + "|" + value_of(text, e.area_context()) +
         "|" + value_of(text, e.derived_context());
}

// The parse errors and static errors of an expression, as "line: message".
inline std::vector<std::string> errors_of(const std::string& text,
                                          Statement::QL_Context where = Statement::elem_eval) {
  return harness::Expression(text, where).all_errors();
}

// A geometry in words: "none", "null", "point 1,2", "line 1,2 3,4",
// "rings [1,2 3,4 1,2]" or "compound of N"; coordinates as %g prints them.
inline std::string describe(const Opaque_Geometry* geometry) {
  auto position = [](const Point_Double& p) {
    std::ostringstream out;
    out << p.lat << "," << p.lon;
    return out.str();
  };
  if (!geometry)
    return "none";
  if (geometry->has_components())
    return "compound of " + std::to_string(geometry->get_components()->size());
  if (const auto* line = geometry->get_line_geometry()) {
    std::string result = "line";
    for (const Point_Double& p : *line)
      result += " " + position(p);
    return result;
  }
  if (const auto* rings = geometry->get_multiline_geometry()) {
    std::string result = "rings";
    for (const auto& ring : *rings) {
      result += " [";
      for (const Point_Double& p : ring)
        result += (&p == &ring.front() ? "" : " ") + position(p);
      result += "]";
    }
    return result;
  }
  if (geometry->has_center())
    return "point " + position({geometry->center_lat(), geometry->center_lon()});
  return "null";
}

// The geometry an expression yields for one element, or without element
// when `data` is null, described.
template <typename Kind>
std::string geometry_of(const std::string& text, const Element_With_Context<Kind>* data) {
  harness::Expression expression(text, Statement::elem_eval);
  if (!expression.evaluator || !expression.all_errors().empty())
    return "error: " + (expression.all_errors().empty() ? std::string("none built")
                                                        : expression.all_errors()[0]);
  Prepare_Task_Context& context = expression.context.emplace(
      expression.evaluator->request_context(), *expression.evaluator, runtime());
  auto task = expression.evaluator->get_geometry_task(context);
  if (!task)
    return "no task";
  const std::unique_ptr<Opaque_Geometry> result(data ? task->eval(*data) : task->eval());
  return describe(result.get());
}

}  // namespace element_test

#endif
