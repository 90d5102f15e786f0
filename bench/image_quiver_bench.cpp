// Raster and vector-field recording into a display list: image of a
// 1000 x 1000 double matrix, and quiver on a 300 x 300 grid (an arrow of two
// records per point).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/growth.h"
#include "engine/core/value_stack.h"
#include "figures/image_command.h"
#include "figures/quiver_command.h"

namespace {

// An engine, a list and a subplot to record into.
struct Bench {
  explicit Bench(int64_t listCells) : list(size_t(listCells)) {
    block = allocateEngineBlock(engineBytes);
    if (block == nullptr || createEngineContext(block, engineBytes, &ctx) != 0) ctx = nullptr;
    resetSubplotRecord(&subplot);
    initPlotStyle(&style);
    target = {&subplot, list.data(), int32_t(list.size()), &fill, &style};
  }
  ~Bench() { freeEngineBlock(block); }
  bool pushField(int rows, int columns, double phase) {
    double* m = nullptr;
    if (ctx == nullptr || pushDoubleMatrix(ctx, rows, columns, &m, nullptr) != 0) return false;
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++)
        m[int64_t(i) * columns + j] = 0.5 + 0.5 * std::sin(0.01 * i + 0.02 * j + phase);
    return true;
  }
  static constexpr int64_t engineBytes = int64_t(1) << 27;
  uint8_t* block = nullptr;
  EngineContext* ctx = nullptr;
  std::vector<double> list;
  int32_t fill = 0;
  SubplotRecord subplot;
  PlotStyle style;
  PlotTarget target;
};

// Arg 0: the worker alone; 1: through the command frame, which works on a
// copy of the arguments.
void imageOfADoubleMatrix(benchmark::State& state) {
  constexpr int Size = 1000;
  Bench b(int64_t(Size) * Size / 8 + 64);
  for (auto _ : state) {
    state.PauseTiming();
    b.fill = 0;
    if (!b.pushField(Size, Size, 0)) {
      state.SkipWithError("push");
      break;
    }
    state.ResumeTiming();
    int st = state.range(0) == 0 ? imageWorker(b.ctx, 1, &b.target)
                                 : runPlotWorker(b.ctx, 1, &b.target, imageWorker);
    if (st != 0) {
      state.SkipWithError("image");
      break;
    }
    benchmark::DoNotOptimize(b.list.data());
  }
  state.SetItemsProcessed(state.iterations() * Size * Size);
}
BENCHMARK(imageOfADoubleMatrix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void quiverOnAGrid(benchmark::State& state) {
  constexpr int Size = 300;
  Bench b(int64_t(Size) * Size * 40);
  for (auto _ : state) {
    state.PauseTiming();
    b.fill = 0;
    if (!b.pushField(Size, Size, 0) || !b.pushField(Size, Size, 1)) {
      state.SkipWithError("push");
      break;
    }
    state.ResumeTiming();
    int st = state.range(0) == 0 ? quiverWorker(b.ctx, 2, &b.target)
                                 : runPlotWorker(b.ctx, 2, &b.target, quiverWorker);
    if (st != 0) {
      state.SkipWithError("quiver");
      break;
    }
    benchmark::DoNotOptimize(b.list.data());
  }
  state.counters["cells"] = b.fill;
  state.SetItemsProcessed(state.iterations() * Size * Size);
}
BENCHMARK(quiverOnAGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
