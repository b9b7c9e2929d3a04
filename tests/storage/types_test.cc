/*
 * Checks the file helpers: a raw file wrapper whose errors carry errno, file name and an origin
 * text, a test for whether a name holds a regular file, a whole-file copy, a millisecond sleep, an
 * owning buffer's move, and the exact origin texts. Failures come as File_Error; a refusal of
 * something that is no regular file carries errno 0 and the not_regular_file origin, while system
 * failures carry the system's errno. Every test works inside its own Temp_Dir.
 */
#include "storage/types.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/storage/temp_dir.h"

namespace {

std::vector<unsigned char> pattern(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return bytes;
}

TEST(Raw_File, missing_file_reports_errno_name_and_origin) {
  Temp_Dir dir;
  const std::string name = dir.file("absent");
  try {
    // The origin given to the constructor comes back unchanged in the error, and the failed
    // read-only open creates nothing.
    Raw_File file(name, O_RDONLY, 0666, "Some_Class::open::1");
    FAIL() << "opened a missing file";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.error_number, uint32_t(ENOENT));
    EXPECT_EQ(e.filename, name);
    EXPECT_EQ(e.origin, "Some_Class::open::1");
  }
  EXPECT_FALSE(file_exists(name));
}

// What stands at a database file's name in the cases below.
enum class Thing { regular, folder, fifo, socket, link_to_regular, link_to_folder, dangling_link };

// Puts `thing` at `name`; a link's target lies outside the name's folder.
void make_thing(const Temp_Dir& dir, const std::string& name, Thing thing) {
  switch (thing) {
    case Thing::regular:
      write_file(name, pattern(1000));
      break;
    case Thing::folder:
      ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
      break;
    case Thing::fifo:
      ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
      break;
    case Thing::socket: {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // sun_path must hold the name plus a terminating zero, which the zeroed address supplies;
      // bind creates the socket file at the name, and it stays there after close.
      ASSERT_LT(name.size(), sizeof address.sun_path);
      std::copy(name.begin(), name.end(), address.sun_path);
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      close(fd);
      break;
    }
    case Thing::link_to_regular:
      // The target holds the same 1000 bytes, so a length taken through the link is also 1000.
      write_file(dir.file("outside"), pattern(1000));
      ASSERT_EQ(symlink(dir.file("outside").c_str(), name.c_str()), 0);
      break;
    case Thing::link_to_folder:
      ASSERT_EQ(mkdir(dir.file("outside").c_str(), 0755), 0);
      ASSERT_EQ(symlink(dir.file("outside").c_str(), name.c_str()), 0);
      break;
    case Thing::dangling_link:
      // The target is never created, so the link leads nowhere.
      ASSERT_EQ(symlink(dir.file("nowhere").c_str(), name.c_str()), 0);
      break;
  }
}

// One row per kind of thing at the name, with the expected answer both when links are followed and
// when they are not.
struct Regular_Case {
  const char* name;
  Thing thing;
  // What regular_file_present() answers following links and not: 1 present,
  // 0 absent, -1 refused as not a regular file.
  int followed;
  int not_followed;
};

class Regular_File : public ::testing::TestWithParam<Regular_Case> {};

