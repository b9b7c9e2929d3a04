/*
 * Checks the compiled-in Qt resource bundle. One test walks every resource path and compares it,
 * with its byte size, against a fixed list of thirteen icons, skipping prefixes that Qt adds
 * itself. The other test loads the one PNG and checks its size and two pixels, then parses every
 * SVG as XML to its end.
 */
#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <map>
#include <string>

namespace {

TEST(Assets, BundleHoldsTheThirteenIcons) {
  const std::map<std::string, qint64> expected = {
      {":/icons/close.svg", 379},
      {":/offroad/icon_checkmark.svg", 243},
      {":/offroad/icon_lock_closed.svg", 732},
      {":/offroad/icon_warning.png", 8002},
      {":/offroad/icon_wifi_strength_high.svg", 1657},
      {":/offroad/icon_wifi_strength_low.svg", 1661},
      {":/offroad/icon_wifi_strength_full.svg", 1655},
      {":/offroad/icon_wifi_strength_medium.svg", 1659},
      {":/img_continue_triangle.svg", 197},
      {":/img_circled_slash.svg", 328},
      {":/img_eye_closed.svg", 1490},
      {":/img_circled_check.svg", 439},
      {":/img_eye_open.svg", 775},
  };
  std::map<std::string, qint64> found;
  QDirIterator it(":/", QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Resources the toolkit itself compiles in.
    if (path.startsWith(":/qt-project.org/") || path.startsWith(":/qgradient/") ||
        path.startsWith(":/qpdf/")) {
      continue;
    }
    // The recorded value is the resource's size in bytes, so any change to an icon's content
    // changes this map.
    found[path.toStdString()] = it.fileInfo().size();
  }
  // Comparing whole maps catches extra, missing and resized resources in one check.
  EXPECT_EQ(found, expected);
}

TEST(Assets, IconsAreReadableImages) {
  QImage warning(":/offroad/icon_warning.png");
  ASSERT_FALSE(warning.isNull());
  EXPECT_EQ(warning.size(), QSize(96, 96));
  EXPECT_EQ(warning.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(warning.pixelColor(48, 86), QColor(0xff, 0xc4, 0x00));

  QDirIterator it(":/", {"*.svg"}, QDir::Files, QDirIterator::Subdirectories);
  int svgs = 0;
  while (it.hasNext()) {
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    ASSERT_TRUE(xml.readNextStartElement()) << file.fileName().toStdString();
    EXPECT_EQ(xml.name(), QString("svg"));
    while (!xml.atEnd()) xml.readNext();
    EXPECT_FALSE(xml.hasError()) << file.fileName().toStdString() << xml.errorString().toStdString();
    ++svgs;
  }
  // The bundle holds twelve SVGs because the thirteenth expected icon is the PNG.
  EXPECT_EQ(svgs, 12);
}

}  // namespace
