#ifndef TESSEL_STORAGE_BLOCK_INDEX_FILE_H
#define TESSEL_STORAGE_BLOCK_INDEX_FILE_H

// The parts of a data index file that do not depend on the index type: the
// 8-byte header, the fixed head of each entry and the void-block file.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class File_Set_Replacement;

namespace block_index_file {

constexpr uint32_t format_version = 7512;
constexpr std::size_t header_size = 8;
constexpr std::size_t entry_head_size = 12;

struct Structure {
  uint64_t page_size;
  uint32_t compression_factor;
  int compression_method;
  uint32_t page_count;
};

struct Entry_Head {
  uint32_t pos;
  uint32_t size;
  uint32_t max_group_size;
};

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

// Length of the data file; 0 when it does not exist.
uint64_t data_file_length(const std::string& data_file_name);

// Reads the whole index file into `bytes`; false when it is missing.
bool read_index_file(const std::string& index_file_name, std::vector<unsigned char>& bytes);

// Checks the header of a held index file; the data file's whole pages are
// the pages that entries may name.
Structure parse_header(const std::vector<unsigned char>& bytes, const std::string& index_file_name,
                       uint64_t data_file_size);

// Pages needed to cover `bytes`, rounding up.
uint32_t pages_in(uint64_t bytes, uint64_t page_size);

Entry_Head read_entry_head(const unsigned char* entry);
void write_entry_head(unsigned char* entry, const Entry_Head& head);
// Refuses an entry that names pages beyond the data file.
void check_entry(const Entry_Head& head, uint32_t page_count, const std::string& index_file_name);
// Marks the pages [pos, pos + size) in `used` (which must cover them); a
// page that another entry holds already raises File_Error. An entry without
// pages still claims its first page: no two blocks begin at one page.
void mark_pages(std::vector<bool>& used, uint32_t pos, uint32_t size, const std::string& file_name,
                const char* overlap_origin);

// The origin texts of the runs of a void-block file that are refused.
struct Void_Run_Origins {
  const char* overlap;   // over used pages or over another run
  const char* past_end;  // beyond the whole pages of the data file
  const char* empty;     // of no pages
};

// Reads the free runs of a void-block file. False when the file cannot be
// read; a run over used pages, beyond the data file, over another run or
// of no pages raises File_Error.
bool read_void_blocks(const std::string& void_file_name, const std::vector<bool>& used,
                      Runs& runs, const Void_Run_Origins& origins);
// Every maximal run of unused pages, as (length, first page).
Runs free_runs(const std::vector<bool>& used);
// Orders runs by length, then first page.
void sort_runs(Runs& runs);
// Adds the n pages from `first` on, free now, to the sorted runs, joined
// with the runs right before and after them.
void give_back(Runs& runs, uint32_t first, uint32_t n);
// First page of n pages taken from the free runs, or appended at page_count.
// Exact fits come first; otherwise pages are carved from one of two equally
// long runs, keeping the longest run whole as long as possible.
uint32_t allocate(Runs& runs, uint32_t& page_count, uint32_t n);

std::vector<unsigned char> compose_header(uint32_t version, uint64_t page_size,
                                          uint32_t compression_factor, int compression_method);

// The origin texts of the steps of an index write-back.
struct Write_Origins {
  const char* open;
  const char* write;
  const char* sync;
  const char* rename;
};

// Flushes the data pages to disk before an index names them.
void sync_data_file(const std::string& data_file_name, const char* origin);
// The bytes of a void-block file holding `runs`.
std::vector<unsigned char> void_blocks_bytes(const Runs& runs);
// Syncs the data file, then stages the index and, when the void-block file
// exists or `index_without_entries`, its new runs: the free runs must change
// together with the index that leaves those pages unused. Otherwise a
// missing void-block file is not created. Beside an index without entries
// the void-block file ends in `no_entries_tail`.
void stage_write_back(File_Set_Replacement& replacement, const std::string& data_file_name,
                      const std::string& index_file_name, const std::vector<unsigned char>& content,
                      const Write_Origins& index_origins, const std::string& void_file_name,
                      const Runs& runs, const Write_Origins& void_origins,
                      bool index_without_entries = false);

// The four bytes behind the runs of a void-block file that a commit writes
// beside an index without entries. Readers take whole pairs only, so they
// change no run; they tell that file from the free runs beside an index
// with entries, which a cut of that index would otherwise leave looking
// like the list of a commit without blocks.
constexpr uint32_t no_entries_tail = 0xFFFFFFFF;

// Whether the void-block file says that an index without entries lost no
// block among the `whole_pages` pages of its data file: it frees every one
// of them, or it was written beside an index without entries and frees the
// pages from the first on up to where a later run that failed before its
// commit appended its own. False when there is no such file or it cannot
// be read; the index's opener refuses a name that holds no regular file.
bool frees_pages_of_index_without_entries(const std::string& void_file_name,
                                          uint64_t whole_pages);

}  // namespace block_index_file

#endif
