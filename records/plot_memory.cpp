/*
 * Keeps display lists in one array of cells, as a chain of used and free blocks that is walked
 * from cell 0 by adding up sizes. Space is taken in two steps: the caller writes into a free block
 * whose data address findLargestFreePlotBlock or openPlotBlockForAppend gives, then
 * commitPlotBlock makes it a used block and splits off the rest. Freed neighbours stay separate
 * until the next scan for free space merges them. Compaction moves used blocks, so data addresses
 * obtained before it are stale afterwards.
 */
#include "records/plot_memory.h"

#include <cstring>

#include "engine/core/block_memory.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"

namespace {

// Size cells and keys hold integers; anything else (NaN, a fraction out of
// range) reads as the most negative integer and stops a walk.
int32_t cellInt(const double* cells, int32_t i) { return truncateToInt32(cells[i]); }

// Cells spanned by the block at i, or 0 when its size cell is not usable.
int32_t blockSpan(const double* cells, int32_t i, int32_t capacity) {
  int32_t s = cellInt(cells, i);
  // INT32_MIN has no positive counterpart, so it is refused before the negation below. A size of
  // zero would keep a walk on the same cell forever.
  if (s == 0 || s == INT32_MIN) return 0;
  int32_t n = s < 0 ? -s : s;
  return n <= capacity - i ? n : 0;
}

// Start index of the first used block of key, or -1.
int32_t findKeyBlock(PlotMemory* memory, int32_t key) {
  const double* cells = plotMemoryCells(memory);
  for (int32_t i = 0; i < memory->capacity;) {
    int32_t n = blockSpan(cells, i, memory->capacity);
    if (n == 0) break;
    if (cells[i] > 0 && n >= 2 && cellInt(cells, i + 1) == key) return i;
    i += n;
  }
  return -1;
}

// Sets the size cell alone. The other cells keep their content, which openPlotBlockForAppend
// relies on when it extends a list in place.
void writeFreeBlock(double* cells, int32_t i, int32_t n) { cells[i] = -double(n); }

struct LargestFree {
  int32_t index;  // capacity when there is no free block
  int32_t size;   // -1 when there is no free block (data capacity -3)
  int32_t total;
};

// One pass: merges neighbouring free blocks and finds the first largest.
LargestFree scanFreeBlocks(PlotMemory* memory) {
  double* cells = plotMemoryCells(memory);
  LargestFree best{memory->capacity, -1, 0};
  int32_t previousFree = -1;
  for (int32_t i = 0; i < memory->capacity;) {
    int32_t n = blockSpan(cells, i, memory->capacity);
    if (n == 0) break;
    if (cells[i] > 0) {
      previousFree = -1;
      i += n;
      continue;
    }
    // Counted before the merge below adds the previous block's cells, which are in the total
    // already.
    best.total += n;
    int32_t start = i;
    if (previousFree >= 0) {
      start = previousFree;
      n += int32_t(-cells[start]);
      writeFreeBlock(cells, start, n);
    }
    // A merged block competes with its full size: free neighbours of 5 and 3 cells first give 5,
    // then 8 at the same start. Equal sizes keep the earlier block.
    if (n > best.size) {
      best.index = start;
      best.size = n;
    }
    previousFree = start;
    i = start + n;
  }
  return best;
}

bool compactionWorthwhile(const PlotMemory* memory, const LargestFree& f) {
  // With 800 cells and free blocks of 60, 50 and 40, the total of 150 exceeds both 2 * 60 and 800
  // / 8, so compaction pays unless nothing was freed since the last one.
  return f.total > 2 * int64_t(f.size) && f.total > memory->capacity / 8 && memory->compacted == 0;
}

LargestFree findLargestFree(PlotMemory* memory, bool compactFirst) {
  LargestFree f = scanFreeBlocks(memory);
  if (compactFirst && compactionWorthwhile(memory, f)) {
    compactPlotMemory(memory);
    f = scanFreeBlocks(memory);
  }
  return f;
}

// Cells in use after compaction: the start of the trailing free block.
int32_t usedCellsAfterCompaction(PlotMemory* memory) {
  double* end = compactPlotMemory(memory);
  return int32_t(end - plotMemoryCells(memory)) - 2;
}

}  // namespace

