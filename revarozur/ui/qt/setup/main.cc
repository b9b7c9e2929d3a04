/*
 * Starts the update screen with the tool and manifest paths from the first two arguments, sized
 * for the primary screen's width.
 */
#include <QApplication>
#include <QScreen>

#include "revarozur/ui/qt/setup/updater.h"
#include "revarozur/ui/qt/setup/window_size.h"
#include "revarozur/ui/qt/ui_support.h"

int main(int argc, char* argv[]) {
  initApp();
  QApplication a(argc, argv);
  Updater updater(QString::fromLocal8Bit(argc > 1 ? argv[1] : ""),
                  QString::fromLocal8Bit(argc > 2 ? argv[2] : ""));

  const QScreen* screen = a.primaryScreen();
  updater.setFixedSize(updaterWindowSizeFromEnvironment(screen ? screen->size().width() : 0));
  updater.show();

  // Filtering every application event lets the updater swallow touches meant for the settings
  // window.
  a.installEventFilter(&updater);
  return a.exec();
}
