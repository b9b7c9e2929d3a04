#include "storage/file_set_replacement.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "storage/commit_record.h"
#include "storage/kill_points.h"
#include "storage/types.h"
#include "tests/storage/odd_files.h"
#include "tests/storage/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const block_index_file::Write_Origins origins{"open", "write", "sync", "rename"};

// Three files of the kinds a commit puts in place, which alone its record
// may name.
const std::string file_a = "nodes.bin.idx";
const std::string file_b = "ways.map.idx";
const std::string file_c = "area_version";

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
    write_file(dir.file(file_a), bytes("old a"));
    write_file(dir.file(file_b), bytes("old b"));
  }
  void TearDown() override {
    File_Set_Replacement::fail_at_step(-1);
    kill_points::kill_at(-1);
  }

  void reset() {
    write_file(dir.file(file_a), bytes("old a"));
    write_file(dir.file(file_b), bytes("old b"));
    unlink(dir.file(file_c).c_str());
  }
  // "old", "new", or "mixed" for any other combination of the three files.
  std::string state() const {
    const std::vector<unsigned char> a = read_file(dir.file(file_a));
    const std::vector<unsigned char> b = read_file(dir.file(file_b));
    const bool c = file_exists(dir.file(file_c));
    if (a == bytes("old a") && b == bytes("old b") && !c)
      return "old";
    if (a == bytes("new a") && b == bytes("new b") && c &&
        read_file(dir.file(file_c)) == bytes("new c"))
      return "new";
    return "mixed";
  }
  std::string record() const { return commit_record::name_in(dir.dir()); }

  void replace_all(const std::string& record_name = std::string()) {
    File_Set_Replacement replacement(record_name);
    replacement.stage(dir.file(file_a), bytes("new a"), origins);
    replacement.stage(dir.file(file_b), bytes("new b"), origins);
    replacement.stage(dir.file(file_c), bytes("new c"), origins);
    replacement.install();
  }

  Temp_Dir dir;
};

TEST_F(Replacement, installs_every_file_and_leaves_nothing_beside_them) {
  replace_all();
  EXPECT_EQ(read_file(dir.file(file_a)), bytes("new a"));
  EXPECT_EQ(read_file(dir.file(file_b)), bytes("new b"));
  EXPECT_EQ(read_file(dir.file(file_c)), bytes("new c"));
  EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{file_a, file_b, file_c}));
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
    std::string file;
    const char* origin;
  };
  for (const Expected& c :
       {Expected{0, file_a, "write"}, Expected{1, file_b, "write"},
        Expected{2, file_c, "write"}, Expected{3, file_a, "rename"},
        Expected{4, file_b, "rename"}, Expected{5, file_c, "rename"},
        Expected{6, file_a, "rename"}, Expected{7, file_b, "rename"},
        Expected{8, file_c, "rename"}}) {
    SCOPED_TRACE(c.step);
    write_file(dir.file(file_a), bytes("old a"));
    write_file(dir.file(file_b), bytes("old b"));
    unlink(dir.file(file_c).c_str());
    File_Set_Replacement::fail_at_step(c.step);
    try {
      replace_all();
      ADD_FAILURE() << "reported success";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.filename, dir.file(c.file));
      EXPECT_EQ(e.origin, c.origin);
    }
    File_Set_Replacement::fail_at_step(-1);
    EXPECT_EQ(read_file(dir.file(file_a)), bytes("old a"));
    EXPECT_EQ(read_file(dir.file(file_b)), bytes("old b"));
    EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{file_a, file_b}));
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
    EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{file_a, file_b}));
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
      EXPECT_FALSE(file_exists(dir.file(file_a + ".old")));
      EXPECT_FALSE(file_exists(dir.file(file_b + ".old")));
    }
  }
  // Kills came before, inside and after the renames.
  EXPECT_EQ(states, (std::set<std::string>{"old", "record", "new"}));
}

TEST_F(Replacement, a_real_write_failure_names_the_file_and_keeps_the_old_ones) {
  // The temporary name of the second file is taken by a folder.
  ASSERT_EQ(mkdir(dir.file(file_b + ".tmp").c_str(), 0755), 0);
  try {
    replace_all();
    ADD_FAILURE() << "reported success";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.filename, dir.file(file_b + ".tmp"));
    EXPECT_EQ(e.origin, std::string(origin::not_regular_file));
  }
  EXPECT_EQ(read_file(dir.file(file_a)), bytes("old a"));
  EXPECT_EQ(read_file(dir.file(file_b)), bytes("old b"));
  EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{file_a, file_b, file_b + ".tmp"}));
}

