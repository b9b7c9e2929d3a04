/*
 * Drives the Updater setup screen against a FakeDevice. Each test writes a shell script as the
 * update tool, builds an Updater with its path and a manifest path, clicks buttons found by their
 * labels, and watches the progress page's label and bar. The scripts pause at each `wait goN`
 * until the test creates that file, so the screen can be checked between steps. Qt debug messages
 * are collected into debug_log, which tests search to learn that a line has been handled. SetUp
 * refuses to run unless reboot resolves to the fake, whose recorded shell calls the tests read
 * back.
 */
#include "revarozur/ui/qt/setup/updater.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <functional>

#include "fake_device.h"
#include "offscreen_app.h"
#include "revarozur/ui/qt/hardware.h"

namespace {

using revarozur_test::FakeDevice;

// Filled by capture_messages and cleared by SetUp before each test.
QStringList debug_log;

void capture_messages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  // Only debug messages are kept. Other types are dropped and not passed on to the previous
  // handler.
  if (type == QtDebugMsg) debug_log << msg;
}

// The screen as the user sees it, reached through its widgets.
struct Screen {
  explicit Screen(Updater& u) : updater(u) {}

  // Index 2 of the stacked updater is the progress page, and index 0 is the prompt page.
  QWidget* progress_page() const { return updater.widget(2); }
  QLabel* text() const { return progress_page()->findChild<QLabel*>(); }
  QProgressBar* bar() const { return progress_page()->findChild<QProgressBar*>(); }
  // Searches the whole updater, so a label must be unique across all pages. Returns null when no
  // button matches.
  QPushButton* button(const QString& label) const {
    for (QPushButton* b : updater.findChildren<QPushButton*>()) {
      if (b->text() == label) return b;
    }
    return nullptr;
  }
  void click(const QString& label) const {
    QPushButton* b = button(label);
    // A failed ASSERT here returns only from click, and the calling test goes on.
    ASSERT_NE(b, nullptr) << label.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }

  Updater& updater;
};

// Keeps the event loop running until the condition holds or the timeout passes, so the updater's
// asynchronous output can reach the widgets.
bool wait_for(const std::function<bool()>& condition, int timeout_ms = 10000) {
  return QTest::qWaitFor(condition, timeout_ms);
}

bool logged(const QString& part) {
  for (const QString& line : debug_log) {
    if (line.contains(part)) return true;
  }
  return false;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A real reboot would restart the machine, so the test stops unless the fake shadows it on the
    // path.
    ASSERT_EQ(FakeDevice::resolved_reboot(), device_.bin() + "/reboot")
        << "refusing to run: reboot does not resolve to the fake";
    revarozur_test::offscreen_app();
    debug_log.clear();
    // The old handler is kept so TearDown can restore it.
    previous_handler_ = qInstallMessageHandler(capture_messages);
    // This static flag may still be set by an earlier test, so it is reset here.
    HardwareOmbrik::launched_activity = false;
    manifest_ = device_.dir() + "/manifest.json";
  }
  void TearDown() override { qInstallMessageHandler(previous_handler_); }

  // A tool that checks its arguments, runs `body`, and waits at each
  // `wait goN` until the test creates that file.
  std::string tool(const std::string& body) const {
    const std::string dir = device_.dir();
    // The first script line exits with 64 unless the arguments are exactly --swap and the manifest
    // path, so a wrong call shows up as a failure. The wait helper gives up with exit 65 after 400
    // checks 25 ms apart, about 10 seconds.
    return device_.write_script(
        "update_tool",
        "[ \"$1\" = --swap ] && [ \"$2\" = '" + manifest_ + "' ] && [ $# -eq 2 ] || exit 64\n"
        "wait() { i=0; while [ ! -e '" + dir + "'/$1 ]; do i=$((i+1)); [ $i -gt 400 ] && exit 65;"
        " sleep 0.025; done; }\n" + body);
  }
  // Creating the empty file releases the tool from the matching wait.
  void go(const std::string& step) const { std::ofstream(device_.dir() + "/" + step); }

  void screenshot(QWidget& widget, const QString& name) const {
    // Screenshots go under the build tree for inspection. Only a failed save fails the test.
    const QString dir = QString(TESSEL_BINARY_DIR) + "/test-artifacts/updater";
    QDir().mkpath(dir);
    EXPECT_TRUE(widget.grab().save(dir + "/" + name, "PNG"));
  }

  FakeDevice device_;
  std::string manifest_;
  QtMessageHandler previous_handler_ = nullptr;
};