void initPlotMemory(PlotMemory* memory, int32_t units) {
  memory->capacity = units > 4 ? units - 4 : 0;
  memory->compacted = 1;
  std::memset(memory->padding, 0, sizeof memory->padding);
  if (memory->capacity > 0) writeFreeBlock(plotMemoryCells(memory), 0, memory->capacity);
}

int resizePlotMemory(PlotMemory* memory, int32_t units) {
  int32_t n = units > 4 ? units - 4 : 0;
  if (n == memory->capacity) return 0;
  double* cells = plotMemoryCells(memory);
  if (n > memory->capacity) {
    // The new cells become a block of their own behind the old end; the next scan merges it with a
    // free block before it.
    writeFreeBlock(cells, memory->capacity, n - memory->capacity);
    memory->capacity = n;
    return 0;
  }
  int32_t used = usedCellsAfterCompaction(memory);
  // At least one cell must stay free, so 100 used cells do not fit a capacity of 100. On this
  // failure the capacity is unchanged, but the blocks have already been compacted.
  if (used >= n) return KernelErrorExhaustedResources;
  writeFreeBlock(cells, used, n - used);
  memory->capacity = n;
  return 0;
}

int movePlotMemory(PlotMemory* source, PlotMemory* destination, int32_t units) {
  if (source != destination) {
    // Overlapping ranges move in the safe direction; whole pages of a
    // reserved block are remapped rather than copied.
    moveEngineBlockBytes(destination, source,
                         int64_t(sizeof(PlotMemory)) + int64_t(source->capacity) * 8);
  }
  return resizePlotMemory(destination, units);
}

double* compactPlotMemory(PlotMemory* memory) {
  double* cells = plotMemoryCells(memory);
  int32_t destination = 0;
  for (int32_t source = 0; source < memory->capacity;) {
    int32_t n = blockSpan(cells, source, memory->capacity);
    if (n == 0) break;
    if (cells[source] > 0) {
      if (destination != source) {
        // Copying upwards is right for overlapping ranges because the destination lies below the
        // source.
        for (int32_t k = 0; k < n; k++) cells[destination + k] = cells[source + k];
      }
      destination += n;
    }
    source += n;
  }
  if (destination < memory->capacity) {
    writeFreeBlock(cells, destination, memory->capacity - destination);
  }
  memory->compacted = 1;
  return cells + destination + 2;
}

void findLargestFreePlotBlock(PlotMemory* memory, double** dataAddress, int32_t* dataCells,
                              bool compactFirst, int32_t* totalFree) {
  LargestFree f = findLargestFree(memory, compactFirst);
  if (dataAddress) *dataAddress = plotMemoryCells(memory) + f.index + 2;
  if (dataCells) *dataCells = f.size - 2;
  if (totalFree) *totalFree = f.total;
}

// The address must be that of a free block with room for dataCells. Committing 30 data cells in a
// free block of 100 leaves a used block of 32 and a free one of 68.
void commitPlotBlock(PlotMemory* memory, int32_t key, double* dataAddress, int32_t dataCells) {
  double* cells = plotMemoryCells(memory);
  int32_t i = int32_t(dataAddress - cells) - 2;
  int32_t n = -cellInt(cells, i);
  cells[i + 1] = double(key);
  if (n > dataCells + 2) writeFreeBlock(cells, i + dataCells + 2, n - dataCells - 2);
  cells[i] = double(dataCells + 2);
}

