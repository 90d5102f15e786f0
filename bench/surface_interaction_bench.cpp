// 3-D interaction with a surface as the runtime sees it: an application
// whose draw handler makes an N x N surf from a variable that the mouse
// drags, painted on an 640 x 480 image. The first draw (handler, layout,
// depth ordering, painting) and one mouse move (the drag handler, the draw
// handler run again and the repaint), for N = 100 and 300.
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

struct SurfaceApp {
  explicit SurfaceApp(int n) : device(PainterDevice::createImage(640, 480, 0xFFFFFF)) {
    if (!device || openScriptRunner(&runner, RunnerOptions{}) != 0) std::abort();
    std::string text = surfaceApplication(n);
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
    setDrawingDriver(runner.handle.kernel, resetScreenDrawingParameters());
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
  std::unique_ptr<PainterDevice> device;
  ScriptRunner runner;
};

void firstDraw(benchmark::State& state) {
  SurfaceApp app(int(state.range(0)));
  for (auto _ : state)
    if (!app.draw()) state.SkipWithError("draw failed");
}
BENCHMARK(firstDraw)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void mouseMove(benchmark::State& state) {
  SurfaceApp app(int(state.range(0)));
  if (!app.draw()) state.SkipWithError("draw failed");
  int down = handleMouseDown(&app.runner.handle, 0, 320, 240, false);
  if (down != 0 && down != KernelStatusRedraw) state.SkipWithError("press failed");
  double x = 320;
  for (auto _ : state) {
    x = x == 320 ? 330 : 320;
    if (!app.move(x, 240)) state.SkipWithError("move failed");
  }
  handleMouseUp(&app.runner.handle, 0, false);
}
BENCHMARK(mouseMove)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
