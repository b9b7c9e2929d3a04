// Opening the database directly: the running-dispatcher guard, version
// files, and the area version of a rules run.

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "query/dispatcher_stub.h"
#include "query/parsed_query.h"
#include "query/resource_manager.h"
#include "storage/settings.h"
#include "tests/storage/temp_dir.h"
#include "error_capture.h"

namespace {

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(De_Escape, turns_escapes_into_their_characters) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-01-01T00\\:00\\:00Z", "2024-01-01T00:00:00Z"},
      {"a\\nb\\tc", "a\nb\tc"},
      {"end\\", "end"},
      {"\\\\", "\\"}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(de_escape(text), expected) << text;
}

TEST(Basename, is_the_name_up_to_its_first_dot) {
  // Called with text objects: a character literal would pick the C library's
  // function of the same name.
  const std::pair<std::string, std::string> cases[] = {
      {"/db/nodes_meta.bin.idx", "nodes_meta"}, {"nodes.map", "nodes"}, {"/db/", ""}};
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(basename(path), expected) << path;
}

class Direct_Stub : public ::testing::Test {
 protected:
  std::string dir() const { return temp.dir(); }
  Temp_Dir temp;
  Error_Capture errors;
  Parsed_Query settings;
};

TEST_F(Direct_Stub, refuses_a_directory_with_a_running_dispatcher) {
  write_text(dir() + osm_base_settings().shared_name, "");
  try {
    Dispatcher_Stub stub(dir(), &errors, "", keep_attic, 0, 0, 0, settings);
    FAIL() << "opened a directory in use";
  } catch (const Context_Error& e) {
    EXPECT_EQ(e.message, "File " + dir() + "/tessel_v0.7.55_osm_base present, which indicates a "
                         "running dispatcher. Delete file if no dispatcher is running.");
  }
}

TEST_F(Direct_Stub, reads_the_data_version_without_escapes) {
  write_text(dir() + "osm_base_version", "2024-01-01T00\\:00\\:00Z\nsecond line\n");
  write_text(dir() + "area_version", "2023-05-05T00\\:00\\:00Z\n");
  Dispatcher_Stub stub(dir(), &errors, "", keep_attic, 1, 0, 0, settings);
  EXPECT_EQ(stub.get_timestamp(), "2024-01-01T00:00:00Z");
  EXPECT_EQ(stub.get_area_timestamp(), "2023-05-05T00:00:00Z");
}

TEST_F(Direct_Stub, a_rules_run_writes_the_area_version_only_when_it_succeeds) {
  write_text(dir() + "osm_base_version", "2024-01-01T00\\:00\\:00Z\n");
  {
    Dispatcher_Stub stub(dir(), &errors, "", keep_attic, 2, 0, 0, settings);
    EXPECT_EQ(stub.get_area_timestamp(), "2024-01-01T00:00:00Z");
  }
  EXPECT_EQ(read_text(dir() + "area_version"), "2024-01-01T00\\:00\\:00Z\n");

  write_text(dir() + "osm_base_version", "2025-02-02T00\\:00\\:00Z\n");
  try {
    Dispatcher_Stub stub(dir(), &errors, "", keep_attic, 2, 0, 0, settings);
    throw std::runtime_error("request failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(read_text(dir() + "area_version"), "2024-01-01T00\\:00\\:00Z\n");
}

}  // namespace
