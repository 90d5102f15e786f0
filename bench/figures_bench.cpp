// Figures and kernel records: projecting points to pixels, the variable
// store's store and undo-level cycle, plot recording a million points, and
// plot reading a long style string.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/script_bench.h"
#include "engine/core/growth.h"
#include "engine/core/value_stack.h"
#include "figures/polylines.h"
#include "kernel/variable_store.h"
#include "records/subplot_scales.h"
#include "records/subplot_view.h"

namespace {

constexpr int32_t Points = 1000000;

struct Projection {
  explicit Projection(int kind) : x(Points), y(Points), z(Points), px(Points), py(Points) {
    resetSubplotRecord(&subplot);
    for (int32_t i = 0; i < Points; i++) {
      x[i] = 1 + i * 0.001;
      y[i] = 2 + (i % 997) * 0.01;
      z[i] = (i % 101) * 0.1;
    }
    if (kind == 1) subplot.scaleFlags = ScaleLogX | ScaleLogY;
    if (kind == 2) {
      setSubplot3d(&subplot, true);
      setSubplotProjection(&subplot, false);
    }
    extendSubplotLimits(&subplot, x.data(), y.data(), kind == 2 ? z.data() : nullptr, Points);
  }
  SubplotRecord subplot;
  std::vector<double> x, y, z, px, py;
};

void projectPoints(benchmark::State& state) {
  Projection p(int(state.range(0)));
  const double* z = state.range(0) == 2 ? p.z.data() : nullptr;
  for (auto _ : state) {
    projectToPixels(&p.subplot, p.x.data(), p.y.data(), z, Points, p.px.data(), p.py.data(),
                    nullptr);
    benchmark::DoNotOptimize(p.px.data());
  }
  state.SetItemsProcessed(state.iterations() * Points);
}
// 0 linear, 1 logarithmic, 2 3-D perspective.
BENCHMARK(projectPoints)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Store a value in each of 20 variables, then open an undo level: the cycle
// of one user action.
void storeAndOpenLevel(benchmark::State& state) {
  std::vector<double> space(1 << 16);
  auto* store = reinterpret_cast<VariableStore*>(space.data());
  initVariableStore(store, int32_t(space.size() * 8));
  addInstanceVariableSet(store, 1);
  for (int32_t id = 0; id < 20; id++) addInstanceVariable(store, 1, id, 0);
  resetInstanceVariables(store, 1);
  double value[8] = {};
  for (auto _ : state) {
    for (int32_t id = 0; id < 20; id++) {
      void* data;
      if (storeVariableValue(store, 1, 0, id, 8, &data) != 0) {
        state.SkipWithError("store");
        return;
      }
      std::memcpy(data, value, sizeof value);
    }
    openUndoLevel(store, 1, 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(storeAndOpenLevel);

// plot(y) of a row of 10^6 values into a display list: one record, the
// limits widened once.
void plotIntoDisplayList(benchmark::State& state) {
  int64_t size = int64_t(1) << 26;
  uint8_t* block = allocateEngineBlock(size);
  EngineContext* ctx = nullptr;
  if (block == nullptr || createEngineContext(block, size, &ctx) != 0) {
    state.SkipWithError("engine");
    return;
  }
  std::vector<double> list(3 * size_t(Points));
  int32_t fill = 0;
  SubplotRecord subplot;
  resetSubplotRecord(&subplot);
  PlotStyle style;
  initPlotStyle(&style);
  PlotTarget target{&subplot, list.data(), int32_t(list.size()), &fill, &style};
  for (auto _ : state) {
    state.PauseTiming();
    double* y = nullptr;
    if (pushDoubleMatrix(ctx, 1, Points, &y, nullptr) != 0) {
      state.SkipWithError("push");
      break;
    }
    for (int32_t i = 0; i < Points; i++) y[i] = (i % 1000) * 0.5;
    fill = 0;
    state.ResumeTiming();
    if (plot2dWorker(ctx, 1, &target) != 0) {
      state.SkipWithError("plot");
      break;
    }
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * Points);
  freeEngineBlock(block);
}
BENCHMARK(plotIntoDisplayList)->Unit(benchmark::kMillisecond);

// A style string of n styles (one colour letter each) given to plot: the
// string is read in time proportional to its length, so 64,000 styles take
// milliseconds.
void plotWithLongStyleString(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  runScriptBenchmark(state, "s = repmat('y', 1, " + n + ");", "plot(1:3, 1:3, s);",
                     int64_t(16) << 20);
}
BENCHMARK(plotWithLongStyleString)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

}  // namespace
