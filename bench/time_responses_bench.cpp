// Time responses as values returned to a script: the step response of a
// 50-state system (state space and transfer function) and lsim of a
// third-order system driven by 10^5 input samples; step responses of
// transfer functions and of their tf2ss models at the orders 5, 20 and 50
// (real poles and one lightly damped pair, unit DC gain): the grid, the
// sampling of the balanced companion form and its state recursion.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

void stepFiftyStates(benchmark::State& state) {
  runScriptBenchmark(state,
                     "A = diag(-(1:50) / 10) + diag(ones(1, 49), 1); B = ones(50, 1);"
                     "C = ones(1, 50); D = 0;",
                     "[y, t] = step(A, B, C, D);", int64_t(1) << 24);
}
BENCHMARK(stepFiftyStates)->Unit(benchmark::kMillisecond);

void stepFiftiethOrderTransferFunction(benchmark::State& state) {
  runScriptBenchmark(state, "den = poly(-(1:50) / 10); num = [1 2 1];", "[y, t] = step(num, den);",
                     int64_t(1) << 24);
}
BENCHMARK(stepFiftiethOrderTransferFunction)->Unit(benchmark::kMillisecond);

void lsimHundredThousandSamples(benchmark::State& state) {
  runScriptBenchmark(state, "t = (0:99999)' * 1e-3; u = sin(t) + (mod(t, 7) > 3);",
                     "[y, s] = lsim([1 2], [1 3 3 1], u, t);", int64_t(1) << 26);
}
BENCHMARK(lsimHundredThousandSamples)->Unit(benchmark::kMillisecond);

void lsimStateSpaceHundredThousandSamples(benchmark::State& state) {
  runScriptBenchmark(state,
                     "t = (0:99999)' * 1e-3; u = sin(t) + (mod(t, 7) > 3);"
                     "A = [-1 1 0; 0 -2 1; 0 0 -3]; B = [0; 0; 1]; C = [1 0 0];",
                     "[y, s] = lsim(A, B, C, 0, u, t, tOnly=true);", int64_t(1) << 26);
}
BENCHMARK(lsimStateSpaceHundredThousandSamples)->Unit(benchmark::kMillisecond);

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