TEST_F(Replacement, a_backup_left_by_an_interrupted_run_is_replaced) {
  write_file(dir.file(file_a + ".old"), bytes("stale"));
  replace_all();
  EXPECT_EQ(read_file(dir.file(file_a)), bytes("new a"));
  EXPECT_FALSE(file_exists(dir.file(file_a + ".old")));
}

TEST_F(Replacement, abandoned_before_install_changes_nothing) {
  {
    File_Set_Replacement replacement;
    replacement.stage(dir.file(file_a), bytes("new a"), origins);
    replacement.stage(dir.file(file_c), bytes("new c"), origins);
  }
  EXPECT_EQ(read_file(dir.file(file_a)), bytes("old a"));
  EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{file_a, file_b}));
}

// --- Records that no commit wrote ------------------------------------------

// Every file below `path`, subfolders included, with its bytes.
std::map<std::string, std::vector<unsigned char>> tree_of(const std::string& path) {
  std::map<std::string, std::vector<unsigned char>> files;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    const std::string name = fs::relative(entry.path(), path).string();
    files[name] = entry.is_regular_file() ? read_file(entry.path().string())
                                          : bytes("<folder>");
  }
  return files;
}

struct Bad_Record {
  const char* name;
  // The record's lines after a first one that names a real backup; "@"
  // stands for the outside folder, "@@" for its name.
  std::string lines;
  const char* origin;
};

// The database folder holds the files of a commit, a backup of the first
// and a stray file and subfolder; the outside folder holds files that a
// record could name. A record with a line that no commit writes is refused
// whole: neither the backup its first line names is put back, nor anything
// inside or outside the folder renamed or removed, and the record stays.
class Foreign_Record : public ::testing::TestWithParam<Bad_Record> {
 protected:
  void SetUp() override {
    write_file(dir.file(file_a), bytes("new a"));
    write_file(dir.file(file_a + ".old"), bytes("old a"));
    write_file(dir.file(file_b), bytes("new b"));
    write_file(dir.file(file_b + ".tmp"), bytes("staged b"));
    write_file(dir.file("notes.txt"), bytes("notes"));
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    write_file(dir.file("sub/" + file_b), bytes("sub b"));
    write_file(dir.file("sub/" + file_b + ".old"), bytes("sub old b"));
    for (const char* name : {"a.txt", "b.txt", "b.txt.old", "c.txt", "c.txt.tmp"})
      write_file(outside.file(name), bytes(name));
  }

  std::string lines_of(const std::string& pattern) const {
    const std::string outside_path = outside.dir().substr(0, outside.dir().size() - 1);
    const std::string outside_name = fs::path(outside_path).filename().string();
    std::string lines = "old " + file_a + "\n";
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern.compare(i, 2, "@@") == 0) {
        lines += outside_name;
        ++i;
      } else if (pattern[i] == '@') {
        lines += outside_path;
      } else {
        lines += pattern[i];
      }
    }
    return lines;
  }

  Temp_Dir dir;
  Temp_Dir outside;
};

TEST_P(Foreign_Record, is_refused_before_any_step_and_changes_nothing) {
  const Bad_Record& c = GetParam();
  const std::string record = commit_record::name_in(dir.dir());
  const std::string lines = lines_of(c.lines);
  write_file(record, bytes(lines));
  const auto folder_before = tree_of(dir.dir());
  const auto outside_before = tree_of(outside.dir());

  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    try {
      commit_record::recover(record);
      ADD_FAILURE() << "recovered " << lines;
    } catch (const File_Error& e) {
      EXPECT_EQ(e.filename, record);
      EXPECT_EQ(e.origin, c.origin);
    }
    EXPECT_EQ(tree_of(dir.dir()), folder_before);
    EXPECT_EQ(tree_of(outside.dir()), outside_before);
    EXPECT_TRUE(commit_record::present(record));
  }
}

const char* const foreign = origin::commit_record_foreign_file;
const char* const malformed = origin::commit_record_read;

