#include "storage/dispatcher_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/storage/dispatcher_standin.h"
#include "tests/storage/temp_dir.h"

namespace {

using ::testing::ElementsAreArray;

const std::string osm_base_name = "/tessel_v0.7.55_osm_base";

// Short pauses keep the retry scenarios fast; the counts stay the protocol's.
Dispatcher_Timing fast_timing() {
  // The reply timeout is long enough that only the test which lowers it ever reaches it.
  Dispatcher_Timing timing;
  timing.read_request_pause_ms = 1;
  timing.write_wait_pause_ms = 5;
  timing.commit_pause_ms = 1;
  timing.write_wait_limit_ms = 5000;
  timing.reply_timeout_ms = 10000;
  return timing;
}

std::vector<std::string> repeated(const std::string& line, int times) {
  return std::vector<std::string>(std::size_t(times), line);
}

// Concatenates transcript pieces, so a long run of resends can be written as repeated(line, n)
// between other lines.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string pid_line() { return "pid " + std::to_string(getpid()); }

// Builds a record from its parts, so that each damaged field is plain to see.
std::vector<unsigned char> record_bytes(uint32_t l1, const std::string& dir, uint32_t l2,
                                        const std::string& shadow) {
  // Twelve filler bytes come before the fields, and the valid cases show that their value does not
  // matter. The first length ends at byte 16, which is why a 15-byte record fails.
  std::vector<unsigned char> bytes(12, 0xAB);
  auto put_u32 = [&bytes](uint32_t value) {
    unsigned char raw[4];
    // memcpy stores the length in host byte order, the order in which the parser reads it back.
    std::memcpy(raw, &value, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
  };
  put_u32(l1);
  bytes.insert(bytes.end(), dir.begin(), dir.end());
  put_u32(l2);
  bytes.insert(bytes.end(), shadow.begin(), shadow.end());
  return bytes;
}

// A private installation prefix and database directory per test.
class Dispatcher_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets fresh directories under its own Temp_Dir. db_dir ends in a slash, which
    // ReadOnlyRecordIsEnough relies on when it compares get_db_dir with db_dir.
    paths.prefix = temp.file("prefix");
    paths.shared_name = osm_base_name;
    paths.db_dir = temp.file("db") + "/";
    paths.shadow_name = temp.file("db") + "/shadow";
    mkdir(paths.prefix.c_str(), 0700);
    mkdir(paths.db_dir.c_str(), 0700);
    // This must run before a client is built, because the client looks for the dispatcher's record
    // in tmp under this prefix.
    set_installation_prefix(paths.prefix);
  }

  void start_standin(const std::string& script) {
    standin.reset(new Dispatcher_Standin(paths, script, temp.file("")));
  }

  // The write lock lies beside the shadow file and holds the owner's process id.
  std::string lock_file() const { return paths.shadow_name + ".lock"; }

  Temp_Dir temp;
  Standin_Paths paths;
  std::unique_ptr<Dispatcher_Standin> standin;
};

struct Scenario {
  const char* name;
  // Script keys are command codes. Each inner list under answers scripts one receipt of that code
  // in turn, and defaults apply to every receipt beyond them.
  const char* script;
  std::function<void(Dispatcher_Client&)> run;
  // Empty when the run succeeds.
  std::string origin;
  // What the stand-in receives after the process id.
  std::vector<std::string> received;
  // Only the scenario where write start gives up lowers this, to 200 ms, so its wait on another
  // process's lock ends quickly.
  uint32_t write_wait_limit_ms = 5000;
};

const std::string read_request = "201 180 536870912 77";

void request_read(Dispatcher_Client& client) { client.request_read_and_idx(180, 536870912, 77); }

