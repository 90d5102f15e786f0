#include "engine/core/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/planned_frames.h"
#include "tests/support/test_host.h"

namespace heap_test {

int32_t alloc(EngineContext* ctx, int32_t units) {
  int32_t block = -7;
  EXPECT_EQ(allocVariableBlock(ctx, units, &block), 0);
  return block;
}

uint32_t headerOf(EngineContext* ctx, int32_t unit) { return *heapHeaderAt(ctx, unit); }

TEST(Heap, FirstFitSplitsAndLeavesZeroSizedRemainder) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  int32_t none = -7;
  EXPECT_EQ(allocVariableBlock(ctx, 0, &none), 0);
  EXPECT_EQ(none, 0);

  int32_t a = alloc(ctx, 4);
  int32_t b = alloc(ctx, 3);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(headerOf(ctx, 0), HeapInUse | 4u);
  EXPECT_EQ(countUsedVariableUnits(ctx), 5 + 4);

  // A free block of exactly n + 1 units allocated for n leaves a free block
  // of size 0 behind it.
  freeVariableBlock(ctx, a);
  EXPECT_EQ(countUsedVariableUnits(ctx), 4);
  EXPECT_EQ(alloc(ctx, 3), a);
  EXPECT_EQ(headerOf(ctx, 4), 0u);
  EXPECT_EQ(variableBlockUnits(ctx, a), 3);
}

TEST(Heap, FreeNeighboursMergeWhileScanning) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  int32_t a = alloc(ctx, 2);
  int32_t b = alloc(ctx, 2);
  int32_t c = alloc(ctx, 2);
  freeVariableBlock(ctx, a);
  freeVariableBlock(ctx, b);
  // Two free blocks of 2 merge into one of 5 (a header is reclaimed).
  EXPECT_EQ(alloc(ctx, 5), a);
  EXPECT_EQ(variableBlockUnits(ctx, c), 2);
  EXPECT_EQ(countUsedVariableUnits(ctx), 6 + 3);
}

TEST(Heap, OverflowLeavesHeapAsItWas) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  int32_t units = ctx->heapUnits;
  int32_t block = alloc(ctx, 10);
  int32_t out = -7;
  EXPECT_EQ(allocVariableBlock(ctx, units, &out), ErrorHeapOverflow);
  EXPECT_EQ(out, -7);
  EXPECT_EQ(countUsedVariableUnits(ctx), 11);
  EXPECT_EQ(alloc(ctx, units - 1 - 11), block + 11);  // the rest still fits exactly
  EXPECT_EQ(allocVariableBlock(ctx, 1, &out), ErrorHeapOverflow);
}

// Units put before a block's first ones: taken from the free block right
// before it while it has room (the block's index moving down; the whole
// free block when only its header is left over), else the block moves to
// one with about as much free room before it; a heap without room for
// either changes nothing.
TEST(Heap, PrependGrowsDownIntoFreeRoomElseMovesOrChangesNothing) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  int32_t slot = alloc(ctx, 4);
  for (int32_t i = 0; i < 4; i++) storeInt32(variableBlockData(ctx, slot) + i, 10 + i);
  auto keeps = [&](int32_t offset) {
    for (int32_t i = 0; i < 4; i++)
      if (loadInt32(variableBlockData(ctx, slot) + offset + i) != 10 + i) return false;
    return true;
  };
  ASSERT_EQ(prependToVariableBlock(ctx, &slot, 4, 2), 0);
  EXPECT_EQ(slot, 17);  // a free block of 10 units from unit 5 before it
  EXPECT_EQ(headerOf(ctx, 5), 10u);
  EXPECT_EQ(variableBlockUnits(ctx, slot), 6);
  EXPECT_TRUE(keeps(2));
  EXPECT_EQ(countUsedVariableUnits(ctx), 7);
  for (int32_t room : {7, 4, 1}) {
    ASSERT_EQ(prependToVariableBlock(ctx, &slot, 4, 3), 0);
    EXPECT_EQ(headerOf(ctx, 5), uint32_t(room));
  }
  ASSERT_EQ(prependToVariableBlock(ctx, &slot, 4, 2), 0);
  EXPECT_EQ(slot, 6);
  EXPECT_EQ(variableBlockUnits(ctx, slot), 17);
  EXPECT_TRUE(keeps(13));
  EXPECT_EQ(countUsedVariableUnits(ctx), 18);
  // Every other unit taken (the old place too): neither way has room.
  alloc(ctx, 4);
  alloc(ctx, ctx->heapUnits - getHeapUnitsInUseEnd(ctx) - 1);
  const int32_t used = countUsedVariableUnits(ctx);
  EXPECT_EQ(prependToVariableBlock(ctx, &slot, 17, 2), ErrorHeapOverflow);
  EXPECT_EQ(slot, 6);
  EXPECT_EQ(variableBlockUnits(ctx, slot), 17);
  EXPECT_TRUE(keeps(13));
  EXPECT_EQ(countUsedVariableUnits(ctx), used);
}

