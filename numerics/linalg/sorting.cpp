// The sorting kernels. Every Shell-sort kernel is the loop of shell_sort.h;
// they differ only in the "goes after" test and in what moves. The index
// sort is that of index_sort.h.
#include "numerics/linalg/sorting.h"

#include <cmath>

#include "numerics/linalg/index_sort.h"
#include "numerics/linalg/shell_sort.h"

namespace {

// P goes after T in a double sort: by value in the direction, NaNs last.
inline bool doubleAfter(double p, double t, bool descending) {
  // A NaN p goes after any number but not after another NaN. When only t is NaN, the comparison
  // below is false in both directions, so p stays in front of it.
  if (std::isnan(p)) return !std::isnan(t);
  return descending ? p < t : p > t;
}

// Element offset of position k; 64-bit so that count * stride cannot wrap.
inline int64_t at(int32_t k, int32_t stride) { return int64_t(k) * stride; }

// A double held as a 32-bit integer: truncated, NaN and out of range giving
// the most negative value.
inline int32_t heldPosition(double x) {
  // The limits are exclusive because the cast truncates towards zero: 2147483647.9 still gives
  // 2147483647, while 2147483648.0 gives INT32_MIN. A NaN fails both comparisons. Casting a value
  // outside these limits would be undefined behaviour.
  if (x > -2147483649.0 && x < 2147483648.0) return int32_t(x);
  return INT32_MIN;
}

}  // namespace

// Sorting {3, 1, 2} ascending uses gap 1 alone. Taking out 1 moves 3 up after one comparison;
// taking out 2 moves 3 up again and stops at 1 after two more, so the answer is 3. With a negative
// stride keys must point at the first element of the slice, the one at the highest address.
int64_t shellSortDoubles(double* keys, int32_t count, int32_t stride, bool descending) {
  struct {
    double* keys;
    int32_t stride;
    bool descending;
    double t;
    void take(int32_t k) { t = keys[at(k, stride)]; }
    bool after(int32_t p) { return doubleAfter(keys[at(p, stride)], t, descending); }
    void move(int32_t from, int32_t to) { keys[at(to, stride)] = keys[at(from, stride)]; }
    void put(int32_t k) { keys[at(k, stride)] = t; }
  } ops{keys, stride, descending, 0};
  return shellsort::run(count, ops);
}

void shellSortInt32(int32_t* keys, int32_t count) {
  struct {
    int32_t* keys;
    int32_t t;
    void take(int32_t k) { t = keys[k]; }
    // The strict test stops at an equal key, so equal elements cause no moves.
    bool after(int32_t p) { return keys[p] > t; }
    void move(int32_t from, int32_t to) { keys[to] = keys[from]; }
    void put(int32_t k) { keys[k] = t; }
  } ops{keys, 0};
  shellsort::run(count, ops);
}

void shellSortInt32Pairs(int32_t* keys, int32_t* companion, int32_t count) {
  struct {
    int32_t* keys;
    int32_t* companion;
    int32_t t, c;
    void take(int32_t k) {
      t = keys[k];
      c = companion[k];
    }
    // The companion takes no part in the test. From count 5 on, the pass with gap 4 can carry an
    // element over an equal one, so companions of equal keys may end up in another order.
    bool after(int32_t p) { return keys[p] > t; }
    void move(int32_t from, int32_t to) {
      keys[to] = keys[from];
      companion[to] = companion[from];
    }
    void put(int32_t k) {
      keys[k] = t;
      companion[k] = c;
    }
  } ops{keys, companion, 0, 0};
  shellsort::run(count, ops);
}

int64_t shellSortDoublesWithCompanion(double* keys, double* companion, int32_t count,
                                      int32_t stride, bool descending) {
  struct {
    double* keys;
    double* companion;
    int32_t stride;
    bool descending;
    double t, c;
    void take(int32_t k) {
      t = keys[at(k, stride)];
      c = companion[at(k, stride)];
    }
    bool after(int32_t p) {
      const double key = keys[at(p, stride)];
      if (doubleAfter(key, t, descending)) return true;
      // The tie rule ignores the direction: descending keys {5, 5} with companions {2, 1} end with
      // companions {1, 2}. Two NaN keys are never ==, so their companions are not compared.
      return key == t && companion[at(p, stride)] > c;
    }
    void move(int32_t from, int32_t to) {
      keys[at(to, stride)] = keys[at(from, stride)];
      companion[at(to, stride)] = companion[at(from, stride)];
    }
    void put(int32_t k) {
      keys[at(k, stride)] = t;
      companion[at(k, stride)] = c;
    }
  } ops{keys, companion, stride, descending, 0, 0};
  return shellsort::run(count, ops);
}

