// The plot memory: a heap of 8-byte cells holding one display list per
// instance. Blocks tile the cells; a block's first cell is its size (positive:
// used, negative: free), a used block's second cell its key (instance id).
// Data addresses point at the third cell of a block. The layout is stored byte
// for byte in packed applications.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlotMemory {
  int32_t capacity;    // cells after the header
  uint8_t compacted;   // 1 when nothing was freed or shortened since compaction
  uint8_t padding[3];  // cells follow
};
static_assert(sizeof(PlotMemory) == 8);
static_assert(offsetof(PlotMemory, capacity) == 0);
static_assert(offsetof(PlotMemory, compacted) == 4);

inline double* plotMemoryCells(PlotMemory* memory) {
  return reinterpret_cast<double*>(reinterpret_cast<uint8_t*>(memory) + sizeof(PlotMemory));
}

void initPlotMemory(PlotMemory* memory, int32_t units);
int resizePlotMemory(PlotMemory* memory, int32_t units);
int movePlotMemory(PlotMemory* source, PlotMemory* destination, int32_t units);
double* compactPlotMemory(PlotMemory* memory);
void findLargestFreePlotBlock(PlotMemory* memory, double** dataAddress, int32_t* dataCells,
                              bool compactFirst, int32_t* totalFree);
void commitPlotBlock(PlotMemory* memory, int32_t key, double* dataAddress, int32_t dataCells);
bool findPlotBlock(PlotMemory* memory, int32_t key, double** dataAddress, int32_t* dataCells);
void freePlotBlock(PlotMemory* memory, int32_t key);
// Nothing in the runtime calls it; its test keeps it working.
void truncatePlotBlock(PlotMemory* memory, int32_t key, int32_t dataCells);
int openPlotBlockForAppend(PlotMemory* memory, int32_t key, double** dataAddress,
                           int32_t* usedCells, int32_t* capacityCells);
void getPlotScratchSpace(PlotMemory* memory, void** address, int64_t* bytes);
// Nothing in the runtime calls it; its test keeps it working.
bool isPlotMemoryValid(PlotMemory* memory);
