// Writing a packed application: the kernel prepared (code compiled,
// beforedump handlers, window sizes, history), then its chunks in order.
#include "kernel/kernel_dump.h"

#include <cstring>

#include "engine/core/status.h"
#include "engine/vm/functable.h"
#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/growth_request.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/live_plot_block.h"
#include "kernel/make_graph.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/plot_memory.h"

namespace {

// Pairs the caller's writer with its data, so that both reach writeStoreChunk through the single
// data pointer the variable store passes on.
struct ChunkWriter {
  KernelDumpWriteFn write;
  void* data;
};

// The variable store expects a status where the writer gives a bool, so a false answer becomes
// ErrorIo.
int writeStoreChunk(void* data, const void* bytes, int32_t length) {
  auto* w = static_cast<ChunkWriter*>(data);
  return w->write(bytes, length, w->data) ? 0 : ErrorIo;
}

int compileAllFunctions(KernelHandle* handle) {
  // The lambda reads handle->kernel at each run, because growing the memory may move the block and
  // replace that pointer.
  int status = runWithGrowth(
      handle, [handle] { return compilePendingFunctions(getKernelEngine(handle->kernel), true); });
  // A function that is not found does not stop the dump; other failures do.
  return status == ErrorFunctionNotFound ? 0 : status;
}

// The window sizes the host gives for every instance.
void askWindowSizes(KernelContext* k) {
  if (k->figureNotify == nullptr) return;
  for (int32_t i = 0; i < k->instanceCount; i++) {
    InstanceRecord* r = instanceRecordAt(k, i);
    int32_t size[2] = {0, 0};
    if (k->figureNotify(k, r->id, 115, 0, size, r->windowHandle, k->figureData)) {
      // The record is looked up again because host code has run since r was taken. When the
      // callback answers false, the record keeps its earlier size.
      r = instanceRecordAt(k, i);
      r->windowWidth = size[0];
      r->windowHeight = size[1];
    }
  }
}

// The extension names of the current instance, each followed by ';', as
// many as fit in the list's limit.
int32_t collectExtensionNames(KernelContext* k, char* list) {
  int32_t length = 0;
  for (int32_t n = 0;; n++) {
    const char* name;
    int32_t count;
    if (getNthExtensionName(k, k->currentInstanceId, n, &name, &count) != 0) break;
    // The name and its ';' must both fit: with 31990 bytes used, a name of 9 still goes in and one
    // of 10 ends the list. Shorter names after it are not tried.
    if (count < 0 || count + 1 > KernelDumpExtensionListLimit - length) break;
    std::memcpy(list + length, name, size_t(count));
    list[length + count] = ';';
    length += count + 1;
  }
  return length;
}

KernelDumpHeader fillHeader(KernelContext* k, int32_t memorySize, int32_t extraTextLength,
                            int32_t plotMemoryBytes, const VariableStoreDumpInfo& info) {
  KernelDumpHeader h;
  // Zeroing the whole header gives the reserved bytes a fixed value in the dump.
  std::memset(&h, 0, sizeof h);
  h.memorySize = memorySize;
  h.extraTextLength = extraTextLength;
  h.plotMemoryBytes = plotMemoryBytes;
  h.instanceCount = k->instanceCount;
  h.itemWordCount = k->itemWordCount;
  h.nameTableBytes = nameTableDumpSize(getNameTable(k));
  h.variableStoreBytes = k->variableStoreBytes;
  h.variableRecordBytes = info.recordBytes;
  h.variableHeapUnits = info.heapUsedUnits;
  h.variableSetCount = info.setCount;
  h.currentInstanceId = k->currentInstanceId;
  h.nextInstanceId = k->nextInstanceId;
  h.defaultSandbox = k->defaultSandbox;
  h.mouseMode = k->mouseMode;
  h.savedStyleA = k->savedStyleA;
  h.savedStyleB = k->savedStyleB;
  h.interactiveHighlight = k->interactiveHighlight;
  h.rectangleShown = k->rubberBandShown;
  return h;
}

// Chunks 1 to 12 of a prepared kernel; the block does not move meanwhile.
int writeChunks(KernelContext* k, int32_t memorySize, const char* extraText,
                int32_t extraTextLength, KernelDumpWriteFn writer, KernelDumpTellFn tell,
                void* data) {
  // Stays -1 without a tell callback. The position is taken before the first write and goes out as
  // the last chunk.
  int32_t start = -1;
  if (tell != nullptr && !tell(0, &start, data)) return ErrorIo;
  endPlotBlock(k);
  PlotMemory* memory = getPlotMemory(k);
  // Compacting comes before the header is filled, since the header carries the resulting length;
  // only the bytes up to the used end are written.
  auto* usedEnd = reinterpret_cast<uint8_t*>(compactPlotMemory(memory));
  int32_t plotMemoryBytes = int32_t(usedEnd - reinterpret_cast<uint8_t*>(memory));
  VariableStoreDumpInfo info;
  getVariableStoreDumpInfo(getVariableStore(k), &info);
  KernelDumpHeader h = fillHeader(k, memorySize, extraTextLength, plotMemoryBytes, info);
  static_assert(KernelDumpExtensionListLimit <= 32000);
  char list[KernelDumpExtensionListLimit];
  int32_t listLength = collectExtensionNames(k, list);

  // The list's length is written even when it is 0; the list itself is then left out.
  bool ok = writer(&h, sizeof h, data) && writer(&listLength, 4, data) &&
            (listLength == 0 || writer(list, listLength, data));
  if (!ok) return ErrorIo;
  int status = saveEngineSnapshot(getKernelEngine(k), writer, tell, data);
  if (status != 0) return status;
  int64_t recordBytes = int64_t(h.instanceCount) * InstanceRecordBytes;
  // Whether an instance has make items is not written (a restore finds it
  // again from the items), so that the same kernel gives the same dump.
  for (int32_t i = 0; i < h.instanceCount; i++) instanceRecordAt(k, i)->noMakeItems = 0;
  // The instance records lie at the top end of the plot region, so their chunk starts recordBytes
  // below that end. The lengths come from the header, so the chunks agree with what it announces.
  ok = writer(memory, plotMemoryBytes, data) &&
       writer(getPlotRegion(k) + k->plotRegionBytes - recordBytes, recordBytes, data) &&
       writer(getItemStore(k), int64_t(h.itemWordCount) * 4, data) &&
       writer(getNameTable(k), h.nameTableBytes, data);
  // Runs even after a failed write, because the kernel stays in use and needs the flags cleared
  // above worked out again.
  for (int32_t i = 0; i < h.instanceCount; i++) noteMakeItems(k, instanceRecordAt(k, i)->id);
  ChunkWriter chunks{writer, data};
  if (ok) ok = writeVariableStore(getVariableStore(k), &info, &writeStoreChunk, &chunks) == 0;
  ok = ok && writer(extraText, extraTextLength, data) && writer(&start, 4, data);
  return ok ? 0 : ErrorIo;
}

}  // namespace

