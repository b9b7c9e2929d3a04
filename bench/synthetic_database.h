#ifndef TESSEL_BENCH_SYNTHETIC_DATABASE_H
#define TESSEL_BENCH_SYNTHETIC_DATABASE_H

// A synthetic town built into a database in a temporary folder, once per
// benchmark run, and removed at exit.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "query/resource_manager.h"
#include "query/statement.h"
#include "storage/transaction.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/synthetic_data.h"

// The statement the collectors report to; it does nothing itself.
class Bench_Statement : public Statement {
 public:
  Bench_Statement() : Statement(1) {}
  std::string get_name() const override { return "bench"; }
  std::string get_result_name() const override { return "_"; }
  void execute(Resource_Manager&) override {}
  std::string dump_xml(const std::string&) const override { return ""; }
  std::string dump_compact_ql(const std::string&) const override { return ""; }
  std::string dump_pretty_ql(const std::string&) const override { return ""; }
};

struct Synthetic_Database {
  Synthetic_Database(uint64_t nodes, uint64_t seed) {
    char pattern[] = "/tmp/tessel_bench_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = std::string(pattern) + "/";
    tessel::db_builder::Synthetic_Settings settings;
    settings.nodes = nodes;
    settings.seed = seed;
    data = tessel::db_builder::make_synthetic_data(settings);
    tessel::db_builder::Database_Content content = tessel::db_builder::compute_database_content(data);
    tessel::db_builder::write_database(content, dir);
    transaction = std::make_unique<Nonsynced_Transaction>(false, false, dir, "");
    rman = std::make_unique<Resource_Manager>(*transaction, nullptr, nullptr, nullptr);
  }
  ~Synthetic_Database() {
    rman.reset();
    transaction.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  Synthetic_Database(const Synthetic_Database&) = delete;
  Synthetic_Database& operator=(const Synthetic_Database&) = delete;

  std::string dir;
  tessel::db_builder::Osm_Data data;
  Bench_Statement stmt;
  std::unique_ptr<Nonsynced_Transaction> transaction;
  std::unique_ptr<Resource_Manager> rman;
};

#endif
