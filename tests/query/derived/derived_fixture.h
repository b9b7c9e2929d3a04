#ifndef TESSEL_TESTS_QUERY_DERIVED_DERIVED_FIXTURE_H
#define TESSEL_TESTS_QUERY_DERIVED_DERIVED_FIXTURE_H

// Runs requests on a small database and reads back the derived elements of
// named sets as "type id k=v k=v" texts.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "tests/elements/built_database.h"
#include "tests/query/recording_error_output.h"

inline std::string derived_text(const Derived_Structure& element) {
  std::string result = element.name + " " + std::to_string(element.id.value);
  for (const auto& [key, value] : element.tags) result += " " + key + "=" + value;
  return result;
}

inline std::vector<std::string> derived_texts(const Set* set) {
  std::vector<std::string> result;
  if (!set) return {"no set"};
  for (const auto& [index, elements] : set->deriveds) {
    EXPECT_EQ(index.value, 0u);
    for (const Derived_Structure& element : elements) result.push_back(derived_text(element));
  }
  return result;
}

class Derived_Database_Test : public testing::Test {
 protected:
  // Nodes 1 and 2, way 1 over them, relation 5 with node 1; each tagged
  // "ref" with its own id except node 2, which has no tags.
  static void SetUpTestSuite() {
    database = new Built_Database;
    const std::string file = database->dir.file("small.osm");
    std::ofstream(file)
        << "<osm version=\"0.6\">\n"
           "<node id=\"1\" lat=\"1\" lon=\"1\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\">"
           "<tag k=\"ref\" v=\"1\"/><tag k=\"name\" v=\"A\"/><tag k=\"_x\" v=\"u\"/></node>\n"
           "<node id=\"2\" lat=\"2\" lon=\"2\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\"/>\n"
           "<way id=\"1\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\"><nd ref=\"1\"/>"
           "<nd ref=\"2\"/><tag k=\"ref\" v=\"1\"/><tag k=\"highway\" v=\"x\"/></way>\n"
           "<relation id=\"5\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\">"
           "<member type=\"node\" ref=\"1\" role=\"\"/><tag k=\"ref\" v=\"5\"/></relation>\n"
           "</osm>\n";
    database->build_from_file(file);
  }
  static void TearDownTestSuite() { delete database; }

  // Runs the request in a runtime of its own; the derived elements of each
  // named set afterwards. Parse and static errors end up in `errors`.
  std::map<std::string, std::vector<std::string>> run(const std::string& request,
                                                      const std::vector<std::string>& names) {
    errors = Recording_Error_Output();
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    std::map<std::string, std::vector<std::string>> result;
    if (!parse_and_validate(factory, settings, request, &errors, parser_execute)) return result;
    Resource_Manager rman(*database->transaction, &settings, nullptr, &errors);
    for (Statement* statement : get_statement_stack()) statement->execute(rman);
    for (const std::string& name : names) result[name] = derived_texts(rman.get_set(name));
    counter = settings.derived_id_counter();
    return result;
  }

  std::vector<std::string> all_errors() const {
    std::vector<std::string> result = errors.parse_errors;
    result.insert(result.end(), errors.static_errors.begin(), errors.static_errors.end());
    return result;
  }

  Recording_Error_Output errors;
  uint64_t counter = 0;
  static inline Built_Database* database = nullptr;
};

#endif