// The transcripts fix the retry rules. A reply of 0 makes the client resend read requests, index
// reports, end-of-read, purge, global limits and terminate. The limits are 100 read requests and
// 300 sends of 202 or 203 before a timeout. A reply of 31 to a read request fails at once as rate
// limited, and 5 fails at once as a timeout. query_by_token is sent once and returns the reply.
const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> table = {
      {"read cycle",
       R"({})",
       [](Dispatcher_Client& client) {
         // With unscripted replies, a full read cycle sends 201, 202 and 203 once each.
         request_read(client);
         client.read_idx_finished();
         client.read_finished();
       },
       "",
       {read_request, "202", "203", "closed"}},
      {"read granted at the third attempt",
       R"({"answers": {"201": [[{"send": [0]}], [{"send": [0]}]]}})", request_read, "",
       joined({repeated(read_request, 3), {"closed"}})},
      {"read refused as rate limited",
       R"({"answers": {"201": [[{"send": [31]}]]}})",
       request_read,
       "Dispatcher_Client::request_read_and_idx::rate_limited",
       {read_request, "closed"}},
      {"read refused with another answer",
       R"({"answers": {"201": [[{"send": [5]}]]}})",
       request_read,
       "Dispatcher_Client::request_read_and_idx::timeout",
       {read_request, "closed"}},
      {"read never granted", R"({"defaults": {"201": [{"send": [0]}]}})", request_read,
       "Dispatcher_Client::request_read_and_idx::timeout",
       joined({repeated(read_request, 100), {"closed"}})},
      {"index report answered at the third send",
       R"({"answers": {"202": [[{"send": [0]}], [{"send": [0]}]]}})",
       [](Dispatcher_Client& client) { client.read_idx_finished(); },
       "",
       {"202", "202", "202", "closed"}},
      {"index report never answered", R"({"defaults": {"202": [{"send": [0]}]}})",
       [](Dispatcher_Client& client) { client.read_idx_finished(); },
       "Dispatcher_Client::read_idx_finished::timeout", joined({repeated("202", 300), {"closed"}})},
      {"end of read never answered", R"({"defaults": {"203": [{"send": [0]}]}})",
       [](Dispatcher_Client& client) { client.read_finished(); },
       "Dispatcher_Client::read_finished::timeout", joined({repeated("203", 300), {"closed"}})},
      {"write start waits for its own id in the lock file",
       R"({"answers": {"101": [[{"lock": "other"}, {"send": [1]}, {"sleep_ms": 30},
                                {"lock": "junk"}, {"send": [1]}, {"sleep_ms": 30},
                                {"lock": "client"}, {"send": [1]}]]}})",
       [](Dispatcher_Client& client) { client.write_start(); },
       "",
       {"101", "closed"}},
      {"write start ignores zero replies",
       R"({"answers": {"101": [[{"lock": "client"}, {"send": [0, 0, 1]}]]}})",
       [](Dispatcher_Client& client) { client.write_start(); },
       "",
       {"101", "closed"}},
      {"write start gives up at its limit",
       R"({"answers": {"101": [[{"lock": "other"}, {"send": [1]}, {"sleep_ms": 20}, {"send": [1]}]]}})",
       [](Dispatcher_Client& client) { client.write_start(); },
       "Dispatcher_Client::write_start::timeout",
       {"101", "closed"},
       200},
      {"commit resent until the lock file is gone",
       R"({"answers": {"103": [[{"send": [0]}], [{"send": [1]}], [{"lock": "none"}, {"send": [1]}]]}})",
       [](Dispatcher_Client& client) {
         // write_start must succeed first, so its single 101 comes before the resent commits in
         // the transcript.
         client.write_start();
         client.write_commit();
       },
       "",
       {"101", "103", "103", "103", "closed"}},
      {"commit ends when another process holds the lock",
       R"({"answers": {"103": [[{"lock": "other"}, {"send": [1]}]]}})",
       [](Dispatcher_Client& client) {
         client.write_start();
         client.write_commit();
       },
       "",
       {"101", "103", "closed"}},
      {"rollback waits for the lock file to go",
       R"({"answers": {"102": [[{"send": [1]}, {"sleep_ms": 20}, {"lock": "none"}, {"send": [1]}]]}})",
       [](Dispatcher_Client& client) {
         client.write_start();
         client.write_rollback();
       },
       "",
       {"101", "102", "closed"}},
      {"dispatcher dies while a read is requested",
       R"({"answers": {"201": [[{"sleep_ms": 50}, {"die": true}]]}})",
       request_read,
       "Dispatcher_Client::request_read_and_idx::socket",
       {read_request}},
      {"dispatcher dies during a write wait",
       R"({"answers": {"101": [[{"lock": "other"}, {"send": [1]}, {"sleep_ms": 50}, {"die": true}]]}})",
       [](Dispatcher_Client& client) { client.write_start(); },
       "Dispatcher_Client::write_start::socket",
       {"101"}},
      {"dispatcher dies during a commit",
       R"({"answers": {"103": [[{"send": [0]}, {"die": true}]]}})",
       [](Dispatcher_Client& client) {
         client.write_start();
         client.write_commit();
       },
       "Dispatcher_Client::write_commit::socket",
       {"101", "103"}},
      {"connection closed before the end of read is resent",
       R"({"answers": {"203": [[{"send": [0]}, {"close": true}]]}})",
       [](Dispatcher_Client& client) { client.read_finished(); },
       "Dispatcher_Client::read_finished::socket",
       {"203", "closed"}},
      {"reply arriving in pieces",
       R"({"answers": {"201": [[{"send_bytes": "c9"}, {"sleep_ms": 30}, {"send_bytes": "000000"}]]}})",
       request_read,
       "",
       {read_request, "closed"}},
      {"purge resent until answered",
       R"({"answers": {"4": [[{"send": [0]}]]}})",
       [](Dispatcher_Client& client) { client.purge(4242); },
       "",
       {"4 4242", "4 4242", "closed"}},
      {"global limits in the caller's order",
       R"({"answers": {"5": [[{"send": [0]}]]}})",
       [](Dispatcher_Client& client) { client.set_global_limits(8589934592ull, 12, -3); },
       "",
       {"5 8589934592 12 -3", "5 8589934592 12 -3", "closed"}},
      {"terminate resent until answered",
       R"({"answers": {"1": [[{"send": [0]}], [{"send": [0]}]]}})",
       [](Dispatcher_Client& client) { client.terminate(); },
       "",
       {"1", "1", "1", "closed"}},
      {"query by token returns the reply",
       R"({"answers": {"20": [[{"send": [0]}]]}})",
       [](Dispatcher_Client& client) { EXPECT_EQ(client.query_by_token(99), 0u); },
       "",
       {"20 99", "closed"}},
  };
  return table;
}

