// The widgets' application object of the window tests, made once.
#pragma once

#include <QApplication>

namespace widgetstest {

inline void ensureWidgetsApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "ovruntime_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace widgetstest
