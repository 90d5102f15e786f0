// Giving memory back: when the engine's region is mostly free at base
// level, its areas are compacted to the start of the region, the regions
// behind it move down, and the block is reallocated smaller.
#include <cstdlib>
#include <cstring>

#include "engine/core/block_memory.h"
#include "engine/core/growth.h"
#include "kernel/kernel_context.h"

bool shrinkKernelMemory(KernelHandle* handle, KernelHostInterface* host) {
  KernelContext* k = handle->kernel;
  EngineContext* engine = getKernelEngine(k);
  int64_t target = getEngineShrinkSize(engine, k->engineBytes);
  if (target == 0) return false;
  int64_t compacted = compactContextAreas(engine, target);
  // Whole 16-byte steps keep every region's alignment.
  int64_t cut = compacted == 0 ? 0 : (k->engineBytes - compacted) / 16 * 16;
  if (cut <= 0) return false;
  uint8_t* regions = getPlotRegion(k);
  int64_t regionBytes =
      int64_t(k->plotRegionBytes) + k->itemStoreBytes + k->nameTableBytes + k->variableStoreBytes;
  std::memmove(regions - cut, regions, size_t(regionBytes));
  k->engineBytes -= int32_t(cut);
  int64_t newSize = k->blockBytes - cut;
  makeKernelPointersRelative(k);
  // Shrinking in place is the allocator's usual answer; when it refuses,
  // the moved regions still fit the old block.
  void* moved = resizeEngineBlockMemory(k, k->blockBytes, newSize);
  if (moved != nullptr) {
    k = static_cast<KernelContext*>(moved);
    k->blockBytes = newSize;
    host->block = moved;
    host->size = newSize;
  }
  handle->kernel = k;
  resizeKernelRegions(k, 0, 0);
  return true;
}
