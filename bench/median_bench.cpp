// The median selection on sorted, reverse-sorted, constant and random lines
// of 1e5 to 1e6 elements: the times should grow about linearly with the
// length on every kind of line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/natives/reduce.h"

namespace {

enum LineKind { Sorted, Reversed, Constant, Random };

std::vector<double> lineOf(LineKind kind, int n) {
  std::vector<double> x(size_t(n), 1.0);
  uint32_t s = 12345;
  for (int i = 0; i < n; i++) {
    s = s * 1664525u + 1013904223u;
    if (kind == Sorted) x[size_t(i)] = i + 1;
    if (kind == Reversed) x[size_t(i)] = n - i;
    if (kind == Random) x[size_t(i)] = double(s) / 4294967296.0;
  }
  return x;
}

// selectMedian reorders its line, so each iteration works on a fresh copy
// (not timed).
void BM_Median(benchmark::State& state) {
  const LineKind kind = LineKind(state.range(0));
  const int n = int(state.range(1));
  const std::vector<double> source = lineOf(kind, n);
  std::vector<double> x;
  for (auto _ : state) {
    state.PauseTiming();
    x = source;
    state.ResumeTiming();
    benchmark::DoNotOptimize(selectMedian(x.data(), n, 1));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Median)
    ->ArgNames({"kind", "n"})
    ->ArgsProduct({{Sorted, Reversed, Constant, Random}, {100000, 300000, 1000000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
