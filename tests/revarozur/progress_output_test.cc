/*
 * Checks that parseProgressOutput splits raw tool output into progress lines and log lines. Each
 * result is reduced to a short string through describe and compared against a table of inputs.
 */
#include "revarozur/ui/qt/setup/progress_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One parsed line written as "text=value" for progress (value "-" when the
// bar is left alone) or "log:line" for anything else.
std::vector<std::string> describe(const QByteArray& output) {
  std::vector<std::string> lines;
  for (const ProgressLine& line : parseProgressOutput(output)) {
    // A progress line with no value prints "-" in place of a number.
    if (line.is_progress) {
      lines.push_back(line.text.toStdString() + "=" +
                      (line.value ? std::to_string(*line.value) : std::string("-")));
    } else {
      lines.push_back("log:" + line.line.toStdString());
    }
  }
  return lines;
}

TEST(ProgressOutput, ReadsSplitIntoLines) {
  struct Case {
    QByteArray output;
    std::vector<std::string> expected;
  };
  // The expectations show these rules. A fraction is cut toward zero, so 42.7 gives 42 and -3.9
  // gives -3. A line with no colon or with two colons is only logged. Bytes after a NUL are
  // dropped. A huge or infinite value leaves the bar alone.
  const Case cases[] = {
      {"Downloading:42.7\n", {"Downloading=42"}},
      {"Verifying: 100 \n", {"Verifying=100"}},
      {"a:1\nb:2\n", {"a=1", "b=2"}},
      {"a:1\n\nb:2", {"a=1", "log:", "b=2"}},
      {"\n  Step 1:\n", {"Step 1=0"}},
      {"50\n", {"log:50"}},
      {"Stage:a:b\n", {"log:Stage:a:b"}},
      {"", {"log:"}},
      {QByteArray("x:5\n\0y:9\n", 9), {"x=5"}},
      {QByteArray("\0x:5", 4), {"log:"}},
      {"Big:1e300\nNeg:-3.9\nInf:inf\n", {"Big=-", "Neg=-3", "Inf=-"}},
      {"Caf\xc3\xa9:12\r\n", {"Caf\xc3\xa9=12"}},
      {"cr:1\r\nlf:2", {"cr=1", "lf=2"}},
  };
  for (const Case& c : cases) {
    // The raw output is streamed after a failure so the failing case can be identified.
    EXPECT_EQ(describe(c.output), c.expected) << c.output.toStdString();
  }
}

}  // namespace
