/*
 * Builds geometries from other values: pt(lat, lon) makes a point from two texts, lstr(...) a line
 * through the centres of its argument geometries, and poly(...) a polygon from the lines among
 * them. The makers parse a call into an evaluator and hand it the argument evaluators through
 * add_statement. At evaluation, get_geometry_task turns those evaluators into tasks, and the task
 * classes evaluate the arguments and assemble the result. Evaluator_Geometry_List holds the
 * argument list shared by lstr and poly, and Geometry_List_Task with a Build policy does the
 * assembly for both.
 */
#include "query/element_functions/geometry_constructors.h"

#include <cstdlib>

#include "elements/line_geometries.h"
#include "elements/polygon_geometries.h"
#include "elements/simple_geometries.h"
#include "query/error_output.h"
#include "query/evaluators/const_eval_task.h"
#include "query/evaluators/function_bases.h"
#include "query/evaluators/operator_maker.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace {

// strtod over the whole text, within [-limit, limit]; NaN fails both bounds.
bool read_coordinate(const std::string& text, double limit, double& value) {
  // Checked first because strtod on the empty text stops at its start, which is also its end, so
  // the empty text would pass as 0.
  if (text.empty())
    return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && value >= -limit && value <= limit;
}

// A missing argument task reads as the empty text.
class Point_Geometry_Task : public Uniform_Eval_Geometry_Task<Point_Geometry_Task> {
 public:
  Point_Geometry_Task(std::unique_ptr<Eval_Task> lat, std::unique_ptr<Eval_Task> lon)
      : lat_(std::move(lat)), lon_(std::move(lon)) {}

  template <typename Geometry_Evaluation, typename Text_Evaluation>
  Opaque_Geometry* evaluate(Geometry_Evaluation&&, Text_Evaluation&& text) const {
    // lat is evaluated into a local first so that it runs before lon, since the order in which
    // function arguments are evaluated is unspecified.
    const std::string lat = lat_ ? text(*lat_) : std::string();
    return make_point(lat, lon_ ? text(*lon_) : std::string());
  }

 private:
  std::unique_ptr<Eval_Task> lat_;
  std::unique_ptr<Eval_Task> lon_;
};

// Evaluates every argument geometry in order and hands it to `Build`, which
// reads it; the geometry is deleted afterwards.
template <typename Build>
class Geometry_List_Task : public Uniform_Eval_Geometry_Task<Geometry_List_Task<Build>> {
 public:
  explicit Geometry_List_Task(std::vector<std::unique_ptr<Eval_Geometry_Task>> arguments)
      : arguments_(std::move(arguments)) {}

  template <typename Geometry_Evaluation, typename Text_Evaluation>
  Opaque_Geometry* evaluate(Geometry_Evaluation&& geometry, Text_Evaluation&&) const {
    Build build;
    for (const auto& argument : arguments_) {
      // Each argument geometry is owned here and freed at the end of its iteration, after
      // build.add has read it; a null result is skipped.
      const std::unique_ptr<Opaque_Geometry> value(geometry(*argument));
      if (value)
        build.add(*value);
    }
    return build.result();
  }

 private:
  std::vector<std::unique_ptr<Eval_Geometry_Task>> arguments_;
};

// A line through the centres of the arguments that have one.
struct Line_Through_Centres {
  void add(const Opaque_Geometry& geometry) {
    // Arguments without a centre add no point, so lstr over three geometries where one has no
    // centre gives a line of two points.
    if (geometry.has_center())
      points.push_back({geometry.center_lat(), geometry.center_lon()});
  }
  Opaque_Geometry* result() const { return new Linestring_Geometry(points); }
  std::vector<Point_Double> points;
};

// A polygon whose rings are the argument lines, closed where open.
struct Polygon_From_Lines {
  void add(const Opaque_Geometry& geometry) {
    // Only arguments that have a line geometry become rings; the others are passed over.
    if (geometry.has_line_geometry())
      rings.add_linestring(*geometry.get_line_geometry());
  }
  Opaque_Geometry* result() const { return new RHR_Polygon_Geometry(rings); }
  Free_Polygon_Geometry rings;
};

