/*
 * Collects an element's versions by reading its metadata records from both the current and the
 * historic metadata file. It reads the blocks of every index the element has had, orders the
 * versions by date and drops repeated versions. element_versions maps the runtime type to the
 * template for nodes, ways or relations.
 */
#include "query/history/element_versions.h"

#include <algorithm>

#include "elements/collection_context.h"
#include "elements/element_kinds.h"
#include "elements/get_indexes.h"
#include "storage/block_backend.h"
#include "storage/metadata_records.h"
#include "storage/transaction.h"

namespace {

template <typename Skeleton>
std::vector<Element_Version> versions_of(Collection_Context& rman, uint64_t id) {
  using Kind = Element_Kind<Skeleton>;
  using Index = typename Kind::Index;
  using Id = typename Skeleton::Id_Type;
  const Id wanted(id);
  // The history lookup is asked for regardless of the request's date: the
  // list covers every version.
  const std::vector<Index> indexes = get_indexes_<Index, Skeleton>({wanted}, rman, true);

  std::vector<Element_Version> found;
  Transaction& transaction = *rman.get_transaction();
  for (const File_Properties* file : {Kind::meta(), Kind::attic_meta()}) {
    Block_Backend<Index, OSM_Element_Metadata_Skeleton<Id>,
                  typename std::vector<Index>::const_iterator>
        meta(transaction.data_index(file));
    for (auto it = meta.begin_discrete(indexes.begin(), indexes.end());
         !(it == meta.end_discrete()); ++it) {
      const OSM_Element_Metadata_Skeleton<Id>& record = it.object();
      // A block also holds records of other elements, so only those with the wanted id are kept.
      if (record.ref == wanted) found.push_back(Element_Version{record.version, record.timestamp});
    }
  }

  // Stable, so that of two records of one version the first read (the
  // current file's) is the one kept.
  std::stable_sort(found.begin(), found.end(),
                   [](const Element_Version& a, const Element_Version& b) {
                     return a.timestamp < b.timestamp;
                   });
  // unique removes only neighbouring repeats, so a copy of a version is dropped only where the
  // date sort has placed it right after another record of that version.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Element_Version& a, const Element_Version& b) {
                            return a.version == b.version;
                          }),
              found.end());
  return found;
}

}  // namespace

std::vector<Element_Version> element_versions(Collection_Context& rman, Versioned_Type type,
                                              uint64_t id) {
  switch (type) {
    case Versioned_Type::node:
      return versions_of<Node_Skeleton>(rman, id);
    case Versioned_Type::way:
      return versions_of<Way_Skeleton>(rman, id);
    case Versioned_Type::relation:
      return versions_of<Relation_Skeleton>(rman, id);
  }
  // Reached only for a value outside the three enumerators, such as an integer cast to
  // Versioned_Type.
  return {};
}
