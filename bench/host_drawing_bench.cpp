// The drawing driver painting on an 800 x 600 image: a long polyline, many
// placed texts, and an image of cells.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/drawing_driver.h"
#include "host/platform/painter_device.h"

namespace {

// Each benchmark builds its data and one image before the timing loop, then paints on that image
// through screenDrawingInterface, handing it the device's raw pointer. The image is not cleared
// between iterations, so later ones paint over the earlier pixels. newImage aborts when no image
// can be made, so its callers use the device unchecked.
std::unique_ptr<PainterDevice> newImage() {
  auto device = PainterDevice::createImage(800, 600, 0xFFFFFF);
  if (!device) std::abort();
  return device;
}

void polyline100k(benchmark::State& state) {
  constexpr int Points = 100000;
  std::vector<double> x(Points), y(Points);
  for (int i = 0; i < Points; i++) {
    x[i] = 800.0 * i / Points;
    // The curve stays inside the image: x runs from 0 to 799.992 and y between 50 and 550.
    y[i] = 300 + 250 * std::sin(i * 0.01);
  }
  PlotStyle style{};
  style.lineStyle = '_';
  style.lineColor = 0xFF0000FF;
  auto device = newImage();
  for (auto _ : state) {
    screenDrawingInterface.drawPolyline(x.data(), y.data(), Points, &style, device.get());
    benchmark::DoNotOptimize(device->pixel(400, 300));  // the painting is done
  }
  state.SetItemsProcessed(state.iterations() * Points);
}
BENCHMARK(polyline100k)->Unit(benchmark::kMillisecond);

void placedTexts1000(benchmark::State& state) {
  auto device = newImage();
  screenDrawingInterface.selectFont("DejaVu Sans", 12, 0, nullptr, device.get());
  std::vector<std::string> labels;
  for (int i = 0; i < 1000; i++) labels.push_back(std::to_string(i * 0.25));
  for (auto _ : state) {
    for (int i = 0; i < 1000; i++) {
      const std::string& t = labels[size_t(i)];
      // The labels fall on a grid of 40 columns and 25 rows; the last, i = 999, lands at x = 20 +
      // 39 * 19 = 761, y = 10 + 24 * 23 = 562.
      screenDrawingInterface.drawText(20 + i % 40 * 19, 10 + i / 40 * 23, t.data(), int(t.size()),
                                      i % 16, nullptr, device.get());
    }
    benchmark::DoNotOptimize(device->pixel(400, 300));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(placedTexts1000)->Unit(benchmark::kMillisecond);

void cellImage200(benchmark::State& state) {
  constexpr int Side = 200;
  std::vector<uint8_t> r(Side * Side), g(Side * Side), b(Side * Side);
  for (int i = 0; i < Side * Side; i++) {
    // The casts keep the low byte: i = 300 gives 44, 1 and 52.
    r[size_t(i)] = uint8_t(i), g[size_t(i)] = uint8_t(i / Side), b[size_t(i)] = uint8_t(i * 7);
  }
  auto device = newImage();
  for (auto _ : state) {
    // At 4 x 3 for each cell, the 200 x 200 cells span 800 x 600, the whole image.
    screenDrawingInterface.drawImage(0, 0, Side, Side, 4, 3, r.data(), g.data(), b.data(),
                                     device.get());
    benchmark::DoNotOptimize(device->pixel(400, 300));
  }
  state.SetItemsProcessed(state.iterations() * Side * Side);
}
BENCHMARK(cellImage200)->Unit(benchmark::kMillisecond);

}  // namespace
