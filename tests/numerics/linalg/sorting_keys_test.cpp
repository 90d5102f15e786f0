// Match keys of doubles and their in-place sort: keys order values as
// comparisons do (-0 and 0 one key, every NaN the largest), the sort leaves
// keys ascending with each payload still beside its key, over counts that
// take the insertion sort, one byte level and several, and keys that share
// their top bytes or are mostly ties.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "numerics/linalg/sorting.h"

namespace sorting_keys_test {

TEST(MatchKeys, OrderValuesAsComparisonsDoAndReadBack) {
  const double inf = std::numeric_limits<double>::infinity();
  const double ordered[] = {-inf, -1e308, -1.5, -5e-324, 0.0, 5e-324, 1e-300, 1.0, 1.5, 1e308, inf};
  for (size_t k = 0; k + 1 < std::size(ordered); k++)
    EXPECT_LT(doubleMatchKey(ordered[k]), doubleMatchKey(ordered[k + 1])) << ordered[k];
  for (double x : ordered)
    EXPECT_EQ(std::bit_cast<uint64_t>(doubleOfMatchKey(doubleMatchKey(x))),
              std::bit_cast<uint64_t>(x));
  EXPECT_EQ(doubleMatchKey(-0.0), doubleMatchKey(0.0));
  EXPECT_EQ(doubleMatchKey(std::nan("")), DoubleMatchKeyNaN);
  EXPECT_EQ(doubleMatchKey(-std::nan("7")), DoubleMatchKeyNaN);
  EXPECT_LT(doubleMatchKey(inf), DoubleMatchKeyNaN);
}

TEST(MatchKeys, SortInPlaceKeepsEachPayloadWithItsKey) {
  std::mt19937_64 random(7);
  std::vector<uint64_t> work(static_cast<size_t>(matchKeySortWorkspaceCells()));
  for (int32_t count : {0, 1, 2, 31, 32, 33, 300, 5000, 70000}) {
    for (int kind = 0; kind < 3; kind++) {
      std::vector<uint64_t> keys(static_cast<size_t>(count));
      for (auto& k : keys) {
        const uint64_t r = random();
        // Random keys, keys that share their top five bytes, mostly ties.
        k = kind == 0 ? r : kind == 1 ? (uint64_t(0xBFE0123456) << 24) | (r & 0xFFFFFF) : r % 7;
      }
      std::vector<int32_t> payload(static_cast<size_t>(count));
      for (int32_t k = 0; k < count; k++) payload[size_t(k)] = k;
      std::vector<uint64_t> sorted = keys;
      sortMatchKeysInPlace(sorted.data(), payload.data(), count, work.data());
      std::vector<uint64_t> expected = keys;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(sorted, expected) << count << " kind " << kind;
      std::vector<bool> seen(static_cast<size_t>(count));
      for (int32_t k = 0; k < count; k++) {
        const int32_t from = payload[size_t(k)];
        ASSERT_TRUE(from >= 0 && from < count && !seen[size_t(from)]) << count << " kind " << kind;
        seen[size_t(from)] = true;
        EXPECT_EQ(keys[size_t(from)], sorted[size_t(k)]) << count << " kind " << kind;
      }
      std::vector<uint64_t> alone = keys;
      sortMatchKeysInPlace(alone.data(), nullptr, count, work.data());
      EXPECT_EQ(alone, expected) << count << " kind " << kind;
    }
  }
}

}  // namespace sorting_keys_test
