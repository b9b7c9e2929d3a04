// Support functions shared by the device's screen programs.
#pragma once

#include <QDateTime>
#include <QLayout>
#include <QPainter>
#include <QString>
#include <optional>

class Params;

QString getBrand();
QString getBrandVersion();
std::optional<QString> getDongleId();
// The same, read from the given store.
QString getBrand(const Params& params);
QString getBrandVersion(const Params& params);
std::optional<QString> getDongleId(const Params& params);

void configFont(QPainter& p, const QString& family, int size, const QString& style);
void clearLayout(QLayout* layout);
QString timeAgo(const QDateTime& date);
// timeAgo as seen at `now`.
QString timeAgo(const QDateTime& date, const QDateTime& now);
void setQtSurfaceFormat();
// Start-up of every screen program; call before the application object exists.
void initApp();

// Forwards one toolkit message to the log client.
void swagLogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
// Log level of a toolkit message type; 0 for an unknown one.
int qtMessageLogLevel(QtMsgType type);
