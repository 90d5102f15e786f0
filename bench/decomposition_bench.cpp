// The engine's eig and qr of random n x n matrices: eigenvalues, and
// eigenvalues and vectors (back substitution on the Schur form), for n = 100,
// 300 and 1000, and qr with two outputs for n = 100, 300 and 1000.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "bench/bench_support.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/decomposition_builtins.h"

namespace {

using Builtin = int (*)(EngineContext*, int, int, void*);

// Runs fn on a copy of a random n x n matrix in every iteration and drops
// its outputs.
void runOnCopies(benchmark::State& state, Builtin fn, int nargout) {
  BenchEngine e(int64_t(1) << 29);
  const int n = int(state.range(0));
  std::mt19937 gen{uint32_t(n)};
  pushRandomMatrix(e.ctx, n, n, gen);
  for (auto _ : state) {
    copyValuesToTop(e.ctx, 0, 1);
    if (fn(e.ctx, 1, nargout, nullptr) != 0) std::abort();
    popValues(e.ctx, nargout);
  }
}

void BM_EngineEigValues(benchmark::State& state) { runOnCopies(state, &natives::eig, 1); }
void BM_EngineEigVectors(benchmark::State& state) { runOnCopies(state, &natives::eig, 2); }
void BM_EngineQr(benchmark::State& state) { runOnCopies(state, &natives::qr, 2); }

BENCHMARK(BM_EngineEigValues)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineEigVectors)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineEigVectors)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineQr)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
