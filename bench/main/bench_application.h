#pragma once

#include <QApplication>

// The one application object of the start-up benchmarks, on the offscreen
// platform; it lives until the process ends.
inline QApplication& benchApplication() {
  static int argc = 3;
  static char name[] = "bench_main";
  static char platformFlag[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, platformFlag, platform, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
