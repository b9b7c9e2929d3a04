// One QApplication per test process, on Qt's offscreen platform.
#pragma once

#include <QApplication>

namespace revarozur_test {

inline QApplication& offscreen_app() {
  static int argc = 1;
  static char name[] = "revarozur_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace revarozur_test
