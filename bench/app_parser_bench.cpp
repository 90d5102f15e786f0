// The application-file parser: a generated application of 2,000
// declarations and handlers (variables, init and make items with compiled
// inline code, filtered mouse handlers) parsed into the default instance.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "kernel/app_parser.h"
#include "kernel/kernel_context.h"

namespace {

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
  const int64_t size = int64_t(32) << 20;
  void* block = std::calloc(1, size_t(size));
  KernelHandle handle{};
  if (block == nullptr || createKernel(&handle, block, size, nullptr, LineEndLf) != 0) {
    state.SkipWithError("no kernel");
    std::free(block);
    return;
  }
  KernelHostInterface host{defaultHostDialog, defaultHostBusy, block, size, int64_t(256) << 20};
  setMemoryGrowCallback(handle.kernel, growKernelMemory, &host);
  std::string text = generatedApplication();
  for (auto _ : state) {
    int32_t instance = 0;
    int status =
        loadApplicationText(&handle, &instance, nullptr, "generated", -1, nullptr, text.data(),
                            int32_t(text.size()), false, nullptr, nullptr, nullptr);
    if (status != 0) {
      state.SkipWithError("parse failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  std::free(handle.kernel);
}
BENCHMARK(parseGeneratedApplication)->Unit(benchmark::kMillisecond);

}  // namespace
