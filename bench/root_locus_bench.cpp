// Root-locus tracing of a 12th-degree system: six real poles and three
// lightly damped pairs, four zeros, in the default window of the command
// and in a wide one; the rlocus command on the same system end to end, its
// branches returned to a script; and the command on degrees 10 to 40.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/script_bench.h"
#include "figures/root_locus_trace.h"

namespace {

// The coefficients of the product of (s - r) over real roots and
// (s^2 - 2 a s + a^2 + b^2) over pairs a +- ib.
std::vector<double> polynomialOf(const std::vector<double>& real,
                                 const std::vector<std::pair<double, double>>& pairs) {
  std::vector<double> p{1};
  auto multiply = [&p](const std::vector<double>& f) {
    std::vector<double> q(p.size() + f.size() - 1, 0.0);
    for (size_t i = 0; i < p.size(); i++)
      for (size_t j = 0; j < f.size(); j++) q[i + j] += p[i] * f[j];
    p = q;
  };
  for (double r : real) multiply({1, -r});
  for (auto [a, b] : pairs) multiply({1, -2 * a, a * a + b * b});
  return p;
}

void rlocusOfDegree12(benchmark::State& state) {
  const std::vector<double> den =
      polynomialOf({-0.2, -0.4, -0.6, -0.8, -1, -1.2}, {{-0.1, 0.5}, {-0.3, 0.9}, {-0.5, 1.3}});
  const std::vector<double> num = polynomialOf({-0.15, -1.5}, {{-0.2, 0.7}});
  const double w = double(state.range(0));
  const int64_t capacity = 200000;
  std::vector<double> out(static_cast<size_t>(capacity));
  int64_t used = 0;
  for (auto _ : state) {
    used = traceRootLocusBranches(den.data(), 12, num.data(), 4, 0.02 * w, -w, w, -w, w, out.data(),
                                  capacity, 6000);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["doubles"] = double(used);
}
BENCHMARK(rlocusOfDegree12)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

void rlocusCommandOfDegree12(benchmark::State& state) {
  runScriptBenchmark(state,
                     "den = real(poly([-0.2 -0.4 -0.6 -0.8 -1 -1.2 -0.1+0.5i -0.1-0.5i "
                     "-0.3+0.9i -0.3-0.9i -0.5+1.3i -0.5-1.3i]));\n"
                     "num = real(poly([-0.15 -1.5 -0.2+0.7i -0.2-0.7i]));",
                     "r = rlocus(num, den);", int64_t(1) << 22);
}
BENCHMARK(rlocusCommandOfDegree12)->Unit(benchmark::kMillisecond);

// The command on poles -1/4, -2/4, ... -d/4 (polynomials of high degree,
// whose roots the root finder gives with noise) and three zeros, degrees 10
// to 40: the time follows the number of steps, which the halving bounds.
void rlocusCommandOfDegree(benchmark::State& state) {
  const std::string d = std::to_string(state.range(0));
  runScriptBenchmark(state, "den = poly(-(1:" + d + ")/4); num = poly(-(1:3) - 0.25);",
                     "r = rlocus(num, den);", int64_t(1) << 24);
}
BENCHMARK(rlocusCommandOfDegree)->DenseRange(10, 40, 5)->Unit(benchmark::kMillisecond);

// The command on loops of degree 5, 20 and 50 (real poles, one lightly
// damped pair, two zeros) at the time scales 1 and 1e-4: the cost of the
// branches whatever the units of time.
void rlocusScaledLoop(benchmark::State& state, int degree, double a) {
  runScriptBenchmark(state, scaledLoopSetup(degree, a, "poly(a * [-0.6 -1.3])"),
                     "r = rlocus(num, den);", int64_t(1) << 24);
}
BENCHMARK_CAPTURE(rlocusScaledLoop, degree5, 5, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rlocusScaledLoop, degree20, 20, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rlocusScaledLoop, degree50, 50, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rlocusScaledLoop, degree5Slow, 5, 1e-4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rlocusScaledLoop, degree20Slow, 20, 1e-4)->Unit(benchmark::kMillisecond);

}  // namespace
