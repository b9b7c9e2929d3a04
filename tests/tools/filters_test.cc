/*
 * Tests two byte filters, an XML escaper and a CGI percent-encoder, which run as separate programs
 * whose paths come from build-time macros. Fixed cases compare whole outputs for given inputs. The
 * Python checks feed every allowed byte, random bytes and random UTF-8 text through a filter, then
 * have a script check each output against its input. A streaming test drives a filter through
 * pipes to show it writes output for each piece before its input ends. A failure suite shows that
 * an unreadable input or a full output device gives exit status 1 and a message on standard error.
 */
#include "program_runner.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

namespace {

// The cases below hold pointers to these two strings, so the strings must outlive the test
// instantiation.
const std::string xml_escaper_program = XML_ESCAPER_PROGRAM;
const std::string cgi_encoder_program = CGI_ENCODER_PROGRAM;

struct Filter_Case
{
  const char* label;
  const std::string* program;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const Filter_Case& c) { return out << c.label; }

class Filter_Output_Test : public testing::TestWithParam<Filter_Case> {};

TEST_P(Filter_Output_Test, FiltersTheWholeInput)
{
  const Program_Result result = run_program(*GetParam().program, {}, GetParam().input);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, GetParam().expected);
}

// From these cases: byte 0x01 and a zero byte become ?, UTF-8 bytes pass through the XML escaper
// unchanged, and line feed and carriage return become numeric references. The CGI encoder encodes
// even - _ . ~ with uppercase hex digits.
INSTANTIATE_TEST_SUITE_P(Inputs, Filter_Output_Test, testing::Values(
    Filter_Case{"xml_empty", &xml_escaper_program, "", ""},
    Filter_Case{"xml_markup", &xml_escaper_program, "a<b&c", "a&lt;b&amp;c"},
    Filter_Case{"xml_trailing_line_feed", &xml_escaper_program, "x\n", "x&#x0a;"},
    Filter_Case{"xml_control_and_utf8", &xml_escaper_program, "\x01\xc3\xa9", "?\xc3\xa9"},
    Filter_Case{"xml_zero_byte_in_the_middle", &xml_escaper_program, std::string("a\0b\r\n", 5), "a?b&#x0d;&#x0a;"},
    Filter_Case{"cgi_empty", &cgi_encoder_program, "", ""},
    Filter_Case{"cgi_space", &cgi_encoder_program, "a b", "a%20b"},
    Filter_Case{"cgi_trailing_line_feed", &cgi_encoder_program, "Ab9\n", "Ab9%0A"},
    Filter_Case{"cgi_utf8", &cgi_encoder_program, "\xc3\xa9", "%C3%A9"},
    Filter_Case{"cgi_unreserved_marks", &cgi_encoder_program, "-_.~", "%2D%5F%2E%7E"},
    Filter_Case{"cgi_zero_and_high_bytes", &cgi_encoder_program, std::string("\0\xff\x7f", 3), "%00%FF%7F"}));

// Runs the filter on the input and the Python check on both; returns what
// the check printed, empty when it agrees.
std::string python_check(const std::string& program, const std::string& check, const std::string& input,
                         const std::string& encoding = "")
{
  Temp_Dir dir;
  const std::string in = dir.write_file("in", input);
  const std::string out = dir.path() + "/out";
  const std::string err = dir.path() + "/err";
  // A nonzero filter status ends the check early, and the filter's standard error becomes the
  // report.
  if (run_program_redirected(program, {}, in, out, err) != 0)
    return "the filter failed: " + read_file(err);
  // The script gets the check name and both file paths, plus the encoding when one is given.
  std::vector<std::string> arguments{CHECK_FILTERS_SCRIPT, check, in, out};
  if (!encoding.empty())
    arguments.push_back(encoding);
  const Program_Result result = run_program(TESSEL_SYSTEM_PYTHON, arguments);
  // Any nonzero status from the script counts as disagreement, and its output and error become the
  // returned report; what it prints on success is ignored.
  if (result.status != 0)
    return "check failed (" + std::to_string(result.status) + "): " + result.out + result.err;
  return "";
}

// Tab, line feed, carriage return and every byte from 0x20 through 0xff, which is 3 + 224 = 227
// bytes. Other control bytes are turned into ? according to the fixed cases, so they cannot parse
// back.
std::string allowed_xml_bytes()
{
  std::string bytes = "\t\n\r";
  for (int b = 0x20; b < 0x100; ++b)
    bytes += static_cast<char>(b);
  return bytes;
}

