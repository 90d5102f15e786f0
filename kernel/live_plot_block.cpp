/*
 * Manages the one display list that is open for recording, described by owner, start, capacity and
 * fill in the kernel context. beginPlotBlock sets these and endPlotBlock commits the list; an
 * owner of -1 means that none is open.
 */
#include "kernel/live_plot_block.h"

#include "engine/core/value_stack.h"
#include "kernel/instances.h"
#include "records/plot_memory.h"

double* getLivePlotList(KernelContext* k) {
  return plotMemoryCells(getPlotMemory(k)) + k->plotBlockStart;
}

int beginPlotBlock(KernelContext* k, int32_t instance, bool fresh) {
  PlotMemory* memory = getPlotMemory(k);
  double* address = nullptr;
  int32_t used = 0, capacity = 0;
  if (fresh) {
    freeInstancePlotBlock(k, instance);
    findLargestFreePlotBlock(memory, &address, &capacity, true, nullptr);
  } else {
    int st = openPlotBlockForAppend(memory, instance, &address, &used, &capacity);
    if (st != 0) return st;
  }
  k->plotBlockOwner = instance;
  // Kept as a cell index, so getLivePlotList can work out the address from the current plot memory
  // on each call.
  k->plotBlockStart = int32_t(address - plotMemoryCells(memory));
  k->plotBlockCapacity = capacity > 0 ? capacity : 0;
  k->plotBlockFill = used;
  k->currentSubplot = -1;
  return 0;
}

void setCurrentSubplot(KernelContext* k, int32_t index) { k->currentSubplot = index; }

void endPlotBlock(KernelContext* k) {
  if (k->plotBlockOwner < 0) return;
  // An empty list is not committed.
  if (k->plotBlockFill > 0)
    commitPlotBlock(getPlotMemory(k), k->plotBlockOwner, getLivePlotList(k), k->plotBlockFill);
  k->plotBlockOwner = -1;
  k->currentSubplot = -1;
}

void extendLivePlotBlock(KernelContext* k) {
  if (k->plotBlockOwner < 0) return;
  PlotMemory* memory = getPlotMemory(k);
  double* cells = plotMemoryCells(memory);
  // The free block begins two cells before the list, and its first cell holds its size as a
  // negative number.
  int32_t i = k->plotBlockStart - 2;
  if (i < 0 || i >= memory->capacity) return;
  // The free block that holds the list, merged with the free blocks after it.
  int64_t n = -int64_t(truncateToInt32(cells[i]));
  if (n < 2 || i + n > memory->capacity) return;
  while (i + n < memory->capacity) {
    int32_t m = truncateToInt32(cells[i + n]);
    // A block in use ends the merge, and so does 0, which would not advance. For example, -10
    // followed by -6 gives n = 16 and a capacity of 14.
    if (m >= 0 || m == INT32_MIN || i + n - int64_t(m) > memory->capacity) break;
    n -= m;
  }
  cells[i] = -double(n);
  k->plotBlockCapacity = int32_t(n - 2);
}
