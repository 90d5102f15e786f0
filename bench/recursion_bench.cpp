// Deep recursion: a chain of n nested calls, each with a variable of its
// own. Entering a frame costs the same at any depth, so the time grows with
// n (100,000 costs about 4 times 25,000), not with its square.
#include <string>

#include "bench/script_bench.h"

static void BM_RecursionDepth(benchmark::State& state) {
  const std::string depth = std::to_string(state.range(0));
  runScriptBenchmark(
      state, "recursionlimit(" + depth + " + 10);",
      "d(" + depth +
          ");\n"
          "function r = d(n)\n  if n == 0, r = 0; else, r = 1 + d(n - 1); end\nendfunction\n",
      int64_t(1) << 20);
}
BENCHMARK(BM_RecursionDepth)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