TEST_F(Dispatcher_Test, ScriptedScenarios) {
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    start_standin(scenario.script);
    std::string origin;
    {
      Dispatcher_Timing timing = fast_timing();
      timing.write_wait_limit_ms = scenario.write_wait_limit_ms;
      // The client lives in this inner block so that its destructor closes the connection, which
      // records closed, before the transcript is read.
      Dispatcher_Client client(osm_base_name, timing);
      try {
        scenario.run(client);
      } catch (const File_Error& error) {
        origin = error.origin;
        // Errors name the shared name given to the client, not a path.
        EXPECT_EQ(error.filename, osm_base_name);
      }
    }
    EXPECT_EQ(origin, scenario.origin);
    EXPECT_THAT(standin->transcript(), ElementsAreArray(joined({{pid_line()}, scenario.received})));
    standin.reset();
    unlink(lock_file().c_str());
  }
}

TEST_F(Dispatcher_Test, WriteStartLeavesTheLockWithThisProcess) {
  start_standin("{}");
  Dispatcher_Client client(osm_base_name, fast_timing());
  client.write_start();
  // The lock file holds this process's id plus one more byte, so its size is the number of digits
  // plus one.
  EXPECT_EQ(read_file(lock_file()).size(), std::to_string(getpid()).size() + 1);
  client.write_commit();
  EXPECT_FALSE(file_exists(lock_file()));
}

TEST_F(Dispatcher_Test, DeadDispatcherErrorsCarryAnErrorNumber) {
  start_standin(R"({"answers": {"202": [[{"die": true}]]}})");
  Dispatcher_Client client(osm_base_name, fast_timing());
  try {
    client.read_idx_finished();
    FAIL() << "no error from a dispatcher that died";
  } catch (const File_Error& error) {
    // The process has ended: the connection is reset, not answered with zero.
    EXPECT_EQ(error.error_number, uint32_t(ECONNRESET));
  }
}

TEST_F(Dispatcher_Test, SilentDispatcherTimesOut) {
  start_standin(R"({"answers": {"202": [[{"sleep_ms": 2000}]]}})");
  Dispatcher_Timing timing = fast_timing();
  timing.reply_timeout_ms = 100;
  Dispatcher_Client client(osm_base_name, timing);
  try {
    client.read_idx_finished();
    FAIL() << "no error from a dispatcher that never answers";
  } catch (const File_Error& error) {
    EXPECT_EQ(error.origin, "Dispatcher_Client::read_idx_finished::socket");
    EXPECT_EQ(error.error_number, uint32_t(ETIMEDOUT));
  }
}