INSTANTIATE_TEST_SUITE_P(
    Cases, Foreign_Record,
    ::testing::Values(
        Bad_Record{"absolute", "new @/a.txt\nold @/b.txt\n", foreign},
        Bad_Record{"absolute_commit_name", "old @/nodes.bin.idx\n", foreign},
        Bad_Record{"relative_up", "new ../@@/c.txt\n", foreign},
        Bad_Record{"in_a_subfolder", "old sub/ways.map.idx\n", foreign},
        Bad_Record{"in_the_folder_by_dot", "new ./ways.map.idx\n", foreign},
        Bad_Record{"unknown_bare_name", "new notes.txt\n", foreign},
        Bad_Record{"staging_name", "new ways.map.idx.tmp\n", foreign},
        Bad_Record{"backup_name", "new nodes.bin.idx.old\n", foreign},
        Bad_Record{"dot", "new .\n", foreign},
        Bad_Record{"dot_dot", "old ..\n", foreign},
        Bad_Record{"the_record_itself", "new unfinished_commit\n", foreign},
        Bad_Record{"empty", "new \n", malformed},
        Bad_Record{"duplicate", "old nodes.bin.idx\n", foreign},
        Bad_Record{"old_and_new_of_one_file", "new ways.map.idx\nold ways.map.idx\n", foreign},
        Bad_Record{"carriage_return", "new ways.map.idx\r\n", foreign},
        Bad_Record{"nul_byte", std::string("new ways.map.idx\0@/a.txt\n", 25), foreign},
        Bad_Record{"trailing_space", "new ways.map.idx \n", foreign}),
    [](const ::testing::TestParamInfo<Bad_Record>& info) { return std::string(info.param.name); });

// A record of the names a commit writes is still undone, for each kind of
// name: data and map indexes, their shadow ones, void-block files, the area
// version.
TEST(Commit_Record, names_of_every_kind_that_a_commit_stages_are_recovered) {
  Temp_Dir dir;
  const std::vector<std::string> names = {
      "nodes.bin.idx",        "nodes.bin.idx.shadow", "nodes.bin.shadow",
      "nodes.map.idx",        "nodes.map.idx.shadow", "nodes.map.shadow",
      "area_tags_global.bin.idx", "relations_attic.map.shadow", "area_version"};
  std::string lines;
  for (const std::string& name : names) {
    write_file(dir.file(name), bytes("new"));
    write_file(dir.file(name + ".old"), bytes("old"));
    lines += "old " + name + "\n";
  }
  write_file(dir.file("notes.txt"), bytes("notes"));
  const std::string record = commit_record::name_in(dir.dir());
  write_file(record, bytes(lines));
  commit_record::recover(record);
  for (const std::string& name : names)
    EXPECT_EQ(read_file(dir.file(name)), bytes("old")) << name;
  std::set<std::string> expected(names.begin(), names.end());
  expected.insert("notes.txt");
  EXPECT_EQ(files_in(dir.dir()), expected);
}

// A record that is whole and names only files that a commit writes may
// still not be undone, and is refused before its first step with the
// record and every name as they were: one of nothing, or cut inside its
// last line, was never written whole; a rules run's recovery takes only
// the files that its own commits replace, never the map data's; and a
// backup that is a link, a pipe or a folder would become the database's
// file once renamed into place, as would a folder at a file's name.
struct Unrecoverable_Case {
  const char* name;
  std::string lines;
  Committed_Files which;
  std::string odd_name;  // made something else than a file; empty: none
  Odd_Thing thing;
  const char* origin;
};

class Unrecoverable_Record : public ::testing::TestWithParam<Unrecoverable_Case> {};

