// nvxfig: the command line, and the road from source to pixels: kernel,
// instance 0 loaded, drawing driver and device installed, figure area set,
// figure recomputed and painted, image written.
#include "tools/nvxfig/figure_tool.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/text/bytestrings.h"
#include "host/drawing_driver.h"
#include "host/files/file_replacement.h"
#include "host/files/program_start.h"
#include "host/files/whole_file.h"
#include "host/platform/painter_device.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/subplot_layout.h"
#include "render/figure_painting.h"
#include "tools/nvxfig/figure_events.h"

namespace {

void emit(const RunnerOptions& options, int fd, const std::string& text) {
  if (options.write != nullptr && !text.empty())
    options.write(fd, text.data(), int(text.size()), options.writeData);
}

struct FigureRequest {
  int32_t width = 640;
  int32_t height = 480;
  const char* out = nullptr;   // null: painted, not written
  const char* path = nullptr;  // the source file, or null with -e
  std::string text;
  std::vector<FigureEvent> events;  // fed to the figure before the final paint
  int32_t fontPixels = 0;           // the figure font's size, 0: the device's default
};

bool endsWith(const char* text, const char* ending) {
  size_t n = std::strlen(text), m = std::strlen(ending);
  return n >= m && std::strcmp(text + n - m, ending) == 0;
}

// Loads, recomputes and paints instance 0 onto the device: 0 or the first
// failing status.
// Instance 0 of the reset kernel receives the application, or the script.
// A script file named as a library (NAME.nvx) is the tool's usual input,
// so it is named without that suffix (the kernel refuses library files in
// place of applications); the library made for it is the same.
int loadSource(KernelHandle* handle, const FigureRequest& request) {
  std::string name = request.path != nullptr ? request.path : "nvxfig";
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const char* libraries = getSourceSuffixList(getKernelEngine(handle->kernel), 'l');
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 &&
      matchFileExtension(name.data(), int(name.size()), libraries, 0))
    name.erase(dot);
  int32_t instance = 0;
  return loadApplicationText(handle,
                             {.name = name.data(),
                              .nameLength = int32_t(name.size()),
                              .sourcePath = request.path,
                              .text = request.text.data(),
                              .textLength = int32_t(request.text.size())},
                             &instance, nullptr, nullptr);
}

// Address space the platform takes to start and read its fonts.
constexpr size_t PlatformRoomBytes = size_t(16) << 20;

// paintFigure's status for a figure painted with a subplot not drawn whole,
// its message written: the picture is still saved.
constexpr int PaintIncomplete = -1;

int paintFigure(ScriptRunner* runner, const FigureRequest& request, DeviceContext* device,
                const RunnerOptions& options) {
  int st = withGrowth(runner, [&] { return loadSource(&runner->handle, request); });
  KernelContext* k = runner->handle.kernel;
  setDrawingDriver(k, resetScreenDrawingParameters());
  setDrawingContext(k, device);
  if (st == 0) st = withGrowth(runner, [runner] { return initInstance(&runner->handle, 0); });
  if (st == 0) setFigureArea(&runner->handle, 0, 0, request.width, 0, request.height);
  if (st == 0) st = withGrowth(runner, [runner] { return redrawInstance(&runner->handle, 0); });
  if (st == KernelStatusRedraw) st = 0;  // a repaint asked for: it follows
  if (st == 0) {
    // Events meet the figure as a window shows it: laid out by a paint.
    if (!request.events.empty()) drawInstanceFigure(runner->handle.kernel, 0);
    // Where the window paints between events, a paint off the picture lays
    // the figure out again (the text lines' scroll range among it).
    std::unique_ptr<PainterDevice> scratch;
    for (const FigureEvent& event : request.events) {
      bool repaint = false;
      emit(options, 1, runFigureEvent(&runner->handle, 0, event, &repaint) + "\n");
      if (!repaint) continue;
      if (scratch == nullptr)
        scratch = PainterDevice::createImage(request.width, request.height, 0);
      if (scratch == nullptr) continue;
      if (request.fontPixels > 0) {
        DeviceFont font;
        font.height = -request.fontPixels;
        scratch->selectFont(font);
      }
      setDrawingContext(runner->handle.kernel, scratch.get());
      drawInstanceFigure(runner->handle.kernel, 0);
      setDrawingContext(runner->handle.kernel, device);
    }
    drawInstanceFigure(runner->handle.kernel, 0);
    // A subplot the paint could not draw whole shows the reason in its
    // place; the tool says it too.
    int32_t subplot = -1;
    const char* failure = getDrawFailure(runner->handle.kernel, 0, &subplot);
    if (failure != nullptr) {
      emit(options, 2, std::string(failure) + "\n");
      return PaintIncomplete;
    }
  }
  return st;
}

