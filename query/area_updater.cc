/*
 * Queues areas and their outline blocks in memory and writes them as one batch into the areas,
 * area blocks, and local and global area tag files of a transaction. set_area and add_blocks fill
 * the two pending maps, and flush or update starts a batch. update runs three steps in order: find
 * the stored records of the pending ids, replace skeletons and blocks, then replace tag entries. A
 * pending id's old records are deleted in the same update that inserts its new ones. The pending
 * maps are cleared only after all three steps succeed; otherwise the updater is marked failed and
 * the exception is rethrown.
 */
#include "query/area_updater.h"

#include <cstring>
#include <iostream>

#include "storage/block_backend.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/transaction.h"
#include "storage/types.h"

namespace {

// Clears the low eight bits and the top bit, so tags are filed per cell: 0x12345678 becomes
// 0x12345600.
uint32_t coarse_index(uint32_t index) { return index & 0x7fffff00u; }

template <typename Index, typename Object>
void write_file(Transaction& transaction, const File_Properties* kind,
                const std::map<Index, std::set<Object>>& to_delete,
                const std::map<Index, std::set<Object>>& to_insert) {
  // Deletions and insertions go into one update of the backend over this transaction's index of
  // the file; the logger records nothing.
  Block_Backend<Index, Object> db(transaction.data_index(kind));
  Empty_Update_Logger<Index, Object> logger;
  db.update(to_delete, to_insert, logger);
}

}  // namespace

// Space-separated: the strerror text for the number, the number itself, then the file name and
// origin.
std::string area_write_failure_text(uint32_t error_number, const std::string& file_name,
                                    const std::string& origin) {
  return "File_Error: " + std::string(std::strerror(int(error_number))) + " " +
         std::to_string(error_number) + " " + file_name + " " + origin;
}

// An updater that goes out of scope without flush still writes its last batch here; by the time a
// File_Error arrives, update has already set failed_.
Area_Updater::~Area_Updater() {
  try {
    flush();
  } catch (const File_Error& e) {
    std::cerr << area_write_failure_text(e.error_number, e.filename, e.origin) << '\n';
  }
}

void Area_Updater::set_area(const Uint31_Index& index, const Area_Location& area) {
  auto queued = pending_areas_.find(area.id);
  // Only an id that is already queued can have pending blocks of an old outline to drop, so a
  // replacing area's new blocks must be added after this call.
  if (queued != pending_areas_.end()) {
    // The blocks carry the area id: the earlier outline's go with it.
    for (auto entry = pending_blocks_.begin(); entry != pending_blocks_.end();) {
      std::vector<Area_Block>& blocks = entry->second;
      const size_t before = blocks.size();
      blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                  [&](const Area_Block& block) { return block.id == area.id; }),
                   blocks.end());
      // Keeps pending_block_count_ equal to the number of queued blocks; emptied indexes are
      // erased so no empty vector stays in the map.
      pending_block_count_ -= before - blocks.size();
      entry = blocks.empty() ? pending_blocks_.erase(entry) : std::next(entry);
    }
  }
  // A second call for the id overwrites both the location and the index it goes under.
  pending_areas_[area.id] = {area, index};
}

void Area_Updater::add_blocks(const std::map<Uint31_Index, std::vector<Area_Block>>& blocks) {
  for (const auto& entry : blocks) {
    // Skipping empty vectors keeps operator[] from creating empty entries, so adding only empty
    // lists leaves nothing pending for flush.
    if (entry.second.empty()) continue;
    std::vector<Area_Block>& into = pending_blocks_[entry.first];
    into.insert(into.end(), entry.second.begin(), entry.second.end());
    pending_block_count_ += entry.second.size();
  }
}

// With nothing pending no batch runs and write_count stays the same, so readers keep what they
// derived from the area files.
void Area_Updater::flush() {
  if (!pending_areas_.empty() || !pending_blocks_.empty()) update();
}

void Area_Updater::update() {
  // Counted before the attempt, so a failed batch also changes write_count and invalidates results
  // that readers derived before it.
  ++write_count_;
  try {
    Skeletons areas_to_delete;
    Blocks blocks_to_delete;
    // Old records are read before anything is written, since the writes below delete exactly what
    // this finds.
    find_stored_records(areas_to_delete, blocks_to_delete);
    write_members(areas_to_delete, blocks_to_delete);
    write_tags(areas_to_delete);
  } catch (...) {
    // What the failed step wrote stays in the transaction, which must now be
    // given up as a whole.
    failed_ = true;
    throw;
  }
  // Reached only when all three steps succeeded; after a failure the pending data stays queued.
  pending_areas_.clear();
  pending_blocks_.clear();
  pending_block_count_ = 0;
}

