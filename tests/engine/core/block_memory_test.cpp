// Reserved engine blocks: growing and shrinking in place, and moves inside a
// block that remap whole pages instead of copying them, checked against
// memmove on a copy of the same bytes.
#include "engine/core/block_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace block_memory_test {

constexpr int64_t MiB = int64_t(1) << 20;

void fillPattern(uint8_t* p, int64_t n, uint32_t seed) {
  for (int64_t i = 0; i < n; i++) p[i] = uint8_t((i * 2654435761u + seed) >> 13);
}

TEST(BlockMemory, AReservedBlockGrowsAndShrinksInPlace) {
  auto* block = static_cast<uint8_t*>(reserveEngineBlock(3 * MiB + 100));
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(isReservedEngineBlock(block));
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[3 * MiB + 99], 0);
  fillPattern(block, 3 * MiB + 100, 1);
  std::vector<uint8_t> copy(block, block + 3 * MiB + 100);

  // Growth keeps the address and the bytes; the new room reads as zeros.
  auto* grown = static_cast<uint8_t*>(resizeEngineBlockMemory(block, 3 * MiB + 100, 40 * MiB));
  ASSERT_EQ(grown, block);
  EXPECT_EQ(std::memcmp(grown, copy.data(), copy.size()), 0);
  EXPECT_EQ(grown[8 * MiB], 0);
  EXPECT_EQ(grown[40 * MiB - 1], 0);
  grown[40 * MiB - 1] = 7;

  // Shrinking keeps what stays; room taken again is fresh.
  ASSERT_EQ(resizeEngineBlockMemory(grown, 40 * MiB, 2 * MiB), block);
  EXPECT_EQ(std::memcmp(block, copy.data(), size_t(2 * MiB)), 0);
  ASSERT_EQ(resizeEngineBlockMemory(block, 2 * MiB, 40 * MiB), block);
  EXPECT_EQ(block[40 * MiB - 1], 0);
  EXPECT_EQ(std::memcmp(block, copy.data(), size_t(2 * MiB)), 0);
  releaseEngineBlockMemory(block);
}

TEST(BlockMemory, GrowthBeyondTheReservationMovesTheBlock) {
  auto* block = static_cast<uint8_t*>(reserveEngineBlock(64 * 1024));
  ASSERT_NE(block, nullptr);
  fillPattern(block, 64 * 1024, 2);
  std::vector<uint8_t> copy(block, block + 64 * 1024);
  // Far beyond any reservation: the bytes follow the block wherever it goes.
  const int64_t huge = int64_t(5) << 30;
  auto* moved = static_cast<uint8_t*>(resizeEngineBlockMemory(block, 64 * 1024, huge));
  if (moved == nullptr) {
    GTEST_SKIP() << "the system refuses 5 GiB of address space";
  }
  EXPECT_EQ(std::memcmp(moved, copy.data(), copy.size()), 0);
  EXPECT_TRUE(isReservedEngineBlock(moved));
  releaseEngineBlockMemory(moved);
}

TEST(BlockMemory, MallocBlocksAreReallocated) {
  auto* block = static_cast<uint8_t*>(std::malloc(4096));
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(isReservedEngineBlock(block));
  fillPattern(block, 4096, 3);
  std::vector<uint8_t> copy(block, block + 4096);
  auto* grown = static_cast<uint8_t*>(resizeEngineBlockMemory(block, 4096, 3 * MiB));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, copy.data(), copy.size()), 0);
  // A move inside it is a plain memmove.
  const int64_t before = getEngineBlockRemapCount();
  moveEngineBlockBytes(grown + MiB, grown, MiB);
  EXPECT_EQ(getEngineBlockRemapCount(), before);
  EXPECT_EQ(std::memcmp(grown + MiB, copy.data(), copy.size()), 0);
  releaseEngineBlockMemory(grown);
}

// Moves up by whole pages and by other amounts, overlapping or not, with
// ranges that start and end inside a page: every byte of the destination
// is what memmove gives, and so is every byte below the source and above
// the destination.
TEST(BlockMemory, MovesGiveWhatMemmoveGives) {
  struct Case {
    int64_t from, length, by;
    bool remaps;
  };
  const Case cases[] = {
      {100, 3 * MiB + 77, MiB, true},          // overlapping, in pieces of 1 MiB
      {4096, 2 * MiB, 3 * MiB, true},          // apart, page-aligned both ends
      {123, 5 * MiB + 11, 2 * MiB, true},      // overlapping by pieces of 2 MiB
      {0, 6 * MiB, 6 * MiB + 4096 * 5, true},  // right above itself
      {100, 3 * MiB, 4000, false},             // not by whole pages: copied
      {100, 3 * MiB, 4096, false},             // too many pieces: copied
      {100, 100 * 1024, 8192, false},          // too small to remap
      {5000, 2 * MiB, -4096 * 3, false},       // down: copied
  };
  const int64_t size = 24 * MiB;
  auto* block = static_cast<uint8_t*>(reserveEngineBlock(size));
  ASSERT_NE(block, nullptr);
  std::vector<uint8_t> expected(static_cast<size_t>(size));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.length << " " << c.by);
    const int64_t base = 4 * MiB;
    fillPattern(block, size, uint32_t(c.length));
    std::memcpy(expected.data(), block, size_t(size));
    std::memmove(expected.data() + base + c.from + c.by, expected.data() + base + c.from,
                 size_t(c.length));
    const int64_t before = getEngineBlockRemapCount();
    moveEngineBlockBytes(block + base + c.from + c.by, block + base + c.from, c.length);
    EXPECT_EQ(getEngineBlockRemapCount() > before, c.remaps);
    const int64_t lo = base + c.from + (c.by > 0 ? 0 : c.by);
    const int64_t hi = base + c.from + c.length + (c.by > 0 ? c.by : 0);
    // The destination, and everything outside the source and destination.
    EXPECT_EQ(std::memcmp(block + base + c.from + c.by, expected.data() + base + c.from + c.by,
                          size_t(c.length)),
              0);
    EXPECT_EQ(std::memcmp(block, expected.data(), size_t(lo)), 0);
    EXPECT_EQ(std::memcmp(block + hi, expected.data() + hi, size_t(size - hi)), 0);
  }
  releaseEngineBlockMemory(block);
}

}  // namespace block_memory_test