class Point_Maker : public Statement::Evaluator_Maker {
 public:
  // The constructor enters this maker in the table of makers looked up by the function name "pt".
  Point_Maker() { Statement::maker_by_func_name()["pt"].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory& factory, Parsed_Query& settings,
                              Error_Output* error_output) override {
    if (!is_plain_call_with_arguments(tree_it, error_output))
      return nullptr;
    // The evaluator is made before the arguments are checked, so a call with the wrong arguments
    // still returns it, with parse errors reported.
    auto* result = new Evaluator_Point(tree_it.line(), Statement::Attributes(), settings);
    auto report = [&](const char* message) {
      if (error_output)
        error_output->add_parse_error(message, tree_it.line());
    };
    const Token_Node_Ptr arguments = tree_it.rhs();
    // Two arguments parse as one "," node with both sides present; pt(a) has no "," at its top and
    // is reported here.
    if (arguments->token != "," || !arguments->lhs || !arguments->rhs) {
      report("pt(...) needs two arguments");
      return result;
    }
    // Both arguments must evaluate to text, because make_point reads the coordinates from text.
    const Statement::Single_Return_Type_Checker text(Statement::string);
    if (Statement* lat = factory.create_evaluator(arguments.lhs(), context, text))
      result->add_statement(lat, "");
    else
      report("First argument of pt(...) must be an evaluator");
    if (Statement* lon = factory.create_evaluator(arguments.rhs(), context, text))
      result->add_statement(lon, "");
    else
      report("Second argument of pt(...) must be an evaluator");
    return result;
  }
};

// lstr(a, b, c): "," groups to the left, so the arguments are collected
// from the right.
template <typename T>
class Geometry_List_Maker : public Statement::Evaluator_Maker {
 public:
  Geometry_List_Maker() { Statement::maker_by_func_name()[T::function_name].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory& factory, Parsed_Query& settings,
                              Error_Output* error_output) override {
    if (!is_plain_call_with_arguments(tree_it, error_output))
      return nullptr;
    auto* result = new T(tree_it.line(), Statement::Attributes(), settings);
    std::vector<Token_Node_Ptr> arguments;
    Token_Node_Ptr current = tree_it.rhs();
    while (current->token == "," && current->lhs && current->rhs) {
      // "," groups to the left, so lstr(a,b,c) parses as ((a,b),c). The loop collects c and then
      // b, each at the front, and the remaining a is inserted after the loop, giving [a,b,c]; a
      // single argument skips the loop.
      arguments.insert(arguments.begin(), current.rhs());
      current = current.lhs();
    }
    arguments.insert(arguments.begin(), current);
    const Statement::Single_Return_Type_Checker geometry(Statement::geometry);
    for (const Token_Node_Ptr& argument : arguments) {
      // Each argument must return a geometry. A failed argument is reported at its own line and
      // left out, and the remaining arguments still form the call.
      if (Statement* made = factory.create_evaluator(argument, context, geometry))
        result->add_statement(made, "");
      else if (error_output)
        error_output->add_parse_error(
            std::string("Every argument of ") + T::function_name + "(...) must be an evaluator",
            argument.line());
    }
    return result;
  }
};

// Each registration pairs an evaluator class with the maker that parses its calls; lstr and poly
// share the list maker, told apart by T::function_name.
const Evaluator_Registration<Evaluator_Point, Point_Maker> point_fn;
const Evaluator_Registration<Evaluator_Linestring, Geometry_List_Maker<Evaluator_Linestring>>
    linestring_fn;
const Evaluator_Registration<Evaluator_Polygon, Geometry_List_Maker<Evaluator_Polygon>> polygon_fn;

// An absent argument prints as nothing, so a pt with one argument dumps as pt(x,).
std::string xml_of(const Evaluator* evaluator, const std::string& indent) {
  return evaluator ? evaluator->dump_xml(indent) : std::string();
}

std::string ql_of(const Evaluator* evaluator) {
  return evaluator ? evaluator->dump_compact_ql("") : std::string();
}

}  // namespace

Opaque_Geometry* make_point(const std::string& lat, const std::string& lon) {
  double lat_value = 0;
  double lon_value = 0;
  // Both coordinates must read whole and in range, latitude within 90 and longitude within 180.
  // For example, "52.5" and "13.4" give a point, while "52.5x" or a longitude of "200" gives a
  // Null_Geometry.
  if (read_coordinate(lat, 90, lat_value) && read_coordinate(lon, 180, lon_value))
    return new Point_Geometry(lat_value, lon_value);
  return new Null_Geometry();
}

Evaluator_Point::Evaluator_Point(int line_number, const Statement::Attributes& attributes,
                                 Parsed_Query&)
    : Evaluator(line_number) {
  Statement::Attributes allowed;
  eval_attributes_array(element_name, allowed, attributes);
}