TEST(Heap, GrowthLeavesOneFreeBlockThatOneAllocationTakesWhole) {
  // Empty heap: the old free block and the added units merge.
  {
    TestHost host;
    int32_t whole = -1;
    ASSERT_EQ(allocVariableBlock(host.ctx(), host.ctx()->heapUnits - 1, &whole), 0);
    freeVariableBlock(host.ctx(), whole);
    int32_t oldUnits = host.ctx()->heapUnits;
    ASSERT_TRUE(host.grow(ErrorHeapOverflow));
    EngineContext* ctx = host.ctx();
    ASSERT_GT(ctx->heapUnits, oldUnits);
    EXPECT_EQ(alloc(ctx, ctx->heapUnits - 1), 1);
    EXPECT_EQ(countUsedVariableUnits(ctx), ctx->heapUnits);
  }
  // Full heap: the added units form one block of their own.
  {
    TestHost host;
    int32_t oldUnits = host.ctx()->heapUnits;
    int32_t old = alloc(host.ctx(), oldUnits - 1);
    uint64_t* data = variableBlockData(host.ctx(), old);
    storeDouble(data, 42.5);
    ASSERT_TRUE(host.grow(ErrorHeapOverflow));
    EngineContext* ctx = host.ctx();
    EXPECT_EQ(alloc(ctx, ctx->heapUnits - oldUnits - 1), oldUnits + 1);
    EXPECT_EQ(loadDouble(variableBlockData(ctx, old)), 42.5);
    int32_t out;
    EXPECT_EQ(allocVariableBlock(ctx, 1, &out), ErrorHeapOverflow);
  }
}

TEST(Heap, ShrinkingGivesTheRestToTheFreeBlockAfter) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  int32_t a = alloc(ctx, 10);
  int32_t b = alloc(ctx, 2);
  storeDouble(variableBlockData(ctx, b), 7.5);
  // Before a block in use: the rest becomes a free block of its own.
  shrinkVariableBlock(ctx, a, 4);
  EXPECT_EQ(variableBlockUnits(ctx, a), 4);
  EXPECT_EQ(headerOf(ctx, a + 4), 5u);
  EXPECT_EQ(countUsedVariableUnits(ctx), 5 + 3);
  EXPECT_EQ(alloc(ctx, 5), a + 5);
  // Before free blocks: they merge with the rest into one, taken whole.
  int32_t c = alloc(ctx, 3);
  int32_t d = alloc(ctx, 6);
  freeVariableBlock(ctx, d);
  shrinkVariableBlock(ctx, c, 1);
  EXPECT_EQ(variableBlockUnits(ctx, c), 1);
  EXPECT_EQ(alloc(ctx, 8), c + 2);
  shrinkVariableBlock(ctx, a, 4);  // to its own size: nothing changes
  EXPECT_EQ(variableBlockUnits(ctx, a), 4);
  EXPECT_EQ(loadDouble(variableBlockData(ctx, b)), 7.5);
  EXPECT_EQ(getHeapUnitsInUseEnd(ctx), c + 1 + 9);
}

// The blocks a random run (from `seed`) of allocations (1 to `largest` units), frees,
// in-place growth, shrinking and trims takes; with `forget` both scan starts are
// forgotten before every step, so that every scan runs from unit 0.
std::vector<int32_t> firstFitTrace(uint32_t largest, uint32_t seed, bool forget) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  std::vector<int32_t> live, trace;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 3000; step++) {
    if (forget) forgetHeapHints(ctx);
    uint32_t op = next(10);
    if (op < 5 || live.empty()) {
      int32_t block = 0;
      int st = allocVariableBlock(ctx, int32_t(1 + next(largest)), &block);
      trace.push_back(st == 0 ? block : -st);
      if (st == 0) live.push_back(block);
    } else if (op < 8) {
      size_t k = next(uint32_t(live.size()));
      freeVariableBlock(ctx, live[k]);
      live.erase(live.begin() + std::ptrdiff_t(k));
    } else if (op == 9) {
      size_t k = next(uint32_t(live.size()));
      int32_t units = variableBlockUnits(ctx, live[k]);
      shrinkVariableBlock(ctx, live[k], int32_t(next(uint32_t(units) + 1)));
      trace.push_back(variableBlockUnits(ctx, live[k]));
    } else {
      size_t k = next(uint32_t(live.size()));
      int32_t units = variableBlockUnits(ctx, live[k]);
      int st = reserveVariableBlock(ctx, &live[k], units, units + int32_t(next(5)));
      trace.push_back(st == 0 ? live[k] : -st);
    }
  }
  return trace;
}

// The scan starts past the used prefix (or, for a large request, past the
// small free blocks), yet chooses exactly the block that a scan from unit 0
// chooses: a random run of allocations, frees, in-place growth and trims
// gives the same blocks with the starts forgotten before every step as with
// them kept, for requests of a few units and of widely varied sizes.
TEST(Heap, StartingPastTheUsedPrefixKeepsFirstFitsChoice) {
  for (uint32_t largest : {6u, 40u, 300u}) {
    for (uint32_t seed : {12345u, 7u, 991u}) {
      EXPECT_EQ(firstFitTrace(largest, seed, false), firstFitTrace(largest, seed, true))
          << largest << " " << seed;
    }
  }
}

