// The comparators of sortIndicesWithComparator. Each reads its two keys
// through the view's stride, so one comparator serves every slice of an N-d
// array without copying the keys.
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/value_stack.h"
#include "engine/natives/sort.h"
#include "numerics/linalg/index_sort.h"

namespace {

template <typename T>
T keyAt(const SortKeyView* v, const void* base, int32_t k) {
  T x;
  std::memcpy(&x, static_cast<const uint8_t*>(base) + int64_t(k) * v->stride * int64_t(sizeof(T)),
              sizeof(T));
  return x;
}

template <typename T>
int compareTyped(int32_t a, int32_t b, void* user) {
  const SortKeyView* v = static_cast<const SortKeyView*>(user);
  const T x = keyAt<T>(v, v->data, a), y = keyAt<T>(v, v->data, b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Key of a single element: its value, or its squared magnitude rounded to
// single precision.
float singleKey(const SortKeyView* v, int32_t k) {
  const float re = keyAt<float>(v, v->data, k);
  if (!v->imaginary) return re;
  const float im = keyAt<float>(v, v->imaginary, k);
  return float(double(re) * re + double(im) * im);
}

}  // namespace

int compareSingleElements(int32_t a, int32_t b, void* user) {
  const SortKeyView* v = static_cast<const SortKeyView*>(user);
  const float x = singleKey(v, a), y = singleKey(v, b);
  const int nanSide = v->nanPlacement ? 1 : -1;
  if (std::isnan(x)) return std::isnan(y) ? 0 : nanSide;
  if (std::isnan(y)) return -nanSide;
  return x < y ? -1 : (x > y ? 1 : 0);
}

int compareComplexSingleForSets(int32_t a, int32_t b, void* user) {
  const int byMagnitude = compareSingleElements(a, b, user);
  if (byMagnitude != 0) return byMagnitude;
  const SortKeyView* v = static_cast<const SortKeyView*>(user);
  if (std::isnan(singleKey(v, a))) return 0;  // both NaN: kept in index order
  for (const void* part : {v->data, v->imaginary}) {
    const float x = keyAt<float>(v, part, a), y = keyAt<float>(v, part, b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

StringKey stringKeyAt(EngineContext* ctx, int position, int32_t cell) {
  return stringKeyOfBlock(reinterpret_cast<const uint8_t*>(ctx->dataBase + cell),
                          descriptorAt(ctx, position)[1]);
}

StringKey stringKeyOfBlock(const uint8_t* block, int32_t cells) {
  // An empty char array may have no block cells at all.
  if (cells <= 0) return {{}, nullptr, 0};
  int64_t n = 1;
  for (int i = 0; i < blockWord(block, 1); i++) n *= blockWord(block, 2 + i);
  if (n == 0) return {{}, nullptr, 0};
  StringKey key{{}, blockElements(block), n};
  for (int k = 0; k < 4 * StringKeyHeadWords; k++) {
    uint16_t unit = 0;
    if (k < n) std::memcpy(&unit, key.units + 2 * k, 2);
    key.head[k / 4] = key.head[k / 4] << 16 | unit;
  }
  return key;
}

int compareStringKeys(const StringKey& a, const StringKey& b) {
  // Heads that differ decide: a missing unit counts 0, below every unit a
  // longer string has there, which puts a prefix first.
  for (int w = 0; w < StringKeyHeadWords; w++)
    if (a.head[w] != b.head[w]) return a.head[w] < b.head[w] ? -1 : 1;
  const int64_t n = a.count < b.count ? a.count : b.count;
  int64_t k = 4 * StringKeyHeadWords;
  // Four units at a time while they agree: in a little-endian word the
  // first differing unit holds the lowest differing bit.
  if constexpr (std::endian::native == std::endian::little) {
    for (; k + 4 <= n; k += 4) {
      uint64_t x, y;
      std::memcpy(&x, a.units + 2 * k, 8);
      std::memcpy(&y, b.units + 2 * k, 8);
      if (x != y) {
        const int shift = std::countr_zero(x ^ y) & ~15;
        return uint16_t(x >> shift) < uint16_t(y >> shift) ? -1 : 1;
      }
    }
  }
  for (; k < n; k++) {
    uint16_t x, y;
    std::memcpy(&x, a.units + 2 * k, 2);
    std::memcpy(&y, b.units + 2 * k, 2);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.count < b.count ? -1 : (a.count > b.count ? 1 : 0);
}

int compareStringElements(int32_t a, int32_t b, void* user) {
  StackStrings* s = static_cast<StackStrings*>(user);
  s->comparisons++;
  return compareStringKeys(s->key[b], s->key[a]);
}

namespace {

// The index sort with the comparator of key type T inlined.
template <typename T>
void sortIndicesOf(SortKeyView* view, int32_t count, int32_t* indices, bool descending,
                   int32_t* workspace) {
  indexsort::sortIndices(
      count, [view](int32_t a, int32_t b) { return compareTyped<T>(a, b, view); }, indices,
      workspace, descending);
}

}  // namespace

void sortElementIndices(SortKeyView* view, int elementSize, bool isUnsigned, int32_t count,
                        int32_t* indices, bool descending, int32_t* workspace) {
  switch (elementSize) {
    case 0:
      indexsort::sortIndices(
          count, [view](int32_t a, int32_t b) { return compareSingleElements(a, b, view); },
          indices, workspace, descending);
      return;
    case 1:
      return isUnsigned ? sortIndicesOf<uint8_t>(view, count, indices, descending, workspace)
                        : sortIndicesOf<int8_t>(view, count, indices, descending, workspace);
    case 2:
      return isUnsigned ? sortIndicesOf<uint16_t>(view, count, indices, descending, workspace)
                        : sortIndicesOf<int16_t>(view, count, indices, descending, workspace);
    case 4:
      return isUnsigned ? sortIndicesOf<uint32_t>(view, count, indices, descending, workspace)
                        : sortIndicesOf<int32_t>(view, count, indices, descending, workspace);
    default:
      return isUnsigned ? sortIndicesOf<uint64_t>(view, count, indices, descending, workspace)
                        : sortIndicesOf<int64_t>(view, count, indices, descending, workspace);
  }
}
