// Element functions over every way and relation of the Monaco extract that
// a box around it selects, checked by element_functions_oracle.py against
// pyosmium (ids, tags, counts, metadata, member lists), the engine's sphere
// and a haversine sum (length), shapely (centre, hull, polygon) and numpy
// (vertex angles).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "language/expression_tree.h"
#include "language/request_parser.h"
#include "language/tokenizer.h"
#include "query/evaluator.h"
#include "query/evaluators/ternary_operator.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "tests/query/recording_error_output.h"
#include "tests/storage/temp_dir.h"
#include "tests/testing/db_builder/monaco_database_test.h"

namespace {

// Each entry becomes one tab-separated column, in this order, of every line write_values writes
// for a way; entries whose evaluator returns a geometry go through serialized, all others through
// escaped.
const char* const kWayFields[] = {
    "id()", "type()", "t[\"name\"]", "t[\"highway\"]", "is_tag(\"name\")", "count_tags()",
    "count_members()", "count_distinct_members()", "is_closed()", "version()", "timestamp()",
    "changeset()", "uid()", "user()", "per_member(ref())", "per_member(mtype())",
    "per_member(pos())", "per_vertex(pos())", "length()", "lat()", "lon()",
    "per_vertex(angle())", "hull(geom())", "poly(geom())"};

// Same columns scheme as kWayFields, for relations; the words nodes, ways and relations restrict a
// count to members of that type.
const char* const kRelationFields[] = {
    "id()", "type()", "t[\"name\"]", "t[\"type\"]", "count_tags()", "count_members()",
    "count_members(nodes)", "count_members(ways)", "count_members(relations)",
    "count_distinct_members()", "count_by_role(\"outer\")", "count_distinct_by_role(\"outer\")",
    "version()", "timestamp()", "changeset()", "uid()", "user()", "per_member(ref())",
    "per_member(mtype())", "per_member(role())", "per_member(pos())"};

// Backslash is escaped first, so every backslash in the output starts an escape: a value holding a
// real tab becomes the two characters \t and cannot split a column, while a literal backslash
// followed by t becomes \\t.
std::string escaped(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\\')
      result += "\\\\";
    else if (c == '\t')
      result += "\\t";
    else if (c == '\n')
      result += "\\n";
    else
      result += c;
  }
  return result;
}

// "rings:lat,lon lat,lon|..." or "line:..." or "point:lat,lon" or "null:".
std::string serialized(const Opaque_Geometry* geometry) {
  std::ostringstream out;
  // Twelve significant digits, so coordinates such as 43.7312345 keep more places than the default
  // of six would.
  out << std::setprecision(12);
  // Points are joined by single spaces; the first point is found by comparing addresses with
  // front(), and an empty vector writes nothing after the prefix.
  auto ring = [&](const std::vector<Point_Double>& points) {
    for (const Point_Double& p : points)
      out << (&p == &points.front() ? "" : " ") << p.lat << "," << p.lon;
  };
  // A null pointer writes "none:", which is kept apart from "null:", a geometry that offers
  // neither a line, rings nor a centre.
  if (!geometry) {
    out << "none:";
  } else if (const auto* line = geometry->get_line_geometry()) {
    // The checks run line, then rings, then centre, so a geometry answering several of them is
    // written in the first form only.
    out << "line:";
    ring(*line);
  } else if (const auto* rings = geometry->get_multiline_geometry()) {
    out << "rings:";
    for (const auto& points : *rings) {
      // Rings after the first are separated by "|", again found by address, e.g. "rings:1,2
      // 3,4|5,6 7,8".
      if (&points != &rings->front())
        out << "|";
      ring(points);
    }
  } else if (geometry->has_center()) {
    out << "point:" << geometry->center_lat() << "," << geometry->center_lon();
  } else {
    out << "null:";
  }
  return out.str();
}

// Adds to the Monaco database fixture a writer for one TSV file per test and a runner for the
// Python oracle over it, plus a temporary directory for those files.
class Monaco_Element_Functions : public Monaco_Database_Test {
 protected:
  // Runs the request, evaluates every field for each way or relation of
  // "_" and writes one escaped, tab-separated line per element.
  template <size_t n>
  size_t write_values(const std::string& request, const char* const (&fields)[n], bool ways,
                      const std::string& file) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    // A failed parse is recorded as a non-fatal failure and the run goes on, so the printed parse
    // and static errors stand next to whatever else follows.
    EXPECT_TRUE(parse_and_validate(factory, settings, request, &errors, parser_execute))
        << testing::PrintToString(errors.parse_errors)
        << testing::PrintToString(errors.static_errors);
    // Executing the statement stack in order fills the set "_" that the evaluators read further
    // down.
    Resource_Manager rman(*transaction, nullptr, nullptr, &errors);
    for (Statement* statement : get_statement_stack()) statement->execute(rman);

