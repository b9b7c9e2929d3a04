#ifndef TESSEL_TESTS_ELEMENTS_SMALL_DATABASE_H
#define TESSEL_TESTS_ELEMENTS_SMALL_DATABASE_H

// A database of a few hand-made records, for the cases a real file rarely
// shows.

#include "tests/elements/built_database.h"

struct Small_Database : Built_Database {
  explicit Small_Database(tessel::db_builder::Database_Content& content) { write(content); }
};

#endif
