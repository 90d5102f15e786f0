// Step responses of transfer functions and of their tf2ss models at the
// orders 5, 20 and 50 (real poles and one lightly damped pair, unit DC
// gain), as values returned to a script: the grid, the sampling of the
// balanced companion form and its state recursion.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

void stepOfLoop(benchmark::State& state, int degree) {
  runScriptBenchmark(state, scaledLoopSetup(degree, 1.0, "den(end)"), "[y, t] = step(num, den);",
                     int64_t(1) << 22);
}
BENCHMARK_CAPTURE(stepOfLoop, degree5, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stepOfLoop, degree20, 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stepOfLoop, degree50, 50)->Unit(benchmark::kMicrosecond);

void stepOfStateSpace(benchmark::State& state, int degree) {
  runScriptBenchmark(state,
                     scaledLoopSetup(degree, 1.0, "den(end)") + " [A, B, C, D] = tf2ss(num, den);",
                     "[y, t] = step(A, B, C, D);", int64_t(1) << 22);
}
BENCHMARK_CAPTURE(stepOfStateSpace, degree5, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stepOfStateSpace, degree20, 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stepOfStateSpace, degree50, 50)->Unit(benchmark::kMicrosecond);

}  // namespace
