// Running one statement that assigns a data literal of n numbers: a column
// ([1; 2; ...], pasted data), a row, a matrix of two columns, a cell column
// and a cell row, at n = 1e5 and 1e6, and an assignment through a chain of
// n new fields. The time of each should grow about 10 times from 1e5 to
// 1e6 (a column once joined each row to all the rows before it), a little
// more for matrices, whose runs of 4,096 values each copy the values before
// them once more. Each
// iteration runs the text in a runner opened beforehand, compiling it too.
// (The machine's load shows in the wall time: read the CPU time.)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tests/support/repeated_text.h"
#include "tools/nvx/runner.h"

namespace {

using testsupport::repeatedText;

std::string statement(int64_t kind, int64_t n) {
  switch (kind) {
    case 0:
      return "x = [" + repeatedText("1.5", ";", n) + "];";
    case 1:
      return "x = [" + repeatedText("1.5", ",", n) + "];";
    case 2:
      return "x = [" + repeatedText("1,2", ";", n / 2) + "];";
    case 3:
      return "x = {" + repeatedText("1", ";", n) + "};";
    case 4:
      return "x = {" + repeatedText("1", ",", n) + "};";
    default:
      return "z = 0; clear z; z" + repeatedText(".a", "", n / 10) + " = 1;";
  }
}

void runLiteral(benchmark::State& state) {
  const std::string text = statement(state.range(0), state.range(1));
  ScriptRunner runner;
  if (openScriptRunner(&runner, RunnerOptions()) != 0) {
    state.SkipWithError("runner");
    return;
  }
  // The block grows in the first run and stays, so that the runs after it
  // time the literal, not the growth.
  runner.keepBlock = true;
  for (auto _ : state) {
    if (runScriptText(&runner, text.data(), int32_t(text.size())) != 0) {
      state.SkipWithError("text");
      break;
    }
  }
  closeScriptRunner(&runner);
  static const char* const names[] = {"column",      "row",      "two columns",
                                      "cell column", "cell row", "field chain of n/10"};
  state.SetLabel(names[state.range(0)]);
}

void shapes(benchmark::internal::Benchmark* b) {
  for (int64_t kind = 0; kind <= 5; kind++)
    for (int64_t n : {100000, 1000000}) b->Args({kind, n});
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(runLiteral)->Apply(shapes);