    std::vector<Evaluator*> evaluators;
    // Each tree is held by unique_ptr, so its address stays fixed while the vector grows; the node
    // pointer given to the factory is built from that tree.
    std::vector<std::unique_ptr<Token_Tree>> trees;
    Requested_Context request_context;
    for (const char* text : fields) {
      std::istringstream in(text);
      Tokenizer_Wrapper token(in);
      trees.push_back(std::make_unique<Token_Tree>(build_token_tree(token, &errors, true)));
      // Index 0 is the root of the tree and its rhs the parsed field expression; the evaluator is
      // built for per-element evaluation and may return any type.
      auto* evaluator = dynamic_cast<Evaluator*>(factory.create_evaluator(
          Token_Node_Ptr(*trees.back(), trees.back()->tree[0].rhs), Statement::elem_eval,
          Any_Return_Type_Checker()));
      EXPECT_NE(evaluator, nullptr) << text;
      // A field that cannot be built ends the run with no lines written, so the compared count the
      // tests check against cannot match.
      if (!evaluator)
        return 0;
      evaluators.push_back(evaluator);
      // The requests of all fields are merged, so the set is prepared with every kind of data any
      // field needs.
      request_context.add(evaluator->request_context());
    }
    EXPECT_TRUE(errors.parse_errors.empty() && errors.static_errors.empty());
    request_context.bind("_");
    // The fields arrays are never empty, so front() always exists here.
    Prepare_Task_Context context(request_context, *evaluators.front(), rman);
    std::vector<std::unique_ptr<Eval_Task>> texts;
    std::vector<std::unique_ptr<Eval_Geometry_Task>> geometries;
    // texts and geometries stay parallel: at each index exactly one of them holds a task, chosen
    // by the evaluator's return type.
    for (Evaluator* evaluator : evaluators) {
      if (evaluator->return_type() == Statement::geometry) {
        geometries.push_back(evaluator->get_geometry_task(context));
        texts.push_back(nullptr);
      } else {
        texts.push_back(evaluator->get_string_task(context, nullptr));
        geometries.push_back(nullptr);
      }
    }
    const Set_With_Context* set = context.get_set("_");
    std::ofstream out(file);
    size_t count = 0;
    // Generic, so the same writer serves way and relation contexts.
    auto write = [&](const auto& data) {
      for (size_t i = 0; i < evaluators.size(); ++i) {
        if (i)
          out << '\t';
        if (texts[i]) {
          out << escaped(texts[i]->eval(data, nullptr));
        } else {
          // The geometry task returns a pointer the caller owns; unique_ptr frees it after
          // serializing.
          std::unique_ptr<Opaque_Geometry> geometry(geometries[i]->eval(data));
          out << serialized(geometry.get());
        }
      }
      out << '\n';
      ++count;
    };
    // The set keeps elements in index buckets; every element of every bucket yields one line.
    if (ways) {
      for (const auto& [index, elements] : set->set->ways)
        for (const Way_Skeleton& way : elements) write(set->get_context(index, way));
    } else {
      for (const auto& [index, elements] : set->set->relations)
        for (const Relation_Skeleton& relation : elements)
          write(set->get_context(index, relation));
    }
    return count;
  }

  std::string oracle(const std::string& values, const std::string& kind) {
    // The extract path, the TSV path and the kind go to the script as arguments; stderr is merged
    // into the report so script failures show up in the test output.
    const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                                "/tests/query/element_functions/element_functions_oracle.py '" +
                                extract() + "' '" + values + "' " + kind + " 2>&1";
    // If popen fails, the report is empty, and number_after then yields 0 for every word.
    FILE* pipe = popen(command.c_str(), "r");
    std::string result;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) result += buffer;
    if (pipe)
      pclose(pipe);
    return result;
  }

  Temp_Dir dir;
};

// Parses the number after the first occurrence of the word and a space; a missing word gives 0.
// Example: in "compared 312 mismatches 0", "compared" gives 312.
size_t number_after(const std::string& text, const std::string& word) {
  const size_t at = text.find(word + " ");
  return at == std::string::npos ? 0 : std::stoul(text.substr(at + word.size() + 1));
}

TEST_F(Monaco_Element_Functions, ways_agree_with_pyosmium_shapely_and_numpy) {
  const std::string values = dir.file("ways.tsv");
  const size_t written = write_values("way(43.5,7.2,44,7.7);", kWayFields, true, values);
  const std::string report = oracle(values, "ways");
  // A report with no "mismatches" would also pass this check, so the next check, that the oracle
  // compared exactly the written lines, is what shows the report is real.
  EXPECT_EQ(number_after(report, "mismatches"), 0u) << report;
  EXPECT_EQ(number_after(report, "compared"), written) << report;
  // Nearly every way of the extract lies in the box.
  EXPECT_GE(written * 10, number_after(report, "total") * 9) << report;
  // Printing the report leaves the oracle's figures in the test log even when every check passes.
  std::printf("%s", report.c_str());
}

TEST_F(Monaco_Element_Functions, relations_agree_with_pyosmium) {
  const std::string values = dir.file("relations.tsv");
  const size_t written =
      write_values("rel(43.5,7.2,44,7.7);", kRelationFields, false, values);
  const std::string report = oracle(values, "relations");
  EXPECT_EQ(number_after(report, "mismatches"), 0u) << report;
  EXPECT_EQ(number_after(report, "compared"), written) << report;
  // At least half of the extract's relations must be written; with a total of 300, written must be
  // 150 or more.
  EXPECT_GE(written * 2, number_after(report, "total")) << report;
  std::printf("%s", report.c_str());
}

}  // namespace
