/*
 * Reads, checks and writes the parts of a block index that do not depend on its type: the header,
 * the entry heads, the use of pages and the void-block file of free page runs. A reader gets the
 * data file's length and the index bytes, parses the header into a page count, then checks each
 * entry and marks its pages in a bitmap from which read_void_blocks or free_runs derive the free
 * runs. A writer keeps the runs sorted by length and first page, takes pages with allocate and
 * returns them with give_back. It then stages the data sync, the void-block file and the index
 * through a file-set replacement. A missing file mostly reads as empty or absent rather than as an
 * error.
 */
#include "storage/block_index_file.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/file_set_replacement.h"
#include "storage/kill_points.h"
#include "storage/little_endian.h"
#include "storage/types.h"

namespace block_index_file {

namespace {

// Blocks this large would exhaust memory long before they could be real.
constexpr uint64_t max_block_bytes = uint64_t(1) << 28;

// Counts halvings until one is left: 4096 gives 12, 5000 also gives 12, and 0 or 1 give 0.
unsigned floor_log2(uint64_t value) {
  unsigned result = 0;
  while (value > 1) {
    value >>= 1;
    ++result;
  }
  return result;
}

}  // namespace

uint64_t data_file_length(const std::string& data_file_name) {
  // Opened without waiting: a pipe in place of a database file fails its
  // seek instead of holding the request for ever.
  try {
    Raw_File file(data_file_name, O_RDONLY | O_NONBLOCK, 0666, origin::index_open_data);
    return file.size(origin::index_seek_data);
  } catch (const File_Error& e) {
    // A missing data file reads as length 0, so parsing gives zero pages; other errors pass on.
    if (e.error_number == ENOENT)
      return 0;
    throw;
  }
}

bool read_index_file(const std::string& index_file_name, std::vector<unsigned char>& bytes) {
  try {
    Raw_File file(index_file_name, O_RDONLY | O_NONBLOCK, 0666, origin::index_open_index);
    uint64_t size = file.size(origin::index_seek_index);
    // Sizes of 2^31 bytes or more are refused, with error number 0, before anything is allocated.
    if (size >= (uint64_t(1) << 31))
      throw File_Error(0, index_file_name, origin::index_read_index);
    bytes.resize(size);
    // A single read must deliver every byte; anything less raises File_Error.
    if (size > 0 && read(file.fd(), bytes.data(), size) != static_cast<ssize_t>(size))
      throw File_Error(errno, index_file_name, origin::index_read_index);
    return true;
  } catch (const File_Error& e) {
    // Only a missing index gives false; other failures pass on.
    if (e.error_number == ENOENT)
      return false;
    throw;
  }
}

Structure parse_header(const std::vector<unsigned char>& bytes, const std::string& index_file_name,
                       uint64_t data_file_size) {
  if (bytes.size() < header_size)
    throw File_Error(0, index_file_name, origin::index_truncated);
  if (tessel::le::load32(bytes.data()) != format_version)
    throw File_Error(0, index_file_name, origin::index_bad_version);
  // Bytes 4 and 5 hold base-2 logarithms: page_log 12 and factor_log 3 give 4096-byte pages and
  // blocks of 8 pages, 32768 bytes, within max_block_bytes.
  const unsigned page_log = bytes[4];
  const unsigned factor_log = bytes[5];
  if (page_log > 31)
    throw File_Error(0, index_file_name, origin::index_bad_page_size);
  if (factor_log > page_log)
    throw File_Error(0, index_file_name, origin::index_bad_factor);
  Structure structure;
  structure.page_size = uint64_t(1) << page_log;
  structure.compression_factor = uint32_t(1) << factor_log;
  if (structure.page_size * structure.compression_factor > max_block_bytes)
    throw File_Error(0, index_file_name, origin::index_bad_page_size);
  structure.compression_method = tessel::le::load16(bytes.data() + 6);
  // Pages behind the last whole one, like pages that no entry names, are
  // a writer's uncommitted space: the index alone says what the file holds.
  const uint64_t pages = data_file_size / structure.page_size;
  if (pages > UINT32_MAX)
    throw File_Error(0, index_file_name, origin::index_bad_data_size);
  structure.page_count = static_cast<uint32_t>(pages);
  return structure;
}

uint32_t pages_in(uint64_t bytes, uint64_t page_size) {
  // Rounds up: 5000 bytes over 4096-byte pages give 2, and 0 bytes give 0; page_size must not be
  // 0, and counts above UINT32_MAX are clamped.
  uint64_t pages = (bytes + page_size - 1) / page_size;
  return pages > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(pages);
}

// pos is at offset 0, size at 4 and max_group_size at 8, filling entry_head_size.
Entry_Head read_entry_head(const unsigned char* entry) {
  return {tessel::le::load32(entry), tessel::le::load32(entry + 4), tessel::le::load32(entry + 8)};
}

void write_entry_head(unsigned char* entry, const Entry_Head& head) {
  tessel::le::store32(entry, head.pos);
  tessel::le::store32(entry + 4, head.size);
  tessel::le::store32(entry + 8, head.max_group_size);
}

void check_entry(const Entry_Head& head, uint32_t page_count, const std::string& index_file_name) {
  // pos must lie inside the whole pages, and pos + size, summed in 64 bits so it cannot wrap, must
  // not pass page_count.
  if (head.pos >= page_count)
    throw File_Error(0, index_file_name, origin::index_bad_pos);
  if (uint64_t(head.pos) + head.size > page_count)
    throw File_Error(0, index_file_name, origin::index_bad_size);
}

void mark_pages(std::vector<bool>& used, uint32_t pos, uint32_t size, const std::string& file_name,
                const char* overlap_origin) {
  // With pos 7 and size 0 only page 7 is marked; with size 3, pages 7, 8 and 9.
  for (uint64_t page = pos; page < uint64_t(pos) + std::max<uint32_t>(size, 1); ++page) {
    if (used[page])
      throw File_Error(0, file_name, overlap_origin);
    used[page] = true;
  }
}

bool read_void_blocks(const std::string& void_file_name, const std::vector<bool>& used,
                      Runs& runs, const Void_Run_Origins& origins) {
  std::vector<unsigned char> bytes;
  try {
    // Errors here only lead to the false result, so the open needs no origin text.
    Raw_File file(void_file_name, O_RDONLY | O_NONBLOCK, 0666, "");
    struct stat status;
    // A directory, pipe or other file that is not regular counts as unreadable, not as an error.
    if (fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode))
      return false;
    // Runs of at least one page that share none: one pair more than there
    // are pages holds a bad run, and the file need not be read further.
    const uint64_t pairs = std::min<uint64_t>(uint64_t(status.st_size) / 8, used.size() + 1);
    bytes.resize(pairs * 8);
    // Bytes short of a whole pair are never read, and a short read, like a failed open, ends in
    // false.
    if (!bytes.empty() &&
        read(file.fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw File_Error(errno, void_file_name, origin::index_read_void);
  } catch (const File_Error&) {
    return false;
  }

  // Free runs decide where new blocks go: a run over pages in use would let
  // a writer overwrite live blocks.
  std::vector<bool> taken = used;
  runs.clear();
  // taken starts as a copy of used, so each run is checked against the entries and the runs before
  // it alike; with the cap at used.size() + 1 pairs, a file that reaches the cap always raises one
  // of these errors.
  for (std::size_t offset = 0; offset < bytes.size(); offset += 8) {
    const uint32_t length = tessel::le::load32(bytes.data() + offset);
    const uint32_t first = tessel::le::load32(bytes.data() + offset + 4);
    if (length == 0)
      throw File_Error(0, void_file_name, origins.empty);
    if (uint64_t(first) + length > taken.size())
      throw File_Error(0, void_file_name, origins.past_end);
    for (uint64_t page = first; page < uint64_t(first) + length; ++page) {
      if (taken[page])
        throw File_Error(0, void_file_name, origins.overlap);
      taken[page] = true;
    }
    // Runs stay in file order here; sort_runs puts them in the order that allocate and give_back
    // rely on.
    runs.emplace_back(length, first);
  }
  return true;
}

Runs free_runs(const std::vector<bool>& used) {
  Runs runs;
  std::size_t page = 0;
  // Pages used 1,0,0,1,0 give the runs (2,1) and (1,4); each run is maximal, since the scan only
  // stops at a used page or at the end.
  while (page < used.size()) {
    if (used[page]) {
      ++page;
      continue;
    }
    std::size_t first = page;
    while (page < used.size() && !used[page])
      ++page;
    runs.emplace_back(static_cast<uint32_t>(page - first), static_cast<uint32_t>(first));
  }
  return runs;
}

void sort_runs(Runs& runs) { std::stable_sort(runs.begin(), runs.end()); }

void give_back(Runs& runs, uint32_t first, uint32_t n) {
  // Without this, an empty run (0, first) would enter the list.
  if (n == 0)
    return;
  uint64_t begin = first;
  uint64_t end = uint64_t(first) + n;
  // Joined runs keep a block of many pages possible where several small
  // blocks were replaced side by side.
  for (auto run = runs.begin(); run != runs.end();) {
    const uint64_t run_end = uint64_t(run->second) + run->first;
    // Giving back pages 5 to 7 between the runs (5,0) and (3,8) joins all three into the run
    // (11,0).
    if (run_end == begin || run->second == end) {
      begin = std::min<uint64_t>(begin, run->second);
      end = std::max(end, run_end);
      // erase returns the following run, so the loop neither skips nor revisits one.
      run = runs.erase(run);
    } else {
      ++run;
    }
  }
  const std::pair<uint32_t, uint32_t> joined(static_cast<uint32_t>(end - begin),
                                             static_cast<uint32_t>(begin));
  // lower_bound keeps the list sorted by length, then first page.
  runs.insert(std::lower_bound(runs.begin(), runs.end(), joined), joined);
}

uint32_t allocate(Runs& runs, uint32_t& page_count, uint32_t n) {
  // Grows the data file: the pages begin at the old page_count.
  auto append = [&]() {
    const uint32_t pos = page_count;
    page_count += n;
    return pos;
  };
  // Takes n pages from the front of runs[i] and restores the order.
  auto carve = [&](std::size_t i) {
    const uint32_t pos = runs[i].second;
    runs[i].first -= n;
    runs[i].second += n;
    // A run only shrinks, so it can only need to move left, and the bubbling stops at the first
    // neighbour that is not larger.
    while (i > 0 && runs[i] < runs[i - 1]) {
      std::swap(runs[i], runs[i - 1]);
      --i;
    }
    return pos;
  };

  // With no free runs, every request appends.
  if (runs.empty())
    return append();

  // Sorted by length, the first run at least n long comes first; when its length is exactly n, the
  // whole run is taken, the one with the lowest first page among equals.
  auto fit = std::lower_bound(
      runs.begin(), runs.end(), n,
      [](const std::pair<uint32_t, uint32_t>& run, uint32_t length) { return run.first < length; });
  if (fit != runs.end() && fit->first == n) {
    const uint32_t pos = fit->second;
    runs.erase(fit);
    return pos;
  }

  // Scans from the longest run down while runs exceed n; where two runs share a length, the one
  // with the smaller first page is carved and its twin stays whole. Runs (2,10), (5,20), (5,40),
  // (8,0) with n 3 give pages 20 to 22 and leave (2,23).
  for (std::size_t i = runs.size() - 1; i > 0 && runs[i].first > n; --i) {
    if (runs[i - 1].first == runs[i].first)
      return carve(i - 1);
  }

  // No run is long enough, so the pages are appended; otherwise the longest run is carved.
  if (runs.back().first < n)
    return append();
  return carve(runs.size() - 1);
}

std::vector<unsigned char> compose_header(uint32_t version, uint64_t page_size,
                                          uint32_t compression_factor, int compression_method) {
  std::vector<unsigned char> header(header_size);
  tessel::le::store32(header.data(), version);
  // Stored as base-2 logarithms, which parse_header reads back as 1 << value.
  header[4] = static_cast<unsigned char>(floor_log2(page_size));
  header[5] = static_cast<unsigned char>(floor_log2(compression_factor));
  tessel::le::store16(header.data() + 6, static_cast<uint16_t>(compression_method));
  return header;
}

void sync_data_file(const std::string& data_file_name, const char* origin) {
  try {
    Raw_File file(data_file_name, O_RDONLY, 0666, origin);
    kill_points::reach();
    if (fsync(file.fd()) != 0)
      throw File_Error(errno, data_file_name, origin);
  } catch (const File_Error& e) {
    // A missing data file needs no sync and is not an error.
    if (e.error_number != ENOENT)
      throw;
  }
}

std::vector<unsigned char> void_blocks_bytes(const Runs& runs) {
  // Eight bytes per run, the length and then the first page, in the order read_void_blocks reads
  // them.
  std::vector<unsigned char> bytes(runs.size() * 8);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    tessel::le::store32(bytes.data() + 8 * i, runs[i].first);
    tessel::le::store32(bytes.data() + 8 * i + 4, runs[i].second);
  }
  return bytes;
}

void stage_write_back(File_Set_Replacement& replacement, const std::string& data_file_name,
                      const std::string& index_file_name, const std::vector<unsigned char>& content,
                      const Write_Origins& index_origins, const std::string& void_file_name,
                      const Runs& runs, const Write_Origins& void_origins,
                      bool index_without_entries) {
  // Blocks first, then the files that name them.
  sync_data_file(data_file_name, index_origins.sync);
  if (index_without_entries) {
    std::vector<unsigned char> bytes = void_blocks_bytes(runs);
    // The tail goes after the pairs, so a reader taking whole pairs sees the same runs.
    bytes.resize(bytes.size() + 4);
    tessel::le::store32(bytes.data() + bytes.size() - 4, no_entries_tail);
    replacement.stage(void_file_name, bytes, void_origins);
  } else if (regular_file_present(void_file_name)) {
    replacement.stage(void_file_name, void_blocks_bytes(runs), void_origins);
  }
  // The index is staged last, after the data sync and its void-block file.
  replacement.stage(index_file_name, content, index_origins);
}

bool frees_pages_of_index_without_entries(const std::string& void_file_name,
                                          uint64_t whole_pages) {
  // One pair and the tail at the most: anything longer lists more than
  // such a commit writes.
  unsigned char bytes[13];
  ssize_t length = 0;
  try {
    Raw_File file(void_file_name, O_RDONLY | O_NONBLOCK, 0666, origin::index_read_void);
    // A failed read returns -1, which matches none of the lengths below and gives false; 13 bytes
    // read means more than one pair and a tail.
    length = read(file.fd(), bytes, sizeof bytes);
  } catch (const File_Error&) {
    return false;
  }
  // The tail counts only as the last four bytes of a 4- or 12-byte file; an 8-byte file is one
  // pair without it.
  const bool tail = (length == 4 || length == 12) &&
                    tessel::le::load32(bytes + length - 4) == no_entries_tail;
  if (length == 4)
    return tail;
  if (length != 8 && length != 12)
    return false;
  const uint32_t run_length = tessel::le::load32(bytes);
  const uint32_t first = tessel::le::load32(bytes + 4);
  // The one run must start at page 0 and cover 1 to whole_pages pages. With whole_pages 6, (6,0)
  // gives true with or without the tail, (4,0) only with it, and (7,0) gives false.
  if (first != 0 || run_length == 0 || run_length > whole_pages)
    return false;
  // A run over every page is the list of a commit without blocks, tail or
  // not: beside an index with entries at least one page stays taken.
  return run_length == whole_pages || tail;
}

}  // namespace block_index_file
