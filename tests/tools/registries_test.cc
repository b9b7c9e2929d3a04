// What the query program registers: every name of the families built so
// far, and nothing else. A statement or format file missing from the link
// fails here, not as "Unknown tag" in a user's request. Each family adds its
// names to the tables when it is built.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "query/output_handler.h"
#include "query/parsed_query.h"
#include "query/registry.h"
#include "query/request_state.h"
#include "query/statement.h"
#include "query/statement_factory.h"
#include "tests/query/recording_error_output.h"

namespace {

// A std::map iterates in key order, so the names come out sorted, as the expected lists below are.
std::vector<std::string> keys(const std::map<std::string, std::vector<Statement::Evaluator_Maker*>>& registry) {
  std::vector<std::string> result;
  for (const auto& entry : registry) result.push_back(entry.first);
  return result;
}

// One table to check: its label for failure messages, the names it holds and the names it must
// hold.
struct Registry_Case {
  const char* registry;
  std::vector<std::string> registered;
  std::vector<std::string> expected;
};

// Vectors compare element by element, so a name added or dropped anywhere, or a list out of the
// registry's order, fails its case; each newly built family must extend its list here.
TEST(Registries, hold_exactly_the_names_of_the_built_families) {
  const Registry_Case cases[] = {
      {"statements by element name",
       Statement::maker_by_name().names(),
       {"area-query", "around", "bbox-query", "changed", "compare", "complete", "convert",
        "coord-query", "difference",
        "else", "eval-all-keys", "eval-and", "eval-angle", "eval-center", "eval-changeset",
        "eval-date", "eval-divided-by", "eval-equal", "eval-fixed", "eval-generic",
        "eval-geom-concat", "eval-geometry", "eval-greater", "eval-greater-equal", "eval-hull",
        "eval-id", "eval-is-closed", "eval-is-date", "eval-is-number", "eval-is-tag", "eval-lat",
        "eval-length", "eval-less", "eval-less-equal", "eval-linestring", "eval-lon", "eval-lrs-in",
        "eval-lrs-isect", "eval-lrs-max", "eval-lrs-min", "eval-lrs-union", "eval-membertype",
        "eval-min", "eval-minus", "eval-negate", "eval-not", "eval-not-equal", "eval-number",
        "eval-or", "eval-per-member", "eval-per-vertex", "eval-plus", "eval-point", "eval-polygon",
        "eval-pos", "eval-prop-count", "eval-ref", "eval-role", "eval-set", "eval-set-count",
        "eval-set-key", "eval-suffix", "eval-sum", "eval-ternary", "eval-times", "eval-timestamp",
        "eval-trace", "eval-type", "eval-uid", "eval-umax", "eval-union", "eval-user", "eval-value",
        "eval-version", "filter", "for", "foreach", "has-kv", "id-query", "if", "item", "localize",
        "make", "make-area", "map-to-area", "newer", "osm-script", "pivot", "polygon-query", "print",
        "query", "recurse", "retro", "set-prop", "timeline", "union", "user"}},
      {"query clauses",
       Statement::maker_by_ql_criterion().names(),
       {"<", "<<", ">", ">>", "area", "around", "bbox", "bn", "br", "bw", "changed", "id", "if",
        "newer", "pivot", "poly", "r", "uid", "user", "w"}},
      {"operators", keys(Statement::maker_by_token()),
       {"", "!", "!=", "&&", "*", "+", "-", ".", "/", "::", "<", "<=", "=", "==", ">", ">=", "?",
        "[", "||"}},
      {"functions", keys(Statement::maker_by_func_name()),
       {"angle", "center", "changeset", "count", "count_by_role", "count_distinct_by_role",
        "count_distinct_members", "count_members", "count_tags", "date", "gcat", "geom", "hull",
        "id", "is_closed", "is_date", "is_number", "is_tag", "keys", "lat", "length", "lon",
        "lrs_in", "lrs_isect", "lrs_max", "lrs_min", "lrs_union", "lstr", "max", "min", "mtype",
        "number", "per_member", "per_vertex", "poly", "pos", "pt", "ref", "role", "set", "suffix",
        "sum", "timestamp", "trace", "type", "u", "uid", "user", "version"}},
      {"output formats", Output_Handler_Parser::registry().names(),
       {"csv", "custom", "json", "popup", "xml"}},
  };
  // The label tells which of the five tables differs.
  for (const Registry_Case& c : cases)
    EXPECT_EQ(c.registered, c.expected) << c.registry;
}

// An empty type is enough, because the registry is handed only pointers to makers.
class Dummy_Maker {};

TEST(Registries, a_second_maker_under_a_taken_name_is_refused_with_both_makers_named) {
  // "test" is the registry's kind, which opens the duplicate-name message.
  Unique_Registry<Dummy_Maker> registry("test");
  Dummy_Maker first, second;
  // The third argument is the maker's name, which the message quotes.
  registry.add("name", &first, "First_Maker");
  try {
    registry.add("name", &second, "Second_Maker");
    // Reached only when the second add does not throw.
    FAIL() << "no error";
  } catch (const Registry_Error& e) {
    EXPECT_STREQ(e.what(),
                 "The test name \"name\" is registered twice: by First_Maker and by Second_Maker.");
  }
  // The refused add leaves the first maker in place, and an unknown name finds null.
  EXPECT_EQ(registry.find("name"), &first);
  EXPECT_EQ(registry.find("other"), nullptr);
}

TEST(Registries, generic_makers_name_their_class) {
  // The expected name includes the anonymous namespace that Dummy_Maker is declared in.
  EXPECT_EQ(class_name<Dummy_Maker>(), "(anonymous namespace)::Dummy_Maker");
}

// The root prints nothing itself: a request's settings come back from the
// parse's dump statements.
const std::vector<std::string> prints_through_dump_statements = {"osm-script"};

// The names come from the registry itself, so a newly registered statement is checked without any
// change here.
TEST(Registries, every_registered_statement_prints_itself_in_each_notation) {
  for (const std::string& name : Statement::maker_by_name().names()) {
    if (std::find(prints_through_dump_statements.begin(), prints_through_dump_statements.end(),
                  name) != prints_through_dump_statements.end())
      continue;
    Recording_Error_Output errors;
    // Creation runs in a request scope whose errors go to a recorder.
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    Statement* statement = factory.create_statement(name, 1, {});
    ASSERT_NE(statement, nullptr) << name;
    // Each of the four notations must give some text, starting from an empty indent.
    EXPECT_NE(statement->dump_xml(""), "") << name;
    EXPECT_NE(statement->dump_compact_ql(""), "") << name;
    EXPECT_NE(statement->dump_pretty_ql(""), "") << name;
    EXPECT_NE(statement->dump_ql_in_query(""), "") << name;
  }
}

}  // namespace
