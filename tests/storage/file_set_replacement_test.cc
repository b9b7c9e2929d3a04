#include "storage/file_set_replacement.h"

#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "storage/commit_record.h"
#include "storage/kill_points.h"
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
  void TearDown() override {
    File_Set_Replacement::fail_at_step(-1);
    kill_points::kill_at(-1);
  }

  void reset() {
    write_file(dir.file("a"), bytes("old a"));
    write_file(dir.file("b"), bytes("old b"));
    unlink(dir.file("c").c_str());
  }
  // "old", "new", or "mixed" for any other combination of the three files.
  std::string state() const {
    const std::vector<unsigned char> a = read_file(dir.file("a"));
    const std::vector<unsigned char> b = read_file(dir.file("b"));
    const bool c = file_exists(dir.file("c"));
    if (a == bytes("old a") && b == bytes("old b") && !c)
      return "old";
    if (a == bytes("new a") && b == bytes("new b") && c && read_file(dir.file("c")) == bytes("new c"))
      return "new";
    return "mixed";
  }
  std::string record() const { return commit_record::name_in(dir.dir()); }

  void replace_all(const std::string& record_name = std::string()) {
    File_Set_Replacement replacement(record_name);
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

// With a commit record, its writing is one more step that may fail; the
// renames may fail as before. Either way every file is old again and no
// record is left for readers to refuse.
TEST_F(Replacement, with_a_record_a_failure_at_any_step_leaves_every_file_as_it_was) {
  replace_all(record());
  const long steps = File_Set_Replacement::fail_at_step(-1);
  ASSERT_EQ(steps, 10);
  for (long step = 0; step < steps; ++step) {
    SCOPED_TRACE(step);
    reset();
    File_Set_Replacement::fail_at_step(step);
    EXPECT_THROW(replace_all(record()), File_Error);
    File_Set_Replacement::fail_at_step(-1);
    EXPECT_EQ(state(), "old");
    EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{"a", "b"}));
  }
}

// A process killed at any link, rename or unlink of a commit leaves every
// file old, every file new, or a record; recovering the record makes every
// file old.
TEST_F(Replacement, killed_at_any_step_leaves_a_whole_state_or_a_recoverable_one) {
  kill_points::kill_at(-1);
  replace_all(record());
  const long steps = kill_points::kill_at(-1);
  ASSERT_GT(steps, 10);
  std::set<std::string> states;
  for (long step = 0; step < steps; ++step) {
    SCOPED_TRACE(step);
    reset();
    const pid_t child = fork();
    if (child == 0) {
      kill_points::kill_at(step);
      try {
        replace_all(record());
      } catch (...) {
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const bool unfinished = commit_record::present(record());
    if (!unfinished)
      EXPECT_NE(state(), "mixed");
    states.insert(unfinished ? "record" : state());
    commit_record::recover(record());
    EXPECT_FALSE(commit_record::present(record()));
    EXPECT_EQ(state(), unfinished ? "old" : state());
    EXPECT_NE(state(), "mixed");
    // The backups are gone with the record.
    if (unfinished) {
      EXPECT_FALSE(file_exists(dir.file("a.old")));
      EXPECT_FALSE(file_exists(dir.file("b.old")));
    }
  }
  // Kills came before, inside and after the renames.
  EXPECT_EQ(states, (std::set<std::string>{"old", "record", "new"}));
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
