// The update screen's util and log client editions share binaries with the
// services' current ones: this binary must link with both, and each caller
// must reach its own edition.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "revarozur/common/params.h"
#include "revarozur/common/swaglog.h"
#include "revarozur/common/util.h"

std::string call_current_read_file(const std::string& path);
std::string call_current_hexdump();
void call_current_log();
extern int current_log_calls;

namespace {

TEST(Editions, EachCallerReachesItsOwnEdition) {
  const std::string name = util::read_file("/proc/self/comm");
  EXPECT_EQ(name.rfind("revarozur", 0), 0u) << name;
  EXPECT_EQ(call_current_read_file("/proc/self/comm"), name);
  EXPECT_EQ(call_current_hexdump(), "current edition");
  EXPECT_EQ(util::hexdump(std::string("A")), "41");

  unsetenv("LOGPRINT");
  testing::internal::CaptureStdout();
  call_current_log();
  LOGE("from the screen's client");
  const std::string echoed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(current_log_calls, 1);
  EXPECT_NE(echoed.find("from the screen's client"), std::string::npos);

  // The parameter store reads through the screen's edition.
  std::string root = (std::filesystem::temp_directory_path() / "editions_XXXXXX").string();
  ASSERT_NE(mkdtemp(&root[0]), nullptr);
  Params params(root);
  ASSERT_EQ(params.put("Version", "1.2"), 0);
  EXPECT_EQ(params.get("Version"), "1.2");
  std::filesystem::remove_all(root);
}

}  // namespace
