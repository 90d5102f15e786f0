// Natives that call a function value once per element: arrayfun over a row
// and cellfun over a cell array of 1e5 elements with an anonymous function
// (items are calls).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

constexpr int Count = 100000;

void runCalls(benchmark::State& state, const std::string& setup, const std::string& body) {
  runScriptBenchmark(state, setup, body, int64_t(64) << 20);
  state.SetItemsProcessed(state.iterations() * Count);
}

void BM_ArrayfunAnonymous(benchmark::State& state) {
  runCalls(state, "x = 1:" + std::to_string(Count) + ";", "y = arrayfun(@(v) 2 * v + 1, x);");
}

void BM_CellfunAnonymous(benchmark::State& state) {
  runCalls(state, "c = num2cell(1:" + std::to_string(Count) + ");",
           "y = cellfun(@(v) 2 * v + 1, c);");
}

BENCHMARK(BM_ArrayfunAnonymous)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellfunAnonymous)->Unit(benchmark::kMillisecond);

}  // namespace
