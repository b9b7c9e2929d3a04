#ifndef TESSEL_TESTS_OUTPUT_PRINT_FIXTURE_H
#define TESSEL_TESTS_OUTPUT_PRINT_FIXTURE_H

// Runs print statements on a built database and captures what the output
// format writes to standard output. Sets are chosen by element ids through
// the element collection code.

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "elements/collect_items.h"
#include "elements/element_kinds.h"
#include "elements/predicates.h"
#include "output/print_statement.h"
#include "query/output_handler.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "tests/elements/built_database.h"
#include "tests/query/runtime_fakes.h"

namespace print_fixture {

// Standard output goes to a string while the object lives.
class Captured_Stdout {
 public:
  Captured_Stdout() : old(std::cout.rdbuf(buffer.rdbuf())) {}
  ~Captured_Stdout() { std::cout.rdbuf(old); }
  std::string text() const { return buffer.str(); }

 private:
  std::ostringstream buffer;
  std::streambuf* old;
};

template <typename Skeleton, typename Map>
void collect_ids(Resource_Manager& rman, std::vector<uint64_t> ids, Map& into) {
  using Id = typename Skeleton::Id_Type;
  std::vector<Id> sorted;
  for (uint64_t id : ids) sorted.push_back(Id(id));
  std::sort(sorted.begin(), sorted.end());
  Named_Statement stmt("test", 1);
  collect_items_flat(stmt, rman, Element_Kind<Skeleton>::current(), Id_Predicate<Skeleton>(sorted),
                     into);
}

inline Set select(Resource_Manager& rman, const std::vector<uint64_t>& nodes,
                  const std::vector<uint64_t>& ways, const std::vector<uint64_t>& relations) {
  Set set;
  collect_ids<Node_Skeleton>(rman, nodes, set.nodes);
  collect_ids<Way_Skeleton>(rman, ways, set.ways);
  collect_ids<Relation_Skeleton>(rman, relations, set.relations);
  return set;
}

// The output of one print statement with `attributes` over `set`, written
// by the handler of `format`.
inline std::string print(Resource_Manager& rman, Set set, const Statement::Attributes& attributes,
                         const std::string& format = "xml") {
  Parsed_Query& settings = rman.get_global_settings();
  settings.set_output_handler(std::unique_ptr<Output_Handler>(
      Output_Handler_Parser::get_format_parser(format)->new_output_handler({}, nullptr, nullptr)));
  Print_Statement stmt(1, attributes, settings);
  rman.swap_set("_", set);
  Captured_Stdout out;
  stmt.execute(rman);
  return out.text();
}

// The handler of `format`, made from its configuration text as a root
// statement makes it.
inline std::unique_ptr<Output_Handler> make_handler(
    const std::string& format, const std::string& config, Error_Output* errors = nullptr,
    const std::map<std::string, std::string>& params = {}) {
  return std::unique_ptr<Output_Handler>(
      Output_Handler_Parser::get_format_parser(format)->new_output_handler_from_config(
          params, config, errors));
}

// A whole document of `handler`: its head (given `db_dir`), what one print
// statement with `attributes` writes over `set`, and its tail.
inline std::string print_document(Resource_Manager& rman, Set set,
                                  const Statement::Attributes& attributes,
                                  std::unique_ptr<Output_Handler> handler,
                                  const std::string& db_dir = "") {
  Parsed_Query& settings = rman.get_global_settings();
  Output_Handler& format = *handler;
  settings.set_output_handler(std::move(handler));
  Print_Statement stmt(1, attributes, settings);
  rman.swap_set("_", set);
  Captured_Stdout out;
  format.write_payload_header(db_dir, "2024-01-01T00:00:00Z", "");
  stmt.execute(rman);
  format.write_footer();
  return out.text();
}

}  // namespace print_fixture

#endif
