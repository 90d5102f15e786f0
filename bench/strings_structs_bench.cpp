// String search and replacement over a 1e6-character text, and conversions
// between a 1e5-element struct array and cells, run as Nuvex source.
#include <benchmark/benchmark.h>

#include "bench/script_bench.h"

namespace {

// The warm-up flag keeps its default of false, so if a statement needs more memory than the
// initial 128 MiB, that growth falls into the timed runs.
void runStatement(benchmark::State& state, const char* setup, const char* statement) {
  runScriptBenchmark(state, setup, statement, int64_t(128) << 20);
}

// Each 'abcab' holds 'ab' twice and 'ca' once, and no match spans two repeats: strfind finds
// 400000 places, while strrep makes 200000 replacements and lengthens the text to 1200000
// characters.
const char* const Text = "t = repmat('abcab', 1, 200000);";

void BM_StrfindText(benchmark::State& state) { runStatement(state, Text, "p = strfind(t, 'ab');"); }
void BM_StrrepText(benchmark::State& state) {
  runStatement(state, Text, "r = strrep(t, 'ca', 'XYZ');");
}

// The setup also builds c, so that cell2struct is timed without the conversion that makes its
// input.
const char* const Structs =
    "s = structarray('a', num2cell(1:100000), 'b', num2cell(1:100000));"
    "c = struct2cell(s);";

void BM_Struct2cell(benchmark::State& state) {
  runStatement(state, Structs, "x = struct2cell(s);");
}
void BM_Cell2struct(benchmark::State& state) {
  runStatement(state, Structs, "y = cell2struct(c, {'a', 'b'}, 1);");
}

BENCHMARK(BM_StrfindText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrrepText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Struct2cell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cell2struct)->Unit(benchmark::kMillisecond);

}  // namespace
