// The engine's lyap and care on random stable n x n systems: lyap(A, W) for
// n = 100 and 300 (and 1000 once; the column-wise Sylvester solver takes
// O(n^2) per column), care(A, B, Q) with B of n/10 columns and Q = I for n = 100 and 300.
// Each iteration copies the arguments to the top, since the solvers work in
// place.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>

#include "bench/bench_support.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lyapunov_builtin.h"
#include "numerics/linalg/riccati_builtin.h"

namespace {

using Builtin = int (*)(EngineContext*, int, int, void*);

// -(random + n I): every eigenvalue in the left half-plane.
void pushStableMatrix(EngineContext* ctx, int n, std::mt19937& gen) {
  pushRandomMatrix(ctx, n, n, gen);
  double* re = reinterpret_cast<double*>(dataAt(ctx, 0));
  for (int64_t i = 0; i < int64_t(n) * n; i++) re[i] = -re[i];
}

void runOnCopies(benchmark::State& state, BenchEngine& e, int operands, int outputs, Builtin fn,
                 intptr_t data) {
  for (auto _ : state) {
    copyValuesToTop(e.ctx, 0, operands);
    if (fn(e.ctx, operands, outputs, reinterpret_cast<void*>(data)) != 0) std::abort();
    popValues(e.ctx, outputs);
  }
}

void BM_Lyap(benchmark::State& state) {
  const int n = int(state.range(0));
  BenchEngine e(n > 300 ? int64_t(1) << 31 : int64_t(1) << 28);
  std::mt19937 gen(1);
  pushStableMatrix(e.ctx, n, gen);
  pushRandomMatrix(e.ctx, n, n, gen);
  runOnCopies(state, e, 2, 1, natives::lyap, 0);
}
BENCHMARK(BM_Lyap)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lyap)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Care(benchmark::State& state) {
  const int n = int(state.range(0));
  BenchEngine e(int64_t(1) << 28);
  std::mt19937 gen(2);
  pushStableMatrix(e.ctx, n, gen);
  pushRandomMatrix(e.ctx, n, n / 10, gen);
  double* q = nullptr;
  if (pushZeroMatrix(e.ctx, n, n, false) != 0) std::abort();
  q = reinterpret_cast<double*>(dataAt(e.ctx, 0));
  for (int i = 0; i < n; i++) q[int64_t(i) * n + i] = 1;
  runOnCopies(state, e, 3, 3, natives::riccatiEquation, 'c');
}
BENCHMARK(BM_Care)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
