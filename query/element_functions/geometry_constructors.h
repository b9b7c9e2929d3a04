#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_GEOMETRY_CONSTRUCTORS_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_GEOMETRY_CONSTRUCTORS_H

// Geometries built from other values: pt(lat, lon) a point, lstr(...) a
// line through the centres of its arguments, poly(...) a polygon whose
// rings are the lines among its arguments.

#include <string>
#include <vector>

#include "query/evaluator.h"

class Evaluator_Point : public Evaluator {
 public:
  static constexpr const char* element_name = "eval-point";
  static constexpr const char* function_name = "pt";

  Evaluator_Point(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return element_name; }
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string&) const override;
  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override;
  std::unique_ptr<Eval_Geometry_Task> get_geometry_task(Prepare_Task_Context& context) override;
  Eval_Return_Type return_type() const override { return geometry; }

 private:
  Evaluator* lat_ = nullptr;
  Evaluator* lon_ = nullptr;
};

// The shared part of lstr and poly: any number of geometry arguments.
class Evaluator_Geometry_List : public Evaluator {
 public:
  explicit Evaluator_Geometry_List(int line_number) : Evaluator(line_number) {}

  void add_statement(Statement* statement, std::string text) override;
  Requested_Context request_context() const override;
  Eval_Return_Type return_type() const override { return geometry; }

 protected:
  std::string dump_xml_as(const std::string& indent, const std::string& element) const;
  std::string dump_compact_as(const std::string& function) const;
  std::vector<std::unique_ptr<Eval_Geometry_Task>> argument_tasks(Prepare_Task_Context& context);
  // Where a text is wanted, the geometry shows as this text.
  static std::unique_ptr<Eval_Task> placeholder_task(const char* text);

 private:
  std::vector<Evaluator*> arguments_;
};

// Names, printing and the placeholder text of lstr and poly; T declares
// `element_name`, `function_name` and `placeholder` and makes the task.
template <typename T>
class Geometry_List_Syntax : public Evaluator_Geometry_List {
 public:
  Geometry_List_Syntax(int line_number, const Statement::Attributes& attributes, Parsed_Query&)
      : Evaluator_Geometry_List(line_number) {
    Statement::Attributes allowed;
    eval_attributes_array(T::element_name, allowed, attributes);
  }
  std::string get_name() const override { return T::element_name; }
  std::string dump_xml(const std::string& indent) const override {
    return dump_xml_as(indent, T::element_name);
  }
  std::string dump_compact_ql(const std::string&) const override {
    return dump_compact_as(T::function_name);
  }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return placeholder_task(T::placeholder);
  }
};

class Evaluator_Linestring : public Geometry_List_Syntax<Evaluator_Linestring> {
 public:
  static constexpr const char* element_name = "eval-linestring";
  static constexpr const char* function_name = "lstr";
  static constexpr const char* placeholder = "<Linestring_Geometry>";
  using Geometry_List_Syntax::Geometry_List_Syntax;
  std::unique_ptr<Eval_Geometry_Task> get_geometry_task(Prepare_Task_Context& context) override;
};

class Evaluator_Polygon : public Geometry_List_Syntax<Evaluator_Polygon> {
 public:
  static constexpr const char* element_name = "eval-polygon";
  static constexpr const char* function_name = "poly";
  static constexpr const char* placeholder = "<Polygon_Geometry>";
  using Geometry_List_Syntax::Geometry_List_Syntax;
  std::unique_ptr<Eval_Geometry_Task> get_geometry_task(Prepare_Task_Context& context) override;
};

// A point from two texts, or a Null_Geometry when either is no coordinate
// in range; an empty text is none.
Opaque_Geometry* make_point(const std::string& lat, const std::string& lon);

#endif
