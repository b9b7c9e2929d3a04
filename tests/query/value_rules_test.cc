// Reading texts as integers, numbers and truth values, and writing numbers:
// compared with glibc's own strtoll, strtod and printf("%.14g"), called from
// Python, on texts chosen to hit every corner of those conversions.

#include "query/value_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "query/number_to_text.h"
#include "tests/storage/temp_dir.h"

namespace {

// Each text goes through read_integer, read_number and to_string, and is also sent to the glibc
// oracle. The list includes texts with embedded newlines, a vertical tab and a NUL byte (the
// three-byte std::string), so they must be encoded before being sent one per line.
const std::vector<std::string> awkward_texts = {
    "", " ", "   ", "0", "-0", "+0", "0 ", " 0", "00", "010", "08", "0x", "0x1A", "0X1a", "-0x10",
    "0x0", "5", " 5", "5 ", "+5", "-5", "1e3", "1E3", "1e-3", "1e", "1.", ".5", "-.5", "3.50",
    "0.1", "0.0001", "0.00001", "1e13", "1e14", "12345678901234", "123456789012345",
    "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    "-9223372036854775809", "99999999999999999999", "1e308", "1e309", "-1e999", "1e-310",
    "1e-400", "4.9e-324", "2.2250738585072014e-308", "1.7976931348623157e308", "nan", "NaN",
    "-nan", "NAN(123)", "inf", "-inf", "Infinity", "infinit", "0x1p-2", "0x1.8p1",
    "0x1.999999999999ap-4", "1,5", "1_000", "12abc", "abc", "\t7\n", "7\n", "\v8", "1\x31",
    std::string("1\0" "2", 3), "0.3000000000000000444", "2017.2469531447", "-1.5e-7",
    "1e+14", "0e5", "0.0"};

// Encodes each byte as two lowercase hex digits, for example "\n" becomes "0a". This way newlines,
// NULs and high bytes survive the line-based file the oracle reads, and each text stays on exactly
// one line.
std::string hex(const std::string& text) {
  std::ostringstream out;
  for (unsigned char c : text) out << std::hex << std::setw(2) << std::setfill('0') << int(c);
  return out.str();
}

struct Oracle_Line {
  bool integer_whole;
  long long integer;
  bool number_whole;
  std::string number_text;
};

// Writes one hex line per text to a temporary file and feeds that file to the Python oracle on
// stdin through popen. It then parses one reply line per text. If popen fails it returns an empty
// vector, and the caller's size assertion reports that.
std::vector<Oracle_Line> ask_glibc(const std::vector<std::string>& texts) {
  Temp_Dir dir;
  {
    std::ofstream input(dir.file("texts.txt"));
    for (const std::string& text : texts) input << hex(text) << '\n';
  }
  const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                              "/tests/query/glibc_number_oracle.py < " + dir.file("texts.txt");
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<Oracle_Line> result;
  if (!pipe)
    return result;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe.get())) {
    std::istringstream line(buffer);
    Oracle_Line entry;
    int integer_whole = 0;
    int number_whole = 0;
    // Each reply line has four fields: integer accepted (0 or 1), integer value, number accepted
    // (0 or 1), and the number's printed text. The flags are read as int first and then stored as
    // bool.
    line >> integer_whole >> entry.integer >> number_whole >> entry.number_text;
    entry.integer_whole = integer_whole;
    entry.number_whole = number_whole;
    result.push_back(entry);
  }
  return result;
}

TEST(Value_Rules, integer_and_number_reading_and_writing_agree_with_glibc) {
  const std::vector<Oracle_Line> oracle = ask_glibc(awkward_texts);
  // Asserting the size first stops the loop below from indexing past the oracle's answers when the
  // script is missing or stops early.
  ASSERT_EQ(oracle.size(), awkward_texts.size()) << "no answer from " << TESSEL_SYSTEM_PYTHON;
  for (std::size_t i = 0; i < awkward_texts.size(); ++i) {
    const std::string& text = awkward_texts[i];
    SCOPED_TRACE("text \"" + text + "\"");
    int64_t integer = 0;
    const bool is_integer = read_integer(text, integer);
    EXPECT_EQ(is_integer, oracle[i].integer_whole);
    if (is_integer)
      EXPECT_EQ(integer, oracle[i].integer);
    double number = 0;
    const bool is_number = read_number(text, number);
    EXPECT_EQ(is_number, oracle[i].number_whole);
    // The written form is compared even when reading failed, so whatever read_number left in
    // number is checked against the oracle too.
    if (!text.empty())
      EXPECT_EQ(to_string(number), oracle[i].number_text);
  }
}

TEST(Value_Rules, truth_is_false_only_for_the_empty_text_and_numbers_equal_to_zero) {
  struct Case {
    const char* text;
    bool truth;
  };
  // The cases show that leading blanks are accepted but trailing ones are not: " 0" is false while
  // "0 " is true. A blank-only text is not empty, so it is true. "1e-400" reads as zero and is
  // false, while NaN is not equal to zero and stays true.
  const Case cases[] = {{"", false},    {"0", false},    {"0.0", false},  {"-0", false},
                        {"+0", false},  {"0x0", false},  {"0e5", false},  {" 0", false},
                        {"1e-400", false}, {"0 ", true}, {"   ", true},   {"abc", true},
                        {"0a", true},   {"nan", true},   {"NaN", true},   {"inf", true},
                        {"-1", true},   {"0.5", true},   {"false", true}};
  for (const Case& c : cases)
    EXPECT_EQ(is_true(c.text), c.truth) << "\"" << c.text << "\"";
}

TEST(Value_Rules, a_leading_number_stops_at_the_first_byte_it_cannot_read) {
  struct Case {
    const char* text;
    bool read;
    std::size_t end;
  };
  // The end offset counts leading blanks: " 3.5 km/h" ends at 4. Hex is read up to the first
  // non-hex byte: "0x10g" ends at 4.
  const Case cases[] = {{"12abc", true, 2}, {" 3.5 km/h", true, 4}, {"abc", false, 0},
                        {"", false, 0},     {"1e999", false, 5},    {"1e-310", false, 6},
                        {"0x10g", true, 4}};
  for (const Case& c : cases) {
    double value = 0;
    std::size_t end = 0;
    EXPECT_EQ(read_leading_number(c.text, value, end), c.read) << c.text;
    // The end field is only checked when reading succeeded, so the offsets given for "1e999" and
    // "1e-310" are never compared.
    if (c.read)
      EXPECT_EQ(end, c.end) << c.text;
  }
}

}  // namespace
