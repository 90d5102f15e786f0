// Interaction as the runtime sees it: an application whose draw handler
// makes an N x N surf (or a line of N points) from a variable that the mouse
// drags, painted on an 640 x 480 image. The first draw (handler, layout,
// depth ordering, painting) and one mouse move (the drag handler, the draw
// handler run again and the repaint), for N = 100 and 300; and one move
// taken apart: the handlers alone, the figure drawn on a device that paints
// nothing (layout, projection, depth ordering), and the figure painted. And
// moves whose drag leaves the surface as it was, with the depth order kept
// between moves and without; and moves that change the surface's data at
// every move. A drag handler sees the variables as at the press, so the
// moves of mouseMove draw the same surface after the first.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/drawing_driver.h"
#include "host/platform/painter_device.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/subplot_layout.h"
#include "render/depth_order_cache.h"
#include "render/figure_painting.h"
#include "render/mouse_entry.h"
#include "tools/nvx/runner.h"

namespace {

std::string surfaceApplication(int n) {
  return "variables a\ninit a = 1\nfigure \"Surface\"\ndraw paint(a)\nmousedrag a = a + 0.01\n"
         "functions\n{@\nfunction paint(a)\n  [x, y] = meshgrid((0:" +
         std::to_string(n - 1) + ") * (6 / " + std::to_string(n - 1) +
         ") - 3);\n  surf(x, y, sin(a * x) .* cos(y));\nendfunction\n@}\n";
}

// The same surface whatever the drag does: the drag moves the title only,
// so the surface's data and view stay as they were.
std::string stillSurfaceApplication(int n) {
  return "variables a\ninit a = 1\nfigure \"Surface\"\ndraw paint(a)\nmousedrag a = a + 0.01\n"
         "functions\n{@\nfunction paint(a)\n  [x, y] = meshgrid((0:" +
         std::to_string(n - 1) + ") * (6 / " + std::to_string(n - 1) +
         ") - 3);\n  surf(x, y, sin(x) .* cos(y));\n  title(sprintf('%g', a));\nendfunction\n@}\n";
}

// A drag that changes the data at every move: the drag handler sees the
// variables as at the press, and the pointer's position.
std::string changingSurfaceApplication(int n) {
  return "variables a\ninit a = 1\nfigure \"Surface\"\ndraw paint(a)\n"
         "mousedrag a = 1 + 0.001 * _x1\n"
         "functions\n{@\nfunction paint(a)\n  [x, y] = meshgrid((0:" +
         std::to_string(n - 1) + ") * (6 / " + std::to_string(n - 1) +
         ") - 3);\n  surf(x, y, sin(a * x) .* cos(y));\nendfunction\n@}\n";
}

std::string lineApplication(int n) {
  return "variables a\ninit a = 1\nfigure \"Line\"\ndraw paint(a)\nmousedrag a = a + 0.01\n"
         "functions\n{@\nfunction paint(a)\n  x = (0:" +
         std::to_string(n - 1) + ") * (20 / " + std::to_string(n - 1) +
         ");\n  plot(x, sin(a * x) + 0.1 * cos(37 * x));\nendfunction\n@}\n";
}

void noPolyline(const double*, const double*, int, const PlotStyle*, void*) {}
void noEllipse(double, double, double, double, const PlotStyle*, void*) {}
void noText(double, double, const char*, int, int, const uint8_t*, void*) {}
void noFill(double, double, double, double, int, void*) {}

struct SurfaceApp {
  explicit SurfaceApp(int n, bool line = false, bool still = false, bool changing = false)
      : device(PainterDevice::createImage(640, 480, 0xFFFFFF)) {
    if (!device || openScriptRunner(&runner, RunnerOptions{}) != 0) std::abort();
    std::string text = line       ? lineApplication(n)
                       : still    ? stillSurfaceApplication(n)
                       : changing ? changingSurfaceApplication(n)
                                  : surfaceApplication(n);
    int32_t instance = 0;
    if (grown([&](KernelHandle* h) {
          return loadApplicationText(h,
                                     {.name = "surface",
                                      .nameLength = 7,
                                      .text = text.data(),
                                      .textLength = int32_t(text.size())},
                                     &instance, nullptr, nullptr);
        }) != 0)
      std::abort();
    screen = resetScreenDrawingParameters();
    muted = *screen;
    muted.drawPolyline = noPolyline;
    muted.drawEllipse = noEllipse;
    muted.drawText = noText;
    muted.drawImage = nullptr;
    muted.fillRect = noFill;
    setDrawingDriver(runner.handle.kernel, screen);
    setDrawingContext(runner.handle.kernel, device.get());
    if (grown([](KernelHandle* h) { return initInstance(h, 0); }) != 0) std::abort();
    setFigureArea(&runner.handle, 0, 0, 640, 0, 480);
  }
  ~SurfaceApp() { closeScriptRunner(&runner); }
  template <typename Work>
  int grown(Work work) {
    return withGrowth(&runner, [&] { return work(&runner.handle); });
  }
  bool draw() {
    int st = grown([](KernelHandle* h) { return redrawInstance(h, 0); });
    if (st != 0 && st != KernelStatusRedraw) return false;
    drawInstanceFigure(runner.handle.kernel, 0);
    return true;
  }
  // A move with the button held: the handler, the recomputation, the paint.
  bool move(double x, double y) {
    int st = grown([&](KernelHandle* h) { return handleMouseDrag(h, 0, x, y, false); });
    if (st != 0 && st != KernelStatusRedraw) return false;
    drawInstanceFigure(runner.handle.kernel, 0);
    return true;
  }
  // The handlers of a move alone: the drag handler and the draw handler.
  bool handle(double x, double y) {
    int st = grown([&](KernelHandle* h) { return handleMouseDrag(h, 0, x, y, false); });
    return st == 0 || st == KernelStatusRedraw;
  }
  // The figure drawn, on the screen or on a device that paints nothing.
  void paint(bool painted) {
    setDrawingDriver(runner.handle.kernel, painted ? screen : &muted);
    drawInstanceFigure(runner.handle.kernel, 0);
    setDrawingDriver(runner.handle.kernel, screen);
  }
  std::unique_ptr<PainterDevice> device;
  ScriptRunner runner;
  const DrawingInterface* screen = nullptr;
  DrawingInterface muted{};
};

void firstDraw(benchmark::State& state) {
  SurfaceApp app(int(state.range(0)));
  for (auto _ : state)
    if (!app.draw()) state.SkipWithError("draw failed");
}
BENCHMARK(firstDraw)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// A move with the button held over the middle of the figure, back and
// forth; `part` 0 the whole move, 1 its handlers, 2 its drawing without
// paint, 3 its drawing with paint.
void moveOver(benchmark::State& state, bool line, int part, bool still = false,
              bool changing = false) {
  SurfaceApp app(int(state.range(0)), line, still, changing);
  if (!app.draw()) state.SkipWithError("draw failed");
  int down = handleMouseDown(&app.runner.handle, 0, 320, 240, false);
  if (down != 0 && down != KernelStatusRedraw) state.SkipWithError("press failed");
  double x = 320;
  int step = 0;
  const int64_t replays = depthOrderReplays, unfilled = depthBandsUnfilled;
  for (auto _ : state) {
    // Back and forth, or (changing) to a new place at every move.
    x = changing ? 300 + (step++ % 64) : x == 320 ? 330 : 320;
    if (part == 0) {
      if (!app.move(x, 240)) state.SkipWithError("move failed");
    } else if (part == 1) {
      if (!app.handle(x, 240)) state.SkipWithError("move failed");
    } else {
      app.paint(part == 3);
    }
  }
  handleMouseUp(&app.runner.handle, 0, false);
  // Scenes (bands) drawn in a kept order, per move.
  state.counters["replays"] =
      benchmark::Counter(double(depthOrderReplays - replays), benchmark::Counter::kAvgIterations);
  // Of them, bands drawn without filling their scene.
  state.counters["unfilled"] =
      benchmark::Counter(double(depthBandsUnfilled - unfilled), benchmark::Counter::kAvgIterations);
}

void mouseMove(benchmark::State& state) { moveOver(state, false, 0); }
BENCHMARK(mouseMove)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// A move whose drag leaves the surface as it was (the title changes): its
// depth order is kept from the move before (second argument 1), or found
// again at every move (0, the cache off); whole moves, and their drawing
// without paint.
void stillSurfaceMove(benchmark::State& state) {
  setDepthOrderCacheEnabled(state.range(1) != 0);
  moveOver(state, false, 0, true);
  setDepthOrderCacheEnabled(true);
}
void stillSurfaceMoveUnpainted(benchmark::State& state) {
  setDepthOrderCacheEnabled(state.range(1) != 0);
  moveOver(state, false, 2, true);
  setDepthOrderCacheEnabled(true);
}
// Moves that change the surface (mouseMove) with the cache on (1) and off
// (0): what keeping orders that are never used again costs.
void changingSurfaceMove(benchmark::State& state) {
  setDepthOrderCacheEnabled(state.range(1) != 0);
  moveOver(state, false, 0);
  setDepthOrderCacheEnabled(true);
}
// Moves whose drag changes the surface's data every time, with the
// sections' keys on (1) and off (0): what keying a section that is never
// drawn again costs.
void changingDataMove(benchmark::State& state) {
  setDepthSectionKeysEnabled(state.range(1) != 0);
  moveOver(state, false, 0, false, true);
  setDepthSectionKeysEnabled(true);
}
BENCHMARK(changingDataMove)->ArgsProduct({{100, 300}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(changingSurfaceMove)->ArgsProduct({{100, 300}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(stillSurfaceMove)->ArgsProduct({{100, 300}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(stillSurfaceMoveUnpainted)
    ->ArgsProduct({{100, 300}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One move over a 100 x 100 surface and over a line of 1e5 points, apart.
void surfaceMoveHandlers(benchmark::State& state) { moveOver(state, false, 1); }
void surfaceMoveUnpainted(benchmark::State& state) { moveOver(state, false, 2); }
void surfaceMovePainted(benchmark::State& state) { moveOver(state, false, 3); }
void lineMove(benchmark::State& state) { moveOver(state, true, 0); }
void lineMoveHandlers(benchmark::State& state) { moveOver(state, true, 1); }
void lineMoveUnpainted(benchmark::State& state) { moveOver(state, true, 2); }
void lineMovePainted(benchmark::State& state) { moveOver(state, true, 3); }
BENCHMARK(surfaceMoveHandlers)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(surfaceMoveUnpainted)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(surfaceMovePainted)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(lineMove)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(lineMoveHandlers)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(lineMoveUnpainted)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(lineMovePainted)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
