/*
 * Tests the file-backed Params store. Each test gets its own temporary folder and a root two
 * levels below it that does not exist yet. The cases cover the root's d link to a hidden key
 * folder, errors from an unusable root or lock file, byte-exact round trips, atomic replacement
 * under a file size limit and under two writer processes, refused keys that would leave the store,
 * clearing by flag group, the key table's group counts, and blocking reads that end on a value or
 * on SIGINT.
 */
#include "revarozur/common/params.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "revarozur/common/params_keys.h"

namespace fs = std::filesystem;

namespace {

class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "params_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    tmp_ = pattern;
    // The nested root does not exist yet, so every Params built on it must create the whole path.
    root_ = tmp_ + "/nested/params";
  }
  void TearDown() override { fs::remove_all(tmp_); }

  // Binary mode and istreambuf_iterator keep NUL and 0xff bytes, so stored values compare exactly.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string tmp_;
  std::string root_;
};

TEST_F(ParamsTest, FreshRootGetsKeyDirectoryLinkAndIsReused) {
  Params first(root_);
  // The d link must point to a .tmp_ folder with six filled-in characters, directly inside the
  // root.
  ASSERT_TRUE(fs::is_symlink(root_ + "/d"));
  const fs::path target = fs::read_symlink(root_ + "/d");
  EXPECT_EQ(target.parent_path(), fs::path(root_));
  EXPECT_EQ(target.filename().string().rfind(".tmp_", 0), 0u);
  EXPECT_EQ(target.filename().string().size(), std::string(".tmp_XXXXXX").size());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(fs::status(root_).permissions() & fs::perms::others_write, fs::perms::none);

  // A second Params on the same root must reuse the existing link, leaving exactly one .tmp_
  // folder.
  Params second(root_);
  EXPECT_EQ(fs::read_symlink(root_ + "/d"), target);
  int tmp_dirs = 0;
  for (const auto& entry : fs::directory_iterator(root_)) {
    if (entry.path().filename().string().rfind(".tmp_", 0) == 0) ++tmp_dirs;
  }
  EXPECT_EQ(tmp_dirs, 1);
}

TEST_F(ParamsTest, UncreatableRootThrowsWithErrno) {
  std::ofstream(tmp_ + "/file") << "x";
  try {
    // The root's parent is a regular file, so creating the root fails and the thrown message must
    // carry the errno that was reported.
    Params params(tmp_ + "/file/params");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to ensure params path, errno=20");
  }
}

TEST_F(ParamsTest, PutGetRemoveRoundTrip) {
  Params params(root_);
  // The value contains a NUL and a 0xff byte, so it checks that values are treated as byte strings
  // and not as C strings.
  const std::string binary("a\0b\xff", 4);
  EXPECT_EQ(params.put("DongleId", binary), 0);
  EXPECT_EQ(params.get("DongleId"), binary);
  EXPECT_EQ(read(root_ + "/d/DongleId"), binary);

  EXPECT_EQ(params.put("DongleId", "second"), 0);
  EXPECT_EQ(params.get("DongleId"), "second");

  // Keys outside the table are stored too.
  EXPECT_EQ(params.put("NotInTable", "v"), 0);
  EXPECT_EQ(params.get("NotInTable"), "v");

  // Removing a key makes get return empty. Removing it a second time reports -1 because the file
  // is already gone.
  EXPECT_EQ(params.remove("DongleId"), 0);
  EXPECT_EQ(params.get("DongleId"), "");
  EXPECT_EQ(params.remove("DongleId"), -1);

  // No temporary file is left behind by any write.
  for (const auto& entry : fs::directory_iterator(root_)) {
    // Writes go through .tmp_value_ files, and none may remain in the root after a put succeeds.
    EXPECT_EQ(entry.path().filename().string().rfind(".tmp_value_", 0), std::string::npos)
        << entry.path();
  }
}