TEST(XmlEscaperWithPython, EveryAllowedByteParsesBack)
{
  const std::string allowed = allowed_xml_bytes();
  // The encoding goes to the script because bytes from 0x80 to 0xff on their own are not valid
  // UTF-8.
  EXPECT_EQ(python_check(xml_escaper_program, "xml", allowed, "ISO-8859-1"), "");
  // The reversed order puts the high bytes first and the line-ending characters last.
  EXPECT_EQ(python_check(xml_escaper_program, "xml", std::string(allowed.rbegin(), allowed.rend()), "ISO-8859-1"), "");

  // A fixed seed keeps the mixed string the same on every run, so a failure can be repeated.
  std::mt19937 random(20261214);
  std::uniform_int_distribution<std::size_t> pick(0, allowed.size() - 1);
  std::string mixed;
  for (int i = 0; i < 20000; ++i)
    mixed += allowed[pick(random)];
  EXPECT_EQ(python_check(xml_escaper_program, "xml", mixed, "ISO-8859-1"), "");
}

// Encodes one code point as UTF-8. For example, 0xe9 gives 0xc3 0xa9, and 0x20ac gives 0xe2 0x82
// 0xac.
void append_utf8(std::string& text, char32_t code_point)
{
  if (code_point < 0x80)
    text += static_cast<char>(code_point);
  else if (code_point < 0x800)
  {
    text += static_cast<char>(0xc0 | (code_point >> 6));
    text += static_cast<char>(0x80 | (code_point & 0x3f));
  }
  else if (code_point < 0x10000)
  {
    text += static_cast<char>(0xe0 | (code_point >> 12));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (code_point & 0x3f));
  }
  else
  {
    text += static_cast<char>(0xf0 | (code_point >> 18));
    text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3f));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (code_point & 0x3f));
  }
}

TEST(XmlEscaperWithPython, RandomUtf8TextParsesBack)
{
  std::mt19937 random(7);
  // Mostly ASCII with markup characters, some two-, three- and four-byte
  // characters; no surrogates and no non-characters.
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<char32_t> ascii(0x20, 0x7e), two(0x80, 0x7ff), three(0x800, 0xd7ff),
      four(0x10000, 0x10fffd);
  std::string text;
  for (int i = 0; i < 20000; ++i)
  {
    const int k = kind(random);
    // Values of k from 0 to 5 pick ASCII (six chances in ten), 6, 7 and 8 pick a two-, three- or
    // four-byte character, and 9 takes one of eight special characters chosen by i % 8.
    append_utf8(text, k < 6 ? ascii(random) : k == 6 ? two(random) : k == 7 ? three(random)
                    : k == 8 ? four(random) : U"\t\n\r\"&<>'"[i % 8]);
  }
  EXPECT_EQ(python_check(xml_escaper_program, "xml", text, "UTF-8"), "");
}

TEST(CgiEncoderWithPython, EveryByteAndRandomBytesDecodeBack)
{
  std::string every_byte;
  for (int b = 0; b < 0x100; ++b)
    every_byte += static_cast<char>(b);
  // All 256 byte values, including zero.
  EXPECT_EQ(python_check(cgi_encoder_program, "cgi", every_byte), "");

  std::mt19937 random(42);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes;
  for (int i = 0; i < 50000; ++i)
    bytes += static_cast<char>(byte(random));
  EXPECT_EQ(python_check(cgi_encoder_program, "cgi", bytes), "");
}

