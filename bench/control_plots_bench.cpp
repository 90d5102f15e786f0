// Control-design curves: a Bode magnitude of a 20th-order transfer function
// on the fixed grid of 200 frequencies, and the adaptive Nyquist trace of a
// 10th-order system, both as values returned to a script.
#include <benchmark/benchmark.h>

#include "bench/script_bench.h"

namespace {

void bodemagTwentiethOrder(benchmark::State& state) {
  runScriptBenchmark(state, "den = poly(-(1:20) / 4); num = [1 2 1];",
                     "[m, w] = bodemag(num, den);", int64_t(1) << 22);
}
BENCHMARK(bodemagTwentiethOrder)->Unit(benchmark::kMicrosecond);

void nyquistTenthOrder(benchmark::State& state) {
  runScriptBenchmark(state, "den = poly([-(1:8) / 2, -0.1 + 2i, -0.1 - 2i]); num = [1 1];",
                     "[x, y, w] = nyquist(num, den);", int64_t(1) << 22);
}
BENCHMARK(nyquistTenthOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
