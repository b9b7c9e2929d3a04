// tessel_query as a program: options, exit statuses and their messages,
// the request intake, XML errors against an outside parser, the direct and
// the dispatcher path on a database made by the test builder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program_runner.h"
#include "../storage/dispatcher_standin.h"

namespace {

const std::string program = TESSEL_QUERY_PROGRAM;
const std::string standin_program = TESSEL_QUERY_STANDIN_PROGRAM;

// An empty prefix always matches, so a Request_Case with an empty error_start accepts any standard
// error. A text shorter than the prefix compares unequal and never matches.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// One small database for the whole suite, made by the test builder.
class Database : public ::testing::Environment {
 public:
  // Built once for every test in the binary: 500 nodes with history from seed 7. Tests that add
  // files to this directory remove them again, because later tests read the same directory.
  void SetUp() override {
    dir_ = std::make_unique<Temp_Dir>();
    const Program_Result built = run_program(
        SYNTHETIC_DATA_PROGRAM, {"--nodes=500", "--seed=7", "--history", "--db-dir=" + dir()});
    ASSERT_EQ(built.status, 0) << built.err;
  }
  void TearDown() override { dir_.reset(); }
  // The trailing slash lets callers append file names directly, as in dir() + "osm_base_version".
  // dir_ is set only between SetUp and TearDown, so dir() must be called inside a test body. Test
  // parameters are built before SetUp, which is why Request_Case leaves the directory out.
  static std::string dir() { return dir_->path() + "/"; }

