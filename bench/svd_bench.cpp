// The engine's own svd of random n x n matrices for n = 100, 300 and 1000:
// the singular values alone, and U, S and V. Each iteration decomposes a
// copy of the matrix, since the built-in works in place.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "bench/bench_support.h"
#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/svd_builtins.h"

namespace {

void runSvd(benchmark::State& state, int nargout) {
  const int n = int(state.range(0));
  BenchEngine e(int64_t(1) << 29);
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> d(-1, 1);
  double* re;
  if (pushDoubleMatrix(e.ctx, n, n, &re, nullptr) != 0) std::abort();
  for (int64_t i = 0; i < int64_t(n) * n; i++) re[i] = d(gen);
  for (auto _ : state) {
    copyValuesToTop(e.ctx, 0, 1);
    if (natives::svd(e.ctx, 1, nargout, nullptr) != 0) std::abort();
    popValues(e.ctx, nargout);
  }
}

void BM_EngineSvdValues(benchmark::State& state) { runSvd(state, 1); }
void BM_EngineSvdFactors(benchmark::State& state) { runSvd(state, 3); }

BENCHMARK(BM_EngineSvdValues)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSvdFactors)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
