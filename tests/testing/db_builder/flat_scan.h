#ifndef TESSEL_TESTS_TESTING_DB_BUILDER_FLAT_SCAN_H
#define TESSEL_TESTS_TESTING_DB_BUILDER_FLAT_SCAN_H

// Reads back every record of one file kind of a built database, in file
// order, through the storage layer's readers.

#include <string>

#include "storage/block_backend.h"
#include "storage/settings.h"
#include "storage/transaction.h"

template <typename Index, typename Object, typename Visit>
void flat_scan(const std::string& db_dir, const File_Properties* kind, Visit visit) {
  Nonsynced_Transaction transaction(false, false, db_dir, "");
  Block_Backend<Index, Object> backend(transaction.data_index(kind));
  for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it)
    visit(it.index(), it.object());
}

template <typename Index, typename Object>
size_t count_records(const std::string& db_dir, const File_Properties* kind) {
  size_t count = 0;
  flat_scan<Index, Object>(db_dir, kind, [&count](const Index&, const Object&) { ++count; });
  return count;
}

#endif
