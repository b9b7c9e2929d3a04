#ifndef TESSEL_BENCH_SYNTHETIC_DATABASE_H
#define TESSEL_BENCH_SYNTHETIC_DATABASE_H

// A synthetic town built into a database in a temporary folder, once per
// benchmark run, and removed at exit.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include "testing/db_builder/osm_file_writer.h"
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
  // With `history` the data holds every version of a town edited over time.
  Synthetic_Database(uint64_t nodes, uint64_t seed, bool history = false) {
    char pattern[] = "/tmp/tessel_bench_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = std::string(pattern) + "/";
    tessel::db_builder::Synthetic_Settings settings;
    settings.nodes = nodes;
    settings.seed = seed;
    settings.history = history;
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

// The count in the environment variable `name`, else `fallback`.
inline uint64_t node_count_from_environment(const char* name, uint64_t fallback) {
  const char* value = std::getenv(name);
  return value ? std::strtoull(value, nullptr, 10) : fallback;
}

// The database's data as a PBF file at `pbf`, written by osmium for the
// runs that time it beside us; false when osmium is missing or fails.
inline bool write_pbf_with_osmium(const Synthetic_Database& db, const std::string& pbf) {
  const std::string xml = db.dir + "town.osm";
  tessel::db_builder::write_osm_file(db.data, xml);
  const std::string command =
      "osmium cat --overwrite -o '" + pbf + "' '" + xml + "' >/dev/null 2>&1";
  const bool written = std::system(command.c_str()) == 0;
  std::remove(xml.c_str());
  return written;
}

#endif
