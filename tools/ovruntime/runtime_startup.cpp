/*
 * Takes the program from the choice of display platform to its exit status. The settings and
 * callbacks go to loadAppendedApplication(), which yields the host; the document is built on the
 * host and the frame on the document, so they are destroyed in the opposite order after the event
 * loop ends. When a snapshot is asked for, its result replaces the loop's status.
 */
#include "tools/ovruntime/runtime_startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/appended_application.h"
#include "host/drawing_driver.h"
#include "tools/ovruntime/break_key.h"
#include "tools/ovruntime/main_frame.h"
#include "tools/ovruntime/runtime_messages.h"

namespace {

// What start-up gives a new kernel (the stored preferences' defaults).
struct StartupSettings {
  int64_t memMin = 8388608;
  int64_t memMax = 134217728;
  bool codeOptimization = true;
  bool discardAssert = false;
  uint32_t backgroundColour = 0xE5E5E5;
  char formatLetter = 'g';
  int formatDigits = 4;
  char imaginaryUnit = 'j';
  bool formatLoose = false;
};

void prepareHost(RuntimeHost* host, void* data) {
  // The loader hands back the pointer stored beside this function, so that pointer must address a
  // StartupSettings.
  const auto* settings = static_cast<const StartupSettings*>(data);
  host->setAbortPollCallback(&isBreakKeyPressed, nullptr);
  host->setCodeOptimization(settings->codeOptimization ? 4 : 0, settings->discardAssert);
  host->setDisplayFormat(settings->formatLetter, settings->formatDigits, settings->imaginaryUnit,
                         settings->formatLoose);
}

void reportLoadFailure(const std::string& message, void*) { showRuntimeMessage(nullptr, message); }

bool chooseAnother(std::string* path, void*) { return chooseRuntimeFile(path); }

// The window saved as PNG after its first paint, then closed.
struct Snapshot {
  std::string path;
  MainFrame* frame = nullptr;
  bool taken = false;
  bool written = false;

  void take() {
    // Both the first paint and the fallback timer can lead here; only the first to arrive saves
    // the picture.
    if (taken) return;
    taken = true;
    written = frame->grab().toImage().save(QString::fromStdString(path), "PNG");
    if (!written) std::fprintf(stderr, "ovruntime: cannot write %s\n", path.c_str());
    frame->close();
    QCoreApplication::exit(written ? 0 : 1);
  }
  static void painted(void* data) {
    auto* s = static_cast<Snapshot*>(data);
    // grab() renders the window again, so it waits for the event loop instead of running inside
    // the paint that called this hook.
    QTimer::singleShot(0, [s] { s->take(); });
  }
};

constexpr int SnapshotFallbackMs = 10000;

// Must run before QApplication is constructed, since Qt picks its platform there. A variable that
// is set but empty still counts as present.
void selectPlatform() {
  // Without a display the window is drawn off screen.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace

int runOvruntime(int argc, char** argv) {
  selectPlatform();
  QApplication application(argc, argv);
  installBreakKeySignal();

  StartupSettings settings;
  setBackgroundColour(settings.backgroundColour);
  std::string executable = QCoreApplication::applicationFilePath().toStdString();
  HostBuiltinTables tables;
  AppendedLoader loader{
      settings.memMin, settings.memMax,
      &tables,         QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString(),
      &chooseAnother,  &reportLoadFailure,
      &settings,       &prepareHost};
  std::unique_ptr<RuntimeHost> host;
  std::string credits;
  bool loaded = loadAppendedApplication(loader, executable, &host, &credits);
  // A failed load alone does not end the program: as long as a kernel exists, the window opens
  // without an application.
  if (host == nullptr || host->kernel.kernel == nullptr) {
    std::fprintf(stderr, "ovruntime: cannot create the kernel\n");
    return 1;
  }

  RuntimeDocument document(host.get());
  MainFrame frame(&document);
  // update() only queues a paint, so several requests made before the event loop runs again merge
  // into one.
  document.setViewUpdater([](void* view) { static_cast<FigureView*>(view)->update(); },
                          frame.view());
  document.setMessenger(
      [](const std::string& text, void* parent) {
        showRuntimeMessage(static_cast<QWidget*>(parent), text);
      },
      &frame);
  if (loaded) {
    document.applicationLoaded(credits);
    frame.refreshWindowTitle();
  }

  Snapshot snapshot;
  if (const char* path = std::getenv("OV_SNAPSHOT"); path != nullptr && path[0] != 0) {
    snapshot.path = path;
    snapshot.frame = &frame;
    frame.view()->setFirstPaintHook(&Snapshot::painted, &snapshot);
    // Takes the picture after 10 seconds even if no paint has come. The reference stays valid
    // because snapshot outlives exec().
    QTimer::singleShot(SnapshotFallbackMs, [&snapshot] { snapshot.take(); });
  }
  frame.show();
  int status = application.exec();
  // Closing the window may end the loop with its own status, so the snapshot's result is read
  // directly.
  if (snapshot.taken) return snapshot.written ? 0 : 1;
  return status;
}
