// ode45 on a 10-state linear system y' = A y (damped, coupled neighbours)
// over about 10^4 steps of MaxStep: steps and derivative evaluations per
// second (six per step: the derivative at the step's end serves as the next
// step's first stage).
#include <benchmark/benchmark.h>

#include "bench/script_bench.h"

namespace {

constexpr double Steps = 10000;

void BM_Ode45LinearSystem(benchmark::State& state) {
  const std::string setup =
      "A = -0.1 * eye(10) + diag(ones(9, 1), 1) - diag(ones(9, 1), -1);\n"
      "f = @(t, y) A * y;\ny0 = (1:10)';\n";
  runScriptBenchmark(state, setup, "[t, y] = ode45(f, [0 100], y0, MaxStep=0.01, Refine=1);",
                     int64_t(64) << 20);
  state.counters["steps"] =
      benchmark::Counter(Steps * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["evaluations"] =
      benchmark::Counter(6 * Steps * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ode45LinearSystem)->Unit(benchmark::kMillisecond);

}  // namespace
