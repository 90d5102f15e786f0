// A kernel holding a small application, for the benchmarks and the fuzz
// targets (no test framework): instance 1 "demo" with a title, a figure,
// an init handler that computes gain and y (n points) and a draw handler
// that plots y. The block grows through the host adapter up to maxSize.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/library/library.h"
#include "engine/vm/functable.h"
#include "kernel/figure_recompute.h"
#include "kernel/growth_request.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/kernel_context.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"

// Owns the kernel's memory block and the host adapter. Build it, call addDemo, then use handle and
// demo. The object must stay where it was built, since the grow callback is given the address of
// host.
struct SampleKernel {
  SampleKernel(int64_t size, int64_t maxSize) {
    host.askDialog = &defaultHostDialog;
    host.setBusy = &defaultHostBusy;
    host.block = std::calloc(1, size_t(size));
    host.size = size;
    host.maxSize = maxSize;
    if (createKernel(&handle, host.block, size, nullptr, LineEndLf) != 0) std::abort();
    setMemoryGrowCallback(handle.kernel, &growKernelMemory, &host);
  }
  ~SampleKernel() { std::free(host.block); }
  // A copy would free the same block twice, and its kernel's grow callback would still point at
  // the first object's host.
  SampleKernel(const SampleKernel&) = delete;
  SampleKernel& operator=(const SampleKernel&) = delete;

  // The application, initialised and drawn; false when a step fails.
  bool addDemo(int32_t points) {
    KernelContext* k = handle.kernel;
    int32_t id = 0, at = 0;
    if (newInstance(k, &id) != 0 || appendItem(k, ItemKindInstanceHeader, 12, &at) != 0) {
      return false;
    }
    // Two words of the item come before its contents, so these start at at + 2, as in the helpers
    // below.
    getItemStore(k)[at + 2] = id;
    setInstanceName(k, id, "demo", 4);
    addText(ItemKindTitle, "Demo");
    addText(ItemKindFigure, "fig");
    int32_t gain = name("gain"), y = name("y");
    addInstanceVariable(getVariableStore(k), id, gain, 0);
    addInstanceVariable(getVariableStore(k), id, y, 0);
    // The outputs stand in the order in which setup returns them: g for gain, then y.
    addHandler(ItemKindInit, name("setup"), {gain, y}, {});
    addHandler(ItemKindDraw, name("drawit"), {}, {y});
    resetInstanceVariables(getVariableStore(k), id);
    // With points = 5 the text holds y = (0:4) * g, so y becomes 0 2 4 6 8. The function names
    // must match those given to addHandler.
    std::string text = "function [g, y] = setup\n g = 2; y = (0:" + std::to_string(points - 1) +
                       ") * g;\nendfunction\nfunction drawit(y)\n plot(y)\nendfunction\n";
    EngineContext* engine = getKernelEngine(k);
    int32_t library = 0;
    if (findOrAddLibrary(engine, "_OV_demo", 8, true, &library) != 0 ||
        loadLibraryText(engine, library, text.data(), int32_t(text.size()), nullptr, 1, false, true,
                        false) != 0) {
      return false;
    }
    // The library holds setup and drawit, so the instance gets it before either handler runs.
    setInstanceLibraryId(k, id, library);
    demo = id;
    // The draw runs only after init returned 0, since it plots the y that init computes.
    return grown([&] { return initInstance(&handle, id); }) == 0 &&
           redrawInstance(&handle, id) == 0;
  }

  KernelHostInterface host{};
  KernelHandle handle{};
  int32_t demo = -1;

 private:
  int32_t name(const char* text) {
    int32_t id = -1;
    addName(getNameTable(handle.kernel), text, 0, &id);
    return id;
  }
  void addText(int32_t kind, const char* text) {
    int32_t n = int32_t(std::strlen(text)), at = 0;
    if (appendItem(handle.kernel, kind, 2 + stringItemWords(n), &at) == 0) {
      writeItemString(handle.kernel, at + 2, text, n);
    }
  }
  // The contents are the function's name id, the input count, the output count, then the outputs
  // before the inputs. The init handler takes 5 + 2 = 7 words, the last five being setup, 0, 2,
  // gain, y.
  void addHandler(int32_t kind, int32_t function, std::initializer_list<int32_t> outputs,
                  std::initializer_list<int32_t> inputs) {
    int32_t at = 0;
    if (appendItem(handle.kernel, kind, 5 + int32_t(outputs.size() + inputs.size()), &at) != 0) {
      return;
    }
    int32_t* w = getItemStore(handle.kernel) + at + 2;
    w[0] = function;
    w[1] = int32_t(inputs.size());
    w[2] = int32_t(outputs.size());
    int32_t i = 3;
    for (int32_t v : outputs) w[i++] = v;
    for (int32_t v : inputs) w[i++] = v;
  }
  template <typename F>
  int grown(F work) {
    return runWithGrowth(&handle, work);
  }
};
