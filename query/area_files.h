#ifndef TESSEL_QUERY_AREA_FILES_H
#define TESSEL_QUERY_AREA_FILES_H

#include "storage/file_blocks_index.h"
#include "storage/settings.h"
#include "storage/transaction.h"

// Whether an area file holds any blocks; readers open only those that do.
// A copy of a database leaves the area files out, and a database that never
// had a rules run holds them empty: both answer as holding no areas, where
// opening a missing data file would fail.
inline bool area_file_holds_blocks(Transaction& transaction, const File_Properties* kind) {
  return !transaction.data_index(kind)->empty();
}

#endif
