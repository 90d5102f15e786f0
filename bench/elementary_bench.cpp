// Elementary functions in place over 1e6 real elements: exp, sin and sqrt of
// non-negative values, and log of negative ones, which turns the value
// complex.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/elementary.h"

namespace {

constexpr int Count = 1000000;

// A context in a 256 MiB block, whose data area (an eighth) holds the
// argument and its imaginary parts.
struct Engine : BenchEngine {
  Engine() : BenchEngine(int64_t(1) << 28) {}
};

// Values spread over (0, 10], negated when negative is set.
std::vector<double> sourceValues(bool negative) {
  std::vector<double> x(Count);
  for (int i = 0; i < Count; i++) x[size_t(i)] = (negative ? -10.0 : 10.0) * (i + 1) / Count;
  return x;
}

// Times fn on a fresh 1 x Count row per iteration; the copy is not timed.
void runOnRow(benchmark::State& state, bool negative, int (*fn)(EngineContext*, int),
              int selector) {
  const std::vector<double> source = sourceValues(negative);
  Engine e;
  for (auto _ : state) {
    state.PauseTiming();
    double* re;
    if (pushDoubleMatrix(e.ctx, 1, Count, &re, nullptr)) std::abort();
    std::memcpy(re, source.data(), sizeof(double) * Count);
    state.ResumeTiming();
    if (fn(e.ctx, selector)) std::abort();
    state.PauseTiming();
    popValues(e.ctx, 1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Count);
}

int trigonometric(EngineContext* ctx, int selector) {
  return natives::computeTrigonometric(ctx, selector, 0);
}

void BM_Exp(benchmark::State& state) {
  runOnRow(state, false, natives::computeExpLogSqrt, ExpLogExp);
}
void BM_Sin(benchmark::State& state) { runOnRow(state, false, trigonometric, ElementarySin); }
void BM_Sqrt(benchmark::State& state) {
  runOnRow(state, false, natives::computeExpLogSqrt, ExpLogSqrt);
}
void BM_LogOfNegatives(benchmark::State& state) {
  runOnRow(state, true, natives::computeExpLogSqrt, ExpLogLog);
}
BENCHMARK(BM_Exp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqrt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogOfNegatives)->Unit(benchmark::kMillisecond);

}  // namespace
