// Appends run as Nuvex source from the smallest block: x(k) = k, x(end+1),
// c{end+1}, s(k).f past the end and x = [x k]. A grown variable block keeps room to
// spare, so the time per element stays flat from 1e4 to 1e6 elements.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

// The loop with N replaced by the element count; the variable is cleared
// first so that every iteration appends from nothing.
void runAppends(benchmark::State& state, const char* loop) {
  const std::string n = std::to_string(state.range(0));
  std::string body = loop;
  for (size_t at = body.find('N'); at != std::string::npos; at = body.find('N', at + n.size()))
    body.replace(at, 1, n);
  runScriptBenchmark(state, "", body, EngineMinimumAreaBytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AppendIndexed(benchmark::State& state) {
  runAppends(state, "clear x; for k = 1:N, x(k) = k; end");
}

void BM_AppendEnd(benchmark::State& state) {
  runAppends(state, "x = []; for k = 1:N, x(end+1) = k; end");
}

void BM_AppendCell(benchmark::State& state) {
  runAppends(state, "c = {}; for k = 1:N, c{end+1} = k; end");
}

void BM_AppendStructArray(benchmark::State& state) {
  runAppends(state, "s = struct('f', 0); for k = 2:N, s(k).f = k; end");
}

void BM_AppendConcatenation(benchmark::State& state) {
  runAppends(state, "x = []; for k = 1:N, x = [x k]; end");
}

}  // namespace

BENCHMARK(BM_AppendIndexed)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendEnd)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendCell)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendStructArray)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendConcatenation)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
