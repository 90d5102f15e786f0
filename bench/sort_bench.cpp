// Sorting and sets over 1e6 elements: the Shell-sort kernel on doubles; the
// sort native on double rows with and without the permutation output and on
// int32 and single rows; unique and ismember of double rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/sets.h"
#include "engine/natives/sort.h"
#include "numerics/linalg/sorting.h"

namespace {

constexpr int Count = 1000000;

// Pseudo-random doubles in [0, 1), the same on every run.
std::vector<double> randomDoubles() {
  std::vector<double> x(Count);
  uint32_t s = 12345;
  for (double& v : x) {
    s = s * 1664525u + 1013904223u;
    v = double(s) / 4294967296.0;
  }
  return x;
}

// A context in a 256 MiB block: the row, its permutation and the set
// operations' intermediate values.
struct Engine : BenchEngine {
  Engine() : BenchEngine(int64_t(1) << 28) {}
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
BENCHMARK(BM_ShellSortDoubles)->Unit(benchmark::kMillisecond);

// The element classes of the sort native.
enum RowClass { RowDouble, RowInt32, RowSingle };

// Pushes a 1 x Count row of the class holding the source's values (scaled
// to integers for int32).
void pushRow(EngineContext* ctx, RowClass cls, const std::vector<double>& source) {
  const int32_t dims[2] = {1, Count};
  if (cls == RowDouble) {
    double* re;
    if (pushDoubleMatrix(ctx, 1, Count, &re, nullptr)) std::abort();
    std::memcpy(re, source.data(), sizeof(double) * Count);
  } else if (cls == RowSingle) {
    float* re;
    if (pushSingleArray(ctx, 2, dims, &re, nullptr)) std::abort();
    for (int i = 0; i < Count; i++) re[i] = float(source[size_t(i)]);
  } else {
    void* data;
    if (pushIntegerArray(ctx, 2, dims, 4, false, &data)) std::abort();
    int32_t* v = static_cast<int32_t*>(data);
    for (int i = 0; i < Count; i++) v[i] = int32_t(source[size_t(i)] * 2e9 - 1e9);
  }
}

// Arguments: the class, the output count.
void BM_SortNative(benchmark::State& state) {
  const std::vector<double> source = randomDoubles();
  const RowClass cls = RowClass(state.range(0));
  const int nargout = int(state.range(1));
  Engine e;
  for (auto _ : state) {
    state.PauseTiming();
    pushRow(e.ctx, cls, source);
    state.ResumeTiming();
    if (natives::sort(e.ctx, 1, nargout)) std::abort();
    state.PauseTiming();
    popValues(e.ctx, nargout);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_SortNative)
    ->ArgNames({"class", "nargout"})
    ->Args({RowDouble, 1})
    ->Args({RowDouble, 2})
    ->Args({RowInt32, 1})
    ->Args({RowSingle, 1})
    ->Unit(benchmark::kMillisecond);

// Values drawn from 1000 distinct ones, so that runs of equal values form.
std::vector<double> repeatingDoubles() {
  std::vector<double> x = randomDoubles();
  for (double& v : x) v = double(int(v * 1000));
  return x;
}

// Arguments: the output count of unique.
void BM_Unique(benchmark::State& state) {
  const std::vector<double> source = repeatingDoubles();
  const int nargout = int(state.range(0));
  Engine e;
  for (auto _ : state) {
    state.PauseTiming();
    pushRow(e.ctx, RowDouble, source);
    state.ResumeTiming();
    if (natives::unique(e.ctx, nargout)) std::abort();
    state.PauseTiming();
    popValues(e.ctx, nargout);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_Unique)->ArgName("nargout")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// ismember of 1e6 elements in a set of 500 values.
void BM_IsMember(benchmark::State& state) {
  const std::vector<double> source = repeatingDoubles();
  Engine e;
  for (auto _ : state) {
    state.PauseTiming();
    pushRow(e.ctx, RowDouble, source);
    double* s;
    if (pushDoubleMatrix(e.ctx, 1, 500, &s, nullptr)) std::abort();
    for (int i = 0; i < 500; i++) s[i] = 2 * i;
    state.ResumeTiming();
    if (natives::ismember(e.ctx)) std::abort();
    state.PauseTiming();
    popValues(e.ctx, 1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_IsMember)->Unit(benchmark::kMillisecond);

}  // namespace