// A filter started on a pipe; the test writes to it piece by piece.
class Piped_Filter
{
public:
  // If a pipe cannot be made, no child is started and all descriptors stay at -1.
  explicit Piped_Filter(const std::string& program)
  {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0)
    {
      // In the child, the pipe ends become standard input and output. All four originals are
      // closed, so the filter sees end of input once the parent closes its write end.
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]})
        close(fd);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails; 127 is the usual status for a program that could not be run.
      _exit(127);
    }
    // The parent closes the ends it does not use, so a read sees end of file once the child exits.
    close(in[0]);
    close(out[1]);
    to_filter_ = in[1];
    from_filter_ = out[0];
  }
  ~Piped_Filter()
  {
    // Closing the input first lets the filter reach end of input and exit, so waitpid does not
    // wait forever.
    close_input();
    if (from_filter_ >= 0)
      close(from_filter_);
    if (pid_ > 0)
      waitpid(pid_, nullptr, 0);
  }
  Piped_Filter(const Piped_Filter&) = delete;
  Piped_Filter& operator=(const Piped_Filter&) = delete;

  bool write_text(const std::string& text) const
  {
    // Makes a single write call, and a partial write counts as failure. For a large text, the call
    // blocks until the filter has read enough, which is why the streaming test writes from a
    // thread.
    return write(to_filter_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void close_input()
  {
    if (to_filter_ >= 0)
      close(to_filter_);
    to_filter_ = -1;
  }
  // Reads until `size` bytes came or nothing came for a minute (a filter
  // that holds its input until the end sends nothing while it is open).
  std::string read_text(std::size_t size) const
  {
    std::string text;
    char buffer[4096];
    pollfd ready{from_filter_, POLLIN, 0};
    // Each pass waits up to 60000 ms. A timeout, an end of file or an error ends the loop, so the
    // result may be shorter than size.
    while (text.size() < size && poll(&ready, 1, 60000) == 1)
    {
      const ssize_t length = read(from_filter_, buffer, sizeof buffer);
      if (length <= 0)
        break;
      text.append(buffer, static_cast<std::size_t>(length));
    }
    return text;
  }
  int exit_status()
  {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_)
      return -1;
    pid_ = -1;
    // A filter ended by a signal is reported as 128 plus the signal number, so it never equals a
    // normal 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

private:
  pid_t pid_ = -1;
  int to_filter_ = -1;
  int from_filter_ = -1;
};

TEST(FilterStreaming, OutputFollowsEachPieceBeforeTheInputEnds)
{
  struct Case
  {
    const std::string* program;
    std::string first, first_expected;
    char repeated;  // a piece larger than one read block, of this byte
    std::string repeated_expected;
  };
  const Case cases[] = {
      {&xml_escaper_program, "a<b\n", "a&lt;b&#x0a;", '&', "&amp;"},
      {&cgi_encoder_program, "a b", "a%20b", '/', "%2F"},
  };
  // Large enough that, as the comment below says, the pipes cannot hold the piece or its output.
  const std::size_t repeats = 200000;
  for (const Case& c : cases)
  {
    Piped_Filter filter(*c.program);
    ASSERT_TRUE(filter.write_text(c.first));
    // The first piece is read back before more input is sent or the input is closed, so a filter
    // that holds its output until the end would make this read time out and fail.
    EXPECT_EQ(filter.read_text(c.first_expected.size()), c.first_expected) << *c.program;

    // Written while the output is read, as the pipes hold less than either.
    std::thread writer([&] { EXPECT_TRUE(filter.write_text(std::string(repeats, c.repeated))); });
    // The expected size is repeats times the encoded piece; for the XML filter that is 200000 × 5
    // bytes of &amp;.
    const std::string second = filter.read_text(repeats * c.repeated_expected.size());
    writer.join();
    std::string expected;
    for (std::size_t i = 0; i < repeats; ++i)
      expected += c.repeated_expected;
    // EXPECT_TRUE rather than EXPECT_EQ keeps a mismatch from printing two megabyte-sized strings;
    // only the size is shown.
    EXPECT_TRUE(second == expected) << *c.program << ": " << second.size() << " bytes";

    filter.close_input();
    // After the input is closed, one more read must reach end of file with nothing left, and the
    // filter must then exit with 0.
    EXPECT_EQ(filter.read_text(1), "");
    EXPECT_EQ(filter.exit_status(), 0);
  }
}

// A filter whose input or output fails must not end as if it had done its
// work.
struct Stream_Failure_Case
{
  const char* label;
  const std::string* program;
  bool input_is_directory;  // else the output goes to a full device
  std::string expected_err;
};

std::ostream& operator<<(std::ostream& out, const Stream_Failure_Case& c) { return out << c.label; }

class Filter_Stream_Failure_Test : public testing::TestWithParam<Stream_Failure_Case> {};

TEST_P(Filter_Stream_Failure_Test, ReportsTheFailure)
{
  const Stream_Failure_Case& c = GetParam();
  Temp_Dir dir;
  // A directory given as input makes reads fail, and /dev/full makes every write fail with no
  // space left on device.
  const std::string in = c.input_is_directory ? dir.path() : dir.write_file("in", "some text\n");
  const std::string out = c.input_is_directory ? dir.path() + "/out" : "/dev/full";
  const std::string err = dir.path() + "/err";
  EXPECT_EQ(run_program_redirected(*c.program, {}, in, out, err), 1);
  EXPECT_EQ(read_file(err), c.expected_err);
  if (c.input_is_directory)
  {
    // Nothing may reach the output when the input could not be read.
    EXPECT_EQ(read_file(out), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Filter_Stream_Failure_Test, testing::Values(
    Stream_Failure_Case{"xml_unreadable_input", &xml_escaper_program, true, "Read error: Is a directory\n"},
    Stream_Failure_Case{"cgi_unreadable_input", &cgi_encoder_program, true, "Read error: Is a directory\n"},
    Stream_Failure_Case{"xml_full_output", &xml_escaper_program, false, "Write error: No space left on device\n"},
    Stream_Failure_Case{"cgi_full_output", &cgi_encoder_program, false, "Write error: No space left on device\n"}));

}  // namespace
