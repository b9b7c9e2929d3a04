#include "storage/file_set_replacement.h"

#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "storage/types.h"
#include "tests/storage/temp_dir.h"

namespace {

const block_index_file::Write_Origins origins{"open", "write", "sync", "rename"};

std::vector<unsigned char> bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

std::set<std::string> files_in(const std::string& path) {
  std::set<std::string> names;
  DIR* dir = opendir(path.c_str());
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.insert(name);
  }
  closedir(dir);
  return names;
}

// Two files that exist and one that does not yet, replaced together.
class Replacement : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.file("a"), bytes("old a"));
    write_file(dir.file("b"), bytes("old b"));
  }
  void TearDown() override { File_Set_Replacement::fail_at_step(-1); }

  void replace_all() {
    File_Set_Replacement replacement;
    replacement.stage(dir.file("a"), bytes("new a"), origins);
    replacement.stage(dir.file("b"), bytes("new b"), origins);
    replacement.stage(dir.file("c"), bytes("new c"), origins);
    replacement.install();
  }

  Temp_Dir dir;
};

TEST_F(Replacement, installs_every_file_and_leaves_nothing_beside_them) {
  replace_all();
  EXPECT_EQ(read_file(dir.file("a")), bytes("new a"));
  EXPECT_EQ(read_file(dir.file("b")), bytes("new b"));
  EXPECT_EQ(read_file(dir.file("c")), bytes("new c"));
  EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{"a", "b", "c"}));
}

// Three staged writes, three backup links, three renames: whichever fails,
// every file is as before and no temporary or backup is left.
TEST_F(Replacement, a_failure_at_any_step_leaves_every_file_as_it_was) {
  File_Set_Replacement::fail_at_step(-1);
  replace_all();
  const long steps = File_Set_Replacement::fail_at_step(-1);
  ASSERT_EQ(steps, 9);
  struct Expected {
    long step;
    const char* file;
    const char* origin;
  };
  for (const Expected& c :
       {Expected{0, "a", "write"}, Expected{1, "b", "write"}, Expected{2, "c", "write"},
        Expected{3, "a", "rename"}, Expected{4, "b", "rename"}, Expected{5, "c", "rename"},
        Expected{6, "a", "rename"}, Expected{7, "b", "rename"}, Expected{8, "c", "rename"}}) {
    SCOPED_TRACE(c.step);
    write_file(dir.file("a"), bytes("old a"));
    write_file(dir.file("b"), bytes("old b"));
    unlink(dir.file("c").c_str());
    File_Set_Replacement::fail_at_step(c.step);
    try {
      replace_all();
      ADD_FAILURE() << "reported success";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.filename, dir.file(c.file));
      EXPECT_EQ(e.origin, c.origin);
    }
    File_Set_Replacement::fail_at_step(-1);
    EXPECT_EQ(read_file(dir.file("a")), bytes("old a"));
    EXPECT_EQ(read_file(dir.file("b")), bytes("old b"));
    EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{"a", "b"}));
  }
}

TEST_F(Replacement, a_real_write_failure_names_the_file_and_keeps_the_old_ones) {
  // The temporary name of the second file is taken by a folder.
  ASSERT_EQ(mkdir(dir.file("b.tmp").c_str(), 0755), 0);
  EXPECT_THROW(replace_all(), File_Error);
  EXPECT_EQ(read_file(dir.file("a")), bytes("old a"));
  EXPECT_EQ(read_file(dir.file("b")), bytes("old b"));
  EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{"a", "b", "b.tmp"}));
}

TEST_F(Replacement, a_backup_left_by_an_interrupted_run_is_replaced) {
  write_file(dir.file("a.old"), bytes("stale"));
  replace_all();
  EXPECT_EQ(read_file(dir.file("a")), bytes("new a"));
  EXPECT_FALSE(file_exists(dir.file("a.old")));
}

TEST_F(Replacement, abandoned_before_install_changes_nothing) {
  {
    File_Set_Replacement replacement;
    replacement.stage(dir.file("a"), bytes("new a"), origins);
    replacement.stage(dir.file("c"), bytes("new c"), origins);
  }
  EXPECT_EQ(read_file(dir.file("a")), bytes("old a"));
  EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{"a", "b"}));
}

}  // namespace