// The caller's writer, remembering the last line written to descriptor 2.
struct ErrorEcho {
  RunnerOptions caller;
  std::string lastErrorLine, errorLine;
};

void writeThrough(int fd, const char* text, int length, void* data) {
  auto* echo = static_cast<ErrorEcho*>(data);
  if (echo->caller.write != nullptr) echo->caller.write(fd, text, length, echo->caller.writeData);
  if (fd != 2) return;
  for (int i = 0; i < length; i++) {
    if (text[i] != '\n') {
      echo->errorLine += text[i];
    } else if (!echo->errorLine.empty()) {
      echo->lastErrorLine = std::move(echo->errorLine);
      echo->errorLine.clear();
    }
  }
}

int drawSource(const RunnerOptions& callerOptions, const FigureRequest& request) {
  // The kernel's message ends a failed run, unless the engine has just
  // written the same line as the error happened.
  ErrorEcho echo{callerOptions, {}, {}};
  RunnerOptions options = callerOptions;
  options.write = writeThrough;
  options.writeData = &echo;
  if (request.text.size() > size_t(INT32_MAX / 2)) {
    emit(options, 2, "nvxfig: source too large\n");
    return 1;
  }
  // Under a memory limit the platform and its font configuration must have
  // room to start: their own start-up meets a refusal with a crash.
  if (!haveAddressRoom(PlatformRoomBytes)) {
    emit(options, 2, "nvxfig: not enough memory\n");
    return 1;
  }
  bool svg = request.out != nullptr && endsWith(request.out, ".svg");
  std::unique_ptr<PainterDevice> device =
      svg ? PainterDevice::createSvg(request.width, request.height)
          : PainterDevice::createImage(request.width, request.height, getBackgroundColour());
  if (device == nullptr) {
    emit(options, 2, "nvxfig: cannot make the picture\n");
    return 1;
  }
  // The figure font, as the runtime's preference sets it, for this drawing.
  DeviceFont font;
  font.height = -request.fontPixels;
  setFigureFont(request.fontPixels > 0 ? &font : nullptr);
  if (request.fontPixels > 0) device->selectFont(font);
  struct FontReset {
    ~FontReset() { setFigureFont(nullptr); }
  } fontReset;
  // The fonts are found and read now, before the kernel takes its memory.
  int32_t textWidth = 0, textHeight = 0;
  device->textExtent(u"0", 1, &textWidth, &textHeight);
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) {
    emit(options, 2, "nvxfig: cannot create the kernel\n");
    return 1;
  }
  // The kernel runs a script itself here (redrawing instance 0), to its
  // end: a run suspended to give memory back between statements would
  // stop it as halted.
  runner.ctx->shrinkAtStatements = 0;
  int st = paintFigure(&runner, request, device.get(), options);
  const bool incomplete = st == PaintIncomplete;
  if (incomplete) st = 0;
  if (st != 0 && !wasKernelErrorPrinted(runner.handle.kernel, st)) {
    std::string message = getKernelErrorMessage(runner.handle.kernel, st);
    std::string written = echo.errorLine.empty() ? echo.lastErrorLine : echo.errorLine;
    if (!echo.errorLine.empty()) emit(options, 2, "\n");
    if (message != written) emit(options, 2, message + "\n");
  }
  closeScriptRunner(&runner);
  // A failed run writes no picture: an older file of that name stays.
  const bool painted = device->finish();
  std::string why = device->textFailed() ? "its text could not be drawn (not enough memory)"
                                         : "the picture could not be completed";
  if (st == 0 && request.out != nullptr && (!painted || !device->savePicture(request.out, &why))) {
    emit(options, 2, "nvxfig: " + cannotWriteMessage(request.out, why) + "\n");
    return 1;
  }
  return st == 0 && !incomplete ? 0 : 1;
}

