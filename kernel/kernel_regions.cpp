// Growing the kernel block: the host enlarges it, the regions are
// redistributed over the new size (the one that overflowed gets the new
// room) and moved, highest first, to their new places.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/block_memory.h"
#include "engine/core/growth.h"
#include "engine/core/tables.h"
#include "engine/text/streams.h"
#include "kernel/base/kernel_status.h"
#include "kernel/growth_request.h"
#include "kernel/instances.h"
#include "kernel/kernel_context.h"
#include "kernel/live_plot_block.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/plot_memory.h"

namespace {

struct RegionSizes {
  int64_t engine, plot, items, names, variables;
};

RegionSizes currentSizes(const KernelContext* k) {
  return {k->engineBytes, k->plotRegionBytes, k->itemStoreBytes, k->nameTableBytes,
          k->variableStoreBytes};
}

RegionSizes proportionalSizes(int64_t usable) {
  RegionSizes s;
  s.engine = usable / 8 * 3;
  s.plot = s.engine;
  s.items = usable / 32;
  s.names = s.items;
  s.variables = usable - 2 * s.engine - 2 * s.items;
  return s;
}

bool noneShrinks(const RegionSizes& now, const RegionSizes& next) {
  return next.engine >= now.engine && next.plot >= now.plot && next.items >= now.items &&
         next.names >= now.names && next.variables >= now.variables;
}

// The new sizes over `usable` bytes: the region whose overflow asked for
// growth takes all the new room, any other status cuts all five again.
RegionSizes newSizes(const KernelContext* k, int64_t usable, int status) {
  RegionSizes s = currentSizes(k);
  int64_t all = s.engine + s.plot + s.items + s.names + s.variables;
  if (status <= 9999) {
    s.engine = usable - (all - s.engine);
  } else if (status == KernelErrorItemStoreFull) {
    s.items = usable - (all - s.items);
  } else if (status == KernelErrorVariableTooLarge) {
    s.variables = usable - (all - s.variables);
  } else if (status == KernelErrorPlotOverflow) {
    s.plot = usable - (all - s.plot);
  } else {
    s = proportionalSizes(usable);
    // After a growth that went to one region, the creation proportions
    // may leave a region smaller than it is: then each region gets its
    // proportional share of the new room instead, so the grown block is
    // used rather than refused.
    if (!noneShrinks(currentSizes(k), s)) {
      RegionSizes extra = proportionalSizes(usable - all);
      s = currentSizes(k);
      s.engine += extra.engine;
      s.plot += extra.plot;
      s.items += extra.items;
      s.names += extra.names;
      s.variables += extra.variables;
    }
  }
  return s;
}

void restorePointers(KernelContext* k, int64_t engineBytes, int status) {
  rebaseBuiltinCallContext(k, k);
  EngineContext* engine = getKernelEngine(k);
  rebaseAndResizeContext(engine, engineBytes, status);
  setDefaultHookUserData(engine, &k->builtinCall);
}

// Moves every region to its place under the new sizes. The engine's start
// stays; no region shrinks, so each moves up and the highest goes first.
void moveRegions(KernelContext* k, const RegionSizes& s) {
  uint8_t* base = kernelBlock(k) + KernelHeaderSize;
  uint8_t* plot = base + s.engine;
  uint8_t* items = plot + s.plot;
  uint8_t* names = items + s.items;
  uint8_t* variables = names + s.names;

  VariableStore* store = getVariableStore(k);
  moveEngineBlockBytes(variables, store, store->totalBytes);
  resizeVariableStore(reinterpret_cast<VariableStore*>(variables), int32_t(s.variables));

  NameTable* table = getNameTable(k);
  moveEngineBlockBytes(names, table, nameTableDumpSize(table));
  resizeNameTable(reinterpret_cast<NameTable*>(names), int32_t(s.names));

  moveEngineBlockBytes(items, getItemStore(k), int64_t(k->itemWordCount) * 4);

  uint8_t* oldTop = getPlotRegion(k) + k->plotRegionBytes;
  moveInstanceRecords(oldTop, plot + s.plot, k->instanceCount);
  PlotMemory* memory = getPlotMemory(k);
  movePlotMemory(memory, reinterpret_cast<PlotMemory*>(plot),
                 plotMemoryUnits(int32_t(s.plot), k->instanceCount));

  k->plotRegionBytes = int32_t(s.plot);
  k->itemStoreBytes = int32_t(s.items);
  k->nameTableBytes = int32_t(s.names);
  k->variableStoreBytes = int32_t(s.variables);
}

}  // namespace

void makeKernelPointersRelative(KernelContext* context) {
  makeContextPointersRelative(getKernelEngine(context));
}