TEST_F(ParamsTest, EmptyValueIsStoredAsEmptyFile) {
  Params params(root_);
  EXPECT_EQ(params.put("Passive", ""), 0);
  EXPECT_TRUE(fs::exists(root_ + "/d/Passive"));
  EXPECT_EQ(fs::file_size(root_ + "/d/Passive"), 0u);
  // An empty value is a real zero-length file, yet get returns the same "" as for a missing key.
  EXPECT_EQ(params.get("Passive"), "");
}

TEST_F(ParamsTest, ShortWriteFailsAndKeepsOldValue) {
  Params params(root_);
  ASSERT_EQ(params.put("GitDiff", "old"), 0);

  // A file size limit makes the write come up short.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit is lowered, to 1024 bytes, so the 4096-byte value is cut short. SIGXFSZ is
  // ignored because its default action would end the test process.
  struct rlimit small = saved;
  small.rlim_cur = 1024;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = params.put("GitDiff", std::string(4096, 'n'));
  // The limit and the signal handler are restored before any check, so a failing expectation
  // cannot leave later writes limited.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_EQ(result, -20);
  // The failed put must keep the old file in place and leave no temporary file behind.
  EXPECT_EQ(params.get("GitDiff"), "old");
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_EQ(entry.path().filename().string().rfind(".tmp_value_", 0), std::string::npos);
  }
}

