// Builds a map database directory from an OSM file, for tests, benchmarks
// and the demo. Real databases come from an outside import program.

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "storage/types.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_summary.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_reader.h"

namespace {

// Versions are the sum over all three kinds. A zero elapsed time prints a rate of 0 to avoid
// dividing by it. For example, 3000000 versions in 1.5 s print 2000000 per second.
void report(const tessel::db_builder::Osm_Data& data, double seconds) {
  const size_t versions = data.nodes.size() + data.ways.size() + data.relations.size();
  std::printf("nodes: %zu versions, ways: %zu versions, relations: %zu versions\n",
              data.nodes.size(), data.ways.size(), data.relations.size());
  std::printf("built in %.2f s (%.0f versions per second)\n", seconds,
              seconds > 0 ? double(versions) / seconds : 0.0);
}

}  // namespace

// Exit code 2 means wrong arguments, 1 means any caught error, and 0 means success. The timing
// covers reading, converting and writing, but not the summary read back afterwards.
int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <osm, osm.pbf or osh file> <database directory>\n", argv[0]);
    return 2;
  }
  using namespace tessel::db_builder;
  try {
    const auto start = std::chrono::steady_clock::now();
    const Osm_Data data = read_osm_file(argv[1]);
    Database_Content content = compute_database_content(data);
    write_database(content, argv[2]);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    report(data, elapsed.count());
    std::printf("%-28s %10s %10s\n", "file", "groups", "records");
    // Reads the directory back after writing and prints one row per kind, in summarize_database's
    // order.
    for (const Kind_Summary& kind : summarize_database(directory_prefix(argv[2])))
      std::printf("%-28s %10zu %10zu\n", kind.name.c_str(), kind.groups, kind.records);
    return 0;
  } catch (const File_Error& error) {
    std::fprintf(stderr, "error: %s: %s (errno %d)\n", error.filename.c_str(),
                 error.origin.c_str(), int(error.error_number));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
  }
  return 1;
}
