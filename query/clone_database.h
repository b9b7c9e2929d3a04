#ifndef TESSEL_QUERY_CLONE_DATABASE_H
#define TESSEL_QUERY_CLONE_DATABASE_H

#include <cstdint>
#include <string>

class File_Properties;
class Transaction;

// Compression of the copied files: -1 the method of the file kind, 0 none,
// 1 zlib.
struct Clone_Settings {
  int32_t compression_method = -1;
  int32_t map_compression_method = -1;
};

// Reads and checks every index that a copy reads, before it writes
// anything: each index that a reader refuses, and each data file beside a
// missing index, which the copy could not walk, is reported on standard
// error; the result is false when any was.
bool clone_source_is_sound(Transaction& transaction);

// Copies every data, metadata and history file of the transaction's
// database into `dest_db_dir` (ending in "/"), once clone_source_is_sound
// has accepted the source. Each file that cannot be
// copied is reported on standard error; the result is false when any was.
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

// The first file of a copy's file set that already exists in `dest_db_dir`,
// or the empty text when there is none: a copy never writes over a database.
std::string existing_clone_target(const std::string& dest_db_dir);

#endif
