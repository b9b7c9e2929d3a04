/*
 * Checks a logger that appends lines to transactions.log in a given directory. Annotated lines get
 * a date-time stamp and the process id, raw lines are written as given, and a directory that does
 * not exist is neither created nor reported.
 */
#include "storage/transactions_log.h"

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/storage/temp_dir.h"

namespace {

std::string log_text(const Temp_Dir& dir) {
  const std::vector<unsigned char> bytes = read_file(dir.file("transactions.log"));
  return std::string(bytes.begin(), bytes.end());
}

// True when `text` starts with a "YYYY-MM-DD HH:MM:SS " stamp.
bool starts_with_stamp(const std::string& text) {
  const std::string shape = "dddd-dd-dd dd:dd:dd ";
  if (text.size() < shape.size())
    return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A 'd' in the shape needs a digit; any other shape character must match exactly.
    if (shape[i] == 'd' ? !digit : text[i] != shape[i])
      return false;
  }
  return true;
}

TEST(Logger, annotated_lines_carry_time_and_process) {
  Temp_Dir dir;
  Logger logger(dir.dir());
  // The empty and two-line messages show that each is written unchanged, with one newline added
  // after it.
  const std::vector<std::string> messages = {"read_finished() start", "", "first\nsecond"};
  for (const std::string& message : messages)
    logger.annotated_log(message);

  std::string text = log_text(dir);
  const std::string pid = "[" + std::to_string(getpid()) + "] ";
  for (const std::string& message : messages) {
    SCOPED_TRACE(message);
    ASSERT_TRUE(starts_with_stamp(text)) << text;
    const std::string rest = pid + message + "\n";
    // The stamp with its trailing space takes 20 characters, so the bracketed pid and the message
    // begin there.
    ASSERT_EQ(text.substr(20, rest.size()), rest);
    text = text.substr(20 + rest.size());
  }
  EXPECT_EQ(text, "");
}

TEST(Logger, raw_lines_and_appending) {
  Temp_Dir dir;
  // The old content is kept: each new logger appends after it.
  write_file(dir.file("transactions.log"), {'o', 'l', 'd', '\n'});
  Logger(dir.dir()).raw_log("plain");
  Logger(dir.dir()).raw_log("again");
  EXPECT_EQ(log_text(dir), "old\nplain\nagain\n");
  EXPECT_EQ(Logger::get_logfile_name(), "transactions.log");
}

TEST(Logger, missing_directory_is_ignored) {
  Temp_Dir dir;
  Logger logger(dir.file("absent") + "/");
  logger.annotated_log("nothing");
  logger.raw_log("nothing");
  EXPECT_FALSE(file_exists(dir.file("absent")));
}

}  // namespace
