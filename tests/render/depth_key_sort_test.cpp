// The depth ordering's sort gives one order whatever the memory: the
// linear sort with scratch room and the in-place sort agree on random
// depths with many ties, signed zeros, infinities and NaN, and the order
// is by decreasing largest depth with ties in their earlier order.
#include "render/depth_key_sort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace depth_key_sort_test {

TEST(DepthKeySort, LinearAndInPlaceSortsAgreeAndAreStable) {
  std::mt19937 random(7);
  const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-40f, -1e30f};
  for (int32_t n : {2, 5, 63, 64, 65, 1000, 70000}) {
    std::vector<DepthSceneItem> items(static_cast<size_t>(n));
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> level(-20, 20);
    for (auto& it : items) {
      it = DepthSceneItem{};
      it.vertexCount = 1;
      int k = pick(random);
      // Few distinct depths, so that ties are the rule.
      it.z[0] = k == 0 ? specials[random() % 7] : float(level(random)) * 0.25f;
    }
    std::vector<int32_t> order(static_cast<size_t>(n)), inPlace(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<int32_t> before = order;
    inPlace = order;
    std::vector<uint64_t> scratch(2 * size_t(n));
    sortByLargestDepth(order.data(), n, items.data(), scratch.data());
    sortByLargestDepth(inPlace.data(), n, items.data(), nullptr);
    ASSERT_EQ(order, inPlace) << n;
    std::vector<int32_t> rank(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) rank[size_t(before[size_t(i)])] = i;
    for (int32_t i = 1; i < n; i++) {
      float a = items[size_t(order[size_t(i - 1)])].z[0], b = items[size_t(order[size_t(i)])].z[0];
      if (std::isnan(a) || std::isnan(b)) continue;
      ASSERT_GE(a, b) << n << " at " << i;
      if (a == b && std::signbit(a) == std::signbit(b)) {
        ASSERT_LT(rank[size_t(order[size_t(i - 1)])], rank[size_t(order[size_t(i)])]) << n;
      }
    }
  }
}

}  // namespace depth_key_sort_test
