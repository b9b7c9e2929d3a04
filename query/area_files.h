#ifndef TESSEL_QUERY_AREA_FILES_H
#define TESSEL_QUERY_AREA_FILES_H

#include "storage/file_blocks_index.h"
#include "storage/index_types.h"
#include "storage/settings.h"
#include "storage/transaction.h"

// Whether an area file of the areas or the area blocks indexes any blocks;
// readers open only those that do. A copy of a database leaves the area
// files out, and a database that never had a rules run holds them empty:
// both answer as holding no areas, where opening a missing data file
// would fail. The index's entries count, not the data file's size when it
// was opened: a rules run finds the blocks it has written since.
inline bool area_file_holds_blocks(Transaction& transaction, const File_Properties* kind) {
  auto* index = dynamic_cast<File_Blocks_Index<Uint31_Index>*>(transaction.data_index(kind));
  return !index || !index->get_blocks().empty();
}

#endif
