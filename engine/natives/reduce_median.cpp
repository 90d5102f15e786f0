// selectMedian: a quickselect on strided doubles, in place.
#include <utility>

#include "engine/natives/reduce.h"

namespace {

void exchange(double* v, int64_t a, int64_t b, int stride) {
  std::swap(v[a * stride], v[b * stride]);
}

// Partitions [lo, hi] around its last element: the elements for which
// pivot <= element fails go left, in order; returns the pivot's place.
int64_t partition(double* v, int64_t lo, int64_t hi, int stride) {
  const double pivot = v[hi * stride];
  int64_t left = lo;
  for (int64_t k = lo; k < hi; k++)
    if (!(pivot <= v[k * stride])) exchange(v, left++, k, stride);
  exchange(v, left, hi, stride);
  return left;
}

}  // namespace

double selectMedian(double* values, int n, int stride) {
  if (n <= 0) return 0;
  if (n == 1) return values[0];
  int64_t lo = 0, hi = n - 1;
  for (;;) {
    const int64_t j = partition(values, lo, hi, stride);
    const double pivot = values[j * stride];
    if (n % 2 == 1 && j == (n - 1) / 2) return pivot;
    if (n % 2 == 0 && j == n / 2 - 1) {
      // Everything right of j is at least the pivot: its smallest pairs up.
      double next = values[(j + 1) * stride];
      for (int64_t k = j + 2; k < n; k++)
        if (values[k * stride] < next) next = values[k * stride];
      return (pivot + next) / 2;
    }
    if (n % 2 == 0 && j == n / 2) {
      // Searched over all of [0, j - 1], which also covers lo = j.
      double previous = values[0];
      for (int64_t k = 1; k < j; k++)
        if (values[k * stride] > previous) previous = values[k * stride];
      return (pivot + previous) / 2;
    }
    if (j > n / 2) {
      hi = j - 1;
    } else {
      lo = j + 1;
    }
  }
}
