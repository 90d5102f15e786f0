// Gain and phase margins and Nyquist curves of degree 20 and 200 loops, as
// values returned to a script. The degree-20 loop has poles at -(1:20)/4.
// The continuous degree-200 loop (a closed loop that is stable in exact
// arithmetic) is judged by its coefficients as given, which rounding has
// already made unstable (70 of the denominator's poles lie in the right
// half-plane, and the closed loop is unstable too, checked in 400-digit
// arithmetic): margin rightly answers [] after the stability test. The same
// rounding has put 28 of its poles within 0.05 of the circle (mapped by
// s = (z - 1)/(z + 1)), so its Nyquist curve finds its roots. The discrete
// degree-200 loop, poles evenly spread on the circle of radius 0.9, runs
// the whole scan; the one with poles at radii 0.9 and 1.2 has none near the
// circle, which a count of roots on either side tells without finding them.
#include <benchmark/benchmark.h>

#include "bench/script_bench.h"

namespace {

const char* const Loops =
    "den20 = poly(-(1:20) / 4); num20 = [1 2 1]; den30 = poly(-(1:30) / 3);"
    "p1 = poly(-ones(1, 200)); p2 = poly(ones(1, 200));"
    "den200 = p1 - 0.9^200 * p2; num200 = 0.05 * [1 -2 1];"
    "dden200 = [1 zeros(1, 199) -0.9^200]; dnum200 = 0.05 * [1 -1.5 0.6];"
    "mden200 = conv([1 zeros(1, 99) -0.9^100], [1 zeros(1, 99) -1.2^100]);";

void run(benchmark::State& state, const char* body) {
  runScriptBenchmark(state, Loops, body, int64_t(1) << 24, true);
}

void marginDegree20(benchmark::State& state) {
  run(state, "[gm, pm, wg, wp] = margin(num20, den20);");
}
BENCHMARK(marginDegree20)->Unit(benchmark::kMicrosecond);

// Stable, and tested on the loop in s (through the substitution it once
// seemed unstable).
void marginDegree30(benchmark::State& state) { run(state, "[gm, pm, wg, wp] = margin(1, den30);"); }
BENCHMARK(marginDegree30)->Unit(benchmark::kMicrosecond);

void marginDegree200(benchmark::State& state) {
  run(state, "[gm, pm, wg, wp] = margin(num200, den200);");
}
BENCHMARK(marginDegree200)->Unit(benchmark::kMicrosecond);

void dmarginDegree200(benchmark::State& state) {
  run(state, "[gm, pm, wg, wp] = dmargin(dnum200, dden200);");
}
BENCHMARK(dmarginDegree200)->Unit(benchmark::kMicrosecond);

void nyquistDegree20(benchmark::State& state) { run(state, "[x, y, w] = nyquist(num20, den20);"); }
BENCHMARK(nyquistDegree20)->Unit(benchmark::kMicrosecond);

void nyquistDegree200(benchmark::State& state) {
  run(state, "[x, y, w] = nyquist(num200, den200);");
}
BENCHMARK(nyquistDegree200)->Unit(benchmark::kMicrosecond);

void dnyquistDegree200(benchmark::State& state) {
  run(state, "[x, y, w] = dnyquist(dnum200, dden200);");
}
BENCHMARK(dnyquistDegree200)->Unit(benchmark::kMicrosecond);

void dnyquistDegree200BothSides(benchmark::State& state) {
  run(state, "[x, y, w] = dnyquist(dnum200, mden200);");
}
BENCHMARK(dnyquistDegree200BothSides)->Unit(benchmark::kMicrosecond);

}  // namespace
