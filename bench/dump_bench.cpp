// Dumping a 1000 x 1000 random matrix as source text (about 19 MB of text),
// into a value and to a discarded descriptor, run as Nuvex source.
#include <benchmark/benchmark.h>

#include "bench/script_bench.h"

namespace {

// The first dump grows the block; the timed ones find it grown.
const char* const Matrix = "m = rand(1000, 1000); t = dumpvar(m);";

void BM_DumpvarRandomMatrixToValue(benchmark::State& state) {
  runScriptBenchmark(state, Matrix, "t = dumpvar(m);", int64_t(256) << 20);
}

void BM_DumpvarRandomMatrixToStream(benchmark::State& state) {
  runScriptBenchmark(state, Matrix, "dumpvar(1, 'm', m);", int64_t(256) << 20);
}

BENCHMARK(BM_DumpvarRandomMatrixToValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpvarRandomMatrixToStream)->Unit(benchmark::kMillisecond);

}  // namespace
