#ifndef TESSEL_QUERY_AREA_UPDATER_H
#define TESSEL_QUERY_AREA_UPDATER_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "query/area_usage_listener.h"
#include "storage/area_records.h"
#include "storage/index_types.h"

class Transaction;

// An area waiting to be written: its id, the sorted indexes of the blocks
// holding its outline and the tags of the element it was made from.
struct Area_Location {
  uint32_t id = 0;
  std::vector<uint32_t> block_indexes;
  std::vector<std::pair<std::string, std::string>> tags;
};

// Writer of the areas that a rules run makes. Areas are queued and written
// in batches into the four area files of the transaction; an area id that
// is written again loses all its old records. Nothing becomes visible before
// the transaction commits, so a failed run leaves the files as they were.
class Area_Updater : public Area_Usage_Listener {
 public:
  explicit Area_Updater(Transaction& transaction) : transaction_(transaction) {}
  // Writes what is still pending; a failure here is recorded (failed()) and
  // reported on standard error, since a destructor cannot raise it.
  ~Area_Updater() override;
  Area_Updater(const Area_Updater&) = delete;
  Area_Updater& operator=(const Area_Updater&) = delete;

  // Queues an area stored under `index`. An area of the same id queued
  // before in this batch is replaced, with its blocks.
  void set_area(const Uint31_Index& index, const Area_Location& area);
  // Queues the blocks of the areas set; they carry their area's id.
  void add_blocks(const std::map<Uint31_Index, std::vector<Area_Block>>& blocks);
  uint64_t pending_block_count() const { return pending_block_count_; }

  // Writes one batch. Pending data stays queued when it fails.
  void update();
  void flush() override;
  bool failed() const override { return failed_; }
  uint64_t write_count() const override { return write_count_; }

  Transaction& transaction() { return transaction_; }

 private:
  using Skeletons = std::map<Uint31_Index, std::set<Area_Skeleton>>;
  using Blocks = std::map<Uint31_Index, std::set<Area_Block>>;

  void find_stored_records(Skeletons& areas_to_delete, Blocks& blocks_to_delete);
  void write_members(const Skeletons& areas_to_delete, const Blocks& blocks_to_delete);
  void write_tags(const Skeletons& areas_to_delete);

  Transaction& transaction_;
  std::map<Uint31_Index, std::vector<Area_Block>> pending_blocks_;
  uint64_t pending_block_count_ = 0;
  // By id: a later area of the same id replaces the earlier one.
  std::map<uint32_t, std::pair<Area_Location, Uint31_Index>> pending_areas_;
  bool failed_ = false;
  uint64_t write_count_ = 0;
};

// The line a failed write leaves on standard error.
std::string area_write_failure_text(uint32_t error_number, const std::string& file_name,
                                    const std::string& origin);

#endif
