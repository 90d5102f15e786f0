// Rendering a framed 2-D section of ten 10,000-point polylines (with and
// without markers) through a device whose operations do nothing: the cost
// of the renderer itself in a redraw.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "figures/display_list.h"
#include "figures/plot_style.h"
#include "figures/subplot_scales.h"
#include "render/display_renderer.h"

namespace {

constexpr int32_t Lines = 10;
constexpr int32_t Points = 10000;

void noClip(double, double, double, double, void*) {}
void noPop(void*) {}
void noPolyline(const double* x, const double*, int, const PlotStyle*, void*) {
  benchmark::DoNotOptimize(x);
}
void noEllipse(double x, double, double, double, const PlotStyle*, void*) {
  benchmark::DoNotOptimize(x);
}
void noText(double, double, const char*, int, int, const uint8_t*, void*) {}
void measure(const char*, int length, double* w, double* h, double* d, double* a, void*) {
  if (w) *w = 7.0 * length;
  if (h) *h = 12;
  if (d) *d = 3;
  if (a) *a = 6;
}
void noFill(double, double, double, double, int, void*) {}

struct Section {
  explicit Section(bool markers) {
    resetSubplotRecord(&subplot);
    subplot.used = 1;
    subplot.optionFlags = SubplotDefaultOptions | OptionGridX | OptionGridY;
    setSubplotPixelRect(&subplot, 0, 800, 0, 600);
    int32_t fill = 0;
    list.resize(DisplaySectionMarkerCells + Lines * polylineRecordCells(Points, 2));
    appendSubplotSectionMarker(list.data(), int32_t(list.size()), &fill, 0);
    PlotStyle style;
    initPlotStyle(&style);
    if (markers) style.marker = 'o';
    std::vector<double> x(Points), y(Points);
    for (int32_t line = 0; line < Lines; line++) {
      int32_t at = fill, n = Points;
      writeDisplayRecordHeader(list.data(), at, DisplayItemKindPlot, -1, line + 1,
                               int32_t(polylineRecordCells(n, 2) - DisplayHeaderCells));
      packPlotStyle(list.data(), at, &style, false);
      list[at + DisplayPointCountCell] = n;
      for (int32_t i = 0; i < n; i++) {
        x[i] = i * 0.001;
        y[i] = line + std::sin(i * 0.01);
        list[at + DisplayPointCells + i] = x[i];
        list[at + DisplayPointCells + n + i] = y[i];
      }
      extendSubplotLimits(&subplot, x.data(), y.data(), nullptr, n);
      fill = int32_t(at + polylineRecordCells(n, 2));
    }
    updateSubplotTransform(&subplot, 0, 0);
    device.pushClipRect = noClip;
    device.popClipRect = noPop;
    device.drawPolyline = noPolyline;
    device.drawEllipse = noEllipse;
    device.drawText = noText;
    device.measureText = measure;
    device.fillRect = noFill;
    device.hitDistance = 20;
  }
  SubplotRecord subplot;
  std::vector<double> list;
  std::vector<double> scratch = std::vector<double>(3 * Points + 64);
  DrawingInterface device{};
};

void renderPolylines(benchmark::State& state) {
  Section s(state.range(0) != 0);
  for (auto _ : state) {
    int32_t position = 0;
    renderDisplayListSection(s.list.data(), int32_t(s.list.size()), s.scratch.data(),
                             int32_t(s.scratch.size()), &s.subplot, &position, nullptr, nullptr,
                             false, &s.device, nullptr);
    benchmark::DoNotOptimize(position);
  }
  state.SetItemsProcessed(state.iterations() * Lines * Points);
}
// 0 lines only, 1 with circle markers.
BENCHMARK(renderPolylines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
