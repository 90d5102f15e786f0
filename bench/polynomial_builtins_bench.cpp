// polyval of a degree-10 polynomial over 10^6 points (in place in x's
// storage), poly of 100 real and 100 complex roots, and roots of a
// degree-100 polynomial. The arguments are pushed outside the timing; the
// built-ins run on the stack and allocate nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/polynomial_builtins.h"

namespace {

void pushRow(EngineContext* ctx, int n, double scale, bool complex) {
  double *re = nullptr, *im = nullptr;
  if (pushDoubleMatrix(ctx, 1, n, &re, complex ? &im : nullptr) != 0) std::abort();
  uint32_t s = 12345;
  for (int i = 0; i < n; i++) {
    s = s * 1664525u + 1013904223u;
    re[i] = scale * (double(s) / 4294967296.0 - 0.5);
    if (complex) im[i] = re[i] / 2;
  }
}

void clear(EngineContext* ctx, int32_t base) {
  while (ctx->descTop > base) popValues(ctx, 1);
}

using Builtin = int (*)(EngineContext*, int, int, void*);

// Runs fn on nargin fresh arguments from push.
template <typename Push>
void run(benchmark::State& state, int64_t area, Builtin fn, int nargin, Push push, int64_t items) {
  BenchEngine e(area);
  const int32_t base = e.ctx->descTop;
  for (auto _ : state) {
    state.PauseTiming();
    clear(e.ctx, base);
    push(e.ctx);
    state.ResumeTiming();
    if (int st = fn(e.ctx, nargin, 1, nullptr); st != 0) {
      state.SkipWithError(std::to_string(st).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// Real points (argument 0) or complex ones (1).
void BM_PolyvalMillionPoints(benchmark::State& state) {
  const bool complex = state.range(0) != 0;
  run(
      state, int64_t(1) << 28, natives::polyvalBuiltin, 2,
      [complex](EngineContext* ctx) {
        pushRow(ctx, 11, 1, false);
        pushRow(ctx, 1000000, 2, complex);
      },
      1000000);
}
BENCHMARK(BM_PolyvalMillionPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PolyOfHundredRoots(benchmark::State& state) {
  const bool complex = state.range(0) != 0;
  run(
      state, int64_t(1) << 20, natives::polyBuiltin, 1,
      [complex](EngineContext* ctx) { pushRow(ctx, 100, 2, complex); }, 100);
}
BENCHMARK(BM_PolyOfHundredRoots)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RootsOfDegreeHundred(benchmark::State& state) {
  run(
      state, int64_t(1) << 22, natives::rootsBuiltin, 1,
      [](EngineContext* ctx) { pushRow(ctx, 101, 2, false); }, 100);
}
BENCHMARK(BM_RootsOfDegreeHundred)->Unit(benchmark::kMillisecond);

}  // namespace
