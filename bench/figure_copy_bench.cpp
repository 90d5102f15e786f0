// Edit > Copy of a figure showing a surface of N x N points at 640 x 480,
// against one paint of the same figure: the copy draws the figure once (with
// the copy's margins) onto a device that paints the clipboard's bitmap and
// writes its SVG picture, as the window's copy does. Counters: the SVG's
// size and the process's peak resident memory in MB (the sizes run smallest
// first, the paints before the copies).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "host/drawing_driver.h"
#include "host/host_builtin_tables.h"
#include "host/platform/painter_device.h"
#include "host/runtime_host.h"
#include "host/window/copy_device.h"
#include "host/window/svg_device.h"
#include "kernel/app_parser.h"

namespace {

constexpr int32_t Width = 640, Height = 480;

double peakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// An application whose figure is the surface, recomputed for the figure
// area.
struct Surface {
  HostBuiltinTables tables;
  RuntimeHost host{int64_t(8) << 20, int64_t(1) << 30};
  bool ok = false;

  explicit Surface(int64_t n) {
    tables.write = [](int, const char*, int, void*) {};
    if (installHostBuiltinTables(&host, &tables) != 0) return;
    const std::string source =
        "figure \"S\"\ndraw paint\nfunctions\n{@\nfunction paint\n  v = -3:6/" +
        std::to_string(n - 1) + ":3;\n  surf(v, v, sin(v') * cos(v));\nendfunction\n@}\n";
    int32_t instance = 0;
    if (loadApplicationText(
            &host.kernel,
            {.name = "surface", .text = source.data(), .textLength = int32_t(source.size())},
            &instance, nullptr, nullptr) != 0)
      return;
    host.initInstance(0);
    host.setDrawingDriver(resetScreenDrawingParameters());
    host.setFigureArea(0, 0, Width, 0, Height);
    ok = host.redrawInstance(0) == 0;
  }
};

void paintSurface(benchmark::State& state) {
  Surface s(state.range(0));
  if (!s.ok) state.SkipWithError("the application did not draw");
  for (auto _ : state) {
    std::unique_ptr<PainterDevice> image =
        PainterDevice::createImage(Width, Height, getBackgroundColour());
    s.host.setDrawingContext(image.get());
    s.host.drawInstanceFigure(0);
    s.host.setDrawingContext(nullptr);
    benchmark::DoNotOptimize(image->pixel(Width / 2, Height / 2));
  }
  state.counters["peakMB"] = peakResidentMegabytes();
}

void copySurface(benchmark::State& state) {
  Surface s(state.range(0));
  if (!s.ok) state.SkipWithError("the application did not draw");
  double svgBytes = 0;
  for (auto _ : state) {
    std::unique_ptr<PainterDevice> raster =
        PainterDevice::createImage(Width, Height, getBackgroundColour());
    SvgDevice svg(Width, Height, raster.get());
    CopyDevice both(raster.get(), &svg);
    DrawingInterface& d = screenDrawingInterface;
    d.leftMarginFactor = 5.0;
    d.rightMarginFactor = 0.5;
    d.topMarginFactor = 1.5;
    d.bottomMarginFactor = 1.3;
    s.host.setDrawingDriver(&d);
    s.host.setDrawingContext(&both);
    s.host.setFigureArea(0, 0, 0.95 * Width, 0, 0.95 * Height);
    s.host.redrawInstance(0);
    s.host.drawForCopy(0, 0, Width, 0, Height);
    s.host.setDrawingContext(nullptr);
    svgBytes = double(svg.finish().size());
    s.host.setDrawingDriver(resetScreenDrawingParameters());
    s.host.setFigureArea(0, 0, Width, 0, Height);
    s.host.redrawInstance(0);
  }
  state.counters["svgMB"] = svgBytes / 1048576.0;
  state.counters["peakMB"] = peakResidentMegabytes();
}

BENCHMARK(paintSurface)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(copySurface)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
