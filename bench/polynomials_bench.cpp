// conv of two rows of 10^4 elements, filter of 10^6 samples by a 5th-order
// filter, and conv2 of a 500 x 500 matrix by a 5 x 5 kernel. The arguments
// are pushed outside the timing; the native runs on the stack.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/value_stack.h"
#include "engine/natives/polynomials.h"

namespace {

// Times conv, filter and conv2 by calling the natives directly on an engine's value stack. Every
// iteration stops the clock, pops the stack down to the level recorded before the loop, pushes new
// arguments and restarts the clock, so results of one call don't pile up under the next. The
// generated matrices start from a fixed seed, so each run works on the same numbers.
void pushMatrix(EngineContext* ctx, int rows, int columns, double scale) {
  double* re = nullptr;
  if (pushDoubleMatrix(ctx, rows, columns, &re, nullptr) != 0) std::abort();
  uint32_t s = 12345;
  for (int64_t i = 0; i < int64_t(rows) * columns; i++) {
    s = s * 1664525u + 1013904223u;
    // The 32-bit state wraps by itself, so the quotient lies in [0, 1) and the element in
    // [-scale/2, scale/2); a state of 0 with scale 2 gives -1.
    re[i] = scale * (double(s) / 4294967296.0 - 0.5);
  }
}

void pushRowOf(EngineContext* ctx, const std::vector<double>& xs) {
  double* re = nullptr;
  if (pushDoubleMatrix(ctx, 1, int(xs.size()), &re, nullptr) != 0) std::abort();
  for (size_t i = 0; i < xs.size(); i++) re[i] = xs[i];
}

void clear(EngineContext* ctx, int32_t base) {
  while (ctx->descTop > base) popValues(ctx, 1);
}

void BM_ConvRows(benchmark::State& state) {
  BenchEngine e(int64_t(1) << 25);
  const int32_t base = e.ctx->descTop;
  const int n = 10000;
  for (auto _ : state) {
    state.PauseTiming();
    clear(e.ctx, base);
    pushMatrix(e.ctx, 1, n, 1);
    pushMatrix(e.ctx, 1, n, 2);
    state.ResumeTiming();
    if (natives::conv(e.ctx, 2) != 0) std::abort();
  }
  // Counts element pairs, 10^8 per call, however conv reaches its result.
  state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_ConvRows)->Unit(benchmark::kMillisecond);

void BM_FilterFifthOrder(benchmark::State& state) {
  BenchEngine e(int64_t(1) << 28);
  const int32_t base = e.ctx->descTop;
  const int n = 1000000;
  for (auto _ : state) {
    state.PauseTiming();
    clear(e.ctx, base);
    pushRowOf(e.ctx, {0.1, 0.2, 0.3, 0.2, 0.1, 0.05});
    // Six coefficients make order five, and the leading 1 means that scaling by it changes
    // nothing.
    pushRowOf(e.ctx, {1, -0.5, 0.25, -0.125, 0.0625, -0.03125});
    pushMatrix(e.ctx, 1, n, 1);
    state.ResumeTiming();
    if (int st = natives::filter(e.ctx, 3, 1); st != 0) {
      state.SkipWithError(std::to_string(st).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FilterFifthOrder)->Unit(benchmark::kMillisecond);

void BM_Conv2(benchmark::State& state) {
  BenchEngine e(int64_t(1) << 27);
  const int32_t base = e.ctx->descTop;
  for (auto _ : state) {
    state.PauseTiming();
    clear(e.ctx, base);
    pushMatrix(e.ctx, 500, 500, 1);
    pushMatrix(e.ctx, 5, 5, 1);
    state.ResumeTiming();
    if (natives::conv2(e.ctx, 2) != 0) std::abort();
  }
  // The full result has 500 + 5 - 1 = 504 rows and columns; each element is counted as 25
  // products, also at the borders where the kernel overlaps less.
  state.SetItemsProcessed(state.iterations() * 504 * 504 * 25);
}
BENCHMARK(BM_Conv2)->Unit(benchmark::kMillisecond);

}  // namespace