// A deep recursion that leaves small free blocks low in the heap: every
// request of the frames above them starts past them.
TEST(Heap, SmallFreeBlocksLowInTheHeapAreNotScannedAgain) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  int32_t low[3], frames[60];
  for (int32_t& b : low) ASSERT_EQ(allocVariableBlock(ctx, 2, &b), 0);
  freeVariableBlock(ctx, low[1]);
  for (int32_t& b : frames) ASSERT_EQ(allocVariableBlock(ctx, 3, &b), 0);
  // The hint stands past every frame's block, so the next call's block is
  // found at once, and freeing the frames moves it back down with them.
  EXPECT_EQ(ctx->heapFit.unit, frames[59] + 3);
  EXPECT_LE(ctx->heapFit.units, 3);
  for (int i = 59; i >= 30; i--) freeVariableBlock(ctx, frames[i]);
  EXPECT_EQ(ctx->heapFit.unit, frames[30] - 1);
  int32_t again = 0;
  ASSERT_EQ(allocVariableBlock(ctx, 3, &again), 0);
  EXPECT_EQ(again, frames[30]);
  // A small block freed low keeps the hint: the small free block it was
  // comes back as it was.
  int32_t small = 0;
  ASSERT_EQ(allocVariableBlock(ctx, 2, &small), 0);
  EXPECT_EQ(small, low[1]);
  freeVariableBlock(ctx, small);
  EXPECT_EQ(ctx->heapFit.unit, again + 3);
}

// A frame's slots freed on return all at once (freeFrameBlocks) leave the
// heap, both scan hints and the large-block flag as freeing them one by one
// does: two heaps given the same random run of allocations and frees, the
// frees made as frames of up to 8 slots and a few more (undefined and
// damaged slot words among them, blocks large enough to set the flag),
// each heap freeing its own way, stay alike at every step, and allocate
// alike after.
TEST(Heap, FrameBlocksFreedAtOnceAsOneByOne) {
  constexpr int32_t LargeUnits = int32_t(LargeFreedBlockBytes / 8);
  int largeFrees = 0;
  for (const uint32_t start : {5u, 77u, 2024u, 31337u}) {
    uint32_t seed = start;
    TestHost one(int64_t(3) * LargeFreedBlockBytes), all(int64_t(3) * LargeFreedBlockBytes);
    EngineContext* a = one.ctx();
    EngineContext* b = all.ctx();
    std::vector<int32_t> live;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    for (int step = 0; step < 2000; step++) {
      if (next(3) != 0 || live.size() < 8) {
        int32_t units = int32_t(1 + (next(4) == 0 ? next(40) : next(4)));
        if (next(64) == 0) units = LargeUnits + int32_t(next(3));
        int32_t x = 0, y = 0;
        const int sa = allocVariableBlock(a, units, &x), sb = allocVariableBlock(b, units, &y);
        ASSERT_EQ(sa, sb) << start << " step " << step;
        ASSERT_EQ(x, y) << start << " step " << step;
        if (sa == 0) live.push_back(x);
        continue;
      }
      // A frame: the last few blocks taken or any others, and words that
      // name no block.
      const int32_t damaged[] = {-1, 0, INT32_MIN, a->heapUnits, a->heapUnits + 3};
      int32_t slots[SlotFillWords + 4];
      const int32_t n = int32_t(1 + next(next(4) == 0 ? SlotFillWords + 4 : SlotFillWords));
      for (int32_t i = 0; i < n; i++) {
        const uint32_t pick = next(8);
        if (pick == 0 || live.empty()) {
          slots[i] = pick == 0 ? damaged[next(5)] : -1;
          continue;
        }
        const size_t k = pick < 5 ? live.size() - 1 : next(uint32_t(live.size()));
        slots[i] = live[k];
        live.erase(live.begin() + std::ptrdiff_t(k));
      }
      freeVariableBlocks(a, slots, n);
      freeFrameBlocks(b, slots, n);
      ASSERT_EQ(std::memcmp(a->heapBase, b->heapBase, 8 * size_t(a->heapUnits)), 0)
          << start << " step " << step;
      ASSERT_EQ(a->heapFreeHint, b->heapFreeHint) << start << " step " << step;
      ASSERT_EQ(std::memcmp(&a->heapFit, &b->heapFit, sizeof a->heapFit), 0)
          << start << " step " << step;
      ASSERT_EQ(a->largeBlockFreed, b->largeBlockFreed) << start << " step " << step;
      largeFrees += a->largeBlockFreed;
      a->largeBlockFreed = b->largeBlockFreed = 0;
    }
  }
  EXPECT_GT(largeFrees, 0);
}

}  // namespace heap_test