TEST_F(UpdaterTest, PromptPageShowsFirst) {
  // The tool is never started here, because only the first page is checked.
  Updater updater(QString::fromStdString(tool("exit 0\n")), QString::fromStdString(manifest_));
  updater.setFixedSize(1920, 1080);
  updater.show();
  Screen screen(updater);
  EXPECT_EQ(updater.currentIndex(), 0);
  EXPECT_NE(screen.button("Install"), nullptr);
  EXPECT_NE(screen.button("Connect to Wi-Fi"), nullptr);
  // isVisibleTo confirms the button stays hidden even though the updater itself is shown.
  EXPECT_FALSE(screen.button("Reboot")->isVisibleTo(&updater));
  screenshot(updater, "prompt.png");
}

// The tool reports progress in separate writes, including a line split in
// two and a line with two colons, then fails.
TEST_F(UpdaterTest, ProgressThenFailureOffersReboot) {
  // Each printf is a separate write, and each wait holds the tool until the screen has been
  // checked. Without the waits, several lines could merge into one read.
  const std::string path = tool(
      "printf 'Downloading:42.7\\n'; wait go1\n"
      "printf 'Verifying: 100\\n'; wait go2\n"
      "printf 'Step 1:'; wait go3\n"
      "printf '50\\n'; wait go4\n"
      "printf 'Stage:a:b\\n'; wait go5\n"
      "echo 'tool diagnostics' >&2\n"
      "exit 3\n");
  Updater updater(QString::fromStdString(path), QString::fromStdString(manifest_));
  updater.setFixedSize(1920, 1080);
  updater.show();
  Screen screen(updater);

  screen.click("Install");
  // Install switches to the progress page at once, before any output arrives.
  EXPECT_EQ(updater.currentWidget(), screen.progress_page());

  ASSERT_TRUE(wait_for([&] { return screen.text()->text() == "Downloading"; }));
  EXPECT_EQ(screen.bar()->value(), 42);
  EXPECT_FALSE(screen.button("Reboot")->isVisible());
  screenshot(updater, "progress.png");
  go("go1");

  ASSERT_TRUE(wait_for([&] { return screen.text()->text() == "Verifying"; }));
  EXPECT_EQ(screen.bar()->value(), 100);
  go("go2");

  ASSERT_TRUE(wait_for([&] { return screen.text()->text() == "Step 1"; }));
  // "Step 1:" with nothing after the colon sets the text and puts the bar at 0.
  EXPECT_EQ(screen.bar()->value(), 0);
  go("go3");

  // The rest of the split line arrives alone and is only logged.
  ASSERT_TRUE(wait_for([&] { return logged("\"50\""); }));
  // The label and bar still show the state set by "Step 1:".
  EXPECT_EQ(screen.text()->text(), "Step 1");
  EXPECT_EQ(screen.bar()->value(), 0);
  go("go4");

  ASSERT_TRUE(wait_for([&] { return logged("Stage:a:b"); }));
  EXPECT_EQ(screen.text()->text(), "Step 1");
  EXPECT_EQ(screen.bar()->value(), 0);
  go("go5");

  ASSERT_TRUE(wait_for([&] { return screen.text()->text() == "Update failed"; }));
  EXPECT_TRUE(screen.button("Reboot")->isVisible());
  // The logged text has two spaces before the exit code 3.
  EXPECT_TRUE(logged("finished with  3"));
  // Failure by itself does not reboot the device; only the button does.
  EXPECT_FALSE(device_.rebooted());
  screenshot(updater, "failure.png");

  screen.click("Reboot");
  EXPECT_TRUE(device_.rebooted());
  // The reboot is the only shell call the fake recorded.
  EXPECT_EQ(device_.calls(), std::vector<std::string>{"reboot"});
}

