// The element-wise Hamilton product of two 10^6-element quaternion arrays
// and rpy2q over 10^6 angle triples, through their built-ins (elements per
// second). Each iteration works on copies of the arguments, since the
// product writes into an operand.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_support.h"
#include "builtin_tables/engine_tables.h"
#include "engine/core/stack_ops.h"
#include "engine/core/tables.h"
#include "numerics/analysis/quaternion_array.h"
#include "numerics/analysis/quaternion_builtins.h"

namespace {

constexpr int Elements = 1000000;

// An engine with its tables and the quaternion type current.
void prepare(BenchEngine& e) {
  if (registerEngineTables(e.ctx) != 0) std::abort();
  const BuiltinRecord* r = findBuiltinRecord(e.ctx, "quaternion", nullptr, 0, nullptr);
  if (r == nullptr) std::abort();
  e.ctx->runningExtensionType = getRecordExtensionTypeId(e.ctx, r);
}

void pushQuaternionRow(EngineContext* ctx, double seed) {
  const int32_t dims[2] = {1, Elements};
  double* c[4];
  if (pushQuaternionArray(ctx, 2, dims, &c[0], &c[1], &c[2], &c[3]) != 0) std::abort();
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < Elements; i++) c[k][i] = seed + 1e-6 * i - 0.25 * k;
}

void pushAngles(EngineContext* ctx, double scale) {
  double* re;
  if (pushDoubleMatrix(ctx, 1, Elements, &re, nullptr) != 0) std::abort();
  for (int i = 0; i < Elements; i++) re[i] = scale * i / Elements;
}

void runOnCopies(benchmark::State& state, BenchEngine& e, int nargin,
                 int (*fn)(EngineContext*, int, int, void*), void* data) {
  runBuiltinOnCopies(state, e.ctx, nargin, fn, data, Elements);
}

void BM_QuaternionTimes(benchmark::State& state) {
  BenchEngine e(int64_t(1) << 30);
  prepare(e);
  pushQuaternionRow(e.ctx, 1);
  pushQuaternionRow(e.ctx, -0.5);
  runOnCopies(state, e, 2, natives::quaternionLdivide, reinterpret_cast<void*>(intptr_t('t')));
}
BENCHMARK(BM_QuaternionTimes)->Unit(benchmark::kMillisecond);

void BM_Rpy2q(benchmark::State& state) {
  BenchEngine e(int64_t(1) << 30);
  prepare(e);
  pushAngles(e.ctx, 3);
  pushAngles(e.ctx, 1.5);
  pushAngles(e.ctx, -3);
  runOnCopies(state, e, 3, natives::rpy2q, nullptr);
}
BENCHMARK(BM_Rpy2q)->Unit(benchmark::kMillisecond);

}  // namespace
