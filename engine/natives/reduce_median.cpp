// selectMedian: a selection on strided doubles, in place, by an introselect
// that stays linear on sorted, reverse-sorted and constant lines. A line
// holding NaN has no order: its median is NaN (a selection that compared
// with NaN would answer a number that depends on where the NaNs sit).
#include <cmath>
#include <utility>

#include "engine/natives/reduce.h"

namespace {

// A strided line of doubles.
struct Line {
  double* v;
  int64_t stride;
  double& operator[](int64_t k) const { return v[k * stride]; }
  void exchange(int64_t a, int64_t b) const { std::swap((*this)[a], (*this)[b]); }
};

constexpr int64_t SmallRange = 16;

void insertionSort(const Line& x, int64_t lo, int64_t hi) {
  for (int64_t k = lo + 1; k <= hi; k++) {
    const double t = x[k];
    int64_t j = k;
    for (; j > lo && x[j - 1] > t; j--) x[j] = x[j - 1];
    x[j] = t;
  }
}

void siftDown(const Line& x, int64_t lo, int64_t root, int64_t count) {
  const double t = x[lo + root];
  for (int64_t child; (child = 2 * root + 1) < count; root = child) {
    if (child + 1 < count && x[lo + child + 1] > x[lo + child]) child++;
    if (!(x[lo + child] > t)) break;
    x[lo + root] = x[lo + child];
  }
  x[lo + root] = t;
}

// The fallback that bounds the worst case: a heapsort of [lo, hi].
void heapSort(const Line& x, int64_t lo, int64_t hi) {
  const int64_t count = hi - lo + 1;
  for (int64_t k = count / 2 - 1; k >= 0; k--) siftDown(x, lo, k, count);
  for (int64_t end = count - 1; end > 0; end--) {
    x.exchange(lo, lo + end);
    siftDown(x, lo, 0, end);
  }
}

double medianOfThree(double a, double b, double c) {
  if (a > b) std::swap(a, b);
  if (b > c) b = c;
  return a > b ? a : b;
}

// The pivot value: the median of three spread elements, or for long ranges
// the median of three such medians.
double choosePivot(const Line& x, int64_t lo, int64_t hi) {
  const int64_t mid = lo + (hi - lo) / 2;
  if (hi - lo < 1024) return medianOfThree(x[lo], x[mid], x[hi]);
  const int64_t e = (hi - lo) / 8;
  return medianOfThree(medianOfThree(x[lo], x[lo + e], x[lo + 2 * e]),
                       medianOfThree(x[mid - e], x[mid], x[mid + e]),
                       medianOfThree(x[hi - 2 * e], x[hi - e], x[hi]));
}

// Puts the k-th smallest element (from 0) of the line at k, smaller or equal
// elements before it and greater or equal after it. A three-way partition
// settles every element equal to the pivot at once, so a constant line
// takes one pass.
void selectKth(const Line& x, int64_t n, int64_t k) {
  int64_t lo = 0, hi = n - 1;
  int depth = 0;
  for (int64_t m = n; m > 1; m >>= 1) depth += 2;
  while (hi - lo > SmallRange) {
    if (depth-- == 0) {
      heapSort(x, lo, hi);
      return;
    }
    const double pivot = choosePivot(x, lo, hi);
    // [lo, lt) < pivot, [lt, i) == pivot, (gt, hi] > pivot.
    int64_t lt = lo, i = lo, gt = hi;
    while (i <= gt) {
      if (x[i] < pivot)
        x.exchange(lt++, i++);
      else if (x[i] > pivot)
        x.exchange(i, gt--);
      else
        i++;
    }
    if (k < lt)
      hi = lt - 1;
    else if (k > gt)
      lo = gt + 1;
    else
      return;
  }
  insertionSort(x, lo, hi);
}

double selectWithoutNaN(const Line& x, int64_t n) {
  if (n % 2 == 1) {
    selectKth(x, n, (n - 1) / 2);
    return x[(n - 1) / 2];
  }
  const int64_t j = n / 2 - 1;
  selectKth(x, n, j);
  double next = x[j + 1];
  for (int64_t k = j + 2; k < n; k++)
    if (x[k] < next) next = x[k];
  return (x[j] + next) / 2;
}

}  // namespace

double selectMedian(double* values, int n, int stride) {
  if (n <= 0) return 0;
  if (n == 1) return values[0];
  const Line x{values, stride};
  for (int64_t k = 0; k < n; k++)
    if (std::isnan(x[k])) return x[k];
  return selectWithoutNaN(x, n);
}
