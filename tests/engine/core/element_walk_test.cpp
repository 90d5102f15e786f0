#include "engine/core/element_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/core/containers.h"
#include "engine/core/heap.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace element_walk_test {

// A list of n rows in a variable block: element i is a row of 1 + i % 3
// copies of i, so that records differ in size and a record found at the
// wrong place shows.
int32_t storeList(EngineContext* ctx, int32_t n) {
  int64_t cells = 0;
  for (int32_t i = 0; i < n; i++) cells += ContainerHeaderCells + 1 + i % 3;
  int32_t block = 0;
  EXPECT_EQ(allocVariableBlock(ctx, int32_t(ContainerHeaderCells + cells), &block), 0);
  uint64_t* at = variableBlockData(ctx, block);
  const int32_t head[4] = {ValueFlagContainer, int32_t(cells), ContainerKindList, 0};
  std::memcpy(at, head, sizeof head);
  at += ContainerHeaderCells;
  for (int32_t i = 0; i < n; i++) {
    const int32_t length = 1 + i % 3;
    const int32_t h[4] = {0, length, length, 0};
    std::memcpy(at, h, sizeof h);
    at += ContainerHeaderCells;
    for (int32_t j = 0; j < length; j++) storeDouble(at++, double(i));
  }
  return block;
}

// The heap block of the positions kept for random reads (0: none).
int32_t tableBlock(EngineContext* ctx) {
  int32_t block = 0;
  for (const RecordTable& t : ctx->recordTables) block = std::max(block, t.block);
  return block;
}

// Reads `reads` records at random and counts those that are not record k.
int wrongReads(EngineContext* ctx, int32_t block, int32_t n, int reads, unsigned seed) {
  std::mt19937 random(seed);
  int wrong = 0;
  for (int r = 0; r < reads; r++) {
    const int32_t k = int32_t(random() % uint32_t(n));
    const uint64_t* rec = seekBlockRecord(ctx, block, 0, ContainerHeaderCells, k);
    if (rec == nullptr || loadElementHeader(rec).cellCount != 1 + k % 3 ||
        loadDouble(rec + ContainerHeaderCells) != double(k))
      wrong++;
  }
  return wrong;
}

TEST(RecordTable, RandomReadsStepAFewRecordsEachAndNeverNeedTheHeap) {
  TestHost host(int64_t(64) << 20);
  EngineContext* ctx = host.ctx();
  const int32_t n = 50000, reads = 10000;
  const int32_t list = storeList(ctx, n);

  // A heap without room for the table: the reads walk from the checkpoints
  // kept in the context, and are still right.
  int32_t filler = 0;
  const int32_t room = ctx->heapUnits - getHeapUnitsInUseEnd(ctx) - 1;
  ASSERT_EQ(allocVariableBlock(ctx, room, &filler), 0);
  containerRecordSteps = 0;
  EXPECT_EQ(wrongReads(ctx, list, n, reads, 1), 0);
  EXPECT_EQ(tableBlock(ctx), 0);
  const int64_t tight = containerRecordSteps;

  // With room, the table takes a heap block of its own: a read costs a
  // few steps from its checkpoint, plus one walk of all records.
  freeVariableBlock(ctx, filler);
  forgetElementWalk(ctx);
  containerRecordSteps = 0;
  EXPECT_EQ(wrongReads(ctx, list, n, reads, 2), 0);
  EXPECT_GT(tableBlock(ctx), 0);
  EXPECT_LE(containerRecordSteps, 2 * n + 12 * reads);
  EXPECT_GT(tight, 4 * containerRecordSteps);

  // Freed with the heap's sweep and forgotten: the next reads take it again.
  const int32_t table = tableBlock(ctx);
  dropRecordTable(ctx);
  EXPECT_EQ(*heapBlockHeader(ctx, table) & HeapInUse, 0u);
  EXPECT_EQ(wrongReads(ctx, list, n, 100, 3), 0);
  EXPECT_GT(tableBlock(ctx), 0);
}

// A block that took the table's place after the heap was freed wholesale
// is never written as a table.
TEST(RecordTable, ABlockReusedAfterTheHeapWasClearedIsNotTakenForTheTable) {
  TestHost host(int64_t(8) << 20);
  EngineContext* ctx = host.ctx();
  const int32_t n = 5000;
  int32_t list = storeList(ctx, n);
  EXPECT_EQ(wrongReads(ctx, list, n, 50, 4), 0);
  const int32_t table = tableBlock(ctx);
  ASSERT_GT(table, 0);
  // Another owner holds the unit the table had, as after a sweep that the
  // table was not told of.
  freeVariableBlock(ctx, table);
  int32_t other = 0;
  ASSERT_EQ(allocVariableBlock(ctx, variableBlockUnits(ctx, table), &other), 0);
  ASSERT_EQ(other, table);
  std::memset(variableBlockData(ctx, other), 0x5a, 8 * size_t(variableBlockUnits(ctx, other)));
  forgetElementWalk(ctx);
  EXPECT_EQ(wrongReads(ctx, list, n, 50, 5), 0);
  EXPECT_NE(tableBlock(ctx), other);
  const auto* bytes = reinterpret_cast<const uint8_t*>(variableBlockData(ctx, other));
  for (int32_t i = 0; i < 8 * variableBlockUnits(ctx, other); i++) ASSERT_EQ(bytes[i], 0x5a);
}

}  // namespace element_walk_test
