// Application data: reading saved data that assigns 1000 variables,
// refusing damaged saved data of a swept size, and an embedded file of
// 1 MB of base64 opened with efopen and read to its end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/base64.h"
#include "engine/text/streams.h"
#include "kernel/builtin_context.h"
#include "kernel/embedded_files.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/saved_data.h"
#include "kernel/variable_store.h"

namespace {

// Measures loading saved data, valid and damaged, and reading an embedded file through the
// kernel's own entry points. Each benchmark builds a Kernel, registers the variables or the file
// it needs, and only then enters the timed loop. A status that isn't the expected one ends in
// fail, which prints it and aborts, so a broken run can't pass for a fast one.
[[noreturn]] void fail(const char* what, int status) {
  std::fprintf(stderr, "%s failed with %d\n", what, status);
  std::abort();
}

// A kernel in a 64 MiB block with one application "app" (instance 1).
struct Kernel {
  static constexpr int64_t Size = int64_t(64) << 20;
  Kernel() {
    block = std::calloc(1, Size);
    if (int st = createKernel(&handle, block, Size, nullptr, LineEndLf)) fail("createKernel", st);
    if (int st = newInstance(handle.kernel, &id)) fail("newInstance", st);
    int32_t at = 0;
    // Reports through at where the item begins; its own contents start two words later, which is
    // where the instance's id goes.
    appendItem(handle.kernel, ItemKindInstanceHeader, InstanceHeaderItemWords, &at);
    getItemStore(handle.kernel)[at + 2] = id;
    setInstanceName(handle.kernel, id, "app", 3);
  }
  // createKernel was given this block to build in, so it must outlive every use of the handle.
  ~Kernel() { std::free(block); }
  // Enters the name in the name table first, because the instance variable refers to it by the
  // number n that addName gives back.
  void var(const std::string& text) {
    int32_t n = 0;
    if (int st = addName(getNameTable(handle.kernel), text.c_str(), 0, &n)) fail("addName", st);
    addInstanceVariable(getVariableStore(handle.kernel), id, n, 0);
  }
  void embeddedFile(const std::string& name, const std::string& text) {
    int32_t nameLength = int32_t(name.size()), textLength = int32_t(text.size());
    int32_t at = 0;
    // Two words ahead of the contents, then the name and the text, each with the size
    // stringItemWords gives for its length.
    int32_t words = 2 + stringItemWords(nameLength) + stringItemWords(textLength);
    if (int st = appendItem(handle.kernel, ItemKindEmbeddedFile, words, &at))
      fail("appendItem", st);
    // Returns the place behind the name, where the text has to start.
    int32_t next = writeItemString(handle.kernel, at + 2, name.data(), nameLength);
    writeItemString(handle.kernel, next, text.data(), textLength);
  }
  KernelHandle handle{};
  void* block = nullptr;
  int32_t id = 0;
};

void BM_ReadSavedData1000Variables(benchmark::State& state) {
  Kernel k;
  // The header names the application "app", the name the Kernel constructor gave the instance.
  std::string text = "%OV app\n\n";
  for (int i = 0; i < 1000; i++) {
    std::string name = "v" + std::to_string(i);
    k.var(name);
    // Each line assigns one declared variable, as in "v7 = 7.25;".
    text += name + " = " + std::to_string(i) + ".25;\n";
  }
  // Runs once, after all variables are declared and before the first load; later iterations assign
  // the same 1000 variables again.
  if (int st = resetInstanceVariables(getVariableStore(k.handle.kernel), k.id))
    fail("resetInstanceVariables", st);
  for (auto _ : state) {
    int st = loadSavedData(&k.handle, k.id, text.data(), int32_t(text.size()));
    if (st != 0) fail("loadSavedData", st);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ReadSavedData1000Variables)->Unit(benchmark::kMillisecond);

// Damaged saved data is refused in time linear in its length: an unclosed
// bracket, quote or block followed by as many lines (argument 1) of the
// same.
void BM_RefuseDamagedSavedData(benchmark::State& state, int kind) {
  // Each pair is an opening line and the line repeated after it; kind selects the pair.
  static const char* const damage[][2] = {
      {"on = tru\n", "(\n"}, {"s = 'abc\n", "'x\n"}, {"if on\n", "for k = 1:2\n"}};
  const char* const* d = damage[kind];
  Kernel k;
  k.var("on");
  k.var("s");
  std::string text = "%OV app\n\n";
  text += d[0];
  for (int64_t i = 0; i < state.range(0); i++) text += d[1];
  for (auto _ : state) {
    int st = loadSavedData(&k.handle, k.id, text.data(), int32_t(text.size()));
    // Here status 0 is the failure: the text must be refused.
    if (st == 0) fail("loadSavedData accepted the damage", st);
  }
  // N is the number of repeated lines, not of bytes. The sweep covers 12500, the powers of two
  // 16384, 32768 and 65536, and 100000.
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_RefuseDamagedSavedData, bracket, 0)
    ->RangeMultiplier(2)
    ->Range(12500, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefuseDamagedSavedData, quote, 1)
    ->RangeMultiplier(2)
    ->Range(12500, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefuseDamagedSavedData, block, 2)
    ->RangeMultiplier(2)
    ->Range(12500, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_EfopenRead1MBOfBase64(benchmark::State& state) {
  Kernel k;
  // 786,432 is divisible by 3, so base64 turns it into exactly 1,048,576 characters without
  // padding.
  std::vector<uint8_t> data(786432);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7 + i / 251);
  std::string text(size_t(base64EncodedLength(int64_t(data.size()))) + 1, '\0');
  int64_t length = 0;
  encodeBase64(data.data(), int64_t(data.size()), text.data(), int64_t(text.size()), &length);
  // Drops the extra byte, so the embedded text is as long as the encoder reported.
  text.resize(size_t(length));
  k.embeddedFile("data", text);
  KernelContext* kernel = k.handle.kernel;
  EngineContext* engine = getKernelEngine(kernel);
  // Sets up the call context for this instance; efopen and both hooks below receive it through
  // call.
  initBuiltinCallContext(kernel, k.id, 0);
  void* call = &kernel->builtinCall;
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    pushByteString(engine, 4, "data");
    pushByteString(engine, 6, "base64");
    if (int st = efopenBuiltin(engine, 2, 1, call)) fail("efopen", st);
    double fd = 0;
    int32_t total = 0, count = 0;
    // The descriptor is a double on top of the stack, copied out before the value is popped.
    std::memcpy(&fd, dataAt(engine, 0), 8);
    popValues(engine, 1);
    // A nonzero status ends the loop, whether at the end of the data or on an error; the
    // comparison of total below tells the two apart.
    while (embeddedFileReadHook(engine, int(fd), buffer.data(), int(buffer.size()), &count, call) ==
           0)
      total += count;
    embeddedFileCloseHook(engine, int(fd), call);
    if (total != int32_t(data.size())) fail("reading", total);
  }
  // Counts the base64 characters, not the 786,432 decoded bytes.
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_EfopenRead1MBOfBase64)->Unit(benchmark::kMillisecond);

}  // namespace
