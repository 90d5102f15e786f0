// Reading a packed application into a fresh kernel. The dump is outside
// input: the header is checked before any count is used, the regions are
// checked after they are read, and nothing is written past a region.
#include <algorithm>
#include <cstring>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/dump_checks.h"
#include "kernel/growth_request.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/kernel_dump.h"
#include "kernel/make_graph.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/plot_memory.h"

namespace {

struct ChunkReader {
  KernelDumpReadFn read;
  void* data;
};

int readStoreChunk(void* data, void* bytes, int32_t length) {
  auto* r = static_cast<ChunkReader*>(data);
  return r->read(bytes, length, r->data) ? 0 : ErrorInit;
}

VariableStoreDumpInfo storeInfo(const KernelDumpHeader& h) {
  return {h.variableRecordBytes, h.variableHeapUnits, h.variableSetCount};
}

// Whether the regions can take the dump: an overflow status to grow with,
// 10002 for a name table region too small (not cured by growth), or 0.
int checkRoom(KernelContext* k, const KernelDumpHeader& h) {
  if (k->plotRegionBytes < dumpPlotRegionBytes(h)) return KernelErrorPlotOverflow;
  if (k->itemStoreBytes < int64_t(h.itemWordCount) * 4) return KernelErrorItemStoreFull;
  if (k->nameTableBytes < h.nameTableBytes) return KernelErrorNameBufferTooSmall;
  VariableStoreDumpInfo info = storeInfo(h);
  return readVariableStore(getVariableStore(k), &info, nullptr, nullptr);
}

// The extension list: read whole, then each name up to ';' to the loader.
int readExtensions(KernelContext* k, int32_t length, KernelDumpReadFn reader, void* data,
                   KernelExtensionLoaderFn loader, void* loaderData) {
  static_assert(KernelDumpExtensionListLimit <= 32000);
  char list[KernelDumpExtensionListLimit];
  if (length < 0 || length > KernelDumpExtensionListLimit) return ErrorInit;
  if (length == 0) return 0;
  if (!reader(list, length, data)) return ErrorEndOfFile;
  if (loader == nullptr) return ErrorIllegal;
  for (int32_t at = 0; at < length;) {
    int32_t end = at;
    while (end < length && list[end] != ';') end++;
    loader(k, list + at, end - at, loaderData);
    at = end + 1;
  }
  return 0;
}

// Steps up to the engine snapshot: room for the regions, growing the block
// as asked; a snapshot that needs a larger engine area grows it and is read
// again from the noted position when the caller can seek.
int restoreEngine(KernelHandle* handle, const KernelDumpHeader& h, KernelDumpReadFn reader,
                  KernelDumpSeekFn seek, void* data) {
  int64_t mark = 0;
  if (seek != nullptr && !seek(0, &mark, data)) return ErrorInit;
  bool readAgain = false;
  return runWithGrowth(
      [&]() -> int {
        if (readAgain && !seek(1, &mark, data)) return ErrorInit;
        int status = checkRoom(handle->kernel, h);
        if (status != 0) return status;
        status = restoreEngineSnapshot(getKernelEngine(handle->kernel), reader, data);
        readAgain = isOutOfMemoryStatus(status);
        return status;
      },
      // Without a seek the snapshot cannot be read again.
      [&](int status, GrowthRequest* request) {
        return (!readAgain || seek != nullptr) &&
               growKernelMemoryForRequest(handle, status, request);
      });
}

// Plot memory: the stored bytes at the region's start, its used cells
// checked, then the capacity of the region below the records.
int readPlotMemory(KernelContext* k, const KernelDumpHeader& h, KernelDumpReadFn reader,
                   void* data) {
  PlotMemory* memory = getPlotMemory(k);
  if (!reader(memory, h.plotMemoryBytes, data)) return ErrorInit;
  int32_t usedCells = (h.plotMemoryBytes - int32_t(sizeof(PlotMemory))) / 8 - 2;
  if (!isDumpPlotMemoryValid(k, usedCells)) return ErrorInit;
  // The stored capacity and trailing free block are the writer's: the
  // capacity is set from the used cells, which the checks cover.
  memory->capacity = usedCells;
  int units = plotMemoryUnits(k->plotRegionBytes, h.instanceCount);
  return resizePlotMemory(memory, units) == 0 ? 0 : ErrorInit;
}

int readRegions(KernelContext* k, const KernelDumpHeader& h, KernelDumpReadFn reader, void* data) {
  k->restorePart = DumpPartPlotMemory;
  int status = readPlotMemory(k, h, reader, data);
  if (status != 0) return status;
  k->restorePart = DumpPartInstances;
  int64_t recordBytes = int64_t(h.instanceCount) * InstanceRecordBytes;
  if (!reader(getPlotRegion(k) + k->plotRegionBytes - recordBytes, recordBytes, data)) {
    return ErrorInit;
  }
  k->instanceCount = h.instanceCount;
  // Whether an instance has make items is found again from its items.
  for (int32_t i = 0; i < k->instanceCount; i++) instanceRecordAt(k, i)->noMakeItems = 0;
  k->restorePart = DumpPartItems;
  if (!reader(getItemStore(k), int64_t(h.itemWordCount) * 4, data)) return ErrorInit;
  k->itemWordCount = h.itemWordCount;
  k->restorePart = DumpPartNames;
  NameTable* table = getNameTable(k);
  if (!reader(table, h.nameTableBytes, data)) return ErrorInit;
  // The stored count must give the stored size (in 64 bits: it is outside
  // input until checked).
  if (int64_t(table->count) * int64_t(sizeof(NameTableEntry)) + int64_t(sizeof(NameTable)) !=
          h.nameTableBytes ||
      resizeNameTable(table, k->nameTableBytes) != 0 || table->count > table->capacity) {
    return ErrorInit;
  }
  k->restorePart = DumpPartVariables;
  VariableStoreDumpInfo info = storeInfo(h);
  ChunkReader chunks{reader, data};
  VariableStore* store = getVariableStore(k);
  if (readVariableStore(store, &info, &readStoreChunk, &chunks) != 0 ||
      store->setCount != h.variableSetCount || !doStoredValuesFit(store)) {
    return ErrorInit;
  }
  k->restorePart = DumpPartItems;
  if (!areDumpItemsValid(k)) return ErrorInit;
  k->restorePart = DumpPartInstances;
  return areDumpInstancesValid(k, h) ? 0 : ErrorInit;
}

void restoreContextFields(KernelContext* k, const KernelDumpHeader& h) {
  k->currentInstanceId = h.currentInstanceId;
  k->nextInstanceId = h.nextInstanceId;
  k->defaultSandbox = h.defaultSandbox;
  k->mouseMode = h.mouseMode;
  k->savedStyleA = h.savedStyleA;
  k->savedStyleB = h.savedStyleB;
  k->interactiveHighlight = h.interactiveHighlight;
  k->rubberBandShown = h.rectangleShown;
}

// The extra text as a block on the engine's stack; *depth receives the
// stack depth with it, to find it again after the block has moved.
int readExtraText(KernelHandle* handle, int32_t length, KernelDumpReadFn reader, void* data,
                  int32_t* depth) {
  void* text = nullptr;
  if (runWithGrowth(handle, [&] {
        return pushTypedBlock(getKernelEngine(handle->kernel), BlockKindBinary, length + 1, &text);
      }) != 0)
    return ErrorInit;
  if (!reader(text, length, data)) return ErrorInit;
  static_cast<char*>(text)[length] = 0;
  *depth = getKernelEngine(handle->kernel)->descTop;
  return 0;
}

// The idle state of every instance as at a fresh start: the first poll
// runs the idle handler.
void resetIdleStates(KernelContext* k) {
  for (int32_t i = 0; i < k->instanceCount; i++) {
    int32_t id = instanceRecordAt(k, i)->id;
    bool idle = hasIdleHandler(k, id);
    InstanceRecord* r = instanceRecordAt(k, i);
    r->idleState = idle ? 2 : 0;
    r->idleNext = -1.0;
    r->idleLastStart = -1.0;
    r->idleMode = 0;
  }
}

}  // namespace

