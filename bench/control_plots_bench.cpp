// Control-design curves: a Bode magnitude of a 20th-order transfer function
// on the fixed grid of 200 frequencies, Bode magnitudes of loops and their
// state-space models of degree 5 to 50, and the adaptive Nyquist trace of a
// 10th-order system, both as values returned to a script; Nyquist traces of
// loops of degree 5 to 50 at time scales 1e-4 to 1e4.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

void bodemagTwentiethOrder(benchmark::State& state) {
  runScriptBenchmark(state, "den = poly(-(1:20) / 4); num = [1 2 1];",
                     "[m, w] = bodemag(num, den);", int64_t(1) << 22);
}
BENCHMARK(bodemagTwentiethOrder)->Unit(benchmark::kMicrosecond);

// Bode magnitudes of loops of degree 5, 20 and 50 (real poles, one lightly
// damped pair) at the time scales 1 and 1e-4: grid, resonance ladders and
// peak refinement.
void bodemagScaledLoop(benchmark::State& state, int degree, double a) {
  runScriptBenchmark(state, scaledLoopSetup(degree, a, "den(end)"), "[m, w] = bodemag(num, den);",
                     int64_t(1) << 22);
}
BENCHMARK_CAPTURE(bodemagScaledLoop, degree5, 5, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bodemagScaledLoop, degree20, 20, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bodemagScaledLoop, degree50, 50, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bodemagScaledLoop, degree5Slow, 5, 1e-4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bodemagScaledLoop, degree20Slow, 20, 1e-4)->Unit(benchmark::kMicrosecond);

// The same loops as tf2ss models: each refinement step of a peak is a
// complex solve of order n.
void bodemagStateSpaceLoop(benchmark::State& state, int degree) {
  runScriptBenchmark(state,
                     scaledLoopSetup(degree, 1.0, "den(end)") + " [A, B, C, D] = tf2ss(num, den);",
                     "[m, w] = bodemag(A, B, C, D);", int64_t(1) << 22);
}
BENCHMARK_CAPTURE(bodemagStateSpaceLoop, degree5, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bodemagStateSpaceLoop, degree20, 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bodemagStateSpaceLoop, degree50, 50)->Unit(benchmark::kMicrosecond);

void nyquistTenthOrder(benchmark::State& state) {
  runScriptBenchmark(state, "den = poly([-(1:8) / 2, -0.1 + 2i, -0.1 - 2i]); num = [1 1];",
                     "[x, y, w] = nyquist(num, den);", int64_t(1) << 22);
}
BENCHMARK(nyquistTenthOrder)->Unit(benchmark::kMicrosecond);

// Traced Nyquist curves of loops of degree n (real poles and one lightly
// damped pair, unit DC gain) with their dynamics scaled by a: the cost of
// the trace whatever the units of time.
void nyquistScaledLoop(benchmark::State& state, int degree, double a) {
  runScriptBenchmark(state, scaledLoopSetup(degree, a, "den(end)"),
                     "[x, y, w] = nyquist(num, den);", int64_t(1) << 22);
}
BENCHMARK_CAPTURE(nyquistScaledLoop, degree5, 5, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(nyquistScaledLoop, degree20, 20, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(nyquistScaledLoop, degree50, 50, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(nyquistScaledLoop, degree5Slow, 5, 1e-4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(nyquistScaledLoop, degree5Fast, 5, 1e4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(nyquistScaledLoop, degree20Slow, 20, 1e-4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(nyquistScaledLoop, degree20Fast, 20, 1e4)->Unit(benchmark::kMicrosecond);

}  // namespace
