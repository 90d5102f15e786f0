// The loop shared by the Shell-sort kernels. The gaps are the members of 1, 4, 13, 40 ... below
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
// put(k). Answers the comparisons made, the work that callers may count.
template <typename Ops>
int64_t run(int32_t count, Ops& ops) {
  if (count < 2) return 0;
  int64_t comparisons = 0;
  int32_t h = firstGap(count);
  while (h > 1) {
    h /= 3;
    for (int32_t k = h; k < count; k++) {
      ops.take(k);
      int32_t j = k;
      while (j >= h && (comparisons++, ops.after(j - h))) {
        ops.move(j - h, j);
        j -= h;
      }
      ops.put(j);
    }
  }
  return comparisons;
}

}  // namespace shellsort
