/*
 * Tests the Qt UI helpers. timeAgo turns an age into a text band. getBrand, getBrandVersion and
 * getDongleId read a Params store kept in a fresh temporary directory for each test.
 * qtMessageLogLevel and swagLogMessageHandler bridge Qt messages to the log client. clearLayout,
 * configFont and ClickableWidget are driven on an offscreen application, and each widget test
 * calls revarozur_test::offscreen_app before building any widget or painter.
 */
#include "revarozur/ui/qt/ui_support.h"

#include <gtest/gtest.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>

#include "offscreen_app.h"
#include "revarozur/common/params.h"
#include "revarozur/ui/qt/clickable_widget.h"

namespace fs = std::filesystem;

namespace {

TEST(TimeAgo, BandsOfAge) {
  // A fixed reference time in UTC makes the bands independent of the real clock and of daylight
  // shifts.
  const QDateTime now(QDate(2026, 3, 14), QTime(12, 0, 0), Qt::UTC);
  struct Case {
    qint64 seconds_ago;
    QString expected;
  };
  // Bands are floored, so 119 seconds is still 1 minute and 7199 is still 1 hour. A time in the
  // future, such as -3600 seconds ago, counts as now.
  const Case cases[] = {
      {-3600, "now"},
      {0, "now"},
      {59, "now"},
      {60, "1 minute ago"},
      {119, "1 minute ago"},
      {120, "2 minutes ago"},
      {3599, "59 minutes ago"},
      {3600, "1 hour ago"},
      {7199, "1 hour ago"},
      {7200, "2 hours ago"},
      {86399, "23 hours ago"},
      {86400, "1 day ago"},
      {172799, "1 day ago"},
      {172800, "2 days ago"},
      {6 * 86400 + 23 * 3600, "6 days ago"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timeAgo(now.addSecs(-c.seconds_ago), now), c.expected) << c.seconds_ago;
  }
  // From seven days on, the text switches to the date. 14 March 2026 minus 7 days is Saturday 7
  // March.
  const QDateTime week_old = now.addSecs(-7 * 86400);
  EXPECT_EQ(timeAgo(week_old, now), week_old.date().toString());
  EXPECT_EQ(timeAgo(week_old, now), QString("Sat Mar 7 2026"));
}

// Gives each test an empty directory under the system temp path for its Params store, then removes
// it.
class BrandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "brand_test_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created path.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(BrandTest, BrandFollowsPassive) {
  Params params(root_);
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "vorant"}, {"1", "dashcam"}, {"0", "vorant"}, {"1\n", "vorant"}, {"", "vorant"}};
  for (const auto& [passive, brand] : cases) {
    if (passive) params.put("Passive", passive); else params.remove("Passive");
    EXPECT_EQ(getBrand(params), brand) << (passive ? passive : "unset");
  }
}

