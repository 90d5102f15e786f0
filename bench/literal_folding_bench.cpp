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

// The expression of a shape with n operations: text, then the run.
std::string joined(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) text.append(part);
  return text;
}

std::string shape(int64_t kind, int64_t n) {
  switch (kind) {
    case 0:
      return joined({"2", repeated("-", n), "3"});
    case 1:
      return joined({"2", repeated("+", n), "3"});
    case 2:
      return joined({"2-", repeated("-+", n / 2), "3"});
    case 3:
      return joined({"2-", repeated("-~+", n / 3), "3'"});
    case 4:
      return joined({repeated("-(", n / 2), "3", repeated(")", n / 2)});
    case 5:
      return joined({repeated("abs(-", n / 2), "3", repeated(")", n / 2)});
    case 6:
      return joined({repeated("sin(-", n / 2), "0.5", repeated(")", n / 2)});
    case 7:
      return joined({"1", repeated("+-2", n)});
    case 8:
      return joined({"i*", repeated("-", n / 2), "5", repeated("*i", n / 2)});
    default:
      return joined({"x&&", repeated("-", n / 2), "3||", repeated("-", n / 2), "4"});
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
// bracket depth; the other shapes go to the operator stack's nesting limit
// (10,000 pending operators).
void shapes(benchmark::internal::Benchmark* b) {
  static const int64_t nestedSizes[] = {3, 24}, chainSizes[] = {1200, 9600};
  for (int64_t kind = 0; kind <= 9; kind++) {
    const bool nested = kind == 4 || kind == 5 || kind == 6;
    for (int64_t n : nested ? nestedSizes : chainSizes) b->Args({kind, n});
  }
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(compileShape)->Apply(shapes);
