// The make pass over a chain of N make handlers written as an application
// file ("make x1 = x0 + 1" ... "make xN = x(N-1) + 1"): each iteration
// changes x0, which unsets the whole chain, and runs a handler that reads
// xN, whose make pass recomputes the N items in order. The pass should grow
// about linearly with N (100, 1000, 10000).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/growing_kernel.h"
#include "kernel/app_parser.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/kernel_context.h"

namespace {

std::string chainApplication(int n) {
  std::string text = "variables x0, last\ninit x0 = 0\n";
  for (int i = 1; i <= n; i++) text += "variables x" + std::to_string(i) + "\n";
  for (int i = 1; i <= n; i++) {
    text += "make x" + std::to_string(i) + " = x" + std::to_string(i - 1) + " + 1\n";
  }
  text += "resize x0 = x0 + 1\n";
  text += "idle last = x" + std::to_string(n) + "\n";
  return text;
}

// The handler position (from the header) of the first item of the kind.
int32_t handlerOf(KernelContext* k, int32_t kind) {
  int32_t header = 0, pos = -1;
  if (findInstanceHeaderItem(k, 0, &header) != 0 || findNextItemOfKind(k, 0, &pos, kind) != 0)
    return -1;
  return pos + 2 - header;
}

void makePassOverAChain(benchmark::State& state) {
  const int n = int(state.range(0));
  GrowingKernel kernel(int64_t(16) << 20, int64_t(1) << 30);
  if (!kernel.ok()) {
    state.SkipWithError("no kernel");
    return;
  }
  KernelHandle& handle = kernel.handle;
  std::string text = chainApplication(n);
  int32_t instance = 0;
  if (loadApplicationText(
          &handle, {.name = "chain", .text = text.data(), .textLength = int32_t(text.size())},
          &instance, nullptr, nullptr) != 0 ||
      initInstance(&handle, 0) != 0) {
    state.SkipWithError("the chain does not load");
    return;
  }
  int32_t change = handlerOf(handle.kernel, ItemKindResize);
  int32_t reader = handlerOf(handle.kernel, ItemKindIdle);
  for (auto _ : state) {
    int status =
        runApplicationHandler(&handle, 0, change, {.kind = ItemKindResize, .name = "resize"});
    if (status == 0) {
      status = runApplicationHandler(&handle, 0, reader, {.kind = ItemKindIdle, .name = "idle"});
    }
    if (status != 0) {
      state.SkipWithError("a handler failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(makePassOverAChain)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