// A seek gives a folder the largest offset and a pipe none: anything but a
// regular file must be refused before a length is taken from it, and before
// an open that would wait on it.
TEST_P(Regular_File, only_a_regular_file_is_present_or_has_a_size) {
  const Regular_Case& c = GetParam();
  Temp_Dir dir;
  const std::string name = dir.file("nodes.map");
  make_thing(dir, name, c.thing);

  // A refusal must come as a File_Error with errno 0, the tested name and the not_regular_file
  // origin, never as a plain false.
  for (const bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "followed" : "not followed");
    const int expected = follow ? c.followed : c.not_followed;
    try {
      EXPECT_EQ(regular_file_present(name, follow), expected == 1);
      EXPECT_NE(expected, -1) << "accepted";
    } catch (const File_Error& e) {
      EXPECT_EQ(expected, -1) << "refused";
      EXPECT_EQ(e.error_number, 0u);
      EXPECT_EQ(e.filename, name);
      EXPECT_EQ(e.origin, std::string(origin::not_regular_file));
    }
  }

  // The length, of whatever opens without waiting.
  if (c.followed == 0 || c.thing == Thing::socket || c.thing == Thing::dangling_link)
    return;
  // O_NONBLOCK lets the read-only open of a fifo return without a writer, so the size call itself
  // must do the refusing.
  Raw_File file(name, O_RDONLY | O_NONBLOCK, 0666, "open");
  try {
    // Only a regular file, reached directly or through a link, may give its length; for a folder,
    // a fifo or a link to a folder, size must throw.
    EXPECT_EQ(file.size("seek"), 1000u);
    EXPECT_EQ(c.followed, 1) << "a length taken from no regular file";
  } catch (const File_Error& e) {
    EXPECT_EQ(c.followed, -1) << "refused";
    EXPECT_EQ(e.error_number, 0u);
    EXPECT_EQ(e.filename, name);
    EXPECT_EQ(e.origin, std::string(origin::not_regular_file));
  }
}

// Each instance is named after its case's name field, so a failure shows the kind of thing at the
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Regular_File,
    ::testing::Values(Regular_Case{"regular", Thing::regular, 1, 1},
                      Regular_Case{"folder", Thing::folder, -1, -1},
                      Regular_Case{"fifo", Thing::fifo, -1, -1},
                      Regular_Case{"socket", Thing::socket, -1, -1},
                      // A database file may be a link; a name a writer
                      // creates may not.
                      Regular_Case{"link_to_regular", Thing::link_to_regular, 1, -1},
                      Regular_Case{"link_to_folder", Thing::link_to_folder, -1, -1},
                      // A writer would create the file where it leads.
                      Regular_Case{"dangling_link", Thing::dangling_link, -1, -1}),
    [](const ::testing::TestParamInfo<Regular_Case>& info) { return info.param.name; });

TEST(Regular_File_Errors, a_missing_name_is_absent_and_a_file_as_folder_is_refused) {
  Temp_Dir dir;
  // A missing name is false whether links are followed or not, and is no error.
  EXPECT_FALSE(regular_file_present(dir.file("absent")));
  EXPECT_FALSE(regular_file_present(dir.file("absent"), false));
  // A file where the path needs a folder is no missing file: what stands
  // there cannot be told, so it is refused with the system's reason.
  write_file(dir.file("file"), pattern(1));
  try {
    regular_file_present(dir.file("file/nodes.map"));
    ADD_FAILURE() << "a path through a file taken as absent";
  } catch (const File_Error& e) {
    // Here the error carries the system's errno, ENOTDIR, unlike the refusals above with errno 0.
    EXPECT_EQ(e.error_number, uint32_t(ENOTDIR));
    EXPECT_EQ(e.filename, dir.file("file/nodes.map"));
  }
}

// The cases cover an empty source, a destination longer than the source that must be cut to size,
// and sizes at and around multiples of 65536.
struct Copy_Case {
  const char* name;
  std::size_t source_size;
  std::size_t old_destination_size;  // 0: no destination before the copy
};

class Copy_File : public ::testing::TestWithParam<Copy_Case> {};