bool runDumpHandlers(KernelHandle* handle, int32_t kind, const char* name, bool redraw,
                     int* failure) {
  bool anyRan = false;
  if (failure != nullptr) *failure = 0;
  for (int32_t i = 0; i < handle->kernel->instanceCount; i++) {
    // The id is kept rather than the record: a handler may make the block grow and move, so later
    // steps go through the handle and the id.
    int32_t id = instanceRecordAt(handle->kernel, i)->id;
    // The search only tells whether the instance has such an item; the position found is not used.
    int32_t pos = -1;
    if (findNextItemOfKind(handle->kernel, id, &pos, kind) != 0) continue;
    anyRan = true;
    // Failures are printed by the handler runner; the series just ends.
    int status = runHandlersOfKind(handle, id, kind, name);
    // Only the first failure is kept: statuses 0, 7, 9 leave 7.
    if (failure != nullptr && *failure == 0) *failure = status;
    if (redraw) redrawInstance(handle, id);
  }
  return anyRan;
}

int dumpKernel(KernelHandle* handle, int32_t memorySize, const char* extraText,
               int32_t extraTextLength, bool dropHistory, KernelDumpWriteFn writer,
               KernelDumpTellFn tell, void* data) {
  // A null text is accepted with length 0. This is checked before any handler can change the
  // kernel.
  if (extraTextLength < 0 || (extraTextLength > 0 && extraText == nullptr)) return ErrorInit;
  int status = compileAllFunctions(handle);
  if (status != 0) return status;
  bool handlersRan = runDumpHandlers(handle, ItemKindBeforeDump, "beforedump", true);
  // Asked after the beforedump handlers, so the sizes belong to the instances those leave behind.
  askWindowSizes(handle->kernel);
  if (dropHistory) dropUndoHistory(getVariableStore(handle->kernel));
  if (writer == nullptr) return 0;
  status = writeChunks(handle->kernel, memorySize, extraText, extraTextLength, writer, tell, data);
  if (status != 0) return status;
  int restoreStatus = 0;
  // Only ever sets handlersRan to true, so beforedump handlers that ran still lead to the redraw
  // status.
  if (runDumpHandlers(handle, ItemKindRestore, "restore", true, &restoreStatus)) handlersRan = true;
  handle->kernel->restoreHandlerStatus = restoreStatus;
  return handlersRan ? KernelStatusRedraw : 0;
}

int getPackedDumpStatus(const KernelHandle* handle, int dumpStatus) {
  if (dumpStatus == KernelStatusRedraw) dumpStatus = 0;
  // A failed dump wins over the handler status: 302 stays 302, while a redraw status with a stored
  // handler failure of 7 gives 7.
  return dumpStatus != 0 ? dumpStatus : handle->kernel->restoreHandlerStatus;
}
