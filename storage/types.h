#ifndef TESSEL_STORAGE_TYPES_H
#define TESSEL_STORAGE_TYPES_H

// Raw files, the storage error type and small file utilities shared by every
// file of the storage layer.

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

// The failure of a file or socket operation. Deliberately not derived from
// std::exception: callers that turn failures into exit statuses tell storage
// failures apart from everything else by this type.
class File_Error {
 public:
  File_Error(uint32_t error_number, std::string filename, std::string origin)
      : error_number(error_number), filename(std::move(filename)), origin(std::move(origin)) {}

  uint32_t error_number;
  std::string filename;
  std::string origin;
};

// Owns one open file descriptor for the whole life of the object.
class Raw_File {
 public:
  Raw_File(const std::string& name, int flags, unsigned mode, const std::string& origin);
  ~Raw_File();
  Raw_File(const Raw_File&) = delete;
  Raw_File& operator=(const Raw_File&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

  // Length of the file, leaving the offset at 0. A failed seek back raises
  // File_Error with `origin`. Anything but a regular file raises File_Error
  // with origin::not_regular_file: a seek gives a folder the largest offset
  // and a pipe none, and either taken as a length would size the reader's
  // buffers.
  uint64_t size(const std::string& origin) const;

 private:
  int fd_;
  std::string name_;
};

// Owns one buffer obtained with malloc.
template <typename T>
class Void_Pointer {
 public:
  explicit Void_Pointer(std::size_t bytes = 0)
      : ptr(bytes == 0 ? nullptr : static_cast<T*>(std::malloc(bytes))) {
    if (bytes != 0 && ptr == nullptr)
      throw std::bad_alloc();
  }
  ~Void_Pointer() { release(); }
  Void_Pointer(const Void_Pointer&) = delete;
  Void_Pointer& operator=(const Void_Pointer&) = delete;
  Void_Pointer(Void_Pointer&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
  Void_Pointer& operator=(Void_Pointer&& other) noexcept {
    if (this != &other) {
      release();
      ptr = other.ptr;
      other.ptr = nullptr;
    }
    return *this;
  }

  void release() {
    if (ptr)
      std::free(ptr);
    ptr = nullptr;
  }

  T* ptr;
};

// Writes all `length` bytes, going on after a write that stops short: why it
// stopped (a full disk, a size limit) only the next write's error tells, and
// errno meanwhile still holds some earlier call's. Answers 0, or that error.
int write_all(int fd, const void* data, uint64_t length);

// Whether a database file exists at `name`. Anything else there (a folder,
// a pipe, a socket, a device) raises File_Error naming it with
// origin::not_regular_file: no length may be taken from it and no open may
// wait on it, nor a link that leads nowhere. `follow_links` false for a
// name that a writer creates, so that a link there is refused instead of
// written through.
bool regular_file_present(const std::string& name, bool follow_links = true);

// Copies the file `source` over `destination`; a missing source copies nothing.
void copy_file(const std::string& source, const std::string& destination);

// Process-wide count of successful block reads.
uint32_t& global_read_counter();

// Sleeps for the given time; an interruption by a signal is not resumed.
void millisleep(uint32_t milliseconds);

// Origin texts with which the storage layer raises File_Error, in one place
// so that tests and callers can compare against them.
namespace origin {

inline constexpr const char* copy_open_source = "Dispatcher:1";
inline constexpr const char* copy_seek_source = "Dispatcher:2";
inline constexpr const char* copy_open_destination = "Dispatcher:3";
inline constexpr const char* copy_truncate_destination = "Dispatcher:4";
inline constexpr const char* copy_write = "Dispatcher:5";

inline constexpr const char* index_open_data = "File_Blocks_Index::File_Blocks_Index::1";
inline constexpr const char* index_seek_data = "File_Blocks_Index::File_Blocks_Index::2";
inline constexpr const char* index_open_index = "File_Blocks_Index::File_Blocks_Index::3";
inline constexpr const char* index_seek_index = "File_Blocks_Index::File_Blocks_Index::4";
inline constexpr const char* index_read_index = "File_Blocks_Index::File_Blocks_Index::5";
inline constexpr const char* index_seek_void = "File_Blocks_Index::File_Blocks_Index::6";
inline constexpr const char* index_read_void = "File_Blocks_Index::File_Blocks_Index::7";
inline constexpr const char* index_bad_version =
    "File_Blocks_Index: Unsupported index file format version";
inline constexpr const char* index_bad_factor = "File_Blocks_Index: Illegal compression factor";
inline constexpr const char* index_bad_page_size = "File_Blocks_Index: Illegal page size";
inline constexpr const char* index_bad_data_size =
    "File_Blocks_Index: Data file size does not match block size";
inline constexpr const char* index_bad_pos = "File_Blocks_Index: bad pos in index file";
inline constexpr const char* index_bad_size = "File_Blocks_Index: bad size in index file";
inline constexpr const char* index_truncated = "File_Blocks_Index: truncated index file";
inline constexpr const char* index_out_of_order =
    "File_Blocks_Index: entries out of order in index file";
inline constexpr const char* index_bad_void_run =
    "File_Blocks_Index: void block overlaps used pages";
inline constexpr const char* index_void_run_past_end =
    "File_Blocks_Index: void block lies past the end of the data file";
inline constexpr const char* index_empty_void_run = "File_Blocks_Index: void block without pages";
inline constexpr const char* index_missing =
    "File_Blocks_Index: index file missing beside a data file that holds pages";
inline constexpr const char* index_write_open = "File_Blocks_Index::~File_Blocks_Index::1";
inline constexpr const char* index_write_seek = "File_Blocks_Index::~File_Blocks_Index::2";
inline constexpr const char* index_write_truncate = "File_Blocks_Index::~File_Blocks_Index::3";
inline constexpr const char* index_write_write = "File_Blocks_Index::~File_Blocks_Index::4";
inline constexpr const char* index_write_open_void = "File_Blocks_Index::~File_Blocks_Index::5";
inline constexpr const char* index_write_write_void = "File_Blocks_Index::~File_Blocks_Index::6";
inline constexpr const char* index_write_sync = "File_Blocks_Index::~File_Blocks_Index::7";
inline constexpr const char* index_write_rename = "File_Blocks_Index::~File_Blocks_Index::8";

inline constexpr const char* blocks_open = "File_Blocks::File_Blocks::1";
inline constexpr const char* blocks_read_work_seek = "File_Blocks::read_block::1";
inline constexpr const char* blocks_read_work_read = "File_Blocks::read_block::2";
inline constexpr const char* blocks_read_seek = "File_Blocks::read_block::3";
inline constexpr const char* blocks_read_read = "File_Blocks::read_block::4";
inline constexpr const char* blocks_index_inconsistent = "File_Blocks::read_block: Index inconsistent";
inline constexpr const char* blocks_bad_entry_size = "File_Blocks::read_block: block too large";
inline constexpr const char* blocks_bad_contents = "File_Blocks::read_block: bad block contents";
inline constexpr const char* blocks_bad_compressed = "File_Blocks::read_block: bad compressed block";
inline constexpr const char* blocks_size_inconsistent =
    "File_Blocks::read_block: block size inconsistent with its index entry";
inline constexpr const char* blocks_bad_method = "File_Blocks: unknown compression method";
inline constexpr const char* blocks_bad_write_contents = "File_Blocks: bad block to write";
inline constexpr const char* blocks_insert_seek = "File_Blocks::insert_block::1";
inline constexpr const char* blocks_insert_write = "File_Blocks::insert_block::2";
inline constexpr const char* blocks_replace_seek = "File_Blocks::replace_block::1";
inline constexpr const char* blocks_replace_write = "File_Blocks::replace_block::2";

inline constexpr const char* map_open = "Random_File:3";
inline constexpr const char* map_put_read_only = "Random_File:2";
inline constexpr const char* map_id_too_large = "Random_File: id too large for map file";
inline constexpr const char* map_window_seek_write = "Random_File:21";
inline constexpr const char* map_window_write = "Random_File:22";
inline constexpr const char* map_window_seek_read = "Random_File:23";
inline constexpr const char* map_window_read_1 = "Random_File:24";
inline constexpr const char* map_window_read_2 = "Random_File:25";
inline constexpr const char* map_window_read_3 = "Random_File:26";
inline constexpr const char* map_index_open_1 = "Random_File:6";
inline constexpr const char* map_index_open_2 = "Random_File:8";
inline constexpr const char* map_index_seek_1 = "Random_File:9";
inline constexpr const char* map_index_seek_2 = "Random_File:10";
inline constexpr const char* map_index_read = "Random_File:14";
inline constexpr const char* map_index_bad_pos = "Random_File: bad pos in index file";
inline constexpr const char* map_index_seek_void = "Random_File:11";
inline constexpr const char* map_index_read_void = "Random_File:15";
inline constexpr const char* map_index_write_open = "Random_File:7";
inline constexpr const char* map_index_write_seek = "Random_File:12";
inline constexpr const char* map_index_write_write = "Random_File:17";
inline constexpr const char* map_index_write_truncate = "Random_File:13";
inline constexpr const char* map_index_write_open_void = "Random_File:5";
inline constexpr const char* map_index_write_write_void = "Random_File:18";
inline constexpr const char* map_index_write_sync = "Random_File: index write-back not synced";
inline constexpr const char* map_index_write_rename = "Random_File: index write-back not renamed";
inline constexpr const char* staged_file_open = "Transaction: staged file not opened";
inline constexpr const char* staged_file_write = "Transaction: staged file not written";
inline constexpr const char* staged_file_sync = "Transaction: staged file not synced";
inline constexpr const char* staged_file_rename = "Transaction: staged file not renamed";
inline constexpr const char* map_index_bad_size = "Random_File: bad size in index file";
inline constexpr const char* map_index_truncated = "Random_File: truncated index file";
inline constexpr const char* map_index_bad_void_run = "Random_File: void block overlaps used pages";
inline constexpr const char* map_index_void_run_past_end =
    "Random_File: void block lies past the end of the map file";
inline constexpr const char* map_index_empty_void_run = "Random_File: void block without pages";
inline constexpr const char* map_index_missing =
    "Random_File: index file missing beside a map file that holds pages";
inline constexpr const char* map_block_too_large = "Random_File: block too large";
inline constexpr const char* map_bad_compressed = "Random_File: bad compressed block";
inline constexpr const char* map_size_inconsistent =
    "Random_File: block size inconsistent with its index entry";
inline constexpr const char* index_overlap = "File_Blocks_Index: blocks overlap in index file";
inline constexpr const char* map_index_overlap = "Random_File: blocks overlap in index file";
inline constexpr const char* commit_record_write = "Transaction: commit record not written";
inline constexpr const char* commit_record_remove = "Transaction: commit record not removed";
inline constexpr const char* commit_record_read = "Transaction: commit record not readable";
inline constexpr const char* commit_record_undo = "Transaction: unfinished commit not undone";
inline constexpr const char* commit_record_foreign_file =
    "Transaction: commit record names a file that no commit writes";
inline constexpr const char* commit_record_foreign_stage =
    "Transaction: a commit stages a file that its record cannot name";

inline constexpr const char* not_regular_file = "Raw_File: not a regular file";

inline constexpr const char* backend_out_of_range = "Block_Backend: index out of range.";
inline constexpr const char* backend_item_too_large = "Block_Backend: an item's size exceeds block size.";
inline constexpr const char* backend_several_1 = "Block_Backend::1: one index expected - several found.";
inline constexpr const char* backend_several_2 = "Block_Backend::2: one index expected - several found.";

}  // namespace origin

#endif
