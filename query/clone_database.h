#ifndef TESSEL_QUERY_CLONE_DATABASE_H
#define TESSEL_QUERY_CLONE_DATABASE_H

#include <cstdint>
#include <string>
#include <vector>

class File_Properties;
class Transaction;

// Compression of the copied files: -1 the method of the file kind, 0 none,
// 1 zlib.
struct Clone_Settings {
  int32_t compression_method = -1;
  int32_t map_compression_method = -1;
};

// Reads and checks every index that a copy reads, before it writes
// anything: each file of the copy that is there but no regular file (a
// folder, a pipe), each index that a reader refuses, and each data file
// beside a missing index, which the copy could not walk, is reported on
// standard error; the result is false when any was.
bool clone_source_is_sound(Transaction& transaction);

// Copies every data, metadata and history file of the transaction's
// database into `dest_db_dir` (ending in "/"), once clone_source_is_sound
// has accepted the source. It stops at the first file that cannot be
// copied, reports it on standard error and answers false.
bool clone_database(Transaction& transaction, const std::string& dest_db_dir,
                    const Clone_Settings& clone_settings);

template <typename Index>
bool clone_bin_file(const File_Properties& src_file_prop, const File_Properties& dest_file_prop,
                    Transaction& transaction, const std::string& dest_db_dir,
                    const Clone_Settings& clone_settings);

template <typename Key, typename Value>
bool clone_map_file(const File_Properties& file_prop, Transaction& transaction,
                    const std::string& dest_db_dir, Clone_Settings clone_settings);

// Sets every byte behind the used part of a block buffer of `block_size`
// bytes to zero; the first word of a block counts its used bytes.
void zero_out_tails(void* block, uint32_t block_size);

// The first file that a copy writes, or stages beside what it writes, that
// already exists in `dest_db_dir`, or the empty text when there is none: a
// copy never writes over a database.
std::string existing_clone_target(const std::string& dest_db_dir);

// Removes, when it goes out of scope, every file that a copy writes or
// stages in `dest_db_dir` and that was not there when it was made, unless
// keep() was called: a copy that fails half-way must not leave a target
// that answers as a database with elements missing. The copy never makes
// the folder itself, so the folder stays as it was.
class Clone_Target_Cleanup {
 public:
  explicit Clone_Target_Cleanup(const std::string& dest_db_dir);
  ~Clone_Target_Cleanup();
  Clone_Target_Cleanup(const Clone_Target_Cleanup&) = delete;
  Clone_Target_Cleanup& operator=(const Clone_Target_Cleanup&) = delete;

  // The copy is complete: its files stay.
  void keep() { kept_ = true; }

 private:
  std::vector<std::string> made_by_copy_;
  bool kept_ = false;
};

#endif
