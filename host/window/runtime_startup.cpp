#include "host/window/runtime_startup.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/text/streams.h"
#include "host/appended_application.h"
#include "host/files/file_replacement.h"
#include "host/files/whole_file.h"
#include "host/host_dialog.h"
#include "host/platform/break_key_watch.h"
#include "host/platform/file_types.h"
#include "host/platform/input_dialog.h"
#include "host/platform/memory_room.h"
#include "host/platform/platform_application.h"
#include "host/platform/preferences_file.h"
#include "host/platform/shell_services.h"
#include "host/platform/worker_threads.h"
#include "host/window/break_key.h"
#include "host/window/main_frame.h"
#include "host/window/runtime_commands.h"
#include "host/window/runtime_messages.h"
#include "host/window/view_events.h"
#include "kernel/kernel_extensions.h"

namespace {

void prepareHost(RuntimeHost* host, void*) {
  host->setAbortPollCallback(&isBreakKeyPressed, nullptr);
}

void reportLoadFailure(const std::string& message, void*) { showRuntimeMessage(nullptr, message); }

// Off screen the notice is on standard error already.
void noticeLoadProblem(const std::string& message, void*) {
  if (!runtimeWithoutScreen()) showRuntimeMessage(nullptr, message);
}

bool chooseAnother(std::string* path, void*) { return chooseRuntimeFile(path); }

// Warnings that built-ins write on the error stream (a label shortened to
// its field, an obsolete function) go to standard error and to the status
// bar, where the user sees them. The other lines there are failures, which
// the document tells once on its own.
struct WarningRelay {
  RuntimeHost* host = nullptr;  // none while the application loads
  std::string line;

  void take(const char* text, int length) {
    for (int i = 0; i < length; i++) {
      if (text[i] != '\n') {
        line += text[i];
        continue;
      }
      if (line.rfind("Warning: ", 0) == 0) tell();
      line.clear();
    }
  }
  void tell() {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    KernelContext* k = host == nullptr ? nullptr : host->kernel.kernel;
    if (k != nullptr && k->statusText != nullptr)
      k->statusText(k, 0, line.data(), int32_t(line.size()), k->statusTextData);
  }
};

// The window saved as PNG after its first paint, then closed; the events
// of OV_EVENTS are played on the view before.
struct Snapshot {
  std::string path;
  std::string statusPath;  // OV_STATUS: where the status bar's text goes
  MainFrame* frame = nullptr;
  std::vector<ViewEvent> events;
  bool taken = false;
  bool written = false;

  void take() {
    if (taken) return;
    taken = true;
    playViewEvents(frame, events);
    QByteArray png;
    QBuffer buffer(&png);
    written = buffer.open(QIODevice::WriteOnly) && frame->grab().toImage().save(&buffer, "PNG");
    written = written ? save(path, png.constData(), size_t(png.size()))
                      : report(path, "the picture could not be encoded");
    // The status bar's message as the picture shows it, as UTF-8 text.
    if (written && !statusPath.empty()) {
      std::string text = frame->statusText().toStdString();
      written = save(statusPath, text.data(), text.size());
    }
    frame->close();
    QCoreApplication::exit(written ? 0 : 1);
  }
  // A file replaced only once complete; false with the reason said.
  static bool save(const std::string& file, const char* bytes, size_t length) {
    std::string why;
    return replaceFileContents(file.c_str(), bytes, length, &why) || report(file, why);
  }
  static bool report(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "ovruntime: %s\n", cannotWriteMessage(file.c_str(), why).c_str());
    return false;
  }
  static void painted(void* data) {
    auto* s = static_cast<Snapshot*>(data);
    QTimer::singleShot(0, [s] { s->take(); });
  }
};

constexpr int SnapshotFallbackMs = 10000;

