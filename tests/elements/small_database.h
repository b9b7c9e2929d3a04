#ifndef TESSEL_TESTS_ELEMENTS_SMALL_DATABASE_H
#define TESSEL_TESTS_ELEMENTS_SMALL_DATABASE_H

// A database of a few hand-made records, for the cases a real file rarely
// shows.

#include <memory>
#include <string>

#include "query/resource_manager.h"
#include "storage/transaction.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "tests/query/runtime_fakes.h"
#include "tests/storage/temp_dir.h"

struct Small_Database {
  explicit Small_Database(tessel::db_builder::Database_Content& content) {
    tessel::db_builder::write_database(content, dir.dir());
    transaction = std::make_unique<Nonsynced_Transaction>(false, false, dir.dir(), "");
    rman = std::make_unique<Resource_Manager>(*transaction, nullptr, nullptr, &errors);
  }

  Temp_Dir dir;
  std::unique_ptr<Nonsynced_Transaction> transaction;
  Recording_Error_Output errors;
  std::unique_ptr<Resource_Manager> rman;
};

#endif