bool resizeKernelRegions(KernelContext* k, int64_t newSize, int status) {
  // The sizes are int32 fields: room beyond 2 GiB stays unused.
  if (newSize > INT32_MAX) newSize = INT32_MAX;
  if (newSize > k->blockBytes && newSize >= 2632) {
    int64_t usable = (newSize - KernelHeaderSize - 8) / 2048 * 2048;
    RegionSizes now = currentSizes(k);
    RegionSizes next = newSizes(k, usable, status);
    if (noneShrinks(now, next)) {
      moveRegions(k, next);
      k->blockBytes = newSize;
      int32_t oldEngine = k->engineBytes;
      k->engineBytes = int32_t(next.engine);
      restorePointers(k, next.engine > oldEngine ? next.engine : 0, status);
      // The live display list reaches the room gained behind it.
      extendLivePlotBlock(k);
      return true;
    }
  }
  restorePointers(k, 0, status);
  return false;
}

// The block size that gives the engine's region the shortfall it recorded
// for an engine overflow (with the engine's margin); 0 for the kernel's own
// overflows, whose sizes are not recorded.
static int64_t wantedKernelSize(KernelContext* k, int status) {
  if (status > 9999) return 0;
  const int64_t engine = k->engineBytes;
  return k->blockBytes - engine + getEngineGrowthSize(getKernelEngine(k), engine, status);
}

// Grows the block after `status`; at its limit the engine's areas trade
// room instead (*reclaimed then tells): for a request only while it may
// (an overflow that recorded no shortfall, a few words short as a catch
// block's own values often are, then asks for a modest room), always
// without one.
static bool growKernelMemory(KernelHandle* handle, int status, const GrowthRequest* request,
                             bool* reclaimed, bool intoHeadroom = false) {
  *reclaimed = false;
  const bool mayReclaim =
      !intoHeadroom && (request == nullptr || request->reclaimMoves < MaxReclaimMoves);
  KernelContext* k = handle->kernel;
  if (k->memoryGrow == nullptr) return false;
  // Only the kernel's own host adapter keeps a headroom to grant.
  KernelHostInterface* host = k->memoryGrow == static_cast<MemoryGrowFn>(&::growKernelMemory)
                                  ? static_cast<KernelHostInterface*>(k->memoryGrowData)
                                  : nullptr;
  if (intoHeadroom) {
    if (host == nullptr) return false;
    host->headroomGrant = CatchRoomBytes;
  }
  const int64_t wanted = wantedKernelSize(k, status);
  makeKernelPointersRelative(k);
  void* block = k;
  int64_t size = k->blockBytes;
  // The host grows by its own step; a shortfall larger than that takes more
  // steps before the regions move, so they move once (moving them, not the
  // reallocation, is what costs).
  const MemoryGrowFn grow = k->memoryGrow;
  void* const data = k->memoryGrowData;
  bool grown = false;
  while (grow(&block, &size, data)) {
    grown = true;
    if (size >= wanted || intoHeadroom) break;
  }
  if (host != nullptr) host->headroomGrant = 0;
  k = static_cast<KernelContext*>(block);
  handle->kernel = k;
  if (!resizeKernelRegions(k, grown ? size : 0, status)) {
    // The block is as large as it gets: the engine's areas give the one
    // that overflowed what they no longer use (a data stack that held a
    // large temporary, a heap whose variables went).
    EngineContext* engine = getKernelEngine(k);
    int64_t needed = getEngineShortfall(engine, status);
    if (needed <= 0 && request != nullptr) needed = UnknownShortfallBytes;
    if (status > 9999 || !mayReclaim || !reclaimRoomForArea(engine, k->engineBytes, status, needed))
      return false;
    engine->shortfallCode = 0;
    engine->shortfallBytes = 0;
    *reclaimed = true;
    return true;
  }
  // The shortfall is cured: the next overflow records its own.
  getKernelEngine(k)->shortfallCode = 0;
  getKernelEngine(k)->shortfallBytes = 0;
  char text[80];
  if (size < 1048576) {
    std::snprintf(text, sizeof text, "OV memory expanded to %.0f KB", double(size) / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "OV memory expanded to %.1f MB", double(size) / 1048576.0);
  }
  EngineContext* engine = getKernelEngine(k);
  writeStreamText(engine, 2, text, int(std::strlen(text)));
  writeKernelLineEnd(k, 2);
  return true;
}

bool growKernelMemoryAfterError(KernelHandle* handle, int status) {
  bool reclaimed;
  return growKernelMemory(handle, status, nullptr, &reclaimed);
}

bool growKernelMemoryForRequest(KernelHandle* handle, int status, GrowthRequest* request) {
  bool reclaimed;
  const bool grown = growKernelMemory(handle, status, request, &reclaimed);
  // A block that grew gives the areas room enough to trade afresh.
  if (reclaimed) {
    request->reclaimMoves++;
  } else if (grown) {
    request->reclaimMoves = 0;
  }
  return grown;
}

bool growKernelMemoryIntoHeadroom(KernelHandle* handle, int status) {
  bool reclaimed;
  return growKernelMemory(handle, status, nullptr, &reclaimed, true);
}

void writeKernelLineEnd(KernelContext* k, int fd) {
  const char* end = k->lineEndMode == LineEndCr   ? "\r"
                    : k->lineEndMode == LineEndLf ? "\n"
                                                  : "\r\n";
  writeStreamText(getKernelEngine(k), fd, end, int(std::strlen(end)));
}
