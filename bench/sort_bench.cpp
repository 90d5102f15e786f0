// Sorting: the Shell-sort kernel on 1e5 doubles, and the sort native on a
// 1e5-element row with and without the permutation output.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/sort.h"
#include "numerics/linalg/sorting.h"

namespace {

constexpr int Count = 100000;

// Pseudo-random doubles, the same on every run.
std::vector<double> randomDoubles() {
  std::vector<double> x(Count);
  uint32_t s = 12345;
  for (double& v : x) {
    s = s * 1664525u + 1013904223u;
    v = double(s) / 4294967296.0;
  }
  return x;
}

// A context in a 16 MiB block.
struct Engine : BenchEngine {
  Engine() : BenchEngine(int64_t(1) << 24) {}
};

void BM_ShellSortDoubles(benchmark::State& state) {
  const std::vector<double> source = randomDoubles();
  std::vector<double> x(source.size());
  for (auto _ : state) {
    state.PauseTiming();
    x = source;
    state.ResumeTiming();
    shellSortDoubles(x.data(), Count, 1, false);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_ShellSortDoubles);

void BM_SortNative(benchmark::State& state) {
  const std::vector<double> source = randomDoubles();
  const int nargout = int(state.range(0));
  Engine e;
  for (auto _ : state) {
    state.PauseTiming();
    double* re;
    if (pushDoubleMatrix(e.ctx, 1, Count, &re, nullptr)) std::abort();
    std::memcpy(re, source.data(), sizeof(double) * Count);
    state.ResumeTiming();
    if (sort(e.ctx, 1, nargout)) std::abort();
    state.PauseTiming();
    popValues(e.ctx, nargout);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_SortNative)->Arg(1)->Arg(2);

}  // namespace
