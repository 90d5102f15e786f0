// Compiling (and running) a text of n assignments to n distinct variables:
// as a script, whose variables live in the base frame, and as the body of a
// function called once. Each iteration starts a fresh runner (not timed), so
// that the names are new and the function is compiled again. A unit holds
// at most 32767 variables (slots are 16-bit operands): a text of more is
// refused, and how soon is measured too. The runner starts with room for the
// largest text, so that no growth of its block is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/compiler/scan.h"
#include "tools/nvx/runner.h"

namespace {

std::string assignments(int64_t n) {
  std::string text;
  for (int64_t k = 1; k <= n; k++)
    text.append("v")
        .append(std::to_string(k))
        .append(" = ")
        .append(std::to_string(k))
        .append(";\n");
  return text;
}

// Runs the text in a fresh runner at each iteration; `expected` is the
// status the run must end with.
void runFresh(benchmark::State& state, const std::string& text, int expected = 0) {
  for (auto _ : state) {
    state.PauseTiming();
    ScriptRunner runner;
    RunnerOptions options;
    options.initialAreaBytes = int64_t(1) << 26;
    if (openScriptRunner(&runner, options) != 0) {
      state.SkipWithError("runner");
      break;
    }
    state.ResumeTiming();
    const int status = runScriptText(&runner, text.data(), int32_t(text.size()));
    state.PauseTiming();
    closeScriptRunner(&runner);
    state.ResumeTiming();
    if (status != expected) {
      state.SkipWithError("text");
      break;
    }
  }
  state.SetComplexityN(state.range(0));
}

// Counts up to nearly the most a unit holds (a script's base frame also
// has "ans").
void variableCounts(benchmark::internal::Benchmark* b) {
  for (int64_t n : {4000, 8000, 16000, 32000}) b->Arg(n);
  b->Complexity()->Unit(benchmark::kMillisecond);
}

}  // namespace

static void BM_ScriptVariables(benchmark::State& state) {
  runFresh(state, assignments(state.range(0)));
}
BENCHMARK(BM_ScriptVariables)->Apply(variableCounts);

static void BM_FunctionVariables(benchmark::State& state) {
  runFresh(state, "f()\nfunction f()\n" + assignments(state.range(0)) + "endfunction\n");
}
BENCHMARK(BM_FunctionVariables)->Apply(variableCounts);

// One variable more than a unit holds: the script is refused at its
// 32768th name rather than compiled.
static void BM_ScriptPastAUnitsVariables(benchmark::State& state) {
  runFresh(state, assignments(state.range(0)), CompileErrorVarTableOverflow);
}
BENCHMARK(BM_ScriptPastAUnitsVariables)->Arg(40000)->Unit(benchmark::kMillisecond);