// The events of the file named by OV_EVENTS (none without it); false with
// a message when the file cannot be read or holds a line of no event.
bool readViewEvents(const char* path, std::vector<ViewEvent>* events) {
  if (path == nullptr || path[0] == 0) return true;
  std::string text, why, message;
  if (!readWholeFile(path, &text, &why)) {
    message = cannotReadMessage(path, why);
  } else if (parseViewEvents(text, events, &message)) {
    return true;
  }
  std::fprintf(stderr, "ovruntime: %s\n", message.c_str());
  return false;
}

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != 0;
}

// Without a display the window is drawn off screen when a picture of it is
// asked for (OV_SNAPSHOT) or the platform is named; else nobody could see
// or close it, and the runtime says so instead of running invisibly.
bool selectPlatform() {
  if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) return true;
  if (!isSet("OV_SNAPSHOT")) {
    std::fprintf(stderr,
                 "ovruntime: no display is available (DISPLAY is not set); set DISPLAY, or "
                 "OV_SNAPSHOT=FILE.png to save a picture of the window\n");
    return false;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return true;
}

// `quit` asks the window to close once the kernel call that ran it ended.
struct QuitRequest {
  MainFrame* frame = nullptr;

  static void post(void* data) {
    auto* q = static_cast<QuitRequest*>(data);
    if (q->frame == nullptr) return;
    QMetaObject::invokeMethod(
        q->frame, [frame = q->frame] { frame->close(); }, Qt::QueuedConnection);
  }
};

// Address space the platform takes to start (the application object, the
// font configuration) and to build and first paint the window, beyond
// what the program holds before: under a smaller limit the runtime says
// so at once rather than letting a library meet the refusal.
constexpr size_t PlatformRoomBytes = size_t(16) << 20;
constexpr size_t WindowRoomBytes = size_t(16) << 20;

// The file-type command run alone: the user's desktop entries and MIME
// packages are written for this executable, then the program ends.
int registerFileTypesAndExit() {
  std::error_code error;
  std::string executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
  std::string message;
  if (error) {
    message = "Cannot register the file types: the executable's path is unknown";
  } else if (registerRuntimeFileTypes(executable, &message)) {
    return 0;
  }
  std::fprintf(stderr, "ovruntime: %s\n", message.c_str());
  return 1;
}

}  // namespace

void installRuntimeTerminateHandler() { guardProgramStart("ovruntime", 0); }

void endUnlessRoomToStart() {
  if (!haveAddressRoom(PlatformRoomBytes + WindowRoomBytes)) endForWantOfMemory();
}