TEST_F(ParamsTest, UnusableLockFileIsLoggedAndWritesGoOn) {
  Params params(root_);
  // The .lock path becomes a dangling symlink into missing folders, so opening it fails. The put
  // must log the failure and still store the value.
  fs::create_symlink(tmp_ + "/no/such/dir/lock", root_ + "/.lock");
  testing::internal::CaptureStdout();
  EXPECT_EQ(params.put("Timezone", "UTC"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Failed to open lock file " + root_ + "/.lock, errno=2"), std::string::npos)
      << out;
  EXPECT_EQ(params.get("Timezone"), "UTC");
}

TEST_F(ParamsTest, LockFileIsNotExecutable) {
  Params params(root_);
  ASSERT_EQ(params.put("Version", "1"), 0);
  struct stat st;
  ASSERT_EQ(stat((root_ + "/.lock").c_str(), &st), 0);
  // None of the three execute bits may be set on the lock file that a put creates.
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(ParamsTest, KeysThatWouldLeaveTheStoreAreRefused) {
  Params params(root_);
  fs::create_directories(tmp_ + "/outside");
  std::ofstream(tmp_ + "/outside/victim") << "keep";
  // The keys cover empty, dot names, parent steps, a subfolder, an absolute path and an embedded
  // NUL. Truncating at the NUL would yield Dongle, which the checks below rule out.
  const std::string escapes[] = {
      "",
      ".",
      "..",
      "../escape",
      "../../outside/victim",
      "sub/key",
      "/abs",
      std::string("Dongle\0Id", 9),
  };
  for (const std::string& key : escapes) {
    SCOPED_TRACE(testing::PrintToString(key));
    EXPECT_LT(params.put(key, "x"), 0);
    EXPECT_EQ(params.get(key), "");
    EXPECT_EQ(params.remove(key), -1);
  }
  EXPECT_EQ(read(tmp_ + "/outside/victim"), "keep");
  EXPECT_FALSE(fs::exists(root_ + "/escape"));
  EXPECT_FALSE(fs::exists(root_ + "/d/Dongle"));
  // No refused key may leave a file in d, so readAll stays empty.
  EXPECT_TRUE(params.readAll().empty());
}

TEST_F(ParamsTest, ReadAllListsEveryKeyFile) {
  Params params(root_);
  ASSERT_EQ(params.put("DongleId", "abc"), 0);
  ASSERT_EQ(params.put("Version", "0.8.10"), 0);
  ASSERT_EQ(params.put("Custom", ""), 0);
  const std::map<std::string, std::string> expected = {
      {"Custom", ""}, {"DongleId", "abc"}, {"Version", "0.8.10"}};
  // readAll returns every key file, including the empty value, as a map sorted by key.
  EXPECT_EQ(params.readAll(), expected);
}

struct ClearCase {
  const char* name;
  ParamKeyType type;
  std::set<std::string> removed;
  std::set<std::string> kept;
};

// Lets gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class ParamsClearAllTest : public ParamsTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ParamsClearAllTest, RemovesExactlyTheMatchingTableKeys) {
  const ClearCase& c = GetParam();
  Params params(root_);
  const std::set<std::string> all = {"AccessToken", "CarParams",   "DongleId",
                                     "MapboxToken", "CurrentRoute", "BootedOnroad",
                                     "MurakFirmware", "NotInTable"};
  for (const std::string& key : all) ASSERT_EQ(params.put(key, "v"), 0);

  // clearAll removes table keys whose flags include the given type. NotInTable has no table entry,
  // so it stays even for ALL.
  params.clearAll(c.type);

  std::set<std::string> left;
  for (const auto& [key, value] : params.readAll()) left.insert(key);
  for (const std::string& key : c.removed) EXPECT_EQ(left.count(key), 0u) << key;
  for (const std::string& key : c.kept) EXPECT_EQ(left.count(key), 1u) << key;
  EXPECT_EQ(c.removed.size() + c.kept.size(), all.size());
}

INSTANTIATE_TEST_SUITE_P(
    FlagGroups, ParamsClearAllTest,
    ::testing::Values(
        ClearCase{"ManagerStart", CLEAR_ON_MANAGER_START,
                  {"AccessToken", "CarParams", "CurrentRoute", "BootedOnroad", "MurakFirmware"},
                  {"DongleId", "MapboxToken", "NotInTable"}},
        ClearCase{"MurakDisconnect", CLEAR_ON_MURAK_DISCONNECT,
                  {"CarParams", "MurakFirmware"},
                  {"AccessToken", "DongleId", "MapboxToken", "CurrentRoute", "BootedOnroad",
                   "NotInTable"}},
        ClearCase{"IgnitionOn", CLEAR_ON_IGNITION_ON,
                  {"CarParams", "CurrentRoute"},
                  {"AccessToken", "DongleId", "MapboxToken", "BootedOnroad", "MurakFirmware",
                   "NotInTable"}},
        ClearCase{"IgnitionOff", CLEAR_ON_IGNITION_OFF,
                  {"BootedOnroad"},
                  {"AccessToken", "CarParams", "DongleId", "MapboxToken", "CurrentRoute",
                   "MurakFirmware", "NotInTable"}},
        ClearCase{"DontLog", DONT_LOG,
                  {"AccessToken", "MapboxToken"},
                  {"CarParams", "DongleId", "CurrentRoute", "BootedOnroad", "MurakFirmware",
                   "NotInTable"}},
        ClearCase{"All", ALL,
                  {"AccessToken", "CarParams", "DongleId", "MapboxToken", "CurrentRoute",
                   "BootedOnroad", "MurakFirmware"},
                  {"NotInTable"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParamsKeyTable, HasEveryFlagGroup) {
  const auto& table = params_key_table();
  EXPECT_EQ(table.size(), 86u);
  std::map<uint32_t, int> groups;
  // Every key is counted under its exact flag combination, so moving one key between groups
  // changes two counts. For example, 49+21+6+1+3+4+1+1 gives the 86 keys.
  for (const auto& [key, flags] : table) ++groups[flags];
  const std::map<uint32_t, int> expected = {
      {PERSISTENT, 49},
      {CLEAR_ON_MANAGER_START, 21},
      {CLEAR_ON_MANAGER_START | CLEAR_ON_MURAK_DISCONNECT, 6},
      {CLEAR_ON_MANAGER_START | CLEAR_ON_IGNITION_ON, 1},
      {CLEAR_ON_MANAGER_START | CLEAR_ON_MURAK_DISCONNECT | CLEAR_ON_IGNITION_ON, 3},
      {CLEAR_ON_MANAGER_START | CLEAR_ON_IGNITION_OFF, 4},
      {PERSISTENT | DONT_LOG, 1},
      {CLEAR_ON_MANAGER_START | DONT_LOG, 1},
  };
  EXPECT_EQ(groups, expected);
}

TEST_F(ParamsTest, KeyTypeLookupDoesNotGrowTheTable) {
  Params params(root_);
  EXPECT_TRUE(params.checkKey("CarVin"));
  EXPECT_EQ(params.getKeyType("CarVin"),
            CLEAR_ON_MANAGER_START | CLEAR_ON_MURAK_DISCONNECT | CLEAR_ON_IGNITION_ON);
  // An unknown key has type 0. checkKey is called after getKeyType, so it would turn true if the
  // lookup had inserted the key.
  EXPECT_EQ(params.getKeyType("NoSuchKey"), 0u);
  EXPECT_FALSE(params.checkKey("NoSuchKey"));
}

// Two writer processes replace one key with whole values while this process
// reads it: every read must be one complete value, never a mix or nothing.
TEST_F(ParamsTest, ConcurrentWritersNeverShowTornValues) {
  Params params(root_);
  // 64 KiB values make each write large, so a write that is not atomic would be more likely to
  // show a mix of fills.
  constexpr size_t kValueSize = 64 * 1024;
  ASSERT_EQ(params.put("LiveParameters", std::string(kValueSize, 'a')), 0);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  std::vector<pid_t> writers;
  for (char fill : {'b', 'c'}) {
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    // Each child opens its own Params and writes until the shared deadline. It leaves with _exit,
    // which skips the forked copy's exit handlers, and returns 1 if a put fails.
    if (pid == 0) {
      Params writer(root_);
      const std::string value(kValueSize, fill);
      while (std::chrono::steady_clock::now() < deadline) {
        if (writer.put("LiveParameters", value) != 0) _exit(1);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }

  int reads = 0;
  std::set<char> seen;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string value = params.get("LiveParameters");
    ASSERT_EQ(value.size(), kValueSize);
    // Every read must be the full length and a single repeated byte. A mix of fills, a cut-short
    // value or an empty value fails here.
    ASSERT_EQ(value.find_first_not_of(value[0]), std::string::npos);
    seen.insert(value[0]);
    const auto all = params.readAll();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all.begin()->second.size(), kValueSize);
    ++reads;
  }
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_GT(reads, 10);
  // Seeing b or c shows that at least one child's write was actually observed. At least 11 reads
  // shows the loop ran long enough to mean something.
  EXPECT_TRUE(seen.count('b') || seen.count('c'));
}

TEST_F(ParamsTest, BlockingGetWaitsForNonEmptyValue) {
  Params params(root_);
  // An empty value counts as not ready, so the blocking get must keep waiting for the write of
  // "1".
  ASSERT_EQ(params.put("IsOffroad", ""), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Params(root_).put("IsOffroad", "1");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(params.get("IsOffroad", true), "1");
  // The writer sleeps 300 ms. The 250 ms floor proves the get waited, while leaving slack for
  // timer granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  writer.join();
}

// A volatile sig_atomic_t is the counter type that a signal handler may safely update.
volatile sig_atomic_t own_handler_calls = 0;
void own_handler(int) { own_handler_calls = own_handler_calls + 1; }

TEST_F(ParamsTest, BlockingGetEndsOnSigintAndRestoresHandler) {
  Params params(root_);
  struct sigaction own {};
  own.sa_handler = own_handler;
  sigemptyset(&own.sa_mask);
  struct sigaction saved {};
  // The test's own SIGINT handler is installed first, so it can later check that the blocking get
  // put it back.
  ASSERT_EQ(sigaction(SIGINT, &own, &saved), 0);

  const pthread_t waiter = pthread_self();
  // The signal is sent to the waiting thread itself after 300 ms, to end the blocking get on a key
  // that is never written.
  std::thread interrupter([waiter] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pthread_kill(waiter, SIGINT);
  });
  EXPECT_EQ(params.get("NeverWritten", true), "");
  interrupter.join();

  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, &own_handler);
  // The handler count stays 0 because Params replaced the handler while it waited. raise then
  // proves the test's handler is active again.
  EXPECT_EQ(own_handler_calls, 0);
  raise(SIGINT);
  EXPECT_EQ(own_handler_calls, 1);
  // Restoring the handler that was saved before the test keeps later tests' SIGINT behaviour
  // unchanged.
  sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
