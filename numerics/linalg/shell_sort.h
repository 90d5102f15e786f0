// The loop shared by the Shell-sort kernels, and the index sort with its
// comparator inlined. The gaps are the members of 1, 4, 13, 40 ... below
// count, largest first; each pass takes one element out, moves the elements
// that go after it up by the gap, and puts it back.
#pragma once

#include <cstdint>

namespace shellsort {

// Largest member of 1, 4, 13, 40 ... that is not below count, the starting
// point from which each pass divides by 3.
inline int32_t firstGap(int32_t count) {
  int64_t h = 1;
  while (h < count) h = 3 * h + 1;
  return int32_t(h);
}

// Runs the insertion passes. Ops provides take(k) (hold element k aside),
// after(p) (element at p goes after the held one), move(from, to) and
// put(k).
template <typename Ops>
void run(int32_t count, Ops& ops) {
  if (count < 2) return;
  int32_t h = firstGap(count);
  while (h > 1) {
    h /= 3;
    for (int32_t k = h; k < count; k++) {
      ops.take(k);
      int32_t j = k;
      while (j >= h && ops.after(j - h)) {
        ops.move(j - h, j);
        j -= h;
      }
      ops.put(j);
    }
  }
}

// Fills indices with 0 .. count-1 and sorts them by compare(a, b), which
// answers as an IndexCompareFn does; the answer is negated for a
// descending sort and ties keep ascending index order in both directions.
template <typename Compare>
void sortIndices(int32_t count, Compare compare, int32_t* indices, bool descending) {
  for (int32_t k = 0; k < count; k++) indices[k] = k;
  struct {
    Compare& compare;
    int32_t* indices;
    bool descending;
    int32_t v;
    void take(int32_t k) { v = indices[k]; }
    bool after(int32_t p) {
      const int32_t w = indices[p];
      int r = compare(v, w);
      if (descending) r = -r;
      return r < 0 || (r == 0 && w > v);
    }
    void move(int32_t from, int32_t to) { indices[to] = indices[from]; }
    void put(int32_t k) { indices[k] = v; }
  } ops{compare, indices, descending, 0};
  run(count, ops);
}

}  // namespace shellsort