 private:
  static std::unique_ptr<Temp_Dir> dir_;
};
// Definition of the static member that SetUp fills and TearDown resets.
std::unique_ptr<Temp_Dir> Database::dir_;
::testing::Environment* const database = ::testing::AddGlobalTestEnvironment(new Database);

// "--bogus" comes after "--version" and must not be looked at: the version ends the run with
// status 0 first.
TEST(Tessel_Query_Options, version_prints_one_line_and_ends_at_once) {
  const Program_Result result = run_program(program, {"--version", "--bogus"});
  EXPECT_EQ(result.status, 0);
  // "Vantis API version " + four dotted numbers + a 40-digit revision.
  const std::string prefix = "Vantis API version ";
  ASSERT_TRUE(starts_with(result.out, prefix)) << result.out;
  const std::string rest = result.out.substr(prefix.size());
  const size_t blank = rest.find(' ');
  ASSERT_NE(blank, std::string::npos);
  const std::string version = rest.substr(0, blank);
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
  EXPECT_EQ(rest.size() - blank - 2, 40u) << rest;
  // The first byte after the space that is not a lower-case hex digit must be the final line feed,
  // so all 40 revision characters are hex.
  EXPECT_EQ(rest.find_first_not_of("0123456789abcdef", blank + 1), rest.size() - 1);
  EXPECT_EQ(rest.back(), '\n');
}

// The usage goes to standard error: standard output may be the user's
// result file.
TEST(Tessel_Query_Options, an_unknown_argument_prints_the_usage_and_fails) {
  // In the reverse order of the version test, the unknown argument wins. It exits with status 4
  // and prints the usage without the version line, and nothing goes to standard output.
  const Program_Result result = run_program(program, {"--bogus", "--version"});
  EXPECT_EQ(result.status, 4);
  EXPECT_TRUE(starts_with(result.err, "Unknown argument: --bogus\n\nAccepted arguments are:\n"
                                      "  --db-dir=$DB_DIR: The directory"));
  EXPECT_NE(result.err.find("\n  --version: Print version and exit.\n"), std::string::npos);
  EXPECT_EQ(result.err.find("Vantis"), std::string::npos);
  EXPECT_EQ(result.out, "");
}

// The check is case-sensitive and an empty value is refused too. Each case also passes "--version"
// to show that the refusal comes first.
TEST(Tessel_Query_Options, compression_values_other_than_no_and_gz_are_refused) {
  const std::pair<const char*, const char*> cases[] = {
      {"--clone-compression=GZ", "For --clone-compression, please use \"no\" or \"gz\" as value.\n"},
      {"--clone-compression=", "For --clone-compression, please use \"no\" or \"gz\" as value.\n"},
      {"--clone-map-compression=zip",
       "For --clone-map-compression, please use \"no\" or \"gz\" as value.\n"}};
  for (const auto& [argument, message] : cases) {
    const Program_Result result = run_program(program, {argument, "--version"});
    EXPECT_EQ(result.status, 4) << argument;
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(result.out, "");
  }
}

// One run of the program against the suite database. error_start is compared as a prefix only; the
// test adds --db-dir and --concise.
struct Request_Case {
  const char* name;
  std::vector<std::string> arguments;  // the database directory is added
  std::string input;
  int status;
  std::string error_start;             // first line of standard error
};

class Request_Outcome : public ::testing::TestWithParam<Request_Case> {};

// A failing request must write nothing to standard output, not even the start of a document;
// successful ones are checked only for status and the start of standard error.
TEST_P(Request_Outcome, ends_with_the_status_of_its_error_class) {
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.push_back("--db-dir=" + Database::dir());
  arguments.push_back("--concise");
  const Program_Result result = run_program(program, arguments, GetParam().input);
  EXPECT_EQ(result.status, GetParam().status) << result.err;
  EXPECT_TRUE(starts_with(result.err, GetParam().error_start)) << result.err;
  if (GetParam().status != 0) {
    EXPECT_EQ(result.out, "");
  }
}

// Worked numbers for the two size cases: "<osm-script>" is 12 bytes and "</osm-script>" 13. With
// 1048576 spaces the input is 1048601 bytes, plus the line feed added on reading gives the
// reported 1048602. With 1048550 spaces it is 1048575 plus the line feed, exactly 1048576, which
// is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, Request_Outcome,
    ::testing::Values(
        // Standard input is read line by line: even an empty one yields a line feed.
        Request_Case{"empty_input", {}, "", 4,
                     "encoding error: Your input contains only whitespace.\n"},
        Request_Case{"blank_input", {}, "  \n\t\n", 4,
                     "encoding error: Your input contains only whitespace.\n"},
        Request_Case{"input_above_one_mebibyte",
                     {},
                     "<osm-script>" + std::string(1048576, ' ') + "</osm-script>",
                     4,
                     "encoding error: Input Input too long (length: 1048602). The maximum query "
                     "length is 1 MB.\n"},
        Request_Case{"input_of_exactly_one_mebibyte",
                     {},
                     "<osm-script>" + std::string(1048576 - 26, ' ') + "</osm-script>",
                     0,
                     ""},
        Request_Case{"parse_error",
                     {"--request=<osm-script>\n<x"},
                     "",
                     4,
                     "line 2: parse error: unclosed token\n"},
        Request_Case{"unknown_attribute",
                     {"--request=<osm-script colour=\"red\"/>"},
                     "",
                     4,
                     "line 1: static error: Unknown attribute \"colour\" in element "
                     "\"osm-script\".\n"},
        Request_Case{"unknown_element",
                     {"--request=<osm-script><nothing/></osm-script>"},
                     "",
                     4,
                     "line 1: static error: Unknown tag \"nothing\" in line 1.\n"},
        Request_Case{"compact_form_syntax_error",
                     {"--request=[timeout:5]"},
                     "",
                     4,
                     "line 1: parse error: ';' expected - ']' found.\n"
                     "line 1: parse error: Unexpected end of input.\n"},
        // A mebibyte of nesting or of one operator chain ends in one report,
        // without exhausting the stack.
        Request_Case{"compact_nested_blocks_of_one_mebibyte",
                     {},
                     std::string(1048575, '('),
                     4,
                     "line 1: parse error: Nesting of statements is limited to 1023 levels\n"},
        Request_Case{"compact_nested_brackets_of_one_mebibyte",
                     {},
                     "node" + std::string(1048571, '('),
                     4,
                     "line 2: parse error: Left ( not closed.\n"
                     "line 2: parse error: Expressions are limited to 1023 levels of nesting.\n"},
        // Operators that alternate nest inside one another.
        Request_Case{"compact_alternating_operators_of_one_mebibyte",
                     {},
                     [] {
                       // Starting at "make x a=1" (10 bytes, 10 % 4 == 2) the loop appends "+1",
                       // then "-1" at size 12, then "+1" at 14, so the operators alternate. It
                       // stops before passing 1048575 bytes, which with the line feed keeps the
                       // input within the mebibyte limit.
                       std::string chain = "make x a=1";
                       while (chain.size() + 2 <= 1048575)
                         chain += chain.size() % 4 == 2 ? "+1" : "-1";
                       return chain;
                     }(),
                     4,
                     "line 2: parse error: Expressions are limited to 1023 levels of nesting.\n"},
        // Long lists stand side by side, not inside one another: they parse
        // and run however many items they hold.
        Request_Case{"list_of_100000_ids",
                     {},
                     [] {
                       // Ids 1 to 100000 joined by commas in one id list; the statement must run,
                       // not just parse, since the expected status is 0.
                       std::string request = "node(id:1";
                       for (int i = 2; i <= 100000; ++i) request += "," + std::to_string(i);
                       return request + ");out ids;";
                     }(),
                     0,
                     ""},
        Request_Case{"around_a_polyline_of_10000_points",
                     {},
                     [] {
                       // A radius of 10 around 10000 points at latitudes 0.100000 to 0.109999, all
                       // at longitude 0.1.
                       std::string request = "node(around:10";
                       for (int i = 0; i < 10000; ++i)
                         request += ",0." + std::to_string(100000 + i) + ",0.1";
                       return request + ");out ids;";
                     }(),
                     0,
                     ""},
        Request_Case{"polygon_of_10000_points",
                     {},
                     [] {
                       // Even points lie at longitude 0 and odd points at longitude 1, with
                       // latitude climbing by 1e-5 per point (plus 0.5 on the odd side).
                       // std::to_string writes each coordinate with six decimals.
                       std::string request = "node(poly:\"";
                       for (int i = 0; i < 10000; ++i)
                         request += (i ? " " : "") + std::to_string(i % 2 ? 0.5 + i * 1e-5 : i * 1e-5) +
                                    (i % 2 ? " 1" : " 0");
                       return request + "\");out ids;";
                     }(),
                     0,
                     ""},
        // A recurse clause that cannot be read is refused, not left out.
        Request_Case{"malformed_recurse_clause",
                     {"--request=way(103);node(w:)[amenity];out;"},
                     "",
                     4,
                     "line 1: parse error: Malformed recursion clause \"w:\".\n"},
        Request_Case{"dump_of_a_malformed_request",
                     {"--dump-xml", "--request=<osm-script>\n<x"},
                     "",
                     4,
                     "line 2: parse error: unclosed token\n"},
        Request_Case{"query_of_an_unknown_type",
                     {"--request=<osm-script><query type=\"point\"/></osm-script>"},
                     "",
                     4,
                     "line 1: static error: For the attribute \"type\" of the element \"query\" "
                     "the only allowed values are \"node\", \"way\", \"relation\", \"nwr\", "
                     "\"nw\", \"wr\", \"nr\", or \"area\".\n"},
        Request_Case{"tag_filter_without_key",
                     {"--request=<osm-script><query type=\"node\"><has-kv v=\"x\"/>"
                      "</query></osm-script>"},
                     "",
                     4,
                     "line 1: static error: For the attribute \"k\" of the element \"has-kv\" "
                     "the only allowed values are non-empty strings.\n"},
        Request_Case{"tag_filter_with_a_broken_pattern",
                     {"--request=<osm-script><query type=\"node\"><has-kv k=\"a\" regv=\"(\"/>"
                      "</query></osm-script>"},
                     "",
                     4,
                     "line 1: static error: Invalid regular expression: \"(\"\n"},
        Request_Case{"tag_filter_with_a_back_reference",
                     {"--request=<osm-script><query type=\"node\"><has-kv k=\"a\" "
                      "regv=\"(a)\\1\"/></query></osm-script>"},
                     "",
                     4,
                     "line 1: static error: Back-references are not supported in regular "
                     "expressions: \"(a)\\1\"\n"},
        Request_Case{"root_with_settings",
                     {"--request=<osm-script timeout=\"5\" element-limit=\"1\"/>"},
                     "",
                     0,
                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected timestamp is the first line of osm_base_version in the suite database. The document
// must open with the XML declaration, carry that timestamp in its meta element, and end with the 8
// bytes "\n</osm>\n".
TEST(Tessel_Query_Run, direct_path_frames_the_output_with_the_data_timestamp) {
  std::ifstream version(Database::dir() + "osm_base_version");
  std::string timestamp;
  std::getline(version, timestamp);
  const Program_Result result =
      run_program(program, {"--db-dir=" + Database::dir(), "--request=<osm-script/>"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(starts_with(result.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm "));
  EXPECT_NE(result.out.find("<meta osm_base=\"" + timestamp + "\"/>\n\n"), std::string::npos);
  EXPECT_EQ(result.out.substr(result.out.size() - 8), "\n</osm>\n");
}

// The template is written into the shared database directory and removed at the end, so tests that
// run after this one see no templates directory. The expected output opens with a content-type
// header before the XML, and the template's count line and tag-key list must appear in the body.
TEST(Tessel_Query_Run, custom_format_reads_its_template_from_the_database_directory) {
  std::filesystem::create_directories(Database::dir() + "templates");
  std::ofstream(Database::dir() + "templates/default.wiki")
      << "{{{count}}} found\n{{node:<p>{{{id}}}{{tags:|{{{key}}}}}</p>}}";
  const Program_Result result =
      run_program(program, {"--db-dir=" + Database::dir(), "--quiet",
                            "--request=[out:custom];node[amenity];out;"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(starts_with(result.out, "Content-type: text/html; charset=utf-8\n\n<?xml "))
      << result.out;
  EXPECT_NE(result.out.find(" found\n\n<p>"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("|amenity"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Template not found"), std::string::npos) << result.out;
  std::filesystem::remove_all(Database::dir() + "templates");
}

// A copy of the suite's database, to be damaged by one test.
std::string copy_of_database(const Temp_Dir& target) {
  // The copy sits under the caller's Temp_Dir and is deleted with it. The suite database itself is
  // never modified by the damaging tests.
  const std::string dir = target.path() + "/db/";
  std::filesystem::copy(Database::dir(), dir, std::filesystem::copy_options::recursive);
  return dir;
}

// Two damaged first lines: one that begins like a timestamp but carries more text, and an empty
// one. Both must fail with status 1, an empty standard output, and a message that names the file
// by its full path.
TEST(Tessel_Query_Run, a_version_line_that_is_no_timestamp_is_a_storage_error) {
  const std::pair<const char*, const char*> cases[] = {
      {"osm_base_version", "2024-01-01T00:00:00Z\"/><injected/><x y=\"\n"},
      {"osm_base_version", "\n"}};
  for (const auto& [name, content] : cases) {
    Temp_Dir temp;
    const std::string dir = copy_of_database(temp);
    std::ofstream(dir + name) << content;
    const Program_Result result =
        run_program(program, {"--db-dir=" + dir, "--request=<osm-script/>"});
    EXPECT_EQ(result.status, 1) << content;
    EXPECT_EQ(result.out, "") << content;
    EXPECT_EQ(result.err, "runtime error: The first line of " + dir + name +
                              " is not a timestamp.\n");
  }
}

// Tag patterns that once compiled for minutes, took gigabytes or matched
// without end: each request now ends at once, answered in a document that
// xmllint accepts, or with the pattern refused as too large.
TEST(Tessel_Query_Run, hostile_tag_patterns_end_at_once) {
  // A refused pattern must end with status 4 and the "too large" static error. Every other request
  // must succeed, and its answer must be a document that xmllint parses.
  struct Case {
    const char* request;
    bool refused;
  };
  const Case cases[] = {
      {"node[\"name\"~\"a?++++++++++++\"];out count;", false},
      {"[timeout:5];node[name~\"a?+++++++++++++++++++++++++++++++\"];out count;", false},
      {"[timeout:5];node[name~\"[[:alpha:]]{1,255}[[:alpha:]]{1,255}!\"];out count;", true},
      {"[maxsize:1048576];node[name~\"(a{0,255}){0,255}$\"];out count;", true},
      {"node[name~\"(c{0,30}){0,30}[0-9]$\"];out count;", false},
  };
  // Each answer overwrites answer.xml in this one directory before xmllint reads it.
  Temp_Dir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const Program_Result result =
        run_program(program, {"--db-dir=" + Database::dir(), "--request=" + std::string(c.request)});
    if (c.refused) {
      EXPECT_EQ(result.status, 4);
      EXPECT_NE(result.err.find("static error: The regular expression is too large"),
                std::string::npos)
          << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const Program_Result lint =
        run_program("/usr/bin/xmllint", {"--noout", dir.write_file("answer.xml", result.out)});
    EXPECT_EQ(lint.status, 0) << lint.err;
  }
}

// A write past the file-size limit fails with that limit's error, which
// the message names: not whatever errno an earlier call left behind, and not
// the limit's signal, which a user's shell leaves at its default and which
// would end the program without a word. The rules run leaves the areas as
// they were. Limits of 0 to 256 blocks set from the shell, and one inside a
// page, so that the first write that crosses it stops short. The program's
// standard streams go through a pipe, which the limit does not bound.
TEST(Tessel_Query_Run, a_write_past_a_file_size_limit_is_reported_naming_that_limit) {
  // In sh, ulimit -f counts 512-byte blocks, so the four ulimit cases allow 0, 512, 32768 and
  // 131072 bytes. prlimit takes bytes, and 10100 does not fall on a 4096-byte page boundary.
  const char* const limits[] = {"ulimit -f 0; exec", "ulimit -f 1; exec", "ulimit -f 64; exec",
                                "ulimit -f 256; exec", "exec prlimit --fsize=10100"};
  std::ifstream rules_file(std::string(TESSEL_SOURCE_DIR) + "/samples/area_rules.ql");
  const std::string rules((std::istreambuf_iterator<char>(rules_file)),
                          std::istreambuf_iterator<char>());
  // "." matches every non-empty key and value, so this lists every area that has at least one tag.
  // It is the snapshot compared before and after the limited run.
  const std::string areas_request = "[out:csv(::id)];area[~\".\"~\".\"];out ids;";
  // The expected text is the errno number of EFBIG, a space, and its strerror text.
  const std::string limit_error = std::to_string(EFBIG) + " " + std::strerror(EFBIG);
  for (const char* limit : limits) {
    for (const bool clone : {false, true}) {
      SCOPED_TRACE(std::string(limit) + (clone ? " clone" : " rules"));
      Temp_Dir target;
      const std::string db = copy_of_database(target);
      const std::string copy = target.path() + "/copy";
      // The clone target must exist beforehand. It is made even for the rules run, which ignores
      // it.
      mkdir(copy.c_str(), 0700);
      const std::vector<std::string> mode =
          clone ? std::vector<std::string>{"--clone=" + copy}
                : std::vector<std::string>{"--rules", "--request=" + rules};
      const Program_Result areas_before =
          run_program(program, {"--db-dir=" + db, "--quiet", "--request=" + areas_request});

      // Within sh -c, "sh" becomes $0 and the program with its arguments becomes "$@". The limit
      // applies only in the subshell that execs the program. Standard error is merged into
      // standard output, the exit status is echoed, and cat reads it all through a pipe, so the
      // limit never cuts the report itself.
      std::vector<std::string> words = {
          "-c", "{ (" + std::string(limit) + " \"$@\" 2>&1); echo \"status $?\"; } | cat", "sh",
          program, "--db-dir=" + db, "--concise"};
      words.insert(words.end(), mode.begin(), mode.end());
      const std::string both = run_program("/bin/sh", words).out;
      EXPECT_NE(both.find("\nstatus 1\n"), std::string::npos) << both;
      // Only the rules run prefixes the error with "open64: "; the clone message carries the errno
      // text alone.
      EXPECT_NE(both.find((clone ? "" : "open64: ") + limit_error), std::string::npos) << both;
      // No other errno text may appear: the message must name the file-size limit and nothing
      // else.
      for (const std::string& other : {std::string(std::strerror(ENOENT)), std::string(std::strerror(ENOSPC))})
        EXPECT_EQ(both.find(other), std::string::npos) << both;

      // The limited run, whether it is a rules run or a clone, must leave the areas of the source
      // database exactly as the snapshot showed them.
      const Program_Result areas_after =
          run_program(program, {"--db-dir=" + db, "--quiet", "--request=" + areas_request});
      EXPECT_EQ(areas_after.status, areas_before.status);
      EXPECT_EQ(areas_after.out, areas_before.out);
    }
  }
}

// With the limit's signal ignored, an answer that the limit cuts short
// would otherwise end as a success.
TEST(Tessel_Query_Run, an_answer_cut_short_by_a_file_size_limit_is_no_success) {
  // ulimit -f 8 allows 8 × 512 = 4096 bytes. A world-wide box over all nodes is chosen so that the
  // answer is larger than that.
  const Program_Result result = run_program(
      "/bin/sh", {"-c", "ulimit -f 8; exec \"$@\"", "sh", program, "--db-dir=" + Database::dir(),
                  "--concise", "--request=node(-90,-180,90,180);out;"});
  EXPECT_EQ(result.status, 1);
  // The answer must stop at exactly the limit, 4096 bytes, and the run must still end with status
  // 1 and the message naming standard output.
  EXPECT_EQ(result.out.size(), 8u * 512) << "the answer should be larger than the limit";
  EXPECT_EQ(result.err, "runtime error: open64: " + std::to_string(EFBIG) + " " + std::strerror(EFBIG) +
                            " standard output Tessel_Query::answer_not_written\n");
}

// Three directories that hold no database: one that does not exist, a plain file, and an empty
// directory. Each is tried both with a request and with a clone.
TEST(Tessel_Query_Options, a_database_directory_that_holds_no_database_is_refused) {
  Temp_Dir temp;
  const std::string file = temp.write_file("plain", "x");
  const std::string empty = temp.path() + "/empty";
  mkdir(empty.c_str(), 0700);
  const std::pair<std::string, std::string> cases[] = {
      {temp.path() + "/absent", "cannot be opened: No such file or directory."},
      {file, "is not a directory."},
      {empty, "holds no database (neither osm_base_version nor nodes.bin.idx)."}};
  for (const auto& [dir, reason] : cases) {
    for (const char* mode : {"--request=<osm-script/>", "--clone=unused"}) {
      const Program_Result result = run_program(program, {"--db-dir=" + dir, mode});
      EXPECT_EQ(result.status, 1) << dir << " " << mode;
      EXPECT_EQ(result.out, "");
      // The message adds a slash to the directory as given and ends with the reason for that case.
      EXPECT_EQ(result.err, "runtime error: The database directory " + dir + "/ " + reason + "\n");
    }
  }
}

// An empty --clone value is refused as a usage error (status 4) before anything is copied.
TEST(Tessel_Query_Options, a_clone_option_without_a_directory_is_refused) {
  const Program_Result result =
      run_program(program, {"--db-dir=" + Database::dir(), "--clone="});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.err, "For --clone, please give the directory to copy the database to.\n");
  EXPECT_EQ(result.out, "");
}

// The presence of this one empty file in the directory is enough for status 3 and the message
// naming it. No query is run.
TEST(Tessel_Query_Run, a_running_dispatcher_on_the_directory_is_a_context_error) {
  Temp_Dir dir;
  dir.write_file("tessel_v0.7.55_osm_base", "");
  const Program_Result result =
      run_program(program, {"--db-dir=" + dir.path(), "--request=<osm-script/>"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "runtime error: Context error: File " + dir.path() +
                            "//tessel_v0.7.55_osm_base present, which indicates a running "
                            "dispatcher. Delete file if no dispatcher is running.\n");
  EXPECT_EQ(result.out, "");
}

// The prefix points to an empty temporary directory. It is unset right after the run so that later
// tests in the same process do not inherit it.
TEST(Tessel_Query_Run, a_missing_dispatcher_is_a_storage_error) {
  Temp_Dir prefix;
  setenv("TESSEL_TEST_DISPATCHER_PREFIX", prefix.path().c_str(), 1);
  const Program_Result result = run_program(standin_program, {"--request=<osm-script/>"});
  unsetenv("TESSEL_TEST_DISPATCHER_PREFIX");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "runtime error: The dispatcher (i.e. the database management system) is turned off.\n");
}

TEST(Tessel_Query_Run, dispatcher_path_reads_under_a_granted_slot_and_reports_its_end) {
  Temp_Dir work;
  const std::string prefix = work.path() + "/prefix";
  mkdir(prefix.c_str(), 0700);
  Standin_Paths paths{prefix, "/tessel_v0.7.55_osm_base", Database::dir(),
                      Database::dir() + "shadow"};
  Dispatcher_Standin standin(paths, "{}", work.path());
  setenv("TESSEL_TEST_DISPATCHER_PREFIX", prefix.c_str(), 1);
  const Program_Result result =
      run_program(standin_program, {"--request=<osm-script timeout=\"30\"/>"});
  unsetenv("TESSEL_TEST_DISPATCHER_PREFIX");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("<meta osm_base="), std::string::npos);

  // Exactly five records are expected, in this order: the program's pid, a 201 line carrying the
  // request's timeout of 30 and 536870912 (512 MiB), then 202, then 203, then the close of the
  // connection.
  const std::vector<std::string> transcript = standin.transcript();
  ASSERT_EQ(transcript.size(), 5u);
  EXPECT_TRUE(starts_with(transcript[0], "pid "));
  EXPECT_EQ(transcript[1], "201 30 536870912 0");
  EXPECT_EQ(transcript[2], "202");
  EXPECT_EQ(transcript[3], "203");
  EXPECT_EQ(transcript[4], "closed");
  // The run leaves transactions.log in the shared database directory; it is removed so later tests
  // start without it.
  std::remove((Database::dir() + "transactions.log").c_str());
}

// Python's own expat module parses the same text; the program must report
// the same error text at the same line.
TEST(Tessel_Query_Run, xml_errors_match_an_outside_parser) {
  // The requests cover a nested root element, an unquoted attribute value, an undefined entity,
  // junk after the root, a duplicated attribute, and an unclosed CDATA section.
  const std::vector<std::string> requests = {
      "<osm-script>\n<osm-script>\n</osm-script>",
      "<osm-script>\n\n\n<a b=1/></osm-script>",
      "<osm-script>&nope;</osm-script>",
      "<osm-script></osm-script>\n<second/>",
      "<osm-script a=\"1\" a=\"2\"/>",
      "<osm-script>\n<![CDATA[ x </osm-script>"};
  Temp_Dir dir;
  for (const std::string& request : requests) {
    const std::string file = dir.write_file("request.xml", request);
    // The Python script catches the expat error and prints it in the program's own format, so it
    // exits with status 0 for every case. Its standard output is the exact expected standard error
    // of the program.
    const Program_Result outside = run_program(
        TESSEL_SYSTEM_PYTHON,
        {"-c",
         "import sys, xml.parsers.expat as e\n"
         "p = e.ParserCreate()\n"
         "try:\n"
         "    p.Parse(open(sys.argv[1], 'rb').read(), True)\n"
         "except e.ExpatError as x:\n"
         "    print('line %d: parse error: %s' % (x.lineno, e.ErrorString(x.code)))\n",
         file});
    ASSERT_EQ(outside.status, 0) << outside.err;
    const Program_Result result =
        run_program(program, {"--db-dir=" + Database::dir(), "--request=" + request});
    EXPECT_EQ(result.status, 4) << request;
    EXPECT_EQ(result.err, outside.out) << request;
  }
}

TEST(Tessel_Query_Run, xml_dump_prints_the_request_back_escaped) {
  // Entities in the request are decoded on reading and escaped again when dumped, so "&amp;" and
  // "&lt;" come back unchanged. Each child is indented by two spaces.
  const Program_Result result = run_program(
      program, {"--dump-xml", "--request=<osm-script output=\"a&amp;b\"><x k=\"&lt;\"/></osm-script>"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "<osm-script output=\"a&amp;b\">\n  <x k=\"&lt;\"/>\n</osm-script>\n");
}

TEST(Tessel_Query_Run, xml_dump_indents_each_level_once_more) {
  // Each level of nesting adds two spaces of indentation. A sibling after a closed block returns
  // to its parent's depth.
  const Program_Result result = run_program(
      program, {"--dump-xml", "--request=<osm-script><union><union><x/><x/></union></union>"
                              "<y/></osm-script>"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "<osm-script>\n  <union>\n    <union>\n      <x/>\n      <x/>\n    </union>\n"
            "  </union>\n  <y/>\n</osm-script>\n");
}

// Some 280 KB of nesting, well under the input limit: refused at the
// nesting limit instead of exhausting the stack.
TEST(Tessel_Query_Run, xml_dump_of_a_very_deep_request_is_a_parse_error) {
  // Each "<union>" is 7 bytes, so 40000 of them make about 280,000 bytes. This is far below the
  // one-mebibyte limit yet far past the 1023 levels allowed. The request is given on standard
  // input.
  std::string request = "<osm-script>";
  for (int i = 0; i < 40000; ++i)
    request += "<union>";
  const Program_Result result = run_program(program, {"--dump-xml"}, request);
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("Nesting of statements is limited to 1023 levels"),
            std::string::npos)
      << result.err.substr(0, 500);
}

// A run of one operator is a chain, not nesting: it runs whatever its
// length, as the value folded from the left, and its compact dump reads back
// as itself.
TEST(Tessel_Query_Run, long_chains_of_one_operator_run_and_dump_back) {
  // Builds operand(1) op operand(2) op … operand(n), which has n - 1 operators and no parentheses.
  auto chain = [](int operands, const std::string& op, auto operand) {
    std::string text = operand(1);
    for (int i = 2; i <= operands; ++i)
      text += op + operand(i);
    return text;
  };
  auto number = [](int i) { return std::to_string(i); };
  struct Case {
    const char* what;
    std::string value;
    std::string printed;
  };
  // Worked values: 1 + … + 100000 = 100000 × 100001 / 2 = 5000050000. Subtracting 3 five thousand
  // times from the left gives 1000000 - 15000 = 985000. Sixty-two factors of 2 give 2^62, which
  // still fits in a signed 64-bit integer. The conjunction is false at its fifth operand.
  const std::vector<Case> cases = {
      {"sum of 1 to 100000", chain(100000, "+", number), "5000050000"},
      {"texts joined", chain(5000, "+", [](int) { return std::string("\"ab\""); }),
       [] {
         std::string joined;
         for (int i = 0; i < 5000; ++i) joined += "ab";
         return joined;
       }()},
      {"differences from the left",
       "1000000-" + chain(5000, "-", [](int) { return std::string("3"); }), "985000"},
      {"alternatives, one true at the end",
       chain(5000, "||", [](int i) { return std::string(i == 5000 ? "1" : "0"); }), "1"},
      {"alternatives, none true", chain(5000, "||", [](int) { return std::string("0"); }), "0"},
      {"conjunctions, one false", chain(5000, "&&", [](int i) {
         return std::string(i == 5 ? "0" : "1");
       }),
       "0"},
      {"products of 2 to the 62nd", chain(62, "*", [](int) { return std::string("2"); }),
       "4611686018427387904"},
  };
  // One request holds every chain, one tag each.
  std::string request = "make x ";
  // All seven chains go into one make statement as tags v0 to v6, separated by commas.
  for (std::size_t i = 0; i < cases.size(); ++i)
    request += (i ? "," : "") + std::string("v") + std::to_string(i) + "=" + cases[i].value;
  request += ";out;";
  const Program_Result result =
      run_program(program, {"--db-dir=" + Database::dir(), "--concise"}, request);
  EXPECT_EQ(result.status, 0) << result.err.substr(0, 500);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each tag is looked up with its exact value, so a chain folded from the right or overflowing
    // would show a different value.
    const std::string tag =
        "<tag k=\"v" + std::to_string(i) + "\" v=\"" + cases[i].printed + "\"/>";
    EXPECT_NE(result.out.find(tag), std::string::npos)
        << cases[i].what << ": " << result.out.substr(0, 500);
  }

  // The compact dump of the request, dumped again, must come back unchanged. The dump is therefore
  // a fixed point even for chains this long.
  const Program_Result dump = run_program(program, {"--dump-compact-ql"}, request);
  EXPECT_EQ(dump.status, 0) << dump.err.substr(0, 500);
  const Program_Result again = run_program(program, {"--dump-compact-ql"}, dump.out);
  EXPECT_EQ(again.status, 0) << again.err.substr(0, 500);
  EXPECT_EQ(again.out, dump.out);
}

}  // namespace
