/*
 * Opens a transaction on a database directory and counts, for each file kind, how many records it
 * holds and how many runs of equal index they form. Each kind is read through the same block
 * reader the storage uses. count walks one kind, given that kind's index and object types.
 * add_element_kinds adds the tag, key, metadata and history kinds of one element kind.
 * summarize_database lists all kinds in a fixed order and ends by aborting the transaction, since
 * it writes nothing.
 */
#include "testing/db_builder/database_summary.h"

#include <functional>
#include <optional>

#include "storage/block_backend.h"
#include "storage/element_deltas.h"
#include "storage/element_records.h"
#include "storage/metadata_records.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"

namespace tessel::db_builder {

namespace {

// Counts a run of equal indexes in flat order as one group, so only changes between neighbouring
// records count. For example, indexes A, A, B, A give 4 records and 3 groups, not 2. A kind
// without records gives 0 and 0.
template <typename Index, typename Object>
Kind_Summary count(Transaction& transaction, const File_Properties* kind) {
  Kind_Summary summary;
  summary.name = kind->get_file_name_trunk();
  Block_Backend<Index, Object> backend(transaction.data_index(kind));
  // Empty before the first record, so the first record always opens a group.
  std::optional<Index> last;
  for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it) {
    if (!last || *last != it.index()) {
      ++summary.groups;
      last = it.index();
    }
    ++summary.records;
  }
  return summary;
}

// attic_offset picks this element kind's seven history kinds out of attic_settings().idxs(): 0 for
// nodes, 7 for ways and 14 for relations. For ways, offset + 5 is idxs()[12]. Only offsets +1 and
// +3 to +6 are read here. Nine summaries are appended, in the order of the calls.
template <typename Id>
void add_element_kinds(std::vector<Kind_Summary>& result, Transaction& transaction,
                       const File_Properties* tags_local, const File_Properties* tags_global,
                       const File_Properties* keys, const File_Properties* meta,
                       size_t attic_offset) {
  const std::vector<File_Properties*>& attic = attic_settings().idxs();
  result.push_back(count<Tag_Index_Local, Id>(transaction, tags_local));
  result.push_back(count<Tag_Index_Global, Tag_Object_Global<Id>>(transaction, tags_global));
  result.push_back(count<Uint32_Index, String_Object>(transaction, keys));
  result.push_back(count<Uint31_Index, OSM_Element_Metadata_Skeleton<Id>>(transaction, meta));
  result.push_back(count<Uint31_Index, Attic<Id>>(transaction, attic[attic_offset + 1]));
  result.push_back(count<Tag_Index_Local, Attic<Id>>(transaction, attic[attic_offset + 3]));
  result.push_back(
      count<Tag_Index_Global, Attic<Tag_Object_Global<Id>>>(transaction, attic[attic_offset + 4]));
  result.push_back(
      count<Uint31_Index, OSM_Element_Metadata_Skeleton<Id>>(transaction, attic[attic_offset + 5]));
  result.push_back(count<Timestamp, Change_Entry<Id>>(transaction, attic[attic_offset + 6]));
}

}  // namespace

// The output order is fixed: current elements, their history and index lists, then the tag, key,
// metadata and history kinds of nodes, ways and relations, and last roles and users. The offsets
// 0, 7 and 14 match those the writer uses.
std::vector<Kind_Summary> summarize_database(const std::string& db_dir) {
  // The first argument is false here, where the writer passes true.
  Nonsynced_Transaction transaction(false, false, db_dir, "");
  const Osm_Base_Settings& base = osm_base_settings();
  const Meta_Settings& meta = meta_settings();
  const Attic_Settings& attic = attic_settings();
  std::vector<Kind_Summary> result;
  result.push_back(count<Uint32_Index, Node_Skeleton>(transaction, base.NODES));
  result.push_back(count<Uint31_Index, Way_Skeleton>(transaction, base.WAYS));
  result.push_back(count<Uint31_Index, Relation_Skeleton>(transaction, base.RELATIONS));
  result.push_back(count<Uint31_Index, Attic<Node_Skeleton>>(transaction, attic.NODES));
  result.push_back(count<Uint31_Index, Attic<Way_Delta>>(transaction, attic.WAYS));
  result.push_back(count<Uint31_Index, Attic<Relation_Delta>>(transaction, attic.RELATIONS));
  result.push_back(count<Uint64, Uint32_Index>(transaction, attic.NODE_IDX_LIST));
  result.push_back(count<Uint32_Index, Uint31_Index>(transaction, attic.WAY_IDX_LIST));
  result.push_back(count<Uint32_Index, Uint31_Index>(transaction, attic.RELATION_IDX_LIST));
  // Node ids use Uint64 as the id type, while ways and relations use Uint32_Index.
  add_element_kinds<Uint64>(result, transaction, base.NODE_TAGS_LOCAL, base.NODE_TAGS_GLOBAL,
                            base.NODE_KEYS, meta.NODES_META, 0);
  add_element_kinds<Uint32_Index>(result, transaction, base.WAY_TAGS_LOCAL, base.WAY_TAGS_GLOBAL,
                                  base.WAY_KEYS, meta.WAYS_META, 7);
  add_element_kinds<Uint32_Index>(result, transaction, base.RELATION_TAGS_LOCAL,
                                  base.RELATION_TAGS_GLOBAL, base.RELATION_KEYS,
                                  meta.RELATIONS_META, 14);
  result.push_back(count<Uint32_Index, String_Object>(transaction, base.RELATION_ROLES));
  result.push_back(count<Uint32_Index, User_Data>(transaction, meta.USER_DATA));
  result.push_back(count<Uint32_Index, Uint31_Index>(transaction, meta.USER_INDICES));
  // Nothing was written, so the transaction ends without a commit.
  transaction.abort();
  return result;
}

}  // namespace tessel::db_builder
