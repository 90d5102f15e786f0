// Least squares of tall matrices through the operators: V \ y and y' / V'
// for a cubic's Vandermonde columns at n points, and pinv(V), with the
// LAPACK records and with the engine's own kernels. The matrix is built once;
// each iteration solves.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

const char* const Setup =
    "n = N; i = (1:n)'; x = mod(i * 4001, 65537) / 65537;\n"
    "y = 1 + 2 * x + 0.01 * (mod(i * 7919, 10007) / 10007 - 0.5);\n"
    "V = [x.^3, x.^2, x, ones(n, 1)]; clear i x";

void runSolve(benchmark::State& state, const char* body, bool lapack) {
  std::string setup = Setup;
  setup.replace(setup.find('N'), 1, std::to_string(state.range(0)));
  RunnerOptions options;
  options.lapack = lapack;
  runScriptBenchmark(state, setup, body, options, true);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LeftDivisionLapack(benchmark::State& s) { runSolve(s, "p = V \\ y;", true); }
void BM_LeftDivisionEngine(benchmark::State& s) { runSolve(s, "p = V \\ y;", false); }
void BM_RightDivisionLapack(benchmark::State& s) { runSolve(s, "q = y' / V';", true); }
void BM_RightDivisionEngine(benchmark::State& s) { runSolve(s, "q = y' / V';", false); }
void BM_PinvLapack(benchmark::State& s) { runSolve(s, "P = pinv(V);", true); }
void BM_PinvEngine(benchmark::State& s) { runSolve(s, "P = pinv(V);", false); }

#define SIZES(f) BENCHMARK(f)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
SIZES(BM_LeftDivisionLapack);
SIZES(BM_LeftDivisionEngine);
SIZES(BM_RightDivisionLapack);
SIZES(BM_RightDivisionEngine);
SIZES(BM_PinvLapack);
SIZES(BM_PinvEngine);

}  // namespace
