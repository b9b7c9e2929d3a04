#ifndef TESSEL_TESTS_QUERY_AREAS_AREA_REQUESTS_H
#define TESSEL_TESTS_QUERY_AREAS_AREA_REQUESTS_H

// Requests run on a database directory the way the program runs them:
// through the database stub, at an area level, reporting into a recording
// error output. Results are read from the set "_" as "n1", "w2", "r3",
// "a2400000004".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/dispatcher_stub.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement.h"
#include "query/statement_factory.h"
#include "tests/query/recording_error_output.h"

namespace area_test {

using Selection = std::set<std::string>;

struct Outcome {
  Selection selected;                   // the set "_"
  std::map<std::string, Selection> sets;  // the sets asked for by name
  std::string errors;   // parse, static and runtime errors, one a line
  std::string remarks;  // runtime remarks
  std::string printed;  // what the request printed
  bool failed = false;  // an exception ended the request
};

inline Selection selection_of(const Set& set) {
  Selection result;
  for (const auto& entry : set.nodes)
    for (const auto& node : entry.second) result.insert("n" + std::to_string(node.id.value));
  for (const auto& entry : set.ways)
    for (const auto& way : entry.second) result.insert("w" + std::to_string(way.id.value));
  for (const auto& entry : set.relations)
    for (const auto& rel : entry.second) result.insert("r" + std::to_string(rel.id.value));
  for (const auto& entry : set.areas)
    for (const auto& area : entry.second) result.insert("a" + std::to_string(area.id));
  return result;
}

// Runs every top-level statement; area level 2 is a rules run.
// `after_open` runs once the database is open, before the first statement
// and before standard output is captured: it may fork a process that runs
// a request of its own.
inline Outcome run(const std::string& db_dir, const std::string& request, int area_level,
                   const std::vector<std::string>& set_names = {},
                   const std::function<void()>& after_open = {}) {
  Outcome outcome;
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  bool capturing = false;
  try {
    if (parse_and_validate(factory, settings, request, &errors, parser_execute)) {
      Dispatcher_Stub stub(db_dir, &errors, request, get_uses_meta_data(),
                           determine_area_level(&errors, area_level), 0, 0, settings);
      Resource_Manager& rman = stub.resource_manager();
      if (after_open) after_open();
      testing::internal::CaptureStdout();
      capturing = true;
      for (Statement* statement : get_statement_stack())
        if (statement) statement->execute(rman);
      if (rman.get_area_updater()) rman.get_area_updater()->flush();
      if (const Set* set = rman.get_set("_")) outcome.selected = selection_of(*set);
      for (const std::string& name : set_names)
        if (const Set* set = rman.get_set(name)) outcome.sets[name] = selection_of(*set);
    }
  } catch (...) {
    outcome.failed = true;
  }
  if (capturing) outcome.printed = testing::internal::GetCapturedStdout();
  for (const auto* list : {&errors.parse_errors, &errors.static_errors, &errors.runtime_errors})
    for (const std::string& e : *list) outcome.errors += e + "\n";
  for (const std::string& remark : errors.remarks) outcome.remarks += remark;
  return outcome;
}

inline std::string sample_rules() {
  std::ifstream in(std::string(TESSEL_SOURCE_DIR) + "/samples/area_rules.ql");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A directory that reads the database `source` and keeps area files of its
// own: every other file is a hard link, which the area writes never touch.
inline void link_database(const std::string& source, const std::string& target) {
  namespace fs = std::filesystem;
  fs::create_directories(target);
  for (const auto& entry : fs::directory_iterator(source)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("area", 0) == 0 || !entry.is_regular_file()) continue;
    fs::create_hard_link(entry.path(), fs::path(target) / name);
  }
}

}  // namespace area_test

#endif