TEST_P(Copy_File, destination_equals_source) {
  const Copy_Case& c = GetParam();
  Temp_Dir dir;
  const std::vector<unsigned char> source = pattern(c.source_size);
  write_file(dir.file("source"), source);
  // The 0xEE filler lets the comparison catch old destination bytes left behind or mixed in.
  if (c.old_destination_size > 0)
    write_file(dir.file("destination"), std::vector<unsigned char>(c.old_destination_size, 0xEE));

  copy_file(dir.file("source"), dir.file("destination"));

  // Comparing the whole vectors also compares lengths, so any leftover old bytes past the source's
  // end fail.
  EXPECT_EQ(read_file(dir.file("destination")), source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Copy_File,
    ::testing::Values(Copy_Case{"empty_source", 0, 0},
                      Copy_Case{"empty_source_over_existing", 0, 100},
                      Copy_Case{"shorter_than_old_destination", 1000, 300000},
                      Copy_Case{"several_chunks", 65536 * 3 + 17, 0},
                      Copy_Case{"exactly_one_chunk", 65536, 10}),
    [](const ::testing::TestParamInfo<Copy_Case>& info) { return info.param.name; });

TEST(Copy_File_Errors, missing_source_creates_nothing) {
  Temp_Dir dir;
  // A source that does not exist is no error: copy_file returns quietly and creates no
  // destination.
  copy_file(dir.file("absent"), dir.file("destination"));
  EXPECT_FALSE(file_exists(dir.file("destination")));
}

TEST(Copy_File_Errors, unreadable_source_is_a_file_error) {
  // A directory opens read-only but every read fails: the copy must stop
  // with an error instead of spinning or writing garbage.
  Temp_Dir dir;
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  try {
    copy_file(dir.file("folder"), dir.file("destination"));
    FAIL() << "copied a directory";
  } catch (const File_Error& e) {
    // Reading a directory fails with EISDIR, and the error names the source.
    EXPECT_EQ(e.error_number, uint32_t(EISDIR));
    EXPECT_EQ(e.filename, dir.file("folder"));
    EXPECT_EQ(e.origin, "Dispatcher:5");
  }
}

TEST(Copy_File_Errors, unwritable_destination_names_the_destination) {
  Temp_Dir dir;
  write_file(dir.file("source"), pattern(10));
  try {
    // The error names the destination, not the source, with ENOENT from the missing folder and the
    // copy_open_destination text.
    copy_file(dir.file("source"), dir.file("no_such_folder/destination"));
    FAIL() << "copied into a missing folder";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.error_number, uint32_t(ENOENT));
    EXPECT_EQ(e.filename, dir.file("no_such_folder/destination"));
    EXPECT_EQ(e.origin, "Dispatcher:3");
  }
}

TEST(Millisleep, sleeps_at_least_the_given_time) {
  // The steady clock does not jump with changes to the wall clock; only a lower bound is checked,
  // as a sleep may run longer.
  const auto start = std::chrono::steady_clock::now();
  millisleep(150);
  const auto slept = std::chrono::steady_clock::now() - start;
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(slept).count(), 150);
}

TEST(Void_Pointer, move_leaves_one_owner) {
  // A move hands the buffer pointer over and leaves the source null, so the buffer has a single
  // owner.
  Void_Pointer<unsigned char> first(16);
  unsigned char* buffer = first.ptr;
  Void_Pointer<unsigned char> second(std::move(first));
  EXPECT_EQ(second.ptr, buffer);
  EXPECT_EQ(first.ptr, nullptr);
}

