// Level lines and surfaces of a 500 x 500 grid recorded into a display list:
// contour with 20 levels, and surf.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/growth.h"
#include "engine/core/value_stack.h"
#include "figures/contours.h"
#include "figures/surfaces.h"

namespace {

constexpr int Size = 500;

// An engine, a list and a subplot to record into; the grid's values on top
// of the stack before each call.
struct Bench {
  explicit Bench(int64_t listCells) : list(size_t(listCells)) {
    block = allocateEngineBlock(engineBytes);
    if (block == nullptr || createEngineContext(block, engineBytes, &ctx) != 0) ctx = nullptr;
    resetSubplotRecord(&subplot);
    initPlotStyle(&style);
    target = {&subplot, list.data(), int32_t(list.size()), &fill, &style};
  }
  ~Bench() { freeEngineBlock(block); }
  // A landscape of several hills and pits: closed and open lines alike.
  bool pushGrid() {
    double* z = nullptr;
    if (pushDoubleMatrix(ctx, Size, Size, &z, nullptr) != 0) return false;
    for (int i = 0; i < Size; i++) {
      for (int j = 0; j < Size; j++) {
        double x = j * 0.03, y = i * 0.03;
        z[i * Size + j] = std::sin(x) * std::cos(y) + 0.3 * std::sin(2.3 * x + 1.1 * y);
      }
    }
    return true;
  }
  static constexpr int64_t engineBytes = int64_t(1) << 26;
  uint8_t* block = nullptr;
  EngineContext* ctx = nullptr;
  std::vector<double> list;
  int32_t fill = 0;
  SubplotRecord subplot;
  PlotStyle style;
  PlotTarget target;
};

void contourOfAGrid(benchmark::State& state) {
  Bench b(int64_t(1) << 24);
  for (auto _ : state) {
    state.PauseTiming();
    b.fill = 0;
    double* levels = nullptr;
    bool pushed = b.ctx && b.pushGrid() && pushEmptyMatrix(b.ctx) == 0 &&
                  pushDoubleMatrix(b.ctx, 1, 1, &levels, nullptr) == 0;
    if (!pushed) {
      state.SkipWithError("push");
      break;
    }
    levels[0] = 20;
    state.ResumeTiming();
    if (contourWorker(b.ctx, 3, &b.target) != 0) {
      state.SkipWithError("contour");
      break;
    }
    benchmark::DoNotOptimize(b.list.data());
  }
  state.counters["cells"] = b.fill;
}
BENCHMARK(contourOfAGrid)->Unit(benchmark::kMillisecond);

void surfOfAGrid(benchmark::State& state) {
  Bench b(int64_t(Size) * Size * 8);
  for (auto _ : state) {
    state.PauseTiming();
    b.fill = 0;
    if (!b.ctx || !b.pushGrid()) {
      state.SkipWithError("push");
      break;
    }
    state.ResumeTiming();
    if (surfWorker(b.ctx, 1, &b.target) != 0) {
      state.SkipWithError("surf");
      break;
    }
    benchmark::DoNotOptimize(b.list.data());
  }
  state.counters["cells"] = b.fill;
}
BENCHMARK(surfOfAGrid)->Unit(benchmark::kMillisecond);

}  // namespace
