#include "records/plot_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/base/kernel_status.h"

namespace plot_memory_test {

// A plot memory over a space of units 8-byte units.
struct Memory {
  explicit Memory(int32_t units) : space(size_t(units)) { initPlotMemory(get(), units); }
  PlotMemory* get() { return reinterpret_cast<PlotMemory*>(space.data()); }
  double* cells() { return plotMemoryCells(get()); }
  // Size cells of the blocks in order.
  std::vector<int> blocks() {
    std::vector<int> out;
    for (int i = 0; i < get()->capacity;) {
      int s = int(cells()[i]);
      out.push_back(s);
      i += s < 0 ? -s : s;
    }
    return out;
  }
  // Opens, fills with a marker and commits a block of key with n data cells.
  double* commit(int32_t key, int32_t n) {
    double* at;
    int32_t room;
    findLargestFreePlotBlock(get(), &at, &room, false, nullptr);
    for (int32_t k = 0; k < n; k++) at[k] = key * 100 + k;
    commitPlotBlock(get(), key, at, n);
    return at;
  }
  std::vector<double> space;
};

int32_t largest(Memory& m, bool compact = false) {
  int32_t cells;
  findLargestFreePlotBlock(m.get(), nullptr, &cells, compact, nullptr);
  return cells;
}

TEST(PlotMemory, FreshMemoryAndCommitsTileTheCells) {
  Memory m(100);
  EXPECT_EQ(m.get()->capacity, 96);
  EXPECT_EQ(m.blocks(), std::vector<int>({-96}));
  EXPECT_EQ(largest(m), 94);

  Memory full(100);
  full.commit(1, 94);
  EXPECT_EQ(full.blocks(), std::vector<int>({96}));
  EXPECT_EQ(largest(full), -3);

  Memory oneLeft(100);
  oneLeft.commit(1, 93);
  EXPECT_EQ(oneLeft.blocks(), std::vector<int>({95, -1}));
  EXPECT_TRUE(isPlotMemoryValid(oneLeft.get()));
}

TEST(PlotMemory, FindFreeAndTruncateByKey) {
  Memory m(100);
  double* a = m.commit(7, 10);
  m.commit(8, 20);
  double* data;
  int32_t n;
  ASSERT_TRUE(findPlotBlock(m.get(), 7, &data, &n));
  EXPECT_EQ(data, a);
  EXPECT_EQ(n, 10);
  EXPECT_FALSE(findPlotBlock(m.get(), 9, nullptr, nullptr));

  truncatePlotBlock(m.get(), 8, 25);  // longer: nothing changes
  EXPECT_EQ(m.blocks(), std::vector<int>({12, 22, -62}));
  EXPECT_EQ(m.get()->compacted, 1);
  truncatePlotBlock(m.get(), 8, 5);
  EXPECT_EQ(m.blocks(), std::vector<int>({12, 7, -15, -62}));
  EXPECT_EQ(m.get()->compacted, 0);

  // Neighbouring free blocks merge during the search.
  freePlotBlock(m.get(), 7);
  freePlotBlock(m.get(), 9);  // no block: nothing
  EXPECT_EQ(largest(m), 75);
  EXPECT_EQ(m.blocks(), std::vector<int>({-12, 7, -77}));
  truncatePlotBlock(m.get(), 8, 0);
  EXPECT_FALSE(findPlotBlock(m.get(), 8, nullptr, nullptr));
}

TEST(PlotMemory, CompactionKeepsOrderAndContents) {
  Memory m(100);
  m.commit(1, 4);
  m.commit(2, 4);
  m.commit(3, 4);
  m.commit(4, 4);
  freePlotBlock(m.get(), 1);
  freePlotBlock(m.get(), 3);
  double* end = compactPlotMemory(m.get());
  EXPECT_EQ(m.blocks(), std::vector<int>({6, 6, -84}));
  EXPECT_EQ(end, m.cells() + 14);
  EXPECT_EQ(m.cells()[1], 2);
  EXPECT_EQ(m.cells()[7], 4);
  double* data;
  ASSERT_TRUE(findPlotBlock(m.get(), 4, &data, nullptr));
  EXPECT_EQ(data[3], 403);
  EXPECT_EQ(m.get()->compacted, 1);
}

TEST(PlotMemory, CompactionOnlyWhenScatteredAndFlagClear) {
  Memory m(100);                                 // 96 cells
  for (int k = 1; k <= 8; k++) m.commit(k, 10);  // 96 cells used
  for (int k = 1; k <= 8; k += 2) freePlotBlock(m.get(), k);
  // Four free blocks of 12: total 48 > 2 x 12 and > 96 / 8.
  EXPECT_EQ(largest(m, false), 10);
  EXPECT_EQ(largest(m, true), 46);
  EXPECT_EQ(m.blocks().size(), 5u);
}

TEST(PlotMemory, ResizeGrowsAndShrinksOnlyAboveTheUsedPart) {
  Memory m(120);
  m.commit(1, 10);
  m.commit(2, 10);
  freePlotBlock(m.get(), 1);
  // 12 used cells after compaction: a capacity of 12 cannot hold them.
  EXPECT_EQ(resizePlotMemory(m.get(), 16), KernelErrorExhaustedResources);
  EXPECT_EQ(m.get()->capacity, 116);
  EXPECT_EQ(m.blocks(), std::vector<int>({12, -104}));
  EXPECT_EQ(resizePlotMemory(m.get(), 17), 0);
  EXPECT_EQ(m.blocks(), std::vector<int>({12, -1}));
  // Growing appends a separate free block; the next search merges them.
  EXPECT_EQ(resizePlotMemory(m.get(), 27), 0);
  EXPECT_EQ(m.blocks(), std::vector<int>({12, -1, -10}));
  EXPECT_EQ(largest(m), 9);
}

TEST(PlotMemory, MoveCopiesOverlappingRanges) {
  std::vector<double> space(200);
  auto* source = reinterpret_cast<PlotMemory*>(space.data());
  initPlotMemory(source, 100);
  double* at;
  findLargestFreePlotBlock(source, &at, nullptr, false, nullptr);
  for (int k = 0; k < 50; k++) at[k] = k;
  commitPlotBlock(source, 5, at, 50);
  auto* destination = reinterpret_cast<PlotMemory*>(space.data() + 10);
  ASSERT_EQ(movePlotMemory(source, destination, 120), 0);
  double* data;
  int32_t n;
  ASSERT_TRUE(findPlotBlock(destination, 5, &data, &n));
  ASSERT_EQ(n, 50);
  for (int k = 0; k < 50; k++) EXPECT_EQ(data[k], k);
  EXPECT_EQ(destination->capacity, 116);
}

TEST(PlotMemory, AppendGrowsInPlaceMovesOrOverflows) {
  // The free block after the list is large: the list goes on in place.
  Memory m(100);
  double* a = m.commit(1, 10);
  double* data;
  int32_t used, room;
  ASSERT_EQ(openPlotBlockForAppend(m.get(), 1, &data, &used, &room), 0);
  EXPECT_EQ(data, a);
  EXPECT_EQ(used, 10);
  EXPECT_EQ(room, 94);

  // A used neighbour: the list moves to the largest free block.
  Memory moved(100);
  moved.commit(1, 10);
  moved.commit(2, 10);
  ASSERT_EQ(openPlotBlockForAppend(moved.get(), 1, &data, &used, &room), 0);
  EXPECT_EQ(data, moved.cells() + 26);
  EXPECT_EQ(data[9], 109);
  EXPECT_EQ(room, 70);
  EXPECT_FALSE(findPlotBlock(moved.get(), 1, nullptr, nullptr));

  // No key yet: a fresh list in the largest free block.
  ASSERT_EQ(openPlotBlockForAppend(moved.get(), 3, &data, &used, &room), 0);
  EXPECT_EQ(used, 0);

  // A list longer than any free block: overflow, nothing changes.
  Memory tight(100);
  tight.commit(1, 60);
  tight.commit(2, 30);
  std::vector<double> before = tight.space;
  EXPECT_EQ(openPlotBlockForAppend(tight.get(), 1, &data, &used, &room), KernelErrorPlotOverflow);
  EXPECT_EQ(tight.space, before);
}

TEST(PlotMemory, ScratchSpaceAndValidity) {
  Memory m(100);
  void* address;
  int64_t bytes;
  getPlotScratchSpace(m.get(), &address, &bytes);
  EXPECT_EQ(address, m.cells() + 2);
  EXPECT_EQ(bytes, 94 * 8);
  m.commit(1, 94);
  getPlotScratchSpace(m.get(), nullptr, &bytes);
  EXPECT_EQ(bytes, 0);
  m.cells()[0] = 200;  // runs past the capacity
  EXPECT_FALSE(isPlotMemoryValid(m.get()));
}

}  // namespace plot_memory_test