// The texts are matched exactly by callers and tests elsewhere; a changed
// character would split one failure into two names.
TEST(Origin_Register, texts_are_exact) {
  struct Text {
    const char* constant;
    const char* expected;
  };
  // No two constants share a text, so each origin text points to one constant.
  const Text texts[] = {
      {origin::copy_open_source, "Dispatcher:1"},
      {origin::copy_seek_source, "Dispatcher:2"},
      {origin::copy_open_destination, "Dispatcher:3"},
      {origin::copy_truncate_destination, "Dispatcher:4"},
      {origin::copy_write, "Dispatcher:5"},
      {origin::index_open_data, "File_Blocks_Index::File_Blocks_Index::1"},
      {origin::index_seek_data, "File_Blocks_Index::File_Blocks_Index::2"},
      {origin::index_open_index, "File_Blocks_Index::File_Blocks_Index::3"},
      {origin::index_seek_index, "File_Blocks_Index::File_Blocks_Index::4"},
      {origin::index_read_index, "File_Blocks_Index::File_Blocks_Index::5"},
      {origin::index_seek_void, "File_Blocks_Index::File_Blocks_Index::6"},
      {origin::index_read_void, "File_Blocks_Index::File_Blocks_Index::7"},
      {origin::index_bad_version, "File_Blocks_Index: Unsupported index file format version"},
      {origin::index_bad_factor, "File_Blocks_Index: Illegal compression factor"},
      {origin::index_bad_data_size, "File_Blocks_Index: Data file size does not match block size"},
      {origin::index_bad_pos, "File_Blocks_Index: bad pos in index file"},
      {origin::index_bad_size, "File_Blocks_Index: bad size in index file"},
      {origin::index_write_open, "File_Blocks_Index::~File_Blocks_Index::1"},
      {origin::index_write_seek, "File_Blocks_Index::~File_Blocks_Index::2"},
      {origin::index_write_truncate, "File_Blocks_Index::~File_Blocks_Index::3"},
      {origin::index_write_write, "File_Blocks_Index::~File_Blocks_Index::4"},
      {origin::index_write_open_void, "File_Blocks_Index::~File_Blocks_Index::5"},
      {origin::index_write_write_void, "File_Blocks_Index::~File_Blocks_Index::6"},
      {origin::blocks_open, "File_Blocks::File_Blocks::1"},
      {origin::blocks_read_work_seek, "File_Blocks::read_block::1"},
      {origin::blocks_read_work_read, "File_Blocks::read_block::2"},
      {origin::blocks_read_seek, "File_Blocks::read_block::3"},
      {origin::blocks_read_read, "File_Blocks::read_block::4"},
      {origin::blocks_index_inconsistent, "File_Blocks::read_block: Index inconsistent"},
      {origin::blocks_insert_seek, "File_Blocks::insert_block::1"},
      {origin::blocks_insert_write, "File_Blocks::insert_block::2"},
      {origin::blocks_replace_seek, "File_Blocks::replace_block::1"},
      {origin::blocks_replace_write, "File_Blocks::replace_block::2"},
      {origin::map_open, "Random_File:3"},
      {origin::map_put_read_only, "Random_File:2"},
      {origin::map_id_too_large, "Random_File: id too large for map file"},
      {origin::map_window_seek_write, "Random_File:21"},
      {origin::map_window_write, "Random_File:22"},
      {origin::map_window_seek_read, "Random_File:23"},
      {origin::map_window_read_1, "Random_File:24"},
      {origin::map_window_read_2, "Random_File:25"},
      {origin::map_window_read_3, "Random_File:26"},
      {origin::map_index_open_1, "Random_File:6"},
      {origin::map_index_open_2, "Random_File:8"},
      {origin::map_index_seek_1, "Random_File:9"},
      {origin::map_index_seek_2, "Random_File:10"},
      {origin::map_index_read, "Random_File:14"},
      {origin::map_index_bad_pos, "Random_File: bad pos in index file"},
      {origin::map_index_seek_void, "Random_File:11"},
      {origin::map_index_read_void, "Random_File:15"},
      {origin::map_index_write_open, "Random_File:7"},
      {origin::map_index_write_seek, "Random_File:12"},
      {origin::map_index_write_write, "Random_File:17"},
      {origin::map_index_write_truncate, "Random_File:13"},
      {origin::map_index_write_open_void, "Random_File:5"},
      {origin::map_index_write_write_void, "Random_File:18"},
      {origin::not_regular_file, "Raw_File: not a regular file"},
      {origin::backend_out_of_range, "Block_Backend: index out of range."},
      {origin::backend_item_too_large, "Block_Backend: an item's size exceeds block size."},
      {origin::backend_several_1, "Block_Backend::1: one index expected - several found."},
      {origin::backend_several_2, "Block_Backend::2: one index expected - several found."},
  };
  // EXPECT_STREQ compares the characters, not the pointers.
  for (const Text& text : texts)
    EXPECT_STREQ(text.constant, text.expected);
}

}  // namespace