TEST_P(Unrecoverable_Record, is_refused_before_any_step) {
  const Unrecoverable_Case& c = GetParam();
  Temp_Dir dir;
  Temp_Dir outside;
  write_file(outside.file("target"), bytes("outside"));
  for (const std::string& name : {"areas.bin.idx", "nodes.bin.idx"}) {
    write_file(dir.file(name), bytes("new"));
    write_file(dir.file(name + ".old"), bytes("old"));
  }
  if (!c.odd_name.empty()) {
    fs::remove(dir.file(c.odd_name));
    make_odd_thing(dir.file(c.odd_name), c.thing, outside.file("target"));
  }
  const std::string record = commit_record::name_in(dir.dir());
  write_file(record, bytes(c.lines));
  const auto folder_before = kinds_in(dir.dir());

  try {
    commit_record::recover(record, c.which);
    ADD_FAILURE() << "recovered";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.filename, c.odd_name.empty() ? record : dir.file(c.odd_name));
    EXPECT_EQ(e.origin, std::string(c.origin));
  }
  EXPECT_EQ(kinds_in(dir.dir()), folder_before);
  EXPECT_EQ(read_file(outside.file("target")), bytes("outside"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unrecoverable_Record,
    ::testing::Values(
        Unrecoverable_Case{"of_nothing", "", Committed_Files::every_kind, "", Odd_Thing::folder,
                           malformed},
        Unrecoverable_Case{"cut_in_its_last_line", "old areas.bin.idx\nnew nodes.bin",
                           Committed_Files::every_kind, "", Odd_Thing::folder, malformed},
        Unrecoverable_Case{"map_data_in_a_rules_run", "old areas.bin.idx\nnew nodes.bin.idx\n",
                           Committed_Files::areas, "", Odd_Thing::folder, foreign},
        Unrecoverable_Case{"backup_as_link", "old nodes.bin.idx\nold areas.bin.idx\n",
                           Committed_Files::every_kind, "areas.bin.idx.old",
                           Odd_Thing::link_outside, origin::not_regular_file},
        Unrecoverable_Case{"backup_as_pipe", "old nodes.bin.idx\nold areas.bin.idx\n",
                           Committed_Files::every_kind, "areas.bin.idx.old", Odd_Thing::fifo,
                           origin::not_regular_file},
        Unrecoverable_Case{"backup_as_folder", "old areas.bin.idx\n", Committed_Files::areas, "areas.bin.idx.old", Odd_Thing::folder,
                           origin::not_regular_file},
        Unrecoverable_Case{"file_as_folder", "old nodes.bin.idx\nnew areas.bin.idx\n",
                           Committed_Files::every_kind, "areas.bin.idx", Odd_Thing::folder,
                           origin::not_regular_file}),
    [](const ::testing::TestParamInfo<Unrecoverable_Case>& info) {
      return std::string(info.param.name);
    });

// A rules run recovers what its own commits replace: the area files and
// the area version.
TEST(Commit_Record, a_rules_run_recovers_the_commit_of_a_rules_run) {
  Temp_Dir dir;
  write_file(dir.file("areas.bin.idx"), bytes("new"));
  write_file(dir.file("areas.bin.idx.old"), bytes("old"));
  write_file(dir.file("area_version"), bytes("new"));
  const std::string record = commit_record::name_in(dir.dir());
  write_file(record, bytes("old areas.bin.idx\nnew area_version\n"));
  commit_record::recover(record, Committed_Files::areas);
  EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{"areas.bin.idx"}));
  EXPECT_EQ(read_file(dir.file("areas.bin.idx")), bytes("old"));
}

// The writer names only files that its recovery accepts: a commit that
// stages any other file is refused before anything is written for it, and
// so is a record naming one.
TEST(Commit_Record, a_commit_of_a_file_no_record_may_name_is_refused_before_writing) {
  Temp_Dir dir;
  Temp_Dir outside;
  write_file(dir.file(file_a), bytes("old a"));
  write_file(outside.file("a.txt"), bytes("a.txt"));
  const std::string record = commit_record::name_in(dir.dir());
  const auto folder_before = tree_of(dir.dir());
  const auto outside_before = tree_of(outside.dir());
  for (const std::string& file :
       {outside.file("a.txt"), outside.file(file_b), dir.file("notes.txt"),
        dir.file("sub/" + file_b), dir.file(file_b + ".tmp"), dir.dir() + "../x/" + file_b}) {
    SCOPED_TRACE(file);
    try {
      File_Set_Replacement replacement(record);
      replacement.stage(dir.file(file_a), bytes("new a"), origins);
      replacement.stage(file, bytes("new"), origins);
      replacement.install();
      ADD_FAILURE() << "staged";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.filename, file);
      EXPECT_EQ(e.origin, origin::commit_record_foreign_stage);
    }
    try {
      commit_record::write(record, {{dir.file(file_a), false}, {file, true}});
      ADD_FAILURE() << "written";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.filename, file);
      EXPECT_EQ(e.origin, origin::commit_record_foreign_stage);
    }
    EXPECT_EQ(tree_of(dir.dir()), folder_before);
    EXPECT_EQ(tree_of(outside.dir()), outside_before);
  }
}

// --- Names that hold no regular file -----------------------------------------

struct Odd_Name {
  const char* name;
  // The name in the folder: a file of the commit, a name it stages or keeps
  // a backup under, or its record's.
  std::string at;
  Odd_Thing thing;
  bool refused;
};

