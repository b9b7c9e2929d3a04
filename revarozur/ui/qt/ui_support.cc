/*
 * Shared helpers for the screen programs: brand, version and device id read from a parameter
 * store, font and layout utilities, relative times, display and rendering start-up, and forwarding
 * of toolkit log messages. The getters without arguments each read from a new Params.
 */
#include "revarozur/ui/qt/ui_support.h"

#include <QApplication>
#include <QFont>
#include <QLayoutItem>
#include <QSurfaceFormat>
#include <QWidget>

#include "revarozur/common/params.h"
#include "revarozur/common/swaglog.h"
#include "revarozur/ui/qt/hardware.h"

QString getBrand(const Params& params) {
  // Only a Passive value of exactly "1" picks the first brand; anything else, missing included,
  // gives the second.
  return params.get("Passive") == "1" ? QStringLiteral("dashcam") : QStringLiteral("vorant");
}

QString getBrandVersion(const Params& params) {
  const QString version = QString::fromStdString(params.get("Version"));
  // The version is cut to 14 characters, then trimmed: "0.9.4-release-build" gives "
  // v0.9.4-release-" after the brand.
  return getBrand(params) + " v" + version.left(14).trimmed();
}

std::optional<QString> getDongleId(const Params& params) {
  const std::string id = params.get("DongleId");
  if (id.empty() || id == "UnregisteredDevice") return std::nullopt;
  return QString::fromStdString(id);
}

QString getBrand() { return getBrand(Params()); }
QString getBrandVersion() { return getBrandVersion(Params()); }
std::optional<QString> getDongleId() { return getDongleId(Params()); }

void configFont(QPainter& p, const QString& family, int size, const QString& style) {
  QFont f(family);
  f.setPixelSize(size);
  f.setStyleName(style);
  p.setFont(f);
}

void clearLayout(QLayout* layout) {
  // Widgets are deleted later by the event loop, so one still handling an event outlives it, and
  // nested layouts are emptied before their item is freed.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    if (QLayout* nested = item->layout()) clearLayout(nested);
    delete item;
  }
}

QString timeAgo(const QDateTime& date, const QDateTime& now) {
  const qint64 s = date.secsTo(now);
  // Whole units, rounded down: 119 s gives "1 minute ago" and 7200 s "2 hours ago". A future date
  // also gives "now", and seven days or more give the plain date.
  if (s < 60) return QStringLiteral("now");
  if (s < 60 * 60) {
    return QString("%1 minute%2 ago").arg(s / 60).arg(s >= 60 * 2 ? "s" : "");
  }
  if (s < 60 * 60 * 24) {
    return QString("%1 hour%2 ago").arg(s / 3600).arg(s >= 3600 * 2 ? "s" : "");
  }
  if (s < 3600 * 24 * 7) {
    return QString("%1 day%2 ago").arg(s / (3600 * 24)).arg(s >= 3600 * 48 ? "s" : "");
  }
  return date.date().toString();
}

QString timeAgo(const QDateTime& date) { return timeAgo(date, QDateTime::currentDateTimeUtc()); }

void setQtSurfaceFormat() {
  QSurfaceFormat fmt;
  fmt.setRenderableType(QSurfaceFormat::OpenGLES);
  QSurfaceFormat::setDefaultFormat(fmt);
}

void initApp() {
  HardwareOmbrik::set_display_power(true);
  HardwareOmbrik::set_brightness(65);
  setQtSurfaceFormat();
  // Must be set before the application object exists, which main's call order ensures.
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

int qtMessageLogLevel(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return CLOUDLOG_DEBUG;
    case QtInfoMsg: return CLOUDLOG_INFO;
    case QtWarningMsg: return CLOUDLOG_WARNING;
    case QtCriticalMsg: return CLOUDLOG_ERROR;
    case QtFatalMsg: return CLOUDLOG_CRITICAL;
  }
  return 0;
}

void swagLogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  // Passing the text as a "%s" argument keeps any % in it from being read as a format.
  const QByteArray text = msg.toUtf8();
  cloudlog_e(qtMessageLogLevel(type), context.file ? context.file : "", context.line,
             context.function ? context.function : "", "%s", text.constData());
}
