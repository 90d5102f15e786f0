// str2obj of the dumped text of a random row (about 19 bytes a number),
// run as Nuvex source: its time should grow with the length of the text.
// The block grows in an untimed run first (to about 420 MB at 1.6 million
// numbers) and is kept between runs, so that only str2obj is timed, not the
// growth and shrinking of the block around it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tools/nvx/runner.h"

namespace {

void BM_Str2objOfDumpedRow(benchmark::State& state) {
  const std::string setup = "x = rand(1, " + std::to_string(state.range(0)) + "); s = dumpvar(x);";
  const std::string body = "z = str2obj(s);";
  RunnerOptions options;
  options.initialAreaBytes = int64_t(256) << 20;
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) {
    state.SkipWithError("runner");
    return;
  }
  // The setup and one untimed run grow the block as far as str2obj needs;
  // it is kept from then on.
  runner.keepBlock = true;
  if (runScriptText(&runner, setup.c_str(), int32_t(setup.size())) != 0 ||
      runScriptText(&runner, body.c_str(), int32_t(body.size())) != 0) {
    state.SkipWithError("setup");
  } else {
    const int64_t size = runner.size;
    for (auto _ : state) {
      if (runScriptText(&runner, body.c_str(), int32_t(body.size())) != 0) {
        state.SkipWithError("body");
        break;
      }
    }
    if (runner.size != size) state.SkipWithError("the block grew while timed");
  }
  closeScriptRunner(&runner);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Str2objOfDumpedRow)
    ->Arg(200000)
    ->Arg(800000)
    ->Arg(1600000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
