// Calls and scalar loops side by side with Lua 5.4: recursive fib(27)
// through a user function, Collatz lengths for 1..300000 with mod in a while
// loop, x(i) = x(i-1) + 1 over a preallocated row of 3e6, and the scalar
// loop s = s + i*i; s.a = s.a + k on a struct of one field, a while loop
// counting to 2e6 and 1e6 calls of a function of four arguments. Each
// workload runs as Nuvex text (BM_Nvx_*) and, when
// lua5.4 is installed, as the same algorithm in Lua (BM_Lua_*, the files
// under bench/lua, each timing its own work with os.clock), in one run on
// one machine: the ratio of the two times is nvx / Lua.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/script_bench.h"

namespace {

constexpr int64_t Area = int64_t(1) << 22;

const char* const FibSetup =
    "function r = fib(n)\n  if n < 2, r = n; else, r = fib(n-1) + fib(n-2); end\nendfunction\n";

const char* const CollatzBody =
    "total = 0;\n"
    "for k = 1:300000\n"
    "  n = k; c = 0;\n"
    "  while n ~= 1\n"
    "    if mod(n, 2) == 0\n      n = n / 2;\n    else\n      n = 3*n + 1;\n    end\n"
    "    c = c + 1;\n"
    "  end\n"
    "  total = total + c;\n"
    "end\n";

// Runs bench/lua/<name>.lua, which prints the seconds its timed part took.
void runLua(benchmark::State& state, const char* name) {
  if (std::system("command -v lua5.4 > /dev/null 2>&1") != 0) {
    state.SkipWithError("lua5.4 is not installed");
    return;
  }
  const std::string command = std::string("lua5.4 ") + NVX_BENCH_LUA_DIR + "/" + name + ".lua";
  for (auto _ : state) {
    FILE* out = popen(command.c_str(), "r");
    double seconds = -1;
    if (out == nullptr || std::fscanf(out, "%lf", &seconds) != 1) seconds = -1;
    if (out != nullptr && pclose(out) != 0) seconds = -1;
    if (seconds < 0) {
      state.SkipWithError("lua5.4 run failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

}  // namespace

static void BM_Nvx_Fib27(benchmark::State& state) {
  runScriptBenchmark(state, FibSetup, "r = fib(27);", Area);
}
BENCHMARK(BM_Nvx_Fib27)->Unit(benchmark::kMillisecond);

static void BM_Lua_Fib27(benchmark::State& state) { runLua(state, "fib"); }
BENCHMARK(BM_Lua_Fib27)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Nvx_Collatz(benchmark::State& state) {
  runScriptBenchmark(state, "", CollatzBody, Area);
}
BENCHMARK(BM_Nvx_Collatz)->Unit(benchmark::kMillisecond);

static void BM_Lua_Collatz(benchmark::State& state) { runLua(state, "collatz"); }
BENCHMARK(BM_Lua_Collatz)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Nvx_ElementLoop(benchmark::State& state) {
  runScriptBenchmark(state, "x = zeros(1, 3e6);", "for i = 2:3e6\n  x(i) = x(i-1) + 1;\nend\n",
                     int64_t(1) << 26);
}
BENCHMARK(BM_Nvx_ElementLoop)->Unit(benchmark::kMillisecond);

static void BM_Lua_ElementLoop(benchmark::State& state) { runLua(state, "array"); }
BENCHMARK(BM_Lua_ElementLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Nvx_ScalarLoop(benchmark::State& state) {
  runScriptBenchmark(state, "", "s = 0;\nfor i = 1:2e6\n  s = s + i*i;\nend\n", Area);
}
BENCHMARK(BM_Nvx_ScalarLoop)->Unit(benchmark::kMillisecond);

static void BM_Lua_ScalarLoop(benchmark::State& state) { runLua(state, "scalar"); }
BENCHMARK(BM_Lua_ScalarLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Nvx_FieldUpdate(benchmark::State& state) {
  runScriptBenchmark(state, "", "s.a = 0;\nfor k = 1:2e6\n  s.a = s.a + k;\nend\n", Area);
}
BENCHMARK(BM_Nvx_FieldUpdate)->Unit(benchmark::kMillisecond);

static void BM_Lua_FieldUpdate(benchmark::State& state) { runLua(state, "field"); }
BENCHMARK(BM_Lua_FieldUpdate)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Nvx_WhileLoop(benchmark::State& state) {
  runScriptBenchmark(state, "",
                     "k = 0; s = 0;\nwhile k < 2000000\n  k = k + 1;\n  s = s + k;\nend\n", Area);
}
BENCHMARK(BM_Nvx_WhileLoop)->Unit(benchmark::kMillisecond);

static void BM_Lua_WhileLoop(benchmark::State& state) { runLua(state, "while"); }
BENCHMARK(BM_Lua_WhileLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Nvx_CallFourArguments(benchmark::State& state) {
  runScriptBenchmark(state, "function r = f(a, b, c, d)\n  r = a + b + c + d;\nendfunction\n",
                     "s = 0;\nfor k = 1:1e6\n  s = s + f(k, 1, 2, 3);\nend\n", Area);
}
BENCHMARK(BM_Nvx_CallFourArguments)->Unit(benchmark::kMillisecond);

static void BM_Lua_CallFourArguments(benchmark::State& state) { runLua(state, "call4"); }
BENCHMARK(BM_Lua_CallFourArguments)->UseManualTime()->Unit(benchmark::kMillisecond);

// Built-ins called on a field or a cell element, whose count of values is
// known only when it runs (the call goes by name), beside the same call on
// a variable: 1e5 calls each.
static void BM_Nvx_AbsOfField(benchmark::State& state) {
  runScriptBenchmark(state, "s.v = -2;", "n = 0;\nfor k = 1:1e5\n  n = n + abs(s.v);\nend\n", Area);
}
BENCHMARK(BM_Nvx_AbsOfField)->Unit(benchmark::kMillisecond);

static void BM_Nvx_NumelOfCellElement(benchmark::State& state) {
  runScriptBenchmark(state, "d = {1:3, 4:9};",
                     "n = 0;\nfor k = 1:1e5\n  n = n + numel(d{2});\nend\n", Area);
}
BENCHMARK(BM_Nvx_NumelOfCellElement)->Unit(benchmark::kMillisecond);

static void BM_Nvx_StrcmpOfCellElement(benchmark::State& state) {
  runScriptBenchmark(state, "c = {'abc', 'xyz'};",
                     "n = 0;\nfor k = 1:1e5\n  n = n + strcmp(c{1}, 'abc');\nend\n", Area);
}
BENCHMARK(BM_Nvx_StrcmpOfCellElement)->Unit(benchmark::kMillisecond);

static void BM_Nvx_AbsOfVariable(benchmark::State& state) {
  runScriptBenchmark(state, "v = -2;", "n = 0;\nfor k = 1:1e5\n  n = n + abs(v);\nend\n", Area);
}
BENCHMARK(BM_Nvx_AbsOfVariable)->Unit(benchmark::kMillisecond);
