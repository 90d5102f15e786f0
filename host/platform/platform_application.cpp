#include "host/platform/platform_application.h"

#include <QGuiApplication>
#include <cstdlib>

void ensurePlatformApplication() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  static int argc = 1;
  static char name[] = "nuvex";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends, as the application object does.
  static QGuiApplication* application = new QGuiApplication(argc, argv);
  (void)application;
}