// A commit of the three files of the fixture, with its record, while the
// name holds something else than a file. A pipe there would hold the writer
// for ever and a link would let it write outside the folder: the commit is
// refused naming it, and every name in the folder and outside it is as
// before. Only a database file itself may be a link, which the commit
// replaces without writing through it. The pipe's read end is held open,
// so that a writer that opened it would not wait but leave bytes in it.
class Odd_Name_In_Commit : public Replacement, public ::testing::WithParamInterface<Odd_Name> {
 protected:
  Temp_Dir outside;
};

TEST_P(Odd_Name_In_Commit, is_refused_naming_it_and_changes_nothing) {
  const Odd_Name& c = GetParam();
  const std::string name = dir.file(c.at);
  write_file(outside.file("target"), bytes("outside"));
  unlink(name.c_str());
  make_odd_thing(name, c.thing, outside.file("target"));
  int pipe_reader = -1;
  if (c.thing == Odd_Thing::fifo) {
    pipe_reader = open(name.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe_reader, 0);
  }
  const auto folder_before = kinds_in(dir.dir());

  try {
    replace_all(record());
    EXPECT_FALSE(c.refused) << "committed";
  } catch (const File_Error& e) {
    EXPECT_TRUE(c.refused) << e.filename << " " << e.origin;
    EXPECT_EQ(e.error_number, 0u);
    EXPECT_EQ(e.filename, name);
    EXPECT_EQ(e.origin, std::string(origin::not_regular_file));
  }

  EXPECT_EQ(read_file(outside.file("target")), bytes("outside"));
  EXPECT_EQ(files_in(outside.dir()), (std::set<std::string>{"target"}));
  if (pipe_reader >= 0) {
    char byte = 0;
    EXPECT_LE(read(pipe_reader, &byte, 1), 0) << "written into the pipe";
    close(pipe_reader);
  }
  if (c.refused) {
    EXPECT_EQ(kinds_in(dir.dir()), folder_before);
  } else {
    EXPECT_EQ(state(), "new");
    EXPECT_EQ(files_in(dir.dir()), (std::set<std::string>{file_a, file_b, file_c}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Odd_Name_In_Commit,
    ::testing::Values(
        Odd_Name{"file_as_folder", file_b, Odd_Thing::folder, true},
        Odd_Name{"file_as_pipe", file_b, Odd_Thing::fifo, true},
        Odd_Name{"new_file_as_pipe", file_c, Odd_Thing::fifo, true},
        Odd_Name{"file_as_link", file_b, Odd_Thing::link_outside, false},
        Odd_Name{"staged_as_folder", file_b + ".tmp", Odd_Thing::folder, true},
        Odd_Name{"staged_as_pipe", file_b + ".tmp", Odd_Thing::fifo, true},
        Odd_Name{"staged_as_link", file_b + ".tmp", Odd_Thing::link_outside, true},
        Odd_Name{"new_file_staged_as_link", file_c + ".tmp", Odd_Thing::link_outside, true},
        // A file left by an earlier run is replaced, not written through.
        Odd_Name{"staged_left_as_hard_link", file_b + ".tmp", Odd_Thing::hard_link_outside,
                 false},
        Odd_Name{"backup_as_folder", file_a + ".old", Odd_Thing::folder, true},
        Odd_Name{"backup_as_pipe", file_a + ".old", Odd_Thing::fifo, true},
        Odd_Name{"backup_as_link", file_a + ".old", Odd_Thing::link_outside, true},
        Odd_Name{"record_as_folder", "unfinished_commit", Odd_Thing::folder, true},
        Odd_Name{"record_as_pipe", "unfinished_commit", Odd_Thing::fifo, true},
        Odd_Name{"record_staged_as_folder", "unfinished_commit.tmp", Odd_Thing::folder, true},
        Odd_Name{"record_staged_as_pipe", "unfinished_commit.tmp", Odd_Thing::fifo, true},
        Odd_Name{"record_staged_as_link", "unfinished_commit.tmp", Odd_Thing::link_outside,
                 true},
        Odd_Name{"record_staged_left_as_hard_link", "unfinished_commit.tmp",
                 Odd_Thing::hard_link_outside, false}),
    [](const ::testing::TestParamInfo<Odd_Name>& info) { return std::string(info.param.name); });

}  // namespace
