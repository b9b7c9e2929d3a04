#include "common/ratekeeper.h"

#include <pthread.h>

#include <csignal>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "common/exit_handler.h"

namespace {

double boot_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void busy_for(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

TEST(RateKeeper, RateGivesInterval) {
  const double before = boot_seconds();
  RateKeeper rk("half", 0.5f, 0);
  EXPECT_FALSE(rk.monitorTime());
  const double took = boot_seconds() - before;
  EXPECT_EQ(rk.frame(), 1u);
  // Due two seconds after construction, less what a loaded machine took
  // between the two calls.
  EXPECT_GE(rk.remaining(), 2.0 - took);
  EXPECT_LE(rk.remaining(), 2.0);
}

TEST(RateKeeper, LoopNeverRunsAheadOfItsRate) {
  RateKeeper rk("grid", 50.0f, 0);
  const double start = boot_seconds();
  for (int i = 0; i < 10; i++) rk.keepTime();
  EXPECT_EQ(rk.frame(), 10u);
  // The tenth cycle is due 0.2 s after construction, on time or late;
  // whole-millisecond sleeps may start it up to a millisecond early.
  EXPECT_GE(boot_seconds() - start, 0.199);
}

TEST(RateKeeper, LateCycleRestartsScheduleFromItsMeasurement) {
  RateKeeper rk("late", 5.0f, 0);
  busy_for(0.25);
  const double before = boot_seconds();
  EXPECT_TRUE(rk.keepTime());
  EXPECT_LT(rk.remaining(), -0.04);
  // The next cycle is due one interval after the late measurement, not at
  // the old grid point (which would make it late again): the interval less
  // what a loaded machine took between the two measurements.
  const bool lagged = rk.monitorTime();
  const double took = boot_seconds() - before;
  EXPECT_GE(rk.remaining(), 0.2 - took);
  EXPECT_LE(rk.remaining(), 0.2);
  if (took < 0.2) EXPECT_FALSE(lagged);
}

struct LagCase {
  float threshold;
  bool warned;
};

class RateKeeperLagTest : public ::testing::TestWithParam<LagCase> {};

TEST_P(RateKeeperLagTest, WarnsOnlyAboveAPositiveThreshold) {
  RateKeeper rk("lagloop", 100.0f, GetParam().threshold);
  busy_for(0.04);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(rk.monitorTime());
  fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("lagloop lagging by ") != std::string::npos, GetParam().warned) << out;
}

INSTANTIATE_TEST_SUITE_P(Thresholds, RateKeeperLagTest,
                         ::testing::Values(LagCase{0.0f, false}, LagCase{-1.0f, false},
                                           LagCase{0.001f, true}, LagCase{10.0f, false}));

// One handler for the whole binary, as in a program.
ExitHandler do_exit;

struct SignalCase {
  int sig;
  bool power_failure;
};

class ExitHandlerTest : public ::testing::TestWithParam<SignalCase> {
 protected:
  void TearDown() override {
    do_exit = false;
    ExitHandler::power_failure = false;
  }
};

TEST_P(ExitHandlerTest, SignalSetsFlags) {
  ASSERT_FALSE(do_exit);
  ASSERT_EQ(raise(GetParam().sig), 0);
  EXPECT_TRUE(do_exit);
  EXPECT_EQ(ExitHandler::signal, GetParam().sig);
  EXPECT_EQ(ExitHandler::power_failure, GetParam().power_failure);

  do_exit = false;
  EXPECT_FALSE(do_exit);
  EXPECT_EQ(ExitHandler::signal, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, ExitHandlerTest,
                         ::testing::Values(SignalCase{SIGINT, false}, SignalCase{SIGTERM, false},
                                           SignalCase{SIGPWR, true}));

TEST(ExitHandlerAssign, OwnEndLeavesSignalAtZero) {
  do_exit = true;
  EXPECT_TRUE(do_exit);
  EXPECT_EQ(ExitHandler::signal, 0);
  do_exit = false;
}

TEST(ExitHandlerSleep, TerminationSignalCutsTheWaitShort) {
  RateKeeper rk("stop", 0.2f, 0);
  const pthread_t sleeper = pthread_self();
  std::thread killer([sleeper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(sleeper, SIGTERM);
  });
  const double start = boot_seconds();
  rk.keepTime();
  const double waited = boot_seconds() - start;
  killer.join();
  EXPECT_TRUE(do_exit);
  // Without the signal the call would sleep its five seconds; the signal
  // comes after a tenth of one, which load stretches, but not to seconds.
  EXPECT_LT(waited, 4.0);
  do_exit = false;
}

}  // namespace
