// Printing every element of a synthetic town with metadata, as XML, JSON,
// CSV and a pop-up page: elements per second and MB/s of document text. In the same run
// osmium cat turns the same data from PBF into OSM XML; the summary gives
// both figures and the ratio (above 1: we are faster).
//
// The town has TESSEL_BENCH_PRINT_NODES nodes (default 5,000,000).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

#include "bench/bench_summary.h"
#include "bench/counting_buffer.h"
#include "bench/synthetic_database.h"
#include "elements/collect_items.h"
#include "elements/element_kinds.h"
#include "elements/predicates.h"
#include "elements/set.h"
#include "output/print_statement.h"
#include "query/output_handler.h"
#include "query/parsed_query.h"

namespace {

// The benchmark database with every element selected, and the same data
// as a PBF file for osmium.
struct Bench_Database : Synthetic_Database {
  // The second argument, 42, is passed to Synthetic_Database as given. Every current node, way and
  // relation is collected with a predicate that accepts all, counted into `elements`, then handed
  // to the resource manager as the set "_"; all of this runs once, before any timing starts.
  Bench_Database()
      : Synthetic_Database(node_count_from_environment("TESSEL_BENCH_PRINT_NODES", 5000000), 42) {
    Set selected;
    collect_items_flat(stmt, *rman, Element_Kind<Node_Skeleton>::current(),
                       Trivial_Predicate<Node_Skeleton>(), selected.nodes);
    collect_items_flat(stmt, *rman, Element_Kind<Way_Skeleton>::current(),
                       Trivial_Predicate<Way_Skeleton>(), selected.ways);
    collect_items_flat(stmt, *rman, Element_Kind<Relation_Skeleton>::current(),
                       Trivial_Predicate<Relation_Skeleton>(), selected.relations);
    // The counts are taken before the swap, because after it `selected` holds whatever the
    // resource manager gives back.
    for (const auto& entry : selected.nodes) elements += entry.second.size();
    for (const auto& entry : selected.ways) elements += entry.second.size();
    for (const auto& entry : selected.relations) elements += entry.second.size();
    rman->swap_set("_", selected);

    pbf = dir + "town.osm.pbf";
    // When osmium cannot write the PBF file, `osmium_ready` stays false and BM_OsmiumCatToXml
    // skips itself instead of timing a failing command.
    osmium_ready = write_pbf_with_osmium(*this, pbf);
  }
  uint64_t elements = 0;
  std::string pbf;
  bool osmium_ready = false;
};

// Function-local static: the first benchmark that calls this builds the database, and every later
// benchmark reuses it.
Bench_Database& database() {
  static Bench_Database db;
  return db;
}

// `config` is the format's configuration text, as a request gives it.
void print_document(benchmark::State& state, const std::string& format,
                    const std::string& config = "") {
  Bench_Database& db = database();
  Parsed_Query& settings = db.rman->get_global_settings();
  // Each format replaces the output handler in the shared global settings, so the handler from the
  // previous benchmark is not used again.
  settings.set_output_handler(std::unique_ptr<Output_Handler>(
      Output_Handler_Parser::get_format_parser(format)->new_output_handler_from_config(
          {}, config, nullptr)));
  Output_Handler& handler = *settings.get_output_handler();
  Print_Statement print(1, {{"mode", "meta"}}, settings);

  // std::cout is pointed at a Counting_Buffer so the documents are measured, not written; the old
  // buffer is put back after the loop.
  Counting_Buffer counter;
  std::streambuf* const old = std::cout.rdbuf(&counter);
  const auto start = std::chrono::steady_clock::now();
  // Each iteration writes one whole document: header, every selected element, footer.
  for (auto _ : state) {
    handler.write_payload_header("", "2024-01-01T00:00:00Z", "");
    print.execute(*db.rman);
    handler.write_footer();
  }
  const auto end = std::chrono::steady_clock::now();
  std::cout.rdbuf(old);

  // Wall time around the whole loop divided by the iteration count; for example 3 documents in 1.5
  // s give 0.5 s, and 6,000,000 elements then give 12,000,000 elements/s.
  const double seconds =
      std::chrono::duration<double>(end - start).count() / double(state.iterations());
  const double bytes = double(counter.bytes) / double(state.iterations());
  state.counters["elements"] = double(db.elements);
  state.counters["MB"] = bytes / 1e6;
  state.counters["elements_per_s"] = double(db.elements) / seconds;
  state.counters["MB_per_s"] = bytes / 1e6 / seconds;
  // These names must match the keys that summary() passes to print_ratio.
  bench_summary::record(format + " elements/s", double(db.elements) / seconds);
  bench_summary::record(format + " MB/s", bytes / 1e6 / seconds);
}

void BM_PrintXml(benchmark::State& state) { print_document(state, "xml"); }
void BM_PrintJson(benchmark::State& state) { print_document(state, "json"); }
void BM_PrintCsv(benchmark::State& state) {
  print_document(state, "csv",
                 "(::type,::id,::lat,::lon,::version,::timestamp,::user,name,highway,amenity)");
}
// The pop-up page holds the paragraphs of all categories until its end.
void BM_PrintPopup(benchmark::State& state) {
  print_document(state, "popup",
                 "(\"Roads\";[highway];name;)(\"Places\";[amenity~\"^(cafe|pub)$\"];[name];)"
                 "(\"Halls\";[building];)");
}

// osmium cat from the PBF file to OSM XML, its bytes counted by wc.
void BM_OsmiumCatToXml(benchmark::State& state) {
  Bench_Database& db = database();
  if (!db.osmium_ready) {
    state.SkipWithError("osmium could not write the PBF file");
    return;
  }
  // The pipeline sends osmium's XML to wc -c, which writes only the byte count to this file, so
  // nothing large is kept.
  const std::string count_file = db.dir + "osmium_bytes";
  const std::string command = "osmium cat -f osm -o - '" + db.pbf + "' 2>/dev/null | wc -c > '" +
                              count_file + "'";
  double bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("osmium cat failed");
      return;
    }
  }
  const auto end = std::chrono::steady_clock::now();
  // Read once after the loop, so it holds the count from the last run; bytes stays 0 if the file
  // cannot be read.
  std::ifstream(count_file) >> bytes;
  const double seconds =
      std::chrono::duration<double>(end - start).count() / double(state.iterations());
  state.counters["MB"] = bytes / 1e6;
  state.counters["elements_per_s"] = double(db.elements) / seconds;
  state.counters["MB_per_s"] = bytes / 1e6 / seconds;
  bench_summary::record("osmium elements/s", double(db.elements) / seconds);
  bench_summary::record("osmium MB/s", bytes / 1e6 / seconds);
}

BENCHMARK(BM_PrintXml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintPopup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OsmiumCatToXml)->Unit(benchmark::kMillisecond)->UseRealTime();

void summary() {
  // Each format is set against osmium twice: in elements per second and in MB per second.
  for (const std::string format : {"xml", "json", "csv", "popup"}) {
    bench_summary::print_ratio("print " + format, format + " elements/s", "osmium cat to XML",
                               "osmium elements/s", "elements/s", "above 1: we are faster");
    bench_summary::print_ratio("print " + format, format + " MB/s", "osmium cat to XML",
                               "osmium MB/s", "MB/s", "above 1: we write faster");
  }
  // xml is left out here because it is the baseline for the other formats.
  for (const std::string format : {"json", "csv", "popup"})
    bench_summary::print_ratio("print " + format, format + " elements/s", "print xml",
                               "xml elements/s", "elements/s", "above 1: faster than XML");
}

}  // namespace

int main(int argc, char** argv) { return bench_summary::run(argc, argv, summary); }