bool findPlotBlock(PlotMemory* memory, int32_t key, double** dataAddress, int32_t* dataCells) {
  int32_t i = findKeyBlock(memory, key);
  if (i < 0) return false;
  double* cells = plotMemoryCells(memory);
  if (dataAddress) *dataAddress = cells + i + 2;
  if (dataCells) *dataCells = cellInt(cells, i) - 2;
  return true;
}

void freePlotBlock(PlotMemory* memory, int32_t key) {
  int32_t i = findKeyBlock(memory, key);
  if (i < 0) return;
  double* cells = plotMemoryCells(memory);
  cells[i] = -cells[i];
  memory->compacted = 0;
}

void truncatePlotBlock(PlotMemory* memory, int32_t key, int32_t dataCells) {
  int32_t i = findKeyBlock(memory, key);
  if (i < 0) return;
  double* cells = plotMemoryCells(memory);
  int32_t n = cellInt(cells, i);
  if (dataCells <= 0) {
    cells[i] = -double(n);
    memory->compacted = 0;
    return;
  }
  if (dataCells >= n - 2) return;
  cells[i] = double(dataCells + 2);
  writeFreeBlock(cells, i + dataCells + 2, n - dataCells - 2);
  memory->compacted = 0;
}

// Gives room to extend a list, with its old data at the start. On success an existing list lies in
// a block marked free and its key is not found until commitPlotBlock is called with the returned
// address.
int openPlotBlockForAppend(PlotMemory* memory, int32_t key, double** dataAddress,
                           int32_t* usedCells, int32_t* capacityCells) {
  double* cells = plotMemoryCells(memory);
  LargestFree f = findLargestFree(memory, false);
  int32_t b = findKeyBlock(memory, key);
  if (b < 0) {
    *dataAddress = cells + f.index + 2;
    *usedCells = 0;
    *capacityCells = f.size - 2;
    return 0;
  }
  int32_t n = cellInt(cells, b);
  int32_t u = n - 2;
  int32_t next = b + n;
  if (next < memory->capacity && cells[next] < 0) {
    int32_t m = blockSpan(cells, next, memory->capacity);
    // With 100 cells used, 50 free behind them and 200 free in total, 150 reaches half the total
    // and the list stays in place. With 400 free in total it does not, and a move is tried.
    if (m > 0 && u + m >= f.total / 2) {
      writeFreeBlock(cells, b, n + m);
      *dataAddress = cells + b + 2;
      *usedCells = u;
      *capacityCells = u + m;
      return 0;
    }
  }
  if (2 * int64_t(f.size - 2) < f.total) {
    f = findLargestFree(memory, true);
    // Compaction may have moved the list, so its old index no longer holds.
    b = findKeyBlock(memory, key);
  }
  // A list longer than the largest free block cannot be moved: report the
  // overflow before anything is copied so that the kernel grows the memory.
  if (u > f.size - 2) return KernelErrorPlotOverflow;
  double* target = cells + f.index + 2;
  std::memmove(target, cells + b + 2, size_t(u) * 8);
  cells[b] = -cells[b];
  memory->compacted = 0;
  *dataAddress = target;
  *usedCells = u;
  *capacityCells = f.size - 2;
  return 0;
}

// Lends the largest free block without reserving it: a later commit may use the same cells. The
// search may compact, which moves the lists.
void getPlotScratchSpace(PlotMemory* memory, void** address, int64_t* bytes) {
  LargestFree f = findLargestFree(memory, true);
  if (address) *address = plotMemoryCells(memory) + f.index + 2;
  if (bytes) *bytes = f.size > 2 ? int64_t(f.size - 2) * 8 : 0;
}

bool isPlotMemoryValid(PlotMemory* memory) {
  const double* cells = plotMemoryCells(memory);
  int32_t i = 0;
  while (i < memory->capacity) {
    int32_t n = blockSpan(cells, i, memory->capacity);
    if (n == 0) return false;
    i += n;
  }
  return i == memory->capacity;
}
