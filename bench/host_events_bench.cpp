// A key press as the host sends it: the application's keydown handler
// (n = n + 1, with its undo level) and the redraw of a 2 x 2 figure whose
// four subplots each plot a 100-point line that depends on n; and the
// redraw alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/library/library.h"
#include "engine/vm/functable.h"
#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/plot_choice.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "render/key_events.h"

namespace {

// Builds a kernel holding one application, ready for the timed calls. The constructor appends the
// header, handler and figure items, loads the source of the functions they name into a library,
// runs the init handler, and spreads one plot over a 2 x 2 grid. The benchmarks then need only the
// handle and the instance id. A failure in one of the checked steps aborts, so no timing starts on
// a half-built application.
struct KeyApp {
  KeyApp() {
    block = std::calloc(1, Size);
    if (createKernel(&handle, block, Size, nullptr, LineEndLf) != 0) std::abort();
    KernelContext* k = handle.kernel;
    if (newInstance(k, &id) != 0) std::abort();
    // The payload is two words short of the full item because item() adds the two leading words to
    // the size itself.
    header = item(ItemKindInstanceHeader, std::vector<int32_t>(InstanceHeaderItemWords - 2, 0));
    getItemStore(k)[header + 2] = id;
    setInstanceName(k, id, "app", 3);
    int32_t n = 0;
    addName(getNameTable(k), "n", 0, &n);
    addInstanceVariable(getVariableStore(k), id, n, 0);
    handler(ItemKindInit, "start", {n}, {}, {});
    handler(ItemKindKeyDown, "inc", {n}, {n}, text("a"));
    item(ItemKindFigure, text("F"));
    handler(ItemKindDraw, "drawit", {}, {n}, {});
    const std::string functions =
        "function n = start\n n = 1;\nendfunction\n"
        "function n = inc(n)\n n = n + 1;\nendfunction\n"
        "function drawit(n)\n plot(sin((1:100) / n))\nendfunction\n";
    EngineContext* engine = getKernelEngine(k);
    int32_t library = 0;
    if (findOrAddLibrary(engine, "_OV_app", 7, true, &library) != 0 ||
        loadLibraryText(engine, library, functions.data(), int32_t(functions.size()), nullptr, 1,
                        false, true, false) != 0)
      std::abort();
    setInstanceLibraryId(k, id, library);
    resetInstanceVariables(getVariableStore(k), id);
    if (initInstance(&handle, id) != 0) std::abort();
    // Taken from the first subplot before the grid changes, then given to the four cells: i = 0 to
    // 3 yields (0,0), (0,1), (1,0) and (1,1).
    int32_t plot = findInstanceRecord(handle.kernel, id)->subplots[0].plotRef;
    setSubplotGrid(handle.kernel, id, 2, 2);
    for (int32_t i = 0; i < 4; i++) setSubplotsPlot(handle.kernel, id, i / 2, i % 2, plot, true);
    if (redrawInstance(&handle, id) != 0) std::abort();
  }
  ~KeyApp() { std::free(block); }
  static std::vector<int32_t> text(const char* s) {
    int32_t n = int32_t(std::strlen(s));
    // Word 0 holds the byte count and the characters follow; the zero fill pads the last word.
    std::vector<int32_t> words(size_t(stringItemWords(n)), 0);
    words[0] = n;
    std::memcpy(words.data() + 1, s, size_t(n));
    return words;
  }
  int32_t item(int32_t kind, const std::vector<int32_t>& payload) {
    int32_t at = 0;
    if (appendItem(handle.kernel, kind, 2 + int32_t(payload.size()), &at) != 0) std::abort();
    std::memcpy(getItemStore(handle.kernel) + at + 2, payload.data(), payload.size() * 4);
    return at;
  }
  // Payload order: the optional prefix (the key text for keydown), function name, input count,
  // output count, outputs, inputs. The counts go inputs first but the lists outputs first. For
  // "inc" the words after the key text are inc, 1, 1, n, n.
  void handler(int32_t kind, const char* function, const std::vector<int32_t>& outputs,
               const std::vector<int32_t>& inputs, std::vector<int32_t> payload) {
    int32_t f = 0;
    addName(getNameTable(handle.kernel), function, 0, &f);
    payload.push_back(f);
    payload.push_back(int32_t(inputs.size()));
    payload.push_back(int32_t(outputs.size()));
    payload.insert(payload.end(), outputs.begin(), outputs.end());
    payload.insert(payload.end(), inputs.begin(), inputs.end());
    item(kind, payload);
  }
  static constexpr int64_t Size = int64_t(16) << 20;
  // Freed through this pointer and not through handle.kernel, which relies on the kernel staying
  // where it was created; no growth callback is installed here.
  void* block;
  KernelHandle handle{};
  int32_t id = -1;
  int32_t header = 0;
};

void keyDownWithRedrawOfATwoByTwoFigure(benchmark::State& state) {
  KeyApp app;
  for (auto _ : state) {
    // 'a' matches the key text of the "inc" item. Each press adds 1 to n, which starts at 1, so
    // the plotted curve differs from one iteration to the next.
    if (handleKeyDown(&app.handle, app.id, 'a') != KernelStatusRedraw)
      state.SkipWithError("key failed");
  }
}
BENCHMARK(keyDownWithRedrawOfATwoByTwoFigure);

// The full recomputation: four sections, four draw handlers, the layout
// variables saved.
void redrawOfATwoByTwoFigure(benchmark::State& state) {
  // No key is pressed here, so n keeps the 1 that start gave it and each redraw computes the same
  // curves.
  KeyApp app;
  for (auto _ : state) {
    if (redrawInstance(&app.handle, app.id) != 0) state.SkipWithError("redraw failed");
  }
}
BENCHMARK(redrawOfATwoByTwoFigure);

}  // namespace
