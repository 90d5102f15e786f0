// erf, gamma, betainc and cdf('norm') over 10^6 elements through their
// built-ins (elements per second). Each iteration copies the arguments to the
// top first, since the element-wise built-ins write into their argument.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/bench_support.h"
#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/distribution_builtin.h"
#include "numerics/analysis/special_builtins.h"
#include "numerics/analysis/special_functions.h"

namespace {

constexpr int Elements = 1000000;

// A row of Elements values spread evenly over [low, high).
void pushRow(EngineContext* ctx, double low, double high) {
  double* re;
  if (pushDoubleMatrix(ctx, 1, Elements, &re, nullptr) != 0) std::abort();
  // The product is formed in double before the division, so nothing is truncated to an integer:
  // over [-3, 3), i = 500000 gives -3 + 3000000 / 1000000 = 0, and the last element is 2.999994,
  // just short of high.
  for (int i = 0; i < Elements; i++) re[i] = low + (high - low) * i / Elements;
}

void pushScalar(EngineContext* ctx, double x) {
  if (pushRealScalar(ctx, x) != 0) std::abort();
}

// The caller pushes the nargin arguments once, in argument order; they stay below the copies, so
// the same values serve each iteration.
void runOnCopies(benchmark::State& state, BenchEngine& e, int nargin,
                 int (*fn)(EngineContext*, int, int, void*), void* data) {
  runBuiltinOnCopies(state, e.ctx, nargin, fn, data, Elements);
}

void BM_Erf(benchmark::State& state) {
  BenchEngine e(int64_t(1) << 28);
  pushRow(e.ctx, -3, 3);
  runOnCopies(state, e, 1, natives::erfBuiltin, reinterpret_cast<void*>(1));
}
BENCHMARK(BM_Erf)->Unit(benchmark::kMillisecond);

void BM_Gamma(benchmark::State& state) {
  BenchEngine e(int64_t(1) << 28);
  // Starting at 0.1 avoids gamma's pole at 0, and staying below 30 keeps the results far from
  // double overflow, which begins past 171.
  pushRow(e.ctx, 0.1, 30);
  runOnCopies(state, e, 1, natives::factorialBuiltin, reinterpret_cast<void*>(1));
}
BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond);

void BM_Betainc(benchmark::State& state) {
  BenchEngine e(int64_t(1) << 28);
  pushRow(e.ctx, 0, 1);
  pushScalar(e.ctx, 2);
  pushScalar(e.ctx, 3);
  // Here data carries a function's address, not a small integer as in the other benchmarks.
  runOnCopies(state, e, 3, natives::betaincBuiltin,
              reinterpret_cast<void*>(&computeIncompleteBeta));
}
BENCHMARK(BM_Betainc)->Unit(benchmark::kMillisecond);

void BM_NormalCdf(benchmark::State& state) {
  BenchEngine e(int64_t(1) << 28);
  uint16_t* name;
  if (pushCharRow(e.ctx, 4, &name) != 0) std::abort();
  const char* text = "norm";
  // The row holds 16-bit units, so each letter is widened; the four fill it and no terminator is
  // written.
  for (int i = 0; i < 4; i++) name[i] = uint16_t(text[i]);
  pushRow(e.ctx, -4, 4);
  runOnCopies(state, e, 2, natives::cdfBuiltin, reinterpret_cast<void*>(intptr_t('c')));
}
BENCHMARK(BM_NormalCdf)->Unit(benchmark::kMillisecond);

}  // namespace
