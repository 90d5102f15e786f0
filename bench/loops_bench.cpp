// Interpreter speed on scalar code: each loop shape runs as Nuvex text
// through the script runner, and items_per_second is the loop's iterations
// per second (the text's compilation included, a small share at this size).
#include <benchmark/benchmark.h>

#include "bench/loop_shapes.h"
#include "bench/script_bench.h"

namespace {

constexpr int64_t Iterations = 2000000;

void runShape(benchmark::State& state, const LoopShape& shape) {
  runScriptBenchmark(state, "s = 0;", loopShapeText(shape, Iterations), EngineMinimumAreaBytes);
  state.SetItemsProcessed(state.iterations() * Iterations);
}

void BM_ScalarSum(benchmark::State& state) { runShape(state, loopShapes[0]); }
void BM_WhileScalar(benchmark::State& state) { runShape(state, loopShapes[1]); }
void BM_UserFunction(benchmark::State& state) { runShape(state, loopShapes[2]); }
void BM_VectorElement(benchmark::State& state) { runShape(state, loopShapes[3]); }
BENCHMARK(BM_ScalarSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhileScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorElement)->Unit(benchmark::kMillisecond);

}  // namespace
