// interp1 of 10^6 sorted queries on 10^4 samples (linear, cubic and
// shape-preserving cubic) and
// inthist over 10^7 uint8 values, through their built-ins (items per second
// are queries or values).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/bench_support.h"
#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/int_class_builtins.h"
#include "numerics/analysis/interpolation_builtins.h"

namespace {

// Times two built-ins called directly on the engine's value stack, without a script. Each runner
// pushes the operands once, in argument order, and every iteration works on copies of them. The
// originals therefore stay on the stack for the next call, and the copying is part of the measured
// time.
constexpr int Samples = 10000;
constexpr int Queries = 1000000;
constexpr int Values = 10000000;

// The caller fills the returned storage straight after the push.
double* pushRow(EngineContext* ctx, int n) {
  double* re;
  if (pushDoubleMatrix(ctx, 1, n, &re, nullptr) != 0) std::abort();
  return re;
}

void pushMethod(EngineContext* ctx, char method) {
  uint16_t* text;
  if (pushCharRow(ctx, 1, &text) != 0) std::abort();
  text[0] = uint16_t(method);
}

void runInterp1(benchmark::State& state, char method) {
  BenchEngine e(int64_t(1) << 28);
  double* x = pushRow(e.ctx, Samples);
  for (int i = 0; i < Samples; i++) x[i] = i * 0.5;
  double* y = pushRow(e.ctx, Samples);
  for (int i = 0; i < Samples; i++) y[i] = (i % 17) * 0.25;
  double* q = pushRow(e.ctx, Queries);
  // The product is evaluated in double from left to right, so it cannot overflow an int. Queries
  // rise from 0 to just under 4999.5, the last sample's x, and so stay within the samples.
  for (int i = 0; i < Queries; i++) q[i] = (Samples - 1) * 0.5 * i / Queries;
  pushMethod(e.ctx, method);
  for (auto _ : state) {
    if (copyValuesToTop(e.ctx, 0, 4) != 0) std::abort();
    if (natives::interp1Builtin(e.ctx, 4, 1, nullptr) != 0) std::abort();
    // Dropping the one result brings the four operands back to the top, where the next copy
    // expects them.
    popValues(e.ctx, 1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * Queries);
}

void BM_Interp1Linear(benchmark::State& state) { runInterp1(state, 'l'); }
BENCHMARK(BM_Interp1Linear)->Unit(benchmark::kMillisecond);

void BM_Interp1Cubic(benchmark::State& state) { runInterp1(state, 'c'); }
BENCHMARK(BM_Interp1Cubic)->Unit(benchmark::kMillisecond);

void BM_Interp1ShapePreserving(benchmark::State& state) { runInterp1(state, 'p'); }
BENCHMARK(BM_Interp1ShapePreserving)->Unit(benchmark::kMillisecond);

void BM_InthistUint8(benchmark::State& state) {
  BenchEngine e(int64_t(1) << 28);
  const int32_t dims[2] = {1, Values};
  void* data;
  if (pushIntegerArray(e.ctx, 2, dims, 1, true, &data) != 0) std::abort();
  auto* v = static_cast<uint8_t*>(data);
  // Unsigned multiplication wraps at 32 bits and the top byte is kept, which scatters neighbouring
  // values: i = 1 gives 158, i = 2 gives 60.
  for (int i = 0; i < Values; i++) v[i] = uint8_t((i * 2654435761u) >> 24);
  if (pushRealScalar(e.ctx, 256) != 0) std::abort();
  for (auto _ : state) {
    if (copyValuesToTop(e.ctx, 0, 2) != 0) std::abort();
    if (natives::inthistBuiltin(e.ctx, 2, 1, nullptr) != 0) std::abort();
    popValues(e.ctx, 1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * Values);
}
BENCHMARK(BM_InthistUint8)->Unit(benchmark::kMillisecond);

}  // namespace