void Evaluator_Point::add_statement(Statement* statement, std::string) {
  auto* evaluator = dynamic_cast<Evaluator*>(statement);
  // The first evaluator becomes the latitude and the second the longitude; a third is reported. A
  // statement that is no evaluator is reported as a wrong substatement.
  if (!evaluator)
    substatement_error(get_name(), statement);
  else if (!lat_)
    lat_ = evaluator;
  else if (!lon_)
    lon_ = evaluator;
  else
    add_static_error(get_name() + " must have exactly two evaluator substatements.");
}

std::string Evaluator_Point::dump_xml(const std::string& indent) const {
  return indent + "<eval-point>\n" + xml_of(lat_, indent + "  ") + xml_of(lon_, indent + "  ") +
         indent + "</eval-point>\n";
}

std::string Evaluator_Point::dump_compact_ql(const std::string&) const {
  return "pt(" + ql_of(lat_) + "," + ql_of(lon_) + ")";
}

Requested_Context Evaluator_Point::request_context() const {
  Requested_Context result;
  if (lat_)
    result.add(lat_->request_context());
  if (lon_)
    result.add(lon_->request_context());
  return result;
}

std::unique_ptr<Eval_Task> Evaluator_Point::get_string_task(Prepare_Task_Context&,
                                                            const std::string*) {
  // Where a text is asked for, the point shows as this fixed placeholder, and its arguments are
  // not evaluated.
  return std::make_unique<Const_Eval_Task>("<Point_Geometry>");
}

std::unique_ptr<Eval_Geometry_Task> Evaluator_Point::get_geometry_task(
    Prepare_Task_Context& context) {
  // The arguments are asked for text tasks with no key. A missing argument leaves a null task,
  // which the point task reads as the empty text, and make_point then returns a Null_Geometry.
  auto lat = lat_ ? lat_->get_string_task(context, nullptr) : nullptr;
  auto lon = lon_ ? lon_->get_string_task(context, nullptr) : nullptr;
  return std::make_unique<Point_Geometry_Task>(std::move(lat), std::move(lon));
}

void Evaluator_Geometry_List::add_statement(Statement* statement, std::string) {
  if (auto* evaluator = dynamic_cast<Evaluator*>(statement))
    arguments_.push_back(evaluator);
  else
    substatement_error(get_name(), statement);
}

Requested_Context Evaluator_Geometry_List::request_context() const {
  Requested_Context result;
  for (const Evaluator* argument : arguments_)
    result.add(argument->request_context());
  return result;
}

std::string Evaluator_Geometry_List::dump_xml_as(const std::string& indent,
                                                 const std::string& element) const {
  std::string result = indent + "<" + element + ">\n";
  for (const Evaluator* argument : arguments_)
    result += argument->dump_xml(indent + "  ");
  return result + indent + "</" + element + ">\n";
}

std::string Evaluator_Geometry_List::dump_compact_as(const std::string& function) const {
  std::string result = function + "(";
  for (const Evaluator* argument : arguments_) {
    // A comma goes before an argument unless it is the one at the front of the list.
    if (argument != arguments_.front())
      result += ",";
    result += argument->dump_compact_ql("");
  }
  return result + ")";
}

std::vector<std::unique_ptr<Eval_Geometry_Task>> Evaluator_Geometry_List::argument_tasks(
    Prepare_Task_Context& context) {
  std::vector<std::unique_ptr<Eval_Geometry_Task>> result;
  // Arguments whose geometry task is null are left out, so the list task holds only tasks it can
  // run.
  for (Evaluator* argument : arguments_)
    if (auto task = argument->get_geometry_task(context))
      result.push_back(std::move(task));
  return result;
}

std::unique_ptr<Eval_Task> Evaluator_Geometry_List::placeholder_task(const char* text) {
  return std::make_unique<Const_Eval_Task>(text);
}

std::unique_ptr<Eval_Geometry_Task> Evaluator_Linestring::get_geometry_task(
    Prepare_Task_Context& context) {
  return std::make_unique<Geometry_List_Task<Line_Through_Centres>>(argument_tasks(context));
}

std::unique_ptr<Eval_Geometry_Task> Evaluator_Polygon::get_geometry_task(
    Prepare_Task_Context& context) {
  return std::make_unique<Geometry_List_Task<Polygon_From_Lines>>(argument_tasks(context));
}
