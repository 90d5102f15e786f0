// Large linear-algebra statements run by the script runner, as the first
// call in a fresh runner (the block grows, fresh memory is touched) and as
// a repeated call in a runner that ran it once. The page faults of the
// timed statement (minor faults, getrusage) are reported as a counter.
// Compare with GNU Octave by bench/first_call_compare.py (see README).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "tools/nvx/runner.h"

namespace {

struct Statement {
  const char* name;
  const char* text;
};

const Statement statements[] = {
    {"solve", "x = a \\ b;"}, {"inv", "c = inv(a);"},   {"svd", "s = svd(a);"},
    {"eig", "e = eig(a);"},   {"mtimes", "c = a * a;"},
};

int64_t minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

std::string setupText(int64_t n) {
  const std::string size = std::to_string(n);
  return "rand('seed', 1); a = rand(" + size + "); b = ones(" + size + ", 1);";
}

bool openWithSetup(ScriptRunner* runner, const std::string& setup) {
  RunnerOptions options;  // nothing written: the statements end with ';'
  if (openScriptRunner(runner, options) != 0) return false;
  if (runScriptText(runner, setup.data(), int32_t(setup.size())) == 0) return true;
  closeScriptRunner(runner);
  return false;
}

bool runText(ScriptRunner* runner, const std::string& text) {
  return runScriptText(runner, text.data(), int32_t(text.size())) == 0;
}

// Each iteration: a fresh runner with the setup done (not timed), then the
// statement once.
void firstCall(benchmark::State& state, const Statement& s) {
  const std::string setup = setupText(state.range(0)), text = s.text;
  int64_t faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ScriptRunner runner;
    if (!openWithSetup(&runner, setup)) {
      state.SkipWithError("setup");
      break;
    }
    const int64_t before = minorFaults();
    state.ResumeTiming();
    const bool ok = runText(&runner, text);
    state.PauseTiming();
    faults += minorFaults() - before;
    closeScriptRunner(&runner);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("statement");
      break;
    }
  }
  state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

// One runner that ran the statement twice (the second run settles the
// block the runner keeps); each iteration runs it again.
void repeatedCall(benchmark::State& state, const Statement& s) {
  const std::string setup = setupText(state.range(0)), text = s.text;
  ScriptRunner runner;
  if (!openWithSetup(&runner, setup) || !runText(&runner, text) || !runText(&runner, text)) {
    state.SkipWithError("setup");
    return;
  }
  int64_t faults = 0;
  for (auto _ : state) {
    const int64_t before = minorFaults();
    if (!runText(&runner, text)) {
      state.SkipWithError("statement");
      break;
    }
    faults += minorFaults() - before;
  }
  state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
  closeScriptRunner(&runner);
}

int registerAll() {
  for (const Statement& s : statements) {
    for (const char* kind : {"FirstCall", "RepeatedCall"}) {
      const std::string name = std::string("BM_") + kind + "/" + s.name;
      auto fn = kind[0] == 'F' ? firstCall : repeatedCall;
      benchmark::RegisterBenchmark(name.c_str(), [fn, &s](benchmark::State& st) { fn(st, s); })
          ->Arg(500)
          ->Arg(1000)
          ->Arg(2000)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return 0;
}

[[maybe_unused]] const int registered = registerAll();

}  // namespace
