// Localize on the Monaco road network: the ways with a highway tag in modes
// l and llb, and the route relations, with the number of vertices, links
// and trigraphs made per run. The database is built from the extract once.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "testing/counting_error_output.h"
#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/transaction.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_reader.h"

namespace {

struct Monaco {
  Monaco() {
    char pattern[] = "/tmp/localize_bench_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = std::string(pattern) + "/";
    auto data = tessel::db_builder::read_osm_file(std::string(TESSEL_SHARED_DATA_DIR) +
                                                  "/monaco.osm.pbf");
    auto content = tessel::db_builder::compute_database_content(data);
    tessel::db_builder::write_database(content, dir);
    transaction = std::make_unique<Nonsynced_Transaction>(false, false, dir, "");
  }
  ~Monaco() {
    transaction.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
  std::unique_ptr<Nonsynced_Transaction> transaction;
};

Monaco& monaco() {
  static Monaco database;
  return database;
}

// The root statement of a request, or null when it is refused.
Statement* parsed(Statement::Factory& factory, Parsed_Query& settings, const std::string& request,
                  Error_Output& errors) {
  // The stack of the request scope keeps the roots of earlier requests.
  if (!parse_and_validate(factory, settings, request, &errors, parser_execute) ||
      get_statement_stack().empty())
    return nullptr;
  return get_statement_stack().back();
}

// Runs the selection once, then times the localize request after it on the
// same runtime.
void localize(benchmark::State& state, const std::string& selection, const std::string& local) {
  Counting_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory selection_factory(settings);
  Statement* select = parsed(selection_factory, settings, selection, errors);
  Statement::Factory local_factory(settings);
  Statement* localize = select ? parsed(local_factory, settings, local, errors) : nullptr;
  if (!localize) {
    state.SkipWithError("request refused");
    return;
  }
  Resource_Manager rman(*monaco().transaction, &settings, nullptr, &errors);
  select->execute(rman);
  size_t made = 0;
  for (auto _ : state) {
    localize->execute(rman);
    const Set* result = rman.get_set("out");
    made = result && !result->deriveds.empty() ? result->deriveds.begin()->second.size() : 0;
  }
  if (errors.errors > 0) state.SkipWithError("errors");
  state.counters["made"] = double(made);
  state.SetItemsProcessed(state.iterations() * made);
}

void BM_Localize_Roads(benchmark::State& state) {
  localize(state, "way[highway];", "local->.out;");
}
BENCHMARK(BM_Localize_Roads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Localize_Roads_With_Refs(benchmark::State& state) {
  localize(state, "way[highway];", "local llb->.out;");
}
BENCHMARK(BM_Localize_Roads_With_Refs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Localize_Routes(benchmark::State& state) {
  localize(state, "rel[route];", "local ll->.out;");
}
BENCHMARK(BM_Localize_Routes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