// Finds each stored skeleton whose id is pending by scanning the areas file, then reads the area
// blocks file only at the block indexes those skeletons list, keeping the blocks of pending ids.
// An id that was never stored adds nothing to either map.
void Area_Updater::find_stored_records(Skeletons& areas_to_delete, Blocks& blocks_to_delete) {
  std::set<Uint31_Index> old_block_indexes;
  {
    Block_Backend<Uint31_Index, Area_Skeleton> db(
        transaction_.data_index(area_settings().AREAS));
    for (auto it = db.begin_flat(); !(it == db.end_flat()); ++it) {
      if (!pending_areas_.count(it.object().id)) continue;
      const Area_Skeleton& area = it.object();
      old_block_indexes.insert(area.block_indexes.begin(), area.block_indexes.end());
      areas_to_delete[it.index()].insert(area);
    }
  }
  // The first backend has been destroyed at the end of the scope above before this one is built.
  Block_Backend<Uint31_Index, Area_Block> db(transaction_.data_index(area_settings().AREA_BLOCKS));
  for (auto it = db.begin_discrete(old_block_indexes.begin(), old_block_indexes.end());
       !(it == db.end_discrete()); ++it) {
    if (pending_areas_.count(it.object().id)) blocks_to_delete[it.index()].insert(it.object());
  }
}

void Area_Updater::write_members(const Skeletons& areas_to_delete,
                                 const Blocks& blocks_to_delete) {
  // Each pending area becomes one skeleton under the index given to set_area; deleting and
  // inserting in one update replaces an area that is stored again at the same index.
  Skeletons areas_to_insert;
  for (const auto& entry : pending_areas_) {
    const Area_Location& area = entry.second.first;
    std::vector<Uint31_Index> indexes(area.block_indexes.begin(), area.block_indexes.end());
    areas_to_insert[entry.second.second].insert(Area_Skeleton(area.id, indexes));
  }
  write_file(transaction_, area_settings().AREAS, areas_to_delete, areas_to_insert);

  Blocks blocks_to_insert;
  // A set holds blocks that compare equal only once.
  for (const auto& entry : pending_blocks_)
    blocks_to_insert[entry.first].insert(entry.second.begin(), entry.second.end());
  write_file(transaction_, area_settings().AREA_BLOCKS, blocks_to_delete, blocks_to_insert);
}

// Tag entries are filed under the coarse index of their area's index: old entries are looked up by
// the coarse index of each deleted skeleton, and new ones go under the coarse index of the pending
// index.
void Area_Updater::write_tags(const Skeletons& areas_to_delete) {
  // The ids being replaced, by the coarse index their old record lies at.
  std::map<uint32_t, std::set<uint32_t>> replaced_by_coarse;
  for (const auto& entry : areas_to_delete)
    for (const Area_Skeleton& area : entry.second)
      replaced_by_coarse[coarse_index(entry.first.value)].insert(area.id);

  std::map<Tag_Index_Local, std::set<Uint32_Index>> local_delete, local_insert;
  std::map<Tag_Index_Global, std::set<Uint32_Index>> global_delete, global_insert;
  {
    std::set<std::pair<Tag_Index_Local, Tag_Index_Local>> ranges;
    for (const auto& entry : replaced_by_coarse)
      ranges.insert({Tag_Index_Local(entry.first, "", ""), Tag_Index_Local(entry.first + 1, "", "")});
    Block_Backend<Tag_Index_Local, Uint32_Index> db(
        transaction_.data_index(area_settings().AREA_TAGS_LOCAL));
    for (auto it = db.begin_range(ranges.begin(), ranges.end()); !(it == db.end_range()); ++it) {
      const Tag_Index_Local& key = it.index();
      auto replaced = replaced_by_coarse.find(key.index);
      // An entry is deleted only when its area id was replaced under that same coarse index, so
      // other areas in the cell keep their tags.
      if (replaced == replaced_by_coarse.end() || !replaced->second.count(it.object().value))
        continue;
      local_delete[key].insert(it.object());
      // The global entry with the same key and value is deleted too; the local file is what tells
      // which global entries belong to a replaced area.
      global_delete[Tag_Index_Global(key.key, key.value)].insert(it.object());
    }
  }
  // An area without tags adds no tag entries.
  for (const auto& entry : pending_areas_) {
    const Area_Location& area = entry.second.first;
    const uint32_t coarse = coarse_index(entry.second.second.value);
    for (const auto& tag : area.tags) {
      local_insert[Tag_Index_Local(coarse, tag.first, tag.second)].insert(Uint32_Index(area.id));
      global_insert[Tag_Index_Global(tag.first, tag.second)].insert(Uint32_Index(area.id));
    }
  }
  write_file(transaction_, area_settings().AREA_TAGS_LOCAL, local_delete, local_insert);
  write_file(transaction_, area_settings().AREA_TAGS_GLOBAL, global_delete, global_insert);
}
