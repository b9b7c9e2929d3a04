// Makes a synthetic town, deterministic from a seed, as an OSM file or
// straight into a database directory, and reports the build rate.
//
//   tessel_synthetic_data --nodes=N [--seed=S] [--history] --osm-file=PATH
//   tessel_synthetic_data --nodes=N [--seed=S] [--history] --db-dir=DIR

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "storage/types.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_writer.h"
#include "testing/db_builder/synthetic_data.h"

namespace {

// The digit check turns away input that strtoull would otherwise accept, such as a sign or leading
// spaces.
bool parse_number(const std::string& text, uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 10);
  return *end == '\0';
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Status 2 marks bad arguments; runtime failures return 1.
int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s --nodes=N [--seed=S] [--history] (--osm-file=PATH | --db-dir=DIR)\n",
               program);
  return 2;
}

}  // namespace

// A flag may be given more than once; the last value wins.
int main(int argc, char* argv[]) {
  using namespace tessel::db_builder;
  Synthetic_Settings settings;
  std::string osm_file;
  std::string db_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // rfind at position 0 can only match at the start, so this is a prefix test; substr(8) drops
    // the eight characters of the prefix.
    if (arg.rfind("--nodes=", 0) == 0) {
      if (!parse_number(arg.substr(8), settings.nodes)) return usage(argv[0]);
    } else if (arg.rfind("--seed=", 0) == 0) {
      if (!parse_number(arg.substr(7), settings.seed)) return usage(argv[0]);
    } else if (arg == "--history") {
      settings.history = true;
    } else if (arg.rfind("--osm-file=", 0) == 0) {
      osm_file = arg.substr(11);
    } else if (arg.rfind("--db-dir=", 0) == 0) {
      db_dir = arg.substr(9);
    } else {
      return usage(argv[0]);
    }
  }
  // Exactly one output is required: giving both or neither is a usage error.
  if (osm_file.empty() == db_dir.empty()) return usage(argv[0]);

  try {
    const auto start = std::chrono::steady_clock::now();
    // This timing covers generation only; the database build is timed separately.
    const Osm_Data data = make_synthetic_data(settings);
    std::printf("made %zu nodes, %zu ways, %zu relations (versions) in %.2f s\n",
                data.nodes.size(), data.ways.size(), data.relations.size(), seconds_since(start));
    // Writing a file ends the run with no database build and no rate.
    if (!osm_file.empty()) {
      write_osm_file(data, osm_file);
      return 0;
    }
    const auto build_start = std::chrono::steady_clock::now();
    Database_Content content = compute_database_content(data);
    write_database(content, db_dir);
    const double seconds = seconds_since(build_start);
    // The rate counts node versions, history included, and prints 0 if the clock shows no elapsed
    // time.
    std::printf("database built in %.2f s: %.0f nodes per second\n", seconds,
                seconds > 0 ? double(data.nodes.size()) / seconds : 0.0);
    return 0;
  } catch (const File_Error& error) {
    std::fprintf(stderr, "error: %s: %s (errno %d)\n", error.filename.c_str(),
                 error.origin.c_str(), int(error.error_number));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
  }
  return 1;
}
