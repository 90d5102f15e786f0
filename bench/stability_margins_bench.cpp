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

// Loops of degree 5, 20 and 50 (real poles and a resonance of damping 0.01
// at a rad/s, DC gain 0.5, so |G| crosses 1 twice about the peak) with
// their time scaled by a = 1e-4 and 1e4.
const char* const ScaledLoops =
    "a = 1e-4; d5s = conv(poly(-a * (1:3) * 5 / 5), [1 0.02 * a a^2]); n5s = 0.5 * d5s(end);"
    "a = 1e4; d5f = conv(poly(-a * (1:3) * 5 / 5), [1 0.02 * a a^2]); n5f = 0.5 * d5f(end);"
    "a = 1e-4; d20s = conv(poly(-a * (1:18) * 5 / 20), [1 0.02 * a a^2]); n20s = 0.5 * d20s(end);"
    "a = 1e4; d20f = conv(poly(-a * (1:18) * 5 / 20), [1 0.02 * a a^2]); n20f = 0.5 * d20f(end);"
    "a = 1e-4; d50s = conv(poly(-a * (1:48) * 5 / 50), [1 0.02 * a a^2]); n50s = 0.5 * d50s(end);"
    "a = 1e4; d50f = conv(poly(-a * (1:48) * 5 / 50), [1 0.02 * a a^2]); n50f = 0.5 * d50f(end);";

void marginScaled(benchmark::State& state, const char* body) {
  runScriptBenchmark(state, ScaledLoops, body, int64_t(1) << 24, true);
}
BENCHMARK_CAPTURE(marginScaled, degree5Slow, "[gm, pm, wg, wp] = margin(n5s, d5s);")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(marginScaled, degree5Fast, "[gm, pm, wg, wp] = margin(n5f, d5f);")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(marginScaled, degree20Slow, "[gm, pm, wg, wp] = margin(n20s, d20s);")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(marginScaled, degree20Fast, "[gm, pm, wg, wp] = margin(n20f, d20f);")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(marginScaled, degree50Slow, "[gm, pm, wg, wp] = margin(n50s, d50s);")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(marginScaled, degree50Fast, "[gm, pm, wg, wp] = margin(n50f, d50f);")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
