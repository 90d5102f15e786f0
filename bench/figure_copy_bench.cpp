// Edit > Copy of a figure showing a surface of N x N points in a 640 x 480
// view, against one paint of the same view: the copy draws the figure once
// onto both the clipboard's bitmap and its SVG picture. Counters: the SVG's
// size and the process's peak resident memory in MB (the sizes run smallest
// first, the paint before the copy).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <memory>
#include <string>

#include "host/host_builtin_tables.h"
#include "host/runtime_host.h"
#include "host/window/figure_view.h"
#include "host/window/runtime_document.h"
#include "kernel/app_parser.h"

namespace {

void ensureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "figure_copy_bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

double peakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// An application whose figure is the surface, loaded into a shown view.
struct SurfaceView {
  HostBuiltinTables tables;
  RuntimeHost host{int64_t(8) << 20, int64_t(1) << 30};
  std::unique_ptr<RuntimeDocument> document;
  std::unique_ptr<FigureView> view;
  bool ok = false;

  explicit SurfaceView(int64_t n) {
    ensureApplication();
    tables.write = [](int, const char*, int, void*) {};
    if (installHostBuiltinTables(&host, &tables) != 0) return;
    const std::string source =
        "figure \"S\"\ndraw paint\nfunctions\n{@\nfunction paint\n  v = -3:6/" +
        std::to_string(n - 1) + ":3;\n  surf(v, v, sin(v') * cos(v));\nendfunction\n@}\n";
    int32_t instance = 0;
    if (loadApplicationText(&host.kernel, &instance, nullptr, "surface", -1, nullptr, source.data(),
                            int32_t(source.size()), false, nullptr, nullptr, nullptr) != 0)
      return;
    host.initInstance(0);
    document = std::make_unique<RuntimeDocument>(&host);
    view = std::make_unique<FigureView>(document.get());
    view->resize(640, 480);
    view->show();
    QApplication::sendPostedEvents();
    ok = true;
  }
  ~SurfaceView() {
    view.reset();
    document.reset();
  }
};

void paintSurface(benchmark::State& state) {
  SurfaceView s(state.range(0));
  if (!s.ok) state.SkipWithError("the application did not load");
  for (auto _ : state) benchmark::DoNotOptimize(s.view->grab());
  state.counters["peakMB"] = peakResidentMegabytes();
}

void copySurface(benchmark::State& state) {
  SurfaceView s(state.range(0));
  if (!s.ok) state.SkipWithError("the application did not load");
  s.view->grab();
  for (auto _ : state) s.view->onCopy();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  const double svg = data != nullptr ? double(data->data("image/svg+xml").size()) : 0;
  state.counters["svgMB"] = svg / 1048576.0;
  state.counters["peakMB"] = peakResidentMegabytes();
}

BENCHMARK(paintSurface)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(copySurface)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
