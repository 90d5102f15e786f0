#include "render/depth_key_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// A key that grows as the largest depth falls: the float's bits made
// monotone, then inverted. A NaN depth gets a fixed place.
uint32_t descendingKey(const DepthSceneItem& it) {
  uint32_t b = std::bit_cast<uint32_t>(it.z[0]);
  b = (b & 0x80000000u) ? ~b : (b | 0x80000000u);
  return ~b;
}

// One stable counting pass over `bits` bits of the key from bit `shift`
// (of the value's upper half); false when every value falls in one bucket
// (nothing moved).
bool countingPass(const uint64_t* in, uint64_t* out, int32_t n, int shift, int bits) {
  int32_t count[2049] = {};
  const uint64_t mask = (uint64_t(1) << bits) - 1;
  for (int32_t i = 0; i < n; i++) count[((in[i] >> (32 + shift)) & mask) + 1]++;
  for (int32_t b = 0; b < (1 << bits); b++)
    if (count[b + 1] == n) return false;
  for (int32_t b = 0; b < (1 << bits); b++) count[b + 1] += count[b];
  for (int32_t i = 0; i < n; i++) out[count[(in[i] >> (32 + shift)) & mask]++] = in[i];
  return true;
}

}  // namespace

void sortByLargestDepth(int32_t* order, int32_t n, const DepthSceneItem* items, uint64_t* scratch) {
  if (n < 2) return;
  if (!scratch || n < 64) {
    std::stable_sort(order, order + n, [items](int32_t a, int32_t b) {
      return descendingKey(items[a]) < descendingKey(items[b]);
    });
    return;
  }
  uint64_t* a = scratch;
  uint64_t* b = scratch + n;
  for (int32_t i = 0; i < n; i++)
    a[i] = (uint64_t(descendingKey(items[order[i]])) << 32) | uint32_t(order[i]);
  const int passes[3][2] = {{0, 11}, {11, 11}, {22, 10}};
  for (const auto& p : passes)
    if (countingPass(a, b, n, p[0], p[1])) std::swap(a, b);
  for (int32_t i = 0; i < n; i++) order[i] = int32_t(uint32_t(a[i]));
}
