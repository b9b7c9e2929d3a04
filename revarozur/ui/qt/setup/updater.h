// The full-screen page shown while the device's system is replaced: asks to
// install, runs the update tool with progress, and reboots.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

class Updater : public QStackedWidget {
  Q_OBJECT

 public:
  Updater(const QString& updater_path, const QString& manifest_path, QWidget* parent = nullptr);
  bool eventFilter(QObject* obj, QEvent* event) override;

 private slots:
  void installUpdate();
  void readProgress();
  void updateFinished(int exitCode, QProcess::ExitStatus exitStatus);

 private:
  void showFailure();
  bool settingsWindowShown();

  QProcess proc;
  QString updater;
  QString manifest;
  QLabel* text = nullptr;
  QProgressBar* bar = nullptr;
  QPushButton* reboot = nullptr;
  QWidget* prompt = nullptr;
  QWidget* wifi = nullptr;
  QWidget* progress = nullptr;

  // The last answer of the settings-window check and when it was taken.
  QElapsedTimer window_checked;
  bool window_shown = false;
};
