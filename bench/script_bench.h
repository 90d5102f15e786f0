// Benchmarks of Nuvex source run by the script runner: a setup text run
// once, then one text timed per iteration. With warmUp the text runs once
// before the timing, so that the memory it needs has grown already.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tools/nvx/runner.h"

inline void runScriptBenchmark(benchmark::State& state, const std::string& setup,
                               const std::string& body, const RunnerOptions& options,
                               bool warmUp = false) {
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) {
    state.SkipWithError("runner");
    return;
  }
  if (runScriptText(&runner, setup.c_str(), int32_t(setup.size())) != 0 ||
      (warmUp && runScriptText(&runner, body.c_str(), int32_t(body.size())) != 0)) {
    state.SkipWithError("setup");
  } else {
    for (auto _ : state) {
      if (runScriptText(&runner, body.c_str(), int32_t(body.size())) != 0) {
        state.SkipWithError("body");
        break;
      }
    }
  }
  closeScriptRunner(&runner);
}

inline void runScriptBenchmark(benchmark::State& state, const std::string& setup,
                               const std::string& body, int64_t areaBytes, bool warmUp = false) {
  RunnerOptions options;
  options.initialAreaBytes = areaBytes;
  runScriptBenchmark(state, setup, body, options, warmUp);
}

// A script benchmark over a size: every N of the setup and the body becomes
// the benchmark's range(0), and the items processed are that many a run.
// The engine starts from its smallest area, so growth is part of the cost.
inline void runSizedScriptBenchmark(benchmark::State& state, const char* setup, const char* body) {
  const std::string n = std::to_string(state.range(0));
  auto expand = [&](std::string text) {
    for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at + n.size()))
      text.replace(at, 1, n);
    return text;
  };
  runScriptBenchmark(state, expand(setup), expand(body), EngineMinimumAreaBytes, true);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The setup of a loop of degree n with its dynamics scaled by a: real poles
// -a/4 ... -(n - 2) a/4 and a lightly damped pair at +-a j as den; num as
// given (Nuvex source that may use a and den).
inline std::string scaledLoopSetup(int degree, double a, const std::string& num) {
  return "n = " + std::to_string(degree) + "; a = " + std::to_string(a) +
         "; r = a * [-(1:n-2) / 4, -0.01 + 1i, -0.01 - 1i]; den = real(poly(r)); num = " + num +
         ";";
}
