#ifndef TESSEL_BENCH_QUERY_BENCH_SUPPORT_H
#define TESSEL_BENCH_QUERY_BENCH_SUPPORT_H

// What the query benchmarks share: the synthetic database with the same
// data as a PBF file for osmium, an error output that only counts, and a
// count of selected elements.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/synthetic_database.h"
#include "elements/set.h"
#include "query/error_output.h"
#include "testing/db_builder/osm_file_writer.h"

struct Pbf_Synthetic_Database : Synthetic_Database {
  explicit Pbf_Synthetic_Database(uint64_t nodes) : Synthetic_Database(nodes, 42) {
    const std::string xml = dir + "town.osm";
    pbf = dir + "town.osm.pbf";
    tessel::db_builder::write_osm_file(data, xml);
    const std::string command =
        "osmium cat --overwrite -o '" + pbf + "' '" + xml + "' >/dev/null 2>&1";
    osmium_ready = std::system(command.c_str()) == 0;
    std::remove(xml.c_str());
  }
  std::string pbf;
  bool osmium_ready = false;
};

// Errors are counted, not shown: a benchmark with errors is void.
class Counting_Error_Output : public Error_Output {
 public:
  void add_encoding_error(const std::string&) override { ++errors; }
  void add_parse_error(const std::string&, int) override { ++errors; }
  void add_static_error(const std::string&, int) override { ++errors; }
  void add_encoding_remark(const std::string&) override {}
  void add_parse_remark(const std::string&, int) override {}
  void add_static_remark(const std::string&, int) override {}
  void runtime_error(const std::string&) override { ++errors; }
  void runtime_remark(const std::string&) override {}
  void display_statement_progress(unsigned int, const std::string&, int, int,
                                  const std::vector<std::pair<uint32_t, uint32_t>>&) override {}
  bool display_encoding_errors() override { return errors > 0; }
  bool display_parse_errors() override { return errors > 0; }
  bool display_static_errors() override { return errors > 0; }
  int errors = 0;
};

inline size_t elements_of(const Set& set) {
  size_t n = 0;
  for (const auto& entry : set.nodes) n += entry.second.size();
  for (const auto& entry : set.ways) n += entry.second.size();
  return n;
}

#endif