TEST_F(BrandTest, BrandVersionCutsAndTrims) {
  Params params(root_);
  // The version is trimmed of surrounding whitespace and cut to 14 characters, so 20 digits keep
  // 12345678901234. An empty version still yields the "vorant v" prefix.
  const std::pair<const char*, const char*> cases[] = {
      {"0.8.10", "vorant v0.8.10"},
      {"12345678901234567890", "vorant v12345678901234"},
      {"  0.8.10 \n", "vorant v0.8.10"},
      {"", "vorant v"},
  };
  for (const auto& [version, expected] : cases) {
    params.put("Version", version);
    EXPECT_EQ(getBrandVersion(params), expected) << version;
  }
  // The cut counts characters, not bytes.
  params.put("Version", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
  // The 16 bytes make only 8 characters, under the limit, so all eight remain.
  EXPECT_EQ(getBrandVersion(params).size(), QString("vorant v").size() + 8);
}

TEST_F(BrandTest, DongleIdAbsentWhenEmptyOrUnregistered) {
  Params params(root_);
  // No value is returned when the key is missing, holds UnregisteredDevice, or is empty.
  EXPECT_FALSE(getDongleId(params).has_value());
  params.put("DongleId", "UnregisteredDevice");
  EXPECT_FALSE(getDongleId(params).has_value());
  params.put("DongleId", "");
  EXPECT_FALSE(getDongleId(params).has_value());
  params.put("DongleId", "a1b2c3");
  EXPECT_EQ(getDongleId(params), QString("a1b2c3"));
}

TEST(QtLogAdapter, LevelsOfMessageTypes) {
  EXPECT_EQ(qtMessageLogLevel(QtDebugMsg), 10);
  EXPECT_EQ(qtMessageLogLevel(QtInfoMsg), 20);
  EXPECT_EQ(qtMessageLogLevel(QtWarningMsg), 30);
  EXPECT_EQ(qtMessageLogLevel(QtCriticalMsg), 40);
  // In Qt, QtSystemMsg has the same value as QtCriticalMsg, so both give 40.
  EXPECT_EQ(qtMessageLogLevel(QtSystemMsg), 40);
  EXPECT_EQ(qtMessageLogLevel(QtFatalMsg), 50);
  // An unnamed value the enumeration can still hold (it spans 0 to 7).
  EXPECT_EQ(qtMessageLogLevel(static_cast<QtMsgType>(7)), 0);
}

TEST(QtLogAdapter, ForwardsToTheLogClient) {
  unsetenv("LOGPRINT");
  const QMessageLogContext context("screen.cc", 7, "paint", "default");
  testing::internal::CaptureStdout();
  // The %s is not expanded as a format directive and appears literally in the echo. The debug
  // message is below the default print level and is not printed.
  swagLogMessageHandler(QtWarningMsg, context, QString::fromUtf8("%s caf\xc3\xa9"));
  swagLogMessageHandler(QtDebugMsg, context, "quiet");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "screen.cc: %s caf\xc3\xa9\n");
}

TEST(ClearLayout, EmptiesNestedLayoutsAndDeletesWidgetsLater) {
  revarozur_test::offscreen_app();
  QWidget parent;
  QVBoxLayout* layout = new QVBoxLayout(&parent);
  QPointer<QLabel> top = new QLabel("top");
  layout->addWidget(top);
  QHBoxLayout* row = new QHBoxLayout;
  QPointer<QLabel> inner = new QLabel("inner");
  row->addWidget(inner);
  layout->addLayout(row);
  // The stretch is a third kind of item, beside a widget and a nested layout, that must also be
  // removed.
  layout->addStretch();

  clearLayout(layout);
  EXPECT_EQ(layout->count(), 0);
  // Deletion waits for the event loop.
  EXPECT_FALSE(top.isNull());
  // Flushing DeferredDelete events runs the pending deletions, which also reach the label inside
  // the nested row.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(top.isNull());
  EXPECT_TRUE(inner.isNull());
}

TEST(ConfigFont, SetsFamilySizeAndStyle) {
  revarozur_test::offscreen_app();
  // A painter on a small image gives a font target without showing any window.
  QImage image(10, 10, QImage::Format_ARGB32);
  QPainter painter(&image);
  configFont(painter, "Inter", 55, "Bold");
  EXPECT_EQ(painter.font().family(), "Inter");
  EXPECT_EQ(painter.font().pixelSize(), 55);
  EXPECT_EQ(painter.font().styleName(), "Bold");
}

TEST(ClickableWidget, ReleaseEmitsClickedAndStyleSheetPaints) {
  revarozur_test::offscreen_app();
  ClickableWidget widget;
  widget.resize(20, 20);
  widget.setStyleSheet("background-color: #ff0000;");
  QSignalSpy spy(&widget, &ClickableWidget::clicked);
  // The click is a press and a release at (5, 5), and exactly one clicked signal is expected.
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(spy.count(), 1);
  const QImage painted = widget.grab().toImage();
  // A red center pixel shows that the stylesheet background is actually painted.
  EXPECT_EQ(painted.pixelColor(10, 10), QColor(255, 0, 0));
}

}  // namespace
