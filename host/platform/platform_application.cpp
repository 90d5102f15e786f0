#include "host/platform/platform_application.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previousHandler = nullptr;
int64_t textFailures = 0;

// The font engine's report of a glyph it could not load: short of memory
// it draws nothing or an empty box in the glyph's place.
bool isTextFailure(const QString& text) {
  return text.startsWith(QLatin1String("load glyph failed"));
}

bool isPlatformNote(const QString& text) {
  static const char* const notes[] = {
      "QStandardPaths: XDG_RUNTIME_DIR not set",
      "QStandardPaths: runtime directory",
      "This plugin does not support grabbing the mouse",
      "This plugin does not support propagateSizeHints()",
  };
  for (const char* note : notes)
    if (text.startsWith(QLatin1String(note))) return true;
  return false;
}

void filterPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg && isPlatformNote(text)) return;
  // Counted for the painter, whose picture then is not whole; the caller
  // says so once.
  if (type != QtFatalMsg && isTextFailure(text)) {
    textFailures++;
    return;
  }
  if (previousHandler != nullptr) {
    previousHandler(type, context, text);
    return;
  }
  std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

}  // namespace

void quietenPlatformNotes() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  previousHandler = qInstallMessageHandler(&filterPlatformNotes);
}

int64_t countTextFailures() { return textFailures; }

void ensurePlatformApplication() {
  if (QCoreApplication::instance()) return;
  quietenPlatformNotes();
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
