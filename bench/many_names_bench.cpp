// Loading and starting an application with many names: n variables in one
// variables statement, or n init lines declaring them, parsed into the
// default instance and its init handlers run (once first, untimed, to grow
// the block); the time per name stays about the same as n grows.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/growing_kernel.h"
#include "kernel/app_parser.h"
#include "kernel/instances.h"
#include "kernel/kernel_context.h"

namespace {

std::string manyVariables(int64_t n) {
  std::string text = "title \"Many\"\nvariables v0";
  for (int64_t i = 1; i < n; i++) text += ", v" + std::to_string(i);
  return text + "\ninit v0 = 1\n";
}

std::string manyInitLines(int64_t n) {
  std::string text = "title \"Many\"\nvariables _implicit\n";
  for (int64_t i = 0; i < n; i++) text += "init v" + std::to_string(i) + " = 1\n";
  return text;
}

void load(benchmark::State& state, const std::string& text) {
  GrowingKernel kernel(int64_t(32) << 20, int64_t(1) << 30);
  if (!kernel.ok()) {
    state.SkipWithError("no kernel");
    return;
  }
  auto once = [&]() {
    int32_t instance = 0;
    int status = loadApplicationText(
        &kernel.handle, {.name = "many", .text = text.data(), .textLength = int32_t(text.size())},
        &instance, nullptr, nullptr);
    return status != 0 ? status : initInstance(&kernel.handle, instance);
  };
  // Once untimed, so that the block's growth is not measured.
  if (once() != 0) {
    state.SkipWithError("load or start failed");
    return;
  }
  for (auto _ : state) {
    if (once() != 0) {
      state.SkipWithError("load or start failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void loadManyVariables(benchmark::State& state) { load(state, manyVariables(state.range(0))); }
BENCHMARK(loadManyVariables)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

void loadManyInitLines(benchmark::State& state) { load(state, manyInitLines(state.range(0))); }
BENCHMARK(loadManyInitLines)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

}  // namespace
