// Calls of a one-line anonymous function through the solvers that call it
// back (each evaluation ends the built-in's activation, runs the function in
// the virtual machine and re-enters the built-in) beside a plain loop that
// calls the same kind of function. Items are function evaluations.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

void runEvaluations(benchmark::State& state, const std::string& setup, const std::string& body,
                    int evaluations) {
  runScriptBenchmark(state, setup, body, int64_t(64) << 20);
  state.SetItemsProcessed(state.iterations() * evaluations);
}

// 10000 calls in a loop.
void BM_PlainLoopCalls(benchmark::State& state) {
  runEvaluations(state, "f = @(x) exp(-x^2);", "for k = 1:10000, y = f(0.5); end", 10000);
}

// quad of exp(-x^2) over [0, 3] to 1e-10 takes 65 evaluations; 100 runs.
void BM_QuadCallbacks(benchmark::State& state) {
  runEvaluations(state, "f = @(x) exp(-x^2);", "for k = 1:100, v = quad(f, 0, 3, 1e-10); end",
                 6500);
}

// fminsearch of Rosenbrock's function from [-1.2 1] takes 434 evaluations
// (the simplex converges after 267, a fresh one confirms the point); 20
// runs.
void BM_FminsearchCallbacks(benchmark::State& state) {
  runEvaluations(state, "f = @(x) 100*(x(2) - x(1)^2)^2 + (1 - x(1))^2;",
                 "for k = 1:20, v = fminsearch(f, [-1.2 1]); end", 8680);
}

// The same function in a plain loop, for the fminsearch figure.
void BM_PlainLoopCallsRosenbrock(benchmark::State& state) {
  runEvaluations(state, "f = @(x) 100*(x(2) - x(1)^2)^2 + (1 - x(1))^2; p = [-1.2 1];",
                 "for k = 1:10000, y = f(p); end", 10000);
}

BENCHMARK(BM_PlainLoopCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadCallbacks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopCallsRosenbrock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FminsearchCallbacks)->Unit(benchmark::kMillisecond);

}  // namespace
