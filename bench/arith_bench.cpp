// Element-wise arithmetic: the two-real-scalar fast path that interpreted
// code hits most, and a 1000-element vector sum on the general path.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/bench_support.h"
#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"

namespace {

// A context in a 1 MiB block.
struct Engine : BenchEngine {
  Engine() : BenchEngine(int64_t(1) << 20) {}
};

void BM_ScalarFastPath(benchmark::State& state) {
  Engine e;
  pushRealScalar(e.ctx, 1.0);
  for (auto _ : state) {
    pushRealScalar(e.ctx, 1e-9);
    natives::applyElementwiseArithmetic(e.ctx, '+');
  }
  benchmark::DoNotOptimize(e.ctx->dataBase[0]);
}
BENCHMARK(BM_ScalarFastPath);

// Each iteration copies both operands to the top (as the interpreter does when
// it loads two variables), adds them and pops the result.
void BM_VectorAdd1000(benchmark::State& state) {
  Engine e;
  for (int k = 0; k < 2; k++) {
    double* re;
    pushDoubleMatrix(e.ctx, 1, 1000, &re, nullptr);
    for (int i = 0; i < 1000; i++) re[i] = i;
  }
  for (auto _ : state) {
    copyValuesToTop(e.ctx, 1, 2);
    natives::applyElementwiseArithmetic(e.ctx, '+');
    popValues(e.ctx, 1);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_VectorAdd1000);

}  // namespace