int restoreKernelDump(KernelHandle* handle, int64_t* memorySize, const char** extraText,
                      int32_t* extraTextLength, KernelDumpReadFn reader, KernelDumpSeekFn seek,
                      void* data, KernelExtensionLoaderFn extensionLoader, void* loaderData) {
  if (extraText != nullptr) *extraText = nullptr;
  handle->kernel->restorePart = DumpPartHeader;
  handle->kernel->restoreHandlerStatus = 0;
  KernelDumpHeader h;
  if (!reader(&h, sizeof h, data)) return ErrorEndOfFile;
  // A size that is not positive leaves the host's maximum as it was.
  if (memorySize != nullptr && h.memorySize > 0) *memorySize = h.memorySize;
  int32_t listLength;
  if (!reader(&listLength, 4, data)) return ErrorEndOfFile;
  if (!isDumpHeaderValid(h)) return ErrorInit;
  // Refused before any growth: regions larger than the host's largest block.
  if (memorySize != nullptr &&
      dumpRegionBytes(h) > std::max(*memorySize, handle->kernel->blockBytes)) {
    return ErrorInit;
  }
  handle->kernel->restorePart = DumpPartExtensions;
  int status =
      readExtensions(handle->kernel, listLength, reader, data, extensionLoader, loaderData);
  if (status != 0) return status;
  handle->kernel->restorePart = DumpPartEngine;
  status = restoreEngine(handle, h, reader, seek, data);
  if (status != 0) return status;
  KernelContext* k = handle->kernel;
  status = readRegions(k, h, reader, data);
  if (status != 0) return status;
  restoreContextFields(k, h);
  for (int32_t i = 0; i < k->instanceCount; i++) noteMakeItems(k, instanceRecordAt(k, i)->id);
  if (extraTextLength != nullptr) *extraTextLength = h.extraTextLength;
  int32_t depth = -1;
  k->restorePart = DumpPartExtraText;
  if (extraText != nullptr) {
    status = readExtraText(handle, h.extraTextLength, reader, data, &depth);
    if (status != 0) return status;
  }
  handle->kernel->restorePart = DumpPartHandlers;
  // The handlers may grow and move the block: their status is kept aside.
  int handlerStatus = 0;
  runDumpHandlers(handle, ItemKindRestore, "restore", false, &handlerStatus);
  handle->kernel->restoreHandlerStatus = handlerStatus;
  resetIdleStates(handle->kernel);
  // The handlers may have grown and moved the block: the text's address is
  // taken now.
  EngineContext* engine = getKernelEngine(handle->kernel);
  void* text = nullptr;
  if (depth >= 0 && engine->descTop >= depth &&
      getTypedBlock(engine, (engine->descTop - depth) / 3, nullptr, nullptr, &text) == 0) {
    *extraText = static_cast<const char*>(text);
  }
  return 0;
}
