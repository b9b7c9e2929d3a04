#ifndef TESSEL_TESTS_TOOLS_NODE_DATABASE_H
#define TESSEL_TESTS_TOOLS_NODE_DATABASE_H

// Small databases of nodes made inside a test, for the query program to
// read: a node of the test builder, and a suite-wide database of such
// nodes in a private directory.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program_runner.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"

// Version 1 of a node by user 1 ("u") at the given position.
inline tessel::db_builder::Node_Version test_node(uint64_t id, double lat, double lon,
                                                  tessel::db_builder::Tag_List tags) {
  tessel::db_builder::Node_Version node;
  node.id = id;
  node.version = 1;
  node.changeset = 1;
  node.user_id = 1;
  node.user = "u";
  node.ilat = static_cast<uint32_t>((lat + 91.0) * 1e7);
  node.ulon = static_cast<uint32_t>(static_cast<int32_t>(lon * 1e7)) ^ 0x80000000u;
  node.tags = std::move(tags);
  return node;
}

// The database of the nodes that `make_nodes` gives, written before the
// suite's tests run and removed after them. Register it once per test
// program with ::testing::AddGlobalTestEnvironment.
class Node_Database : public ::testing::Environment {
 public:
  explicit Node_Database(std::function<std::vector<tessel::db_builder::Node_Version>()> make_nodes)
      : make_nodes_(std::move(make_nodes)) {}

  void SetUp() override {
    dir_ = std::make_unique<Temp_Dir>();
    tessel::db_builder::Osm_Data data;
    data.nodes = make_nodes_();
    tessel::db_builder::Database_Content content = tessel::db_builder::compute_database_content(data);
    tessel::db_builder::write_database(content, dir());
  }
  void TearDown() override { dir_.reset(); }
  std::string dir() const { return dir_->path() + "/"; }

 private:
  std::function<std::vector<tessel::db_builder::Node_Version>()> make_nodes_;
  std::unique_ptr<Temp_Dir> dir_;
};

#endif
