// Compiling one statement whose expression the literal folder rewrites, at
// n and 8n: runs of unary signs (minus, plus, mixed, with ~ and '), nested
// parentheses of signs, nested calls of unary functions, long operator
// chains, runs around i*, and runs after && and || (where folded code stops
// shrinking). The time of each should grow about 8 times from n to 8n.
// Each iteration runs the text in a runner opened beforehand (not timed);
// the statement only assigns, so the time is the compiler's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tools/nvx/runner.h"

namespace {

std::string repeated(const std::string& part, int64_t n) {
  std::string text;
  for (int64_t k = 0; k < n; k++) text += part;
  return text;
}

// The expression of a shape with n operations.
std::string shape(int64_t kind, int64_t n) {
  switch (kind) {
    case 0:
      return "2" + repeated("-", n) + "3";
    case 1:
      return "2" + repeated("+", n) + "3";
    case 2:
      return "2-" + repeated("-+", n / 2) + "3";
    case 3:
      return "2-" + repeated("-~+", n / 3) + "3'";
    case 4:
      return repeated("-(", n / 2) + "3" + repeated(")", n / 2);
    case 5:
      return repeated("abs(-", n / 2) + "3" + repeated(")", n / 2);
    case 6:
      return repeated("sin(-", n / 2) + "0.5" + repeated(")", n / 2);
    case 7:
      return "1" + repeated("+-2", n);
    case 8:
      return "i*" + repeated("-", n / 2) + "5" + repeated("*i", n / 2);
    default:
      return "x&&" + repeated("-", n / 2) + "3||" + repeated("-", n / 2) + "4";
  }
}

void compileShape(benchmark::State& state) {
  const int64_t kind = state.range(0), n = state.range(1);
  const std::string text = "x = 1; y = " + shape(kind, n) + ";";
  ScriptRunner runner;
  RunnerOptions options;
  options.initialAreaBytes = int64_t(1) << 27;
  if (openScriptRunner(&runner, options) != 0) {
    state.SkipWithError("runner");
    return;
  }
  for (auto _ : state) {
    const int status = runScriptText(&runner, text.data(), int32_t(text.size()));
    if (status != 0) {
      state.SkipWithError("text");
      break;
    }
  }
  closeScriptRunner(&runner);
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

// Nested calls and parentheses are held to the statement splitter's
// bracket depth; the other shapes go to the operator stack's.
void shapes(benchmark::internal::Benchmark* b) {
  for (int64_t kind = 0; kind <= 9; kind++) {
    const bool nested = kind == 4 || kind == 5 || kind == 6;
    for (int64_t n : nested ? std::initializer_list<int64_t>{3, 24}
                            : std::initializer_list<int64_t>{1500, 12000})
      b->Args({kind, n});
  }
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(compileShape)->Apply(shapes);
