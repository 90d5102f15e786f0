// Large cells: a loop of reads at random positions of a cell of n numbers
// (1.5e5, 6e5, 2.4e6), and a cell nested in itself n levels deep (1.6e4,
// 2e5) by x = {x} in a loop. Both should grow linearly: a read that walks
// the records before it, or a wrap that copies the whole nest, shows here
// as a quadratic curve. bench/octave/large_cells.m times the same loops.
#include <benchmark/benchmark.h>

#include "bench/script_bench.h"

namespace {

void BM_RandomCellReads(benchmark::State& state) {
  runSizedScriptBenchmark(state, "rand('seed', 9); c = num2cell(1:N); [~, p] = sort(rand(1, N));",
                          "s = 0; for k = 1:N, s = s + c{p(k)}; end");
}
BENCHMARK(BM_RandomCellReads)
    ->Arg(150000)
    ->Arg(600000)
    ->Arg(2400000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_NestedCells(benchmark::State& state) {
  runSizedScriptBenchmark(state, "", "c = {}; for k = 1:N, c = {c}; end");
}
BENCHMARK(BM_NestedCells)->Arg(16000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
