// ode45 on a 10-state linear system y' = A y (damped, coupled neighbours)
// over about 10^4 steps of MaxStep: steps and derivative evaluations per
// second (six per step: the derivative at the step's end serves as the next
// step's first stage).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

constexpr double Steps = 10000;

void BM_Ode45LinearSystem(benchmark::State& state) {
  const std::string setup =
      "A = -0.1 * eye(10) + diag(ones(9, 1), 1) - diag(ones(9, 1), -1);\n"
      "f = @(t, y) A * y;\ny0 = (1:10)';\n";
  runScriptBenchmark(state, setup, "[t, y] = ode45(f, [0 100], y0, MaxStep=0.01, Refine=1);",
                     int64_t(8) << 20);
  state.counters["steps"] =
      benchmark::Counter(Steps * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["evaluations"] =
      benchmark::Counter(6 * Steps * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ode45LinearSystem)->Unit(benchmark::kMillisecond);

// The output table's growth: y' = 1 - y with MaxStep 1 over [0, n] gives
// 4n rows (Refine 4). The time per row stays flat from 40k to 640k rows
// (640k rows cost at most 5 times what 160k rows cost).
void BM_Ode45OutputRows(benchmark::State& state) {
  const std::string body = "[t, y] = ode45(@(t,y) 1 - y, [0 " + std::to_string(state.range(0)) +
                           "], 0, odeset('MaxStep', 1));";
  runScriptBenchmark(state, "", body, int64_t(8) << 20);
  state.counters["rows"] = benchmark::Counter(
      4 * double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ode45OutputRows)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace
