// The application-file parser: a generated application of 2,000
// declarations and handlers (variables, init and make items with compiled
// inline code, filtered mouse handlers) parsed into the default instance.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/growing_kernel.h"
#include "kernel/app_parser.h"
#include "kernel/kernel_context.h"

namespace {

// Three lines for each of 500 indices plus 500 handlers make the 2,000; title, figure and draw
// come on top. For i = 7 the first loop emits "variables v7, w7", "init v7 = 7" and "make w7 = v7
// * 2 + 1".
std::string generatedApplication() {
  std::string text = "title \"Generated\"\n";
  for (int i = 0; i < 500; i++) {
    std::string n = std::to_string(i);
    text += "variables v" + n + ", w" + n + "\n";
    text += "init v" + n + " = " + n + "\n";
    text += "make w" + n + " = v" + n + " * 2 + 1\n";
  }
  text += "figure \"F\"\ndraw plot(1:3)\n";
  for (int i = 0; i < 500; i++) text += "mousedown " + std::to_string(i) + " disp(_x1)\n";
  return text;
}

void parseGeneratedApplication(benchmark::State& state) {
  GrowingKernel kernel(int64_t(32) << 20, int64_t(256) << 20);
  if (!kernel.ok()) {
    state.SkipWithError("no kernel");
    return;
  }
  KernelHandle& handle = kernel.handle;
  // Built once ahead of the loop, so that string building stays out of the timing.
  std::string text = generatedApplication();
  for (auto _ : state) {
    // Zeroed on each pass, so that no load starts from a value the previous one left here.
    int32_t instance = 0;
    int status = loadApplicationText(
        &handle, {.name = "generated", .text = text.data(), .textLength = int32_t(text.size())},
        &instance, nullptr, nullptr);
    if (status != 0) {
      state.SkipWithError("parse failed");
      // SkipWithError does not leave the loop by itself.
      break;
    }
  }
  // Total bytes parsed over the run, from which the library reports throughput.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(parseGeneratedApplication)->Unit(benchmark::kMillisecond);

}  // namespace
