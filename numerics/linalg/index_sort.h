// The index sort with its comparator inlined: fills indices with
// 0 .. count-1 and orders them by compare(a, b), which answers as an
// IndexCompareFn does (negative: a before b), reversed for a descending sort;
// ties keep ascending index order in both directions. That order is unique
// for a consistent comparator, so the algorithm is free: with a workspace of
// count entries a bottom-up merge sort (stable, n log n comparisons, linear
// on input already in order), without one an in-place heap sort on the key
// (answer, index). Neither recurses nor allocates, and both stay in bounds,
// end and leave a permutation even when the comparator contradicts itself.
#pragma once

#include <cstdint>
#include <cstring>

namespace indexsort {

namespace detail {

// The answer of compare read in the direction of the sort: true when a goes
// strictly before b. No negation, so any int answer is safe.
template <typename Compare>
inline bool before(Compare& compare, int32_t a, int32_t b, bool descending) {
  const int r = compare(a, b);
  return descending ? r > 0 : r < 0;
}

template <typename Compare>
void mergeSort(int32_t count, Compare& compare, int32_t* indices, int32_t* workspace,
               bool descending) {
  int32_t* from = indices;
  int32_t* to = workspace;
  // Runs are ranges of the original order, the left one holding the lower
  // indices, so taking the left element on a tie keeps the index order.
  for (int64_t width = 1; width < count; width *= 2) {
    for (int64_t lo = 0; lo < count; lo += 2 * width) {
      const int64_t mid = lo + width < count ? lo + width : count;
      const int64_t hi = lo + 2 * width < count ? lo + 2 * width : count;
      int64_t i = lo, j = mid, k = lo;
      // Runs already in order are copied with one comparison.
      if (j < hi && before(compare, from[j], from[j - 1], descending)) {
        while (i < mid && j < hi)
          to[k++] = before(compare, from[j], from[i], descending) ? from[j++] : from[i++];
      }
      // What is left of one run follows in order.
      std::memcpy(to + k, from + i, size_t(mid - i) * 4);
      k += mid - i;
      std::memcpy(to + k, from + j, size_t(hi - j) * 4);
    }
    int32_t* t = from;
    from = to;
    to = t;
  }
  if (from != indices) std::memcpy(indices, from, size_t(count) * 4);
}

template <typename Compare>
void heapSort(int32_t count, Compare& compare, int32_t* indices, bool descending) {
  // a goes after b on the full key: the answer, then the index.
  auto after = [&](int32_t a, int32_t b) {
    const int r = compare(a, b);
    if (r != 0) return descending ? r < 0 : r > 0;
    return a > b;
  };
  auto siftDown = [&](int64_t root, int64_t end) {
    for (int64_t child = 2 * root + 1; child < end; child = 2 * root + 1) {
      if (child + 1 < end && after(indices[child + 1], indices[child])) child++;
      if (!after(indices[child], indices[root])) return;
      const int32_t t = indices[root];
      indices[root] = indices[child];
      indices[child] = t;
      root = child;
    }
  };
  for (int64_t start = count / 2 - 1; start >= 0; start--) siftDown(start, count);
  for (int64_t end = count - 1; end > 0; end--) {
    const int32_t t = indices[0];
    indices[0] = indices[end];
    indices[end] = t;
    siftDown(0, end);
  }
}

}  // namespace detail

// Workspace: count int32 entries or null (heap sort).
template <typename Compare>
void sortIndices(int32_t count, Compare compare, int32_t* indices, int32_t* workspace,
                 bool descending) {
  for (int32_t k = 0; k < count; k++) indices[k] = k;
  if (count < 2) return;
  if (workspace)
    detail::mergeSort(count, compare, indices, workspace, descending);
  else
    detail::heapSort(count, compare, indices, descending);
}

}  // namespace indexsort
