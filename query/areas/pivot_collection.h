#ifndef TESSEL_QUERY_AREAS_PIVOT_COLLECTION_H
#define TESSEL_QUERY_AREAS_PIVOT_COLLECTION_H

// Current elements fetched by id: each id's index from the id map file,
// then one read of the element file at exactly those indexes.

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "query/resource_manager.h"
#include "storage/block_backend.h"
#include "storage/random_file.h"
#include "storage/settings.h"
#include "storage/transaction.h"

template <typename Index, typename Object, typename Id>
void collect_pivots(Resource_Manager& rman, const File_Properties* kind,
                    const std::vector<Id>& sorted_ids, std::map<Index, std::vector<Object>>& into) {
  if (sorted_ids.empty()) return;
  Transaction& transaction = *rman.get_transaction();
  std::set<Index> indexes;
  {
    Random_File<Id, Index> map(transaction.random_index(kind));
    for (const Id& id : sorted_ids) {
      const Index index = map.get(id);
      // 0 answers an id the map holds nothing for.
      if (index.value != 0) indexes.insert(index);
    }
  }
  Block_Backend<Index, Object> db(transaction.data_index(kind));
  for (auto it = db.begin_discrete(indexes.begin(), indexes.end()); !(it == db.end_discrete());
       ++it)
    if (std::binary_search(sorted_ids.begin(), sorted_ids.end(), Id(it.object().id)))
      into[it.index()].push_back(it.object());
}

#endif
