// The ordering's working memory kept between sorts: a later sort is lent
// what an earlier one handed back, within the kept total.
#include "render/depth_sort_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace depth_sort_memory_test {

TEST(DepthSortMemory, ArraysComeBackUpToTheKeptTotal) {
  releaseDepthSortMemory();
  size_t capacity = 0;
  void* a = borrowDepthSortArray(DepthSlotFound, 1 << 20, &capacity);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(capacity, size_t(1) << 20);
  std::memset(a, 7, capacity);
  returnDepthSortArray(DepthSlotFound, a, capacity);
  // A smaller request takes the kept array whole; another slot does not.
  size_t again = 0, other = 0;
  void* b = borrowDepthSortArray(DepthSlotFound, 1000, &again);
  void* c = borrowDepthSortArray(DepthSlotPosition, 1000, &other);
  EXPECT_EQ(b, a);
  EXPECT_EQ(again, capacity);
  EXPECT_NE(c, a);
  EXPECT_EQ(other, 1000u);
  // Grown, it keeps its contents.
  b = growDepthSortArray(b, 2 * capacity, &again);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(again, 2 * capacity);
  EXPECT_EQ(static_cast<unsigned char*>(b)[capacity - 1], 7);
  returnDepthSortArray(DepthSlotFound, b, again);
  returnDepthSortArray(DepthSlotPosition, c, other);
  // Beyond the kept total an array is given back, not kept.
  size_t huge = 0;
  void* d = borrowDepthSortArray(DepthSlotSortRoom, DepthSortKeptBytes, &huge);
  ASSERT_NE(d, nullptr);
  returnDepthSortArray(DepthSlotSortRoom, d, huge);
  size_t next = 0;
  void* e = borrowDepthSortArray(DepthSlotSortRoom, 64, &next);
  EXPECT_EQ(next, 64u);
  returnDepthSortArray(DepthSlotSortRoom, e, next);
  releaseDepthSortMemory();
}

}  // namespace depth_sort_memory_test