int runOvruntime(int argc, char** argv) {
  // The one argument the runtime reads.
  for (int i = 1; i < argc; i++)
    if (std::strcmp(argv[i], RegisterFileTypesArgument) == 0) return registerFileTypesAndExit();
  if (!selectPlatform()) return 1;
  installRuntimeTerminateHandler();
  shareOneMallocArena();
  installOutOfMemoryReserve();
  endUnlessRoomToStart();
  quietenPlatformNotes();
  QApplication application(argc, argv);
  // Before the kernel takes its memory.
  if (std::string why; !startWorkerThreads(&why)) {
    std::fprintf(stderr, "ovruntime: %s\n", why.c_str());
    std::_Exit(1);
  }
  installBreakKeySignal();
  // Handlers run while the application loads may ask already.
  installDesktopDialogs(nullptr);

  RuntimeSession session;
  session.executable = QCoreApplication::applicationFilePath().toStdString();
  session.helpFilePath = findHelpFile(session.executable, HelpFileRelativePath);
  std::string message;
  const bool readable =
      loadRuntimePreferences(session.executable.c_str(), &session.prefs, &message);
  if (!message.empty()) showPreferencesMessage(nullptr, message);
  // Values out of range are said once: the file gets the defaults.
  if (readable && session.prefs.outOfRange != 0 &&
      !saveRuntimePreferences(session.executable.c_str(), session.prefs, session.prefs.outOfRange,
                              &message))
    showPreferencesMessage(nullptr, message);
  QuitRequest quit;
  HostBuiltinTables tables;
  // What handlers display (disp, printf) goes to standard output; errors
  // reach standard error and the status bar through the document.
  WarningRelay warnings;
  tables.write = [](int fd, const char* text, int length, void* data) {
    if (fd == StreamFdError) static_cast<WarningRelay*>(data)->take(text, length);
    if (fd != StreamFdOutput) return;
    std::fwrite(text, 1, size_t(length), stdout);
    std::fflush(stdout);
  };
  tables.writeData = &warnings;
  tables.quit = &QuitRequest::post;
  tables.quitData = &quit;
  tables.shell = desktopShellServices();
  AppendedLoader loader{session.prefs.memMin,
                        session.prefs.memMax,
                        &tables,
                        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString(),
                        &chooseAnother,
                        &reportLoadFailure,
                        nullptr,
                        &session.prefs,
                        &prepareHost,
                        &noticeLoadProblem};
  std::unique_ptr<RuntimeHost> host;
  std::string credits;
  bool loaded = loadAppendedApplication(loader, session.executable, &host, &credits);
  if (host == nullptr || host->kernel.kernel == nullptr) {
    std::fprintf(stderr, "ovruntime: cannot create the kernel\n");
    return 1;
  }
  if (loaded) applyStoredDisplayFormat(host.get(), session.prefs);
  warnings.host = host.get();

  int status = 0;
  Snapshot snapshot;
  // The application's memory is taken: the window must still fit.
  if (!haveAddressRoom(WindowRoomBytes)) endForWantOfMemory();
  {
    RuntimeDocument document(host.get());
    MainFrame frame(&document, &session);
    quit.frame = &frame;
    installDesktopDialogs(&frame);
    document.setViewUpdater([](void* view) { static_cast<FigureView*>(view)->invalidateFigure(); },
                            frame.view());
    document.setMessenger(
        [](const std::string& text, void* parent) {
          showRuntimeMessage(static_cast<QWidget*>(parent), text);
        },
        &frame);
    if (loaded) {
      document.applicationLoaded(credits);
      frame.rebuildApplicationMenus(true);
      frame.refreshWindowTitle();
    }
    if (const char* path = std::getenv("OV_SNAPSHOT"); path != nullptr && path[0] != 0) {
      if (!readViewEvents(std::getenv("OV_EVENTS"), &snapshot.events)) return 1;
      snapshot.path = path;
      if (const char* status = std::getenv("OV_STATUS")) snapshot.statusPath = status;
      for (const std::string* file : {&snapshot.path, &snapshot.statusPath}) {
        if (isSameFile(file->c_str(), session.executable.c_str())) {
          Snapshot::report(*file, "it is the runtime itself");
          return 1;
        }
      }
      snapshot.frame = &frame;
      frame.view()->setFirstPaintHook(&Snapshot::painted, &snapshot);
      QTimer::singleShot(SnapshotFallbackMs, [&snapshot] { snapshot.take(); });
    }
    frame.show();
    // The break key is read while handlers keep the event loop waiting.
    startBreakKeyWatch(&frame, &pressBreakKey);
    status = application.exec();
    stopBreakKeyWatch();
    quit.frame = nullptr;
    setHostDialogWindows(nullptr);
    // The document's display format goes back to the preferences: the
    // application's `format` commands last.
    readBackDisplayFormat(host.get(), &session.prefs);
    if (!saveRuntimePreferences(session.executable.c_str(), session.prefs, PreferenceValuesFormat,
                                &message))
      showPreferencesMessage(nullptr, message);
  }
  // The window has closed: the extension libraries shut down, the last
  // loaded first.
  shutdownKernelExtensions(host->kernel.kernel);
  // A runtime that could load no application (none appended, or a damaged
  // one the user did not replace) ends with a failure once its window closes.
  if (!loaded) return 1;
  if (snapshot.taken) return snapshot.written ? 0 : 1;
  return status;
}
