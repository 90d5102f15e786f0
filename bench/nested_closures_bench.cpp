// Calling a chain of n nested closures, each calling the one it captured:
// f = @(x) x; then n times f = @(x) f(x) + 1. The chain is built and called
// once before the timing (the memory a call needs grows then); an iteration
// is one call of the outermost closure (items are the levels it passes
// through). The arguments run from 500 to 8,000 levels, so the time
// per level shows whether a call costs more the deeper the chain is.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

void BM_NestedClosureCall(benchmark::State& state) {
  const std::string levels = std::to_string(state.range(0));
  runScriptBenchmark(state, "f = @(x) x; for k = 1:" + levels + ", f = @(x) f(x) + 1; end",
                     "y = f(0);", int64_t(64) << 20, true);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_NestedClosureCall)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
