// Outside OSM files through the builder's reader and its record planning:
// any input ends in the data or an Input_Error, never a crash or hang.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "testing/db_builder/database_content.h"
#include "testing/db_builder/osm_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the format, which the reader takes from the name.
  const char* suffix = data[0] & 1 ? ".osm.pbf" : ".osh";
  const std::string path = "/tmp/osm_file_reader_fuzz_" + std::to_string(getpid()) + suffix;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);
  try {
    const tessel::db_builder::Osm_Data osm = tessel::db_builder::read_osm_file(path);
    tessel::db_builder::compute_database_content(osm);
  } catch (const tessel::db_builder::Input_Error&) {
  }
  std::remove(path.c_str());
  return 0;
}