struct Status_Case {
  const char* name;
  const char* answer;
  Dispatcher_Status expected;
};

TEST_F(Dispatcher_Test, QueryMyStatusDecodesTheReply) {
  // A reply starts with a status word. Running-query entries of six words follow, with the fourth
  // and fifth words forming one 64-bit value, high word first, so (1, 2) becomes 2^32 + 2. A zero
  // word closes the entries. Numbers then run up to a closing zero and come back sorted, so 40,
  // 10, 4294967295 become 10, 40, 4294967295.
  const std::vector<Status_Case> cases = {
      {"status only", R"([{"send": [7, 0, 0]}])", {7, {}, {}}},
      {"two running queries and unsorted numbers",
       R"([{"send": [3, 5, 6, 7, 1, 2, 9, 11, 12, 13, 0, 4294967295, 14, 0, 40, 10, 4294967295, 0]}])",
       {3,
        {{5, 6, 7, (1ull << 32) | 2, 9}, {11, 12, 13, 4294967295ull, 14}},
        {10, 40, 4294967295ll}}},
      {"reply split in transit",
       R"([{"send_bytes": "0100"}, {"sleep_ms": 20}, {"send_bytes": "0000"},
                                     {"send": [0, 8, 0]}])",
       {1, {}, {8}}},
  };
  for (const Status_Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The case's actions answer the single 15 request, and the client sends the argument 321 after
    // the code.
    start_standin(std::string(R"({"answers": {"15": [)") + test.answer + "]}}");
    {
      Dispatcher_Client client(osm_base_name, fast_timing());
      Dispatcher_Status status = client.query_my_status(321);
      EXPECT_EQ(status.status, test.expected.status);
      EXPECT_EQ(status.running, test.expected.running);
      EXPECT_EQ(status.numbers, test.expected.numbers);
    }
    EXPECT_THAT(standin->transcript(),
                ElementsAreArray({pid_line(), std::string("15 321"), std::string("closed")}));
    standin.reset();
  }
}

TEST_F(Dispatcher_Test, OutputStatusCopiesOnlyCompleteLines) {
  // Only text up to the last newline is printed, blank lines included, and the unfinished tail is
  // dropped.
  start_standin(R"({"status": "first line\n\nthird line\nunfinished"})");
  Dispatcher_Client client(osm_base_name, fast_timing());
  testing::internal::CaptureStdout();
  client.output_status();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "first line\n\nthird line\n");
}

TEST_F(Dispatcher_Test, OutputStatusWithoutStatusFilePrintsNothing) {
  // With an empty script, output_status prints nothing rather than failing.
  start_standin("{}");
  Dispatcher_Client client(osm_base_name, fast_timing());
  testing::internal::CaptureStdout();
  client.output_status();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The socket path is the directory as the dispatcher wrote it followed by the
// shared name; the directory handed to the query runtime always ends in "/".
TEST_F(Dispatcher_Test, SocketPathLengthLimit) {
  struct Case {
    std::size_t db_dir_length;
    bool trailing_slash;
    bool accepted;
  };
  // The socket path is db_dir as written plus the 24-character shared name. 82 + 24 = 106
  // characters are accepted and 83 + 24 = 107 are refused, whether or not a trailing slash is part
  // of that length.
  const std::vector<Case> cases = {{80, false, true},
                                   {80, true, true},
                                   {82, false, true},
                                   {83, false, false},
                                   {83, true, false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.db_dir_length) + (test.trailing_slash ? " with /" : ""));
    std::string base = temp.file("d");
    // Pads the temp path with x characters so that db_dir, slash included, reaches the chosen
    // length.
    std::string dir =
        base + std::string(test.db_dir_length - base.size() - (test.trailing_slash ? 1 : 0), 'x');
    mkdir(dir.c_str(), 0700);
    paths.db_dir = test.trailing_slash ? dir + "/" : dir;
    ASSERT_EQ(paths.db_dir.size(), test.db_dir_length);
    start_standin("{}");
    std::string socket_path = paths.db_dir + osm_base_name;
    if (test.accepted) {
      Dispatcher_Client client(osm_base_name, fast_timing());
      // get_db_dir ends in exactly one slash, with or without a slash in the record.
      EXPECT_EQ(client.get_db_dir(), dir + "/");
    } else {
      try {
        Dispatcher_Client client(osm_base_name, fast_timing());
        ADD_FAILURE() << "a socket path of " << socket_path.size() << " characters was accepted";
      } catch (const File_Error& error) {
        EXPECT_EQ(error.origin, "Unix_Socket::3");
        EXPECT_EQ(error.filename, socket_path);
        // The refusal carries no system error number.
        EXPECT_EQ(error.error_number, 0u);
      }
    }
    standin.reset();
  }
}

