// Element loops over cells and struct arrays, run as Nuvex source: reading
// and filling c{k} and s(k).a for every k in order, and growing a cell. With the walk resuming
// where the previous access stopped, the time per element stays flat from
// 1e4 to 1e5 elements.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

// The setup and the loop with N replaced by the element count.
void runLoop(benchmark::State& state, const char* setup, const char* loop) {
  const std::string n = std::to_string(state.range(0));
  auto expand = [&](const char* text) {
    std::string s = text;
    for (size_t at = s.find('N'); at != std::string::npos; at = s.find('N', at + n.size()))
      s.replace(at, 1, n);
    return s;
  };
  runScriptBenchmark(state, expand(setup), expand(loop), int64_t(64) << 20);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadCellElements(benchmark::State& state) {
  runLoop(state, "c = num2cell(1:N);", "t = 0; for k = 1:N, t = t + c{k}; end");
}

void BM_FillCellElements(benchmark::State& state) {
  runLoop(state, "c = num2cell(zeros(1, N));", "for k = 1:N, c{k} = k; end");
}

void BM_ReadStructArrayField(benchmark::State& state) {
  runLoop(state, "s = structarray('a', num2cell(1:N), 'b', num2cell(1:N));",
          "t = 0; for k = 1:N, t = t + s(k).a; end");
}

void BM_FillStructArrayField(benchmark::State& state) {
  runLoop(state, "s = structarray('a', num2cell(zeros(1, N)), 'b', num2cell(1:N));",
          "for k = 1:N, s(k).a = k; end");
}

// A cell filled from empty, one element past its end at a time, as c{k} = k
// and as c(k) = {k}: each append takes about the same time whatever the
// length, so 320,000 appends stay well within a second.
void BM_AppendCellElementsByBraces(benchmark::State& state) {
  runLoop(state, "", "c = {}; for k = 1:N, c{k} = k; end");
}

void BM_AppendCellElementsByParentheses(benchmark::State& state) {
  runLoop(state, "", "c = {}; for k = 1:N, c(k) = {k}; end");
}

// The elements of a cell joined into one row: [c{:}] of numbers takes
// time in proportion to their count (the values' data are not looked up one
// by one from the top of the stack).
void BM_JoinCellElements(benchmark::State& state) {
  runLoop(state, "c = num2cell(1:N);", "v = [c{:}];");
}

// The same for the other classes, whose values are brought to the first
// one's class: values already of that class are found by one walk in order.
void BM_JoinCellElementsOf(benchmark::State& state, const char* setup) {
  runLoop(state, setup, "v = [c{:}];");
}

BENCHMARK(BM_ReadCellElements)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillCellElements)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStructArrayField)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillStructArrayField)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_JoinCellElements)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JoinCellElementsOf, char, "c = num2cell(char(mod(1:N, 900) + 100));")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JoinCellElementsOf, int8, "c = num2cell(int8(mod(1:N, 200) - 100));")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JoinCellElementsOf, single, "c = num2cell(single(1:N));")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JoinCellElementsOf, logical, "c = num2cell(mod(1:N, 3) == 0);")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_AppendCellElementsByBraces)->Arg(40000)->Arg(320000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendCellElementsByParentheses)
    ->Arg(40000)
    ->Arg(320000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
