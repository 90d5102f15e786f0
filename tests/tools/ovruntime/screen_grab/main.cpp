// Saves what the X server shows of one window as a PNG: the pixels on the
// screen, not a new rendering, so a test sees whether a change was painted.
// Usage: screen_grab WINDOW-ID OUT.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: screen_grab WINDOW-ID OUT.png\n");
    return 2;
  }
  QGuiApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "screen_grab: no screen\n");
    return 1;
  }
  QPixmap pixels = screen->grabWindow(WId(std::strtoull(argv[1], nullptr, 0)));
  if (pixels.isNull() || !pixels.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "screen_grab: cannot grab window %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