struct Absent_Case {
  const char* name;
  std::string shared_name;
  bool write_record;
  std::string origin;
  uint32_t error_number;
};

TEST_F(Dispatcher_Test, NoDispatcherRunning) {
  const std::vector<Absent_Case> cases = {
      {"shared name of slashes only", "///", false, "Dispatcher_Client::1", EINVAL},
      {"no record", osm_base_name, false, "Dispatcher_Client::1", ENOENT},
      {"record but no socket", osm_base_name, true, "Unix_Socket::7", ENOENT},
  };
  for (const Absent_Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The client reads its record from tmp under the installation prefix, named after the shared
    // name.
    std::string record_name = paths.prefix + "/tmp" + osm_base_name;
    if (test.write_record) {
      mkdir((paths.prefix + "/tmp").c_str(), 0700);
      write_file(record_name, record_bytes(uint32_t(paths.db_dir.size()), paths.db_dir, 0, ""));
    }
    try {
      Dispatcher_Client client(test.shared_name, fast_timing());
      ADD_FAILURE() << "connected without a dispatcher";
    } catch (const File_Error& error) {
      EXPECT_EQ(error.origin, test.origin);
      EXPECT_EQ(error.error_number, test.error_number);
    }
    // Removing the record keeps it out of the next case.
    unlink(record_name.c_str());
  }
}

TEST_F(Dispatcher_Test, ReadOnlyRecordIsEnough) {
  // The superuser can open a file whatever its mode, so the check would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "file modes do not bind the superuser";
  start_standin("{}");
  std::string record_name = paths.prefix + "/tmp" + osm_base_name;
  ASSERT_EQ(chmod(record_name.c_str(), 0444), 0);
  Dispatcher_Client client(osm_base_name, fast_timing());
  EXPECT_EQ(client.get_db_dir(), paths.db_dir);
}

struct Record_Case {
  const char* name;
  std::vector<unsigned char> bytes;
  bool valid;
  std::string db_dir;
  std::string shadow_name;
};