const char usageText[] =
    "usage: nvxfig [--size WxH] [--font PIXELS] [--out FILE.png | FILE.svg] [--events \"E; E; "
    "...\"]"
    " (-e TEXT | FILE)   (in any order; nvxfig --help lists them)\n";

}  // namespace

bool parseFigureSize(const char* text, int32_t* width, int32_t* height) {
  int32_t values[2] = {0, 0};
  const char* p = text;
  for (int i = 0; i < 2; i++) {
    if (*p < '0' || *p > '9') return false;
    for (; *p >= '0' && *p <= '9'; p++) {
      values[i] = values[i] * 10 + (*p - '0');
      if (values[i] > LargestFigureSide) return false;
    }
    if (values[i] < 1 || *p != (i == 0 ? 'x' : 0)) return false;
    p++;
  }
  *width = values[0];
  *height = values[1];
  return true;
}

int runNvxfigCommand(int argc, const char* const* argv, const RunnerOptions& options) {
  FigureRequest request;
  CLI::App app{"Draws the figure of a Nuvex script (FILE, or the text of -e) into an image.",
               "nvxfig"};
  std::string size, events, out, text, file;
  CLI::Option* sizeOption =
      app.add_option("--size", size, "The image's size in pixels (default 640x480)")
          ->type_name("WxH");
  int32_t fontPixels = 0;
  CLI::Option* fontOption =
      app.add_option("--font", fontPixels,
                     "The figure font's size in pixels (default the device's)")
          ->type_name("PIXELS");
  CLI::Option* eventsOption =
      app.add_option("--events", events, "Mouse and key events on the figure, ';' between them")
          ->type_name("\"E; E; ...\"");
  CLI::Option* outOption =
      app.add_option("--out", out, "The image written: PNG, or SVG for a .svg name")
          ->type_name("FILE");
  CLI::Option* textOption = app.add_option("-e", text, "The script to run")->type_name("TEXT");
  CLI::Option* fileOption = app.add_option("FILE", file, "The script file");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    emit(options, 1, app.help());
    return 0;
  } catch (const CLI::ParseError& e) {
    emit(options, 2, std::string("nvxfig: ") + e.what() + "\n" + usageText);
    return 2;
  }
  if (sizeOption->count() > 0 && !parseFigureSize(size.c_str(), &request.width, &request.height)) {
    emit(options, 2, "nvxfig: bad size " + size + "\n");
    return 2;
  }
  if (fontOption->count() > 0 && (fontPixels < 1 || fontPixels > 200)) {
    emit(options, 2, "nvxfig: bad font size " + std::to_string(fontPixels) + "\n");
    return 2;
  }
  request.fontPixels = fontPixels;
  std::string bad;
  if (eventsOption->count() > 0 && !parseFigureEvents(events.c_str(), &request.events, &bad)) {
    emit(options, 2, "nvxfig: bad event \"" + bad + "\"; " + FigureEventForms + "\n");
    return 2;
  }
  bool hasText = textOption->count() > 0, hasFile = fileOption->count() > 0;
  if ((outOption->count() > 0 && out.empty()) || hasText == hasFile) {
    emit(options, 2, usageText);
    return 2;
  }
  if (outOption->count() > 0) request.out = out.c_str();
  if (hasFile) request.path = file.c_str();
  if (request.out != nullptr && request.path != nullptr && isSameFile(request.out, request.path)) {
    emit(options, 2, "nvxfig: " + cannotWriteMessage(request.out, "it is the script drawn") + "\n");
    return 1;
  }
  const char* expression = hasText ? text.c_str() : nullptr;
  if (expression != nullptr) {
    request.text = expression;
  } else if (request.path == nullptr) {
    emit(options, 2, usageText);
    return 2;
  } else if (std::string why; !readWholeFile(request.path, &request.text, &why)) {
    emit(options, 2, "nvxfig: " + cannotReadMessage(request.path, why) + "\n");
    return 1;
  }
  // A script's functions and libraries are looked for next to it.
  RunnerOptions effective = options;
  std::string directory;
  if (request.path != nullptr && effective.sourceDirectory == nullptr) {
    std::string file = request.path;
    size_t slash = file.rfind('/');
    if (slash != std::string::npos) {
      directory = file.substr(0, slash + 1);
      effective.sourceDirectory = directory.c_str();
    }
  }
  return drawSource(effective, request);
}