TEST_F(UpdaterTest, SuccessRebootsWithoutButton) {
  Updater updater(QString::fromStdString(tool("printf 'Done:100\\n'\nexit 0\n")),
                  QString::fromStdString(manifest_));
  updater.show();
  Screen screen(updater);
  screen.click("Install");
  // After success the updater reboots with no click needed.
  ASSERT_TRUE(wait_for([&] { return device_.rebooted(); }));
  EXPECT_EQ(screen.text()->text(), "Done");
  EXPECT_EQ(screen.bar()->value(), 100);
  EXPECT_FALSE(screen.button("Reboot")->isVisible());
}

// One way for the tool to end without a clean exit 0.
struct EndCase {
  const char* name;
  const char* body;  // empty: the tool path does not exist
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class UpdaterEndTest : public UpdaterTest, public ::testing::WithParamInterface<EndCase> {};

// However the tool ends without a clean exit 0, the device must not reboot
// by itself, and the user must get the failure page with its button.
TEST_P(UpdaterEndTest, FailurePageWithoutReboot) {
  // An empty body selects a path where no file exists, so the tool cannot start.
  const std::string path = GetParam().body[0] ? tool(GetParam().body)
                                              : device_.dir() + "/no_such_tool";
  Updater updater(QString::fromStdString(path), QString::fromStdString(manifest_));
  updater.show();
  Screen screen(updater);
  screen.click("Install");
  ASSERT_TRUE(wait_for([&] { return screen.text()->text() == "Update failed"; }));
  EXPECT_TRUE(screen.button("Reboot")->isVisible());
  // Waits another 200 ms so that a late reboot would still be caught.
  QTest::qWait(200);
  EXPECT_FALSE(device_.rebooted());
}

// SEGV and KILL end the script by a signal, the second with no output at all. Exit 1 is a plain
// failed exit.
INSTANTIATE_TEST_SUITE_P(
    Ends, UpdaterEndTest,
    ::testing::Values(EndCase{"CannotStart", ""},
                      EndCase{"Crash", "printf 'Writing:10\\n'\nkill -SEGV $$\n"},
                      EndCase{"CrashAfterZeroLookingOutput", "kill -KILL $$\n"},
                      EndCase{"ExitCode1", "exit 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// value is the bar value expected after the line, or kUnchanged to expect the bar as it was before
// Install.
struct LineCase {
  const char* name;
  const char* line;
  const char* text;
  int value;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class UpdaterLineTest : public UpdaterTest, public ::testing::WithParamInterface<LineCase> {};

// One output line, then a marker line; once the marker is logged the line
// has been handled.
TEST_P(UpdaterLineTest, OneLineSetsTextAndBar) {
  const LineCase& c = GetParam();
  // printf %s prints the line verbatim, so markup and colons reach the updater unchanged. The tool
  // then waits and exits 1.
  const std::string path = tool(std::string("printf '%s\\nmarker\\n' '") + c.line + "'\nwait go1\nexit 1\n");
  Updater updater(QString::fromStdString(path), QString::fromStdString(manifest_));
  updater.show();
  Screen screen(updater);
  const int initial = screen.bar()->value();
  screen.click("Install");
  ASSERT_TRUE(wait_for([&] { return logged("marker"); }));
  EXPECT_EQ(screen.text()->text(), QString::fromUtf8(c.text));
  // Any value below -1 means kUnchanged and is compared with the bar's value before Install.
  EXPECT_EQ(screen.bar()->value(), c.value < -1 ? initial : c.value);
  // Tool output is never read as markup.
  EXPECT_EQ(screen.text()->textFormat(), Qt::PlainText);
  go("go1");
}

constexpr int kUnchanged = -2;

// A fraction is cut to an integer and a non-number sets 0. Values above 100, negative values, huge
// values and NaN leave the bar untouched. Two colons or none leave the "Loading..." text in place.
INSTANTIATE_TEST_SUITE_P(
    Lines, UpdaterLineTest,
    ::testing::Values(
        LineCase{"Fraction", "Downloading:42.7", "Downloading", 42},
        LineCase{"BlankBeforeNumber", "Verifying: 100", "Verifying", 100},
        LineCase{"NotANumber", "Preparing:soon", "Preparing", 0},
        LineCase{"OutOfRange", "Finishing:150", "Finishing", kUnchanged},
        LineCase{"Negative", "Rewinding:-5", "Rewinding", kUnchanged},
        LineCase{"Huge", "Huge:1e300", "Huge", kUnchanged},
        LineCase{"NaN", "Odd:nan", "Odd", kUnchanged},
        LineCase{"Markup", "<b>Bold</b> <img src=x>:7", "<b>Bold</b> <img src=x>", 7},
        LineCase{"TwoColons", "a:b:c", "Loading...", kUnchanged},
        LineCase{"NoColon", "just text", "Loading...", kUnchanged}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts the mouse moves that reach it, to show whether the updater's event filter lets them
// through.
class Counter : public QWidget {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::MouseMove) ++moves;
    return QWidget::event(e);
  }
  int moves = 0;
};

void move_mouse(QWidget& target) {
  // sendEvent delivers the event directly, but application event filters still see it first.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &move);
}

TEST_F(UpdaterTest, PointerEventsGoToSettingsWindowWhileItIsShown) {
  Updater updater(QString::fromStdString(tool("exit 0\n")), QString::fromStdString(manifest_));
  updater.show();
  // Installed on the whole application so the updater sees every event.
  qApp->installEventFilter(&updater);
  Screen screen(updater);
  Counter target;
  target.setMouseTracking(true);

  move_mouse(target);
  EXPECT_EQ(target.moves, 1);
  // No settings window is shown yet, so no dumpsys check is run.
  EXPECT_EQ(device_.count_calls("dumpsys"), 0);

  // From here the fake reports the settings window as present.
  device_.show_settings_window(true);
  screen.click("Connect to Wi-Fi");
  // The Wi-Fi button starts an activity through am and leaves the prompt page showing.
  EXPECT_EQ(device_.count_calls("am"), 1);
  EXPECT_TRUE(HardwareOmbrik::launched_activity);
  EXPECT_EQ(updater.currentIndex(), 0);

  // Fifty moves are all swallowed while the window is shown.
  for (int i = 0; i < 50; ++i) move_mouse(target);
  EXPECT_EQ(target.moves, 1);
  // A stream of moves reuses one answer instead of a shell per event.
  EXPECT_GE(device_.count_calls("dumpsys"), 1);
  EXPECT_LE(device_.count_calls("dumpsys"), 2);
  ASSERT_GE(device_.calls().size(), 2u);
  // The second recorded call is the SurfaceFlinger listing, right after the am call.
  EXPECT_EQ(device_.calls()[1], "dumpsys [SurfaceFlinger] [--list]");

  device_.show_settings_window(false);
  // Gives the updater time to see that the window has gone before the next move.
  QTest::qWait(300);
  move_mouse(target);
  EXPECT_EQ(target.moves, 2);
  EXPECT_FALSE(HardwareOmbrik::launched_activity);

  const int checks = device_.count_calls("dumpsys");
  move_mouse(target);
  EXPECT_EQ(target.moves, 3);
  // With launched_activity cleared, moves pass without any further dumpsys calls.
  EXPECT_EQ(device_.count_calls("dumpsys"), checks);
  qApp->removeEventFilter(&updater);
}

using UpdaterDeathTest = UpdaterTest;

TEST_F(UpdaterDeathTest, EmptyArgumentsEndTheProgram) {
  // The threadsafe style re-executes the test binary for each death check instead of forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An empty tool path or an empty manifest path fails an assert in the constructor.
  EXPECT_DEATH(Updater(QString(), "m"), "Assertion `updater.size\\(\\)' failed");
  EXPECT_DEATH(Updater("/bin/true", QString()), "Assertion `manifest.size\\(\\)' failed");
}

}  // namespace
