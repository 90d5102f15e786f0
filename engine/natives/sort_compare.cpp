// The comparators of sortIndicesWithComparator. Each reads its two keys
// through the view's stride, so one comparator serves every slice of an N-d
// array without copying the keys.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/value_stack.h"
#include "engine/natives/sort.h"
#include "numerics/linalg/shell_sort.h"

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

int compareStringElements(int32_t a, int32_t b, void* user) {
  const StackStrings* s = static_cast<const StackStrings*>(user);
  const int32_t* da = descriptorAt(s->ctx, a + s->first);
  const int32_t* db = descriptorAt(s->ctx, b + s->first);
  const uint8_t* ba = reinterpret_cast<const uint8_t*>(s->ctx->dataBase + s->cell[a + s->first]);
  const uint8_t* bb = reinterpret_cast<const uint8_t*>(s->ctx->dataBase + s->cell[b + s->first]);
  // An empty char array may have no block cells at all.
  auto count = [](const int32_t* d, const uint8_t* block) -> int64_t {
    if (d[1] <= 0) return 0;
    int64_t n = 1;
    for (int i = 0; i < blockWord(block, 1); i++) n *= blockWord(block, 2 + i);
    return n;
  };
  const int64_t na = count(da, ba), nb = count(db, bb);
  const uint8_t* ua = na ? blockElements(ba) : nullptr;
  const uint8_t* ub = nb ? blockElements(bb) : nullptr;
  const int64_t n = na < nb ? na : nb;
  for (int64_t k = 0; k < n; k++) {
    uint16_t x, y;
    std::memcpy(&x, ua + 2 * k, 2);
    std::memcpy(&y, ub + 2 * k, 2);
    if (x != y) return x < y ? 1 : -1;
  }
  return na < nb ? 1 : (na > nb ? -1 : 0);
}

namespace {

// The index sort with the comparator of key type T inlined.
template <typename T>
void sortIndicesOf(SortKeyView* view, int32_t count, int32_t* indices, bool descending) {
  shellsort::sortIndices(
      count, [view](int32_t a, int32_t b) { return compareTyped<T>(a, b, view); }, indices,
      descending);
}

}  // namespace

void sortElementIndices(SortKeyView* view, int elementSize, bool isUnsigned, int32_t count,
                        int32_t* indices, bool descending) {
  switch (elementSize) {
    case 0:
      shellsort::sortIndices(
          count, [view](int32_t a, int32_t b) { return compareSingleElements(a, b, view); },
          indices, descending);
      return;
    case 1:
      return isUnsigned ? sortIndicesOf<uint8_t>(view, count, indices, descending)
                        : sortIndicesOf<int8_t>(view, count, indices, descending);
    case 2:
      return isUnsigned ? sortIndicesOf<uint16_t>(view, count, indices, descending)
                        : sortIndicesOf<int16_t>(view, count, indices, descending);
    case 4:
      return isUnsigned ? sortIndicesOf<uint32_t>(view, count, indices, descending)
                        : sortIndicesOf<int32_t>(view, count, indices, descending);
    default:
      return isUnsigned ? sortIndicesOf<uint64_t>(view, count, indices, descending)
                        : sortIndicesOf<int64_t>(view, count, indices, descending);
  }
}