void shellSortComplexByMagnitude(double* re, double* im, double* companion, int32_t count,
                                 int32_t stride, bool descending) {
  struct {
    double* re;
    double* im;
    double* companion;
    int32_t stride;
    bool descending;
    double tr, ti;
    int32_t c;
    void take(int32_t k) {
      tr = re[at(k, stride)];
      ti = im[at(k, stride)];
      // The companion is held as an int32, so it must contain whole numbers in that range: put
      // writes back the truncated value, whereas move copies the double as it is.
      if (companion) c = heldPosition(companion[at(k, stride)]);
    }
    // A value with a NaN part goes after every other value in both
    // directions, like a NaN among doubles; NaN values keep their order.
    bool after(int32_t p) {
      const double pr = re[at(p, stride)], pi = im[at(p, stride)];
      const bool pNan = std::isnan(pr) || std::isnan(pi);
      const bool tNan = std::isnan(tr) || std::isnan(ti);
      // Settled before the magnitudes are formed, since a NaN there would make every later
      // comparison useless for ordering.
      if (pNan || tNan) return pNan && !tNan;
      const double pm = pr * pr + pi * pi, tm = tr * tr + ti * ti;
      // Squares order like the magnitudes and need no root. 3+4i and 5 both give 25, so the real
      // parts decide: 3 < 5 puts 3+4i first when ascending. The imaginary part then puts 3-4i
      // before 3+4i. Values such as -3+4i and 3+4i tie on all three tests, and neither goes after
      // the other.
      if (pm != tm) return descending ? pm < tm : pm > tm;
      const double pa = std::fabs(pr), ta = std::fabs(tr);
      if (pa != ta) return descending ? pa < ta : pa > ta;
      return descending ? pi < ti : pi > ti;
    }
    void move(int32_t from, int32_t to) {
      re[at(to, stride)] = re[at(from, stride)];
      im[at(to, stride)] = im[at(from, stride)];
      if (companion) companion[at(to, stride)] = companion[at(from, stride)];
    }
    void put(int32_t k) {
      re[at(k, stride)] = tr;
      im[at(k, stride)] = ti;
      if (companion) companion[at(k, stride)] = double(c);
    }
  } ops{re, im, companion, stride, descending, 0, 0, 0};
  shellsort::run(count, ops);
}

void shellSortComplexForSets(double* re, double* im, double* positions, int32_t count) {
  struct {
    double* re;
    double* im;
    double* positions;
    double tr, ti, tm, tp;
    void take(int32_t k) {
      tr = re[k];
      ti = im[k];
      // Kept with the held element, so that the passes compute only the other side's square for
      // each comparison.
      tm = tr * tr + ti * ti;  // NaN exactly when a part is NaN
      if (positions) tp = positions[k];
    }
    bool after(int32_t p) {
      const double pm = re[p] * re[p] + im[p] * im[p];
      const bool pNan = std::isnan(pm), tNan = std::isnan(tm);
      // Exactly one of the two has a NaN part, and that one goes after the other.
      if (pNan != tNan) return pNan;
      if (!pNan) {
        if (pm != tm) return pm > tm;
        // The signed real part is compared here, not its absolute value: -3+4i and 3+4i share the
        // square 25 but must be told apart, or equal values could end up separated by a different
        // one.
        if (re[p] != tr) return re[p] > tr;
        if (im[p] != ti) return im[p] > ti;
      }
      // Reached by two equal values or by two values with NaN parts. Without positions they count
      // as tied and nothing moves.
      return positions && positions[p] > tp;
    }
    void move(int32_t from, int32_t to) {
      re[to] = re[from];
      im[to] = im[from];
      if (positions) positions[to] = positions[from];
    }
    void put(int32_t k) {
      re[k] = tr;
      im[k] = ti;
      if (positions) positions[k] = tp;
    }
  } ops{re, im, positions, 0, 0, 0, 0};
  shellsort::run(count, ops);
}

void sortIndicesWithComparator(int32_t count, IndexCompareFn compare, int32_t* indices,
                               void* userData, bool descending, int32_t* workspace) {
  // compare keeps its ascending meaning and the direction is passed on separately. A null
  // workspace is allowed and selects the slower sort without spare storage.
  indexsort::sortIndices(
      count, [&](int32_t a, int32_t b) { return compare(a, b, userData); }, indices, workspace,
      descending);
}

void shellSortDoublesWithIndex(double* keys, int32_t* index, int32_t count, int32_t stride) {
  struct {
    double* keys;
    int32_t* index;
    int32_t stride;
    double t;
    int32_t c;
    void take(int32_t k) {
      t = keys[at(k, stride)];
      c = index[at(k, stride)];
    }
    // This plain test is false when either side is NaN, so the ascending order relies on keys
    // without NaNs. The index takes no part, so entries of equal keys may change their order.
    bool after(int32_t p) { return keys[at(p, stride)] > t; }
    void move(int32_t from, int32_t to) {
      keys[at(to, stride)] = keys[at(from, stride)];
      index[at(to, stride)] = index[at(from, stride)];
    }
    void put(int32_t k) {
      keys[at(k, stride)] = t;
      index[at(k, stride)] = c;
    }
  } ops{keys, index, stride, 0, 0};
  shellsort::run(count, ops);
}

void shellSortDoublesWithTwoCompanions(double* keys, double* companionA, double* companionB,
                                       double* tieBreak, int32_t count, int32_t companionStride,
                                       bool descending) {
  // Keys are contiguous while the other arrays step by s: with s = 3, key 2 belongs to a[6], b[6]
  // and tie[6].
  struct {
    double* keys;
    double* a;
    double* b;
    double* tie;
    int32_t s;
    bool descending;
    double t, ca, cb, ct;
    void take(int32_t k) {
      t = keys[k];
      ca = a[at(k, s)];
      cb = b[at(k, s)];
      if (tie) ct = tie[at(k, s)];
    }
    bool after(int32_t p) {
      if (doubleAfter(keys[p], t, descending)) return true;
      // Ties ascend in tie whatever the direction of the keys. A null tie ends the test before ct
      // is used, and NaN keys never reach the tie comparison because they are not ==.
      return tie && keys[p] == t && tie[at(p, s)] > ct;
    }
    void move(int32_t from, int32_t to) {
      keys[to] = keys[from];
      a[at(to, s)] = a[at(from, s)];
      b[at(to, s)] = b[at(from, s)];
      if (tie) tie[at(to, s)] = tie[at(from, s)];
    }
    void put(int32_t k) {
      keys[k] = t;
      a[at(k, s)] = ca;
      b[at(k, s)] = cb;
      if (tie) tie[at(k, s)] = ct;
    }
  } ops{keys, companionA, companionB, tieBreak, companionStride, descending, 0, 0, 0, 0};
  shellsort::run(count, ops);
}
