// The kernel's handler runner: one handler with three inputs and two
// outputs, and a make pass over a chain of 50 make handlers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/library/library.h"
#include "engine/vm/functable.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"

namespace {

// A kernel in an 8 MiB block with one application "app" (instance 1).
struct Kernel {
  // Leaves a named instance with its header item in place but no handlers or code; each benchmark
  // adds those through var, handler and load.
  Kernel() {
    block = std::calloc(1, Size);
    if (createKernel(&handle, block, Size, nullptr, LineEndLf) != 0) std::abort();
    if (newInstance(handle.kernel, &id) != 0) std::abort();
    int32_t at;
    appendItem(handle.kernel, ItemKindInstanceHeader, InstanceHeaderItemWords, &at);
    // Kept because handler() gives positions relative to this item.
    header = at;
    getItemStore(handle.kernel)[at + 2] = id;
    setInstanceName(handle.kernel, id, "app", 3);
  }
  ~Kernel() { std::free(block); }
  int32_t name(const char* text) {
    int32_t n;
    addName(getNameTable(handle.kernel), text, 0, &n);
    return n;
  }
  // Registers the name as a variable of the instance too; names of functions go through name()
  // alone.
  int32_t var(const char* text) {
    int32_t v = name(text);
    addInstanceVariable(getVariableStore(handle.kernel), id, v, 0);
    return v;
  }
  // A handler item; its position from the header.
  int32_t handler(int32_t kind, int32_t function, const std::vector<int32_t>& outputs,
                  const std::vector<int32_t>& inputs) {
    // Two leading item words, the function and the two counts make the 5. For f with inputs a, b,
    // c and outputs p, q that is 10 words: w[3] = 3, w[4] = 2, p and q at w[5], then a, b, c at
    // w[7].
    int32_t words = 5 + int32_t(outputs.size() + inputs.size()), at;
    if (appendItem(handle.kernel, kind, words, &at) != 0) std::abort();
    int32_t* w = getItemStore(handle.kernel) + at;
    w[2] = function;
    w[3] = int32_t(inputs.size());
    w[4] = int32_t(outputs.size());
    std::memcpy(w + 5, outputs.data(), outputs.size() * 4);
    std::memcpy(w + 5 + outputs.size(), inputs.data(), inputs.size() * 4);
    // Skips the two leading words, so the result points at the function word, counted from the
    // header. The run functions below take this form.
    return at + 2 - header;
  }
  void load(const std::string& text) {
    EngineContext* engine = getKernelEngine(handle.kernel);
    int32_t library;
    if (findOrAddLibrary(engine, "_OV_app", 7, true, &library) != 0 ||
        loadLibraryText(engine, library, text.data(), int32_t(text.size()), nullptr, 1, false, true,
                        false) != 0) {
      std::abort();
    }
    setInstanceLibraryId(handle.kernel, id, library);
    // Follows the addition of the variables: both benchmarks call var() before load().
    resetInstanceVariables(getVariableStore(handle.kernel), id);
  }
  static constexpr int64_t Size = int64_t(8) << 20;
  // The destructor frees this pointer, so the kernel must stay in the block it was created in.
  void* block;
  KernelHandle handle{};
  int32_t id = -1;
  int32_t header = 0;
};

void handlerWithThreeInputsAndTwoOutputs(benchmark::State& state) {
  Kernel k;
  int32_t a = k.var("a"), b = k.var("b"), c = k.var("c"), p = k.var("p"), q = k.var("q");
  int32_t h = k.handler(ItemKindResize, k.name("f"), {p, q}, {a, b, c});
  k.load("function [p, q] = f(a, b, c)\n p = a + b; q = b + c;\nendfunction\n");
  for (auto _ : state) {
    int status =
        runApplicationHandler(&k.handle, k.id, h, {.kind = ItemKindResize, .name = "resize"});
    if (status != 0) state.SkipWithError("handler failed");
  }
}
BENCHMARK(handlerWithThreeInputsAndTwoOutputs);

void makePassOverFiftyChainedItems(benchmark::State& state) {
  Kernel k;
  std::vector<int32_t> v;
  // 51 variables, v0 to v50, for 50 handlers: handler i computes v(i) from v(i-1).
  for (int i = 0; i <= 50; i++) v.push_back(k.var(("v" + std::to_string(i)).c_str()));
  int32_t inc = k.name("inc");
  for (int i = 1; i <= 50; i++) k.handler(ItemKindMake, inc, {v[size_t(i)]}, {v[size_t(i) - 1]});
  // Its only input is v50, the end of the chain, so a make pass on its behalf has to bring all 50
  // links up to date. The handler itself is not run.
  int32_t reader = k.handler(ItemKindIdle, HandlerNoFunction, {}, {v[50]});
  k.load("function y = inc(x)\n y = x + 1;\nendfunction\n");
  int32_t set = k.handler(ItemKindResize, HandlerNoFunction, {v[0]}, {(int32_t(1) << 30) + 1});
  // Run once before the timing to assign v0, which no make handler produces.
  runApplicationHandler(&k.handle, k.id, set, {.kind = ItemKindResize, .name = "resize"});
  for (auto _ : state) {
    // Marks what depends on v0 as stale again; otherwise later iterations would find the chain
    // already computed and time an empty pass.
    invalidateDependants(k.handle.kernel, k.id, v[0], true);
    int status = runMakeHandlers(&k.handle, k.id, reader, false, true);
    if (status != 0) state.SkipWithError("make pass failed");
  }
}
BENCHMARK(makePassOverFiftyChainedItems);

}  // namespace