TEST(Dispatcher_Record, DamagedRecordsAreRefused) {
  // cut loses the last byte of the shadow name, no_shadow_length lacks the second length field,
  // and padded has eight trailing bytes, which the parser accepts.
  std::vector<unsigned char> cut = record_bytes(7, "/db/dir", 4, "/sha");
  cut.pop_back();
  std::vector<unsigned char> no_shadow_length = record_bytes(3, "/db", 0, "");
  no_shadow_length.resize(no_shadow_length.size() - 4);
  std::vector<unsigned char> padded = record_bytes(7, "/db/dir", 4, "/sha");
  padded.insert(padded.end(), 8, 0);
  // Each length is checked against the bytes that remain, and the check holds even when adding
  // 0xFFFFFFFF or 0xFFFFFFF0 to an offset would wrap. The directory must be non-empty and start
  // with a slash, and neither name may contain a NUL.
  const std::vector<Record_Case> cases = {
      {"well formed", record_bytes(7, "/db/dir", 4, "/sha"), true, "/db/dir", "/sha"},
      {"empty shadow name", record_bytes(3, "/db", 0, ""), true, "/db", ""},
      {"bytes after the record", padded, true, "/db/dir", "/sha"},
      {"empty file", {}, false, "", ""},
      {"shorter than the header", std::vector<unsigned char>(15, 0), false, "", ""},
      {"directory length past the end", record_bytes(100, "/db/dir", 4, "/sha"), false, "", ""},
      {"directory length that wraps", record_bytes(0xFFFFFFFFu, "/db/dir", 4, "/sha"), false, "",
       ""},
      {"shadow length past the end", cut, false, "", ""},
      {"shadow length that wraps", record_bytes(7, "/db/dir", 0xFFFFFFF0u, "/sha"), false, "", ""},
      {"no shadow length", no_shadow_length, false, "", ""},
      {"relative directory", record_bytes(6, "db/dir", 4, "/sha"), false, "", ""},
      {"empty directory", record_bytes(0, "", 4, "/sha"), false, "", ""},
      {"NUL in the directory", record_bytes(7, std::string("/db\0dir", 7), 4, "/sha"), false, "",
       ""},
      {"NUL in the shadow name", record_bytes(7, "/db/dir", 4, std::string("/s\0a", 4)), false, "",
       ""},
  };
  for (const Record_Case& test : cases) {
    SCOPED_TRACE(test.name);
    try {
      Dispatcher_Record record =
          parse_dispatcher_record(test.bytes.data(), test.bytes.size(), "/name");
      EXPECT_TRUE(test.valid);
      EXPECT_EQ(record.db_dir, test.db_dir);
      EXPECT_EQ(record.shadow_name, test.shadow_name);
    } catch (const File_Error& error) {
      EXPECT_FALSE(test.valid);
      EXPECT_EQ(error.filename, "/name");
      // Every damaged case fails with the same origin and with the filename passed in.
      EXPECT_EQ(error.origin, "Dispatcher_Client::3");
    }
  }
}

TEST_F(Dispatcher_Test, DamagedRecordFileIsRefusedOnConnect) {
  mkdir((paths.prefix + "/tmp").c_str(), 0700);
  // A directory length of 500 runs past the end of the record.
  write_file(paths.prefix + "/tmp" + osm_base_name, record_bytes(500, paths.db_dir, 0, ""));
  try {
    Dispatcher_Client client(osm_base_name, fast_timing());
    FAIL() << "a damaged record was accepted";
  } catch (const File_Error& error) {
    EXPECT_EQ(error.origin, "Dispatcher_Client::3");
    // The error names the shared name rather than the path of the record file.
    EXPECT_EQ(error.filename, osm_base_name);
  }
}

TEST(Unix_Socket, ServerAcceptsClientsAndIsOpenToAll) {
  Temp_Dir temp;
  std::string path = temp.file("sock");
  // A nonzero backlog makes a listening socket bound at path with mode 0666, while a backlog of 0
  // connects as a client instead.
  Unix_Socket server(path, 4);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666u);
  Unix_Socket client(path, 0);
  EXPECT_GE(client.descriptor(), 0);
  try {
    // Binding again while the first server holds the path fails with EADDRINUSE.
    Unix_Socket second_server(path, 4);
    ADD_FAILURE() << "bound twice to one path";
  } catch (const File_Error& error) {
    EXPECT_EQ(error.origin, "Unix_Socket::4");
    EXPECT_EQ(error.error_number, uint32_t(EADDRINUSE));
  }
}

TEST(Unix_Socket, UnopenedSocketHasNoDescriptor) {
  Unix_Socket socket;
  EXPECT_EQ(socket.descriptor(), -1);
}

TEST(Unix_Socket, PathLongerThanTheLimitIsRefused) {
  for (uint32_t backlog : {0u, 4u}) {
    // The five characters of /tmp/ plus max_path_length - 4 give one character over the limit,
    // which is refused for server and client alike.
    std::string path = "/tmp/" + std::string(Unix_Socket::max_path_length - 4, 'p');
    try {
      Unix_Socket socket(path, backlog);
      ADD_FAILURE() << "accepted a path of " << path.size() << " characters";
    } catch (const File_Error& error) {
      EXPECT_EQ(error.origin, "Unix_Socket::3");
      EXPECT_EQ(error.filename, path);
    }
  }
}

TEST(File_Present, TellsExistingPathsApart) {
  Temp_Dir temp;
  write_file(temp.file("there"), {1});
  EXPECT_TRUE(file_present(temp.file("there")));
  // A directory counts as present, so file_present tests existence and not the file type.
  EXPECT_TRUE(file_present(temp.dir()));
  EXPECT_FALSE(file_present(temp.file("missing")));
}

}  // namespace
