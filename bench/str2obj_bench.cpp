// str2obj of the dumped text of a random row (about 19 bytes a number),
// run as Nuvex source: its time should grow with the length of the text.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

void BM_Str2objOfDumpedRow(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  runScriptBenchmark(state, "x = rand(1, " + n + "); s = dumpvar(x);", "z = str2obj(s);",
                     int64_t(256) << 20, true);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Str2objOfDumpedRow)
    ->Arg(200000)
    ->Arg(800000)
    ->Arg(1600000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
