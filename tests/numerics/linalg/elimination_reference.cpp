// The elimination kernels as they were before their loops were blocked for
// the cache: one plain step after another, with one template for both
// storage orders (a row of A or B starts at aRow(r), its elements aStep
// apart). The blocked kernels must give the same bits. The determinants
// leave out the scaling of matrices whose columns' magnitudes spread beyond
// 2^600, which the tests' matrices never reach.
#include "tests/numerics/linalg/elimination_reference.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "numerics/linalg/scaled_product.h"

namespace elimination_reference {
namespace {

template <bool ByRows>
struct Layout {
  int64_t n;
  int64_t k;
  int64_t aRow(int r) const { return ByRows ? r * n : r; }
  int64_t aStep() const { return ByRows ? 1 : n; }
  int64_t bRow(int r) const { return ByRows ? r * k : r; }
  int64_t bStep() const { return ByRows ? 1 : n; }
};

void resetPermutation(int32_t* perm, int n) {
  for (int i = 0; i < n; i++) perm[i] = i;
}

// The position among i..n-1 whose row has the strictly greatest magnitude in
// the pivot column: ties keep the earliest, and as the best starts at -1 a
// NaN never wins (all NaN keeps position i).
template <class Magnitude>
int choosePivot(const int32_t* perm, int i, int n, Magnitude magnitude) {
  int best = i;
  double bestMagnitude = -1;
  for (int j = i; j < n; j++) {
    const double v = magnitude(perm[j]);
    if (v > bestMagnitude) {
      bestMagnitude = v;
      best = j;
    }
  }
  return best;
}

// dst[t] -= m src[t] over count contiguous elements of two different rows,
// unrolled so that the straight-line vectoriser packs it at -O2.
inline void subtractScaledContiguous(double* __restrict dst, const double* __restrict src, double m,
                                     int64_t count) {
  int64_t t = 0;
  for (; t + 4 <= count; t += 4) {
    dst[t] -= m * src[t];
    dst[t + 1] -= m * src[t + 1];
    dst[t + 2] -= m * src[t + 2];
    dst[t + 3] -= m * src[t + 3];
  }
  for (; t < count; t++) dst[t] -= m * src[t];
}

// dst[t] -= m src[t] for t in [from, to), elements step apart.
inline void subtractScaled(double* dst, const double* src, double m, int64_t from, int64_t to,
                           int64_t step) {
  if (step == 1) {
    if (to > from) subtractScaledContiguous(dst + from, src + from, m, to - from);
    return;
  }
  for (int64_t t = from; t < to; t++) dst[t * step] -= m * src[t * step];
}

inline void scale(double* row, double factor, int64_t from, int64_t to, int64_t step) {
  for (int64_t t = from; t < to; t++) row[t * step] *= factor;
}

// (dr + di i) -= (mr + mi i)(sr + si i), componentwise.
inline void subtractScaledComplex(double* dr, double* di, const double* sr, const double* si,
                                  double mr, double mi, int64_t from, int64_t to, int64_t step) {
  for (int64_t t = from; t < to; t++) {
    const double x = sr[t * step];
    const double y = si[t * step];
    dr[t * step] -= mr * x - mi * y;
    di[t * step] -= mr * y + mi * x;
  }
}

inline void scaleComplex(double* re, double* im, double fr, double fi, int64_t from, int64_t to,
                         int64_t step) {
  for (int64_t t = from; t < to; t++) {
    const double x = re[t * step];
    const double y = im[t * step];
    re[t * step] = x * fr - y * fi;
    im[t * step] = x * fi + y * fr;
  }
}

// 1 / (pr + i pi) by Smith's form where g = |pivot|^2 over- or underflows
// (a pivot of 1e200i); false leaves the plain form g gives to the caller.
bool reciprocalOutOfRange(double pr, double pi, double g, double* rr, double* ri) {
  if (std::isfinite(g) && g >= DBL_MIN) return false;
  if (std::fabs(pr) >= std::fabs(pi)) {
    const double r = pi / pr, den = pr + pi * r;
    *rr = 1 / den;
    *ri = -r / den;
  } else {
    const double r = pr / pi, den = pr * r + pi;
    *rr = r / den;
    *ri = -1 / den;
  }
  return true;
}

// Puts row perm[r] of B at row r, column by column through the scratch.
template <bool ByRows>
void reorderRows(double* b, double* scratch, const int32_t* perm, const Layout<ByRows>& l) {
  const int n = int(l.n);
  for (int64_t t = 0; t < l.k; t++) {
    const int64_t column = t * l.bStep();
    for (int r = 0; r < n; r++) scratch[r] = b[l.bRow(perm[r]) + column];
    for (int r = 0; r < n; r++) b[l.bRow(r) + column] = scratch[r];
  }
}

// Step i below the pivot row perm[i]: row r -= A(r, i) times the pivot row,
// in A right of column i and in every block of B; zero multipliers skipped.
template <bool ByRows>
void eliminateReal(double* a, double* b, int blocks, const Layout<ByRows>& l, const int32_t* perm,
                   int i) {
  const int n = int(l.n);
  const int64_t as = l.aStep();
  const int64_t bs = l.bStep();
  const int64_t blockSize = l.n * l.k;
  const int p = perm[i];
  const double* ap = a + l.aRow(p);
  for (int j = i + 1; j < n; j++) {
    const int r = perm[j];
    double* ar = a + l.aRow(r);
    const double m = ar[i * as];
    if (m == 0) continue;
    subtractScaled(ar, ap, m, i + 1, n, as);
    for (int c = 0; c < blocks; c++) {
      double* bc = b + c * blockSize;
      subtractScaled(bc + l.bRow(r), bc + l.bRow(p), m, 0, l.k, bs);
    }
  }
}

// Back substitution: row perm[q] of B -= A(perm[q], j) times row perm[j],
// for every column j from the last and every earlier position q.
template <bool ByRows>
void substituteBackReal(const double* a, double* b, int blocks, const Layout<ByRows>& l,
                        const int32_t* perm) {
  const int64_t as = l.aStep();
  const int64_t bs = l.bStep();
  const int64_t blockSize = l.n * l.k;
  for (int j = int(l.n) - 1; j >= 0; j--) {
    for (int q = 0; q < j; q++) {
      const double m = a[l.aRow(perm[q]) + j * as];
      if (m == 0) continue;
      for (int c = 0; c < blocks; c++) {
        double* bc = b + c * blockSize;
        subtractScaled(bc + l.bRow(perm[q]), bc + l.bRow(perm[j]), m, 0, l.k, bs);
      }
    }
  }
}

template <bool ByRows>
void eliminateComplex(double* a, double* ai, double* b, double* bi, const Layout<ByRows>& l,
                      const int32_t* perm, int i) {
  const int n = int(l.n);
  const int64_t as = l.aStep();
  const int64_t bs = l.bStep();
  const int64_t pa = l.aRow(perm[i]);
  const int64_t pb = l.bRow(perm[i]);
  for (int j = i + 1; j < n; j++) {
    const int64_t r = l.aRow(perm[j]);
    const int64_t rb = l.bRow(perm[j]);
    const double mr = a[r + i * as];
    const double mi = ai[r + i * as];
    if (mr == 0 && mi == 0) continue;
    subtractScaledComplex(a + r, ai + r, a + pa, ai + pa, mr, mi, i + 1, n, as);
    if (l.k > 0) subtractScaledComplex(b + rb, bi + rb, b + pb, bi + pb, mr, mi, 0, l.k, bs);
  }
}

template <bool ByRows>
void substituteBackComplex(const double* a, const double* ai, double* b, double* bi,
                           const Layout<ByRows>& l, const int32_t* perm) {
  const int64_t as = l.aStep();
  const int64_t bs = l.bStep();
  for (int j = int(l.n) - 1; j >= 0; j--) {
    const int64_t jb = l.bRow(perm[j]);
    for (int q = 0; q < j; q++) {
      const int64_t qa = l.aRow(perm[q]) + j * as;
      const double mr = a[qa];
      const double mi = ai[qa];
      if (mr == 0 && mi == 0) continue;
      const int64_t qb = l.bRow(perm[q]);
      subtractScaledComplex(b + qb, bi + qb, b + jb, bi + jb, mr, mi, 0, l.k, bs);
    }
  }
}

// blocks is 1, or 2 for a complex B under a real A. A B without columns has
// no block: its data may be null, where no row offset may be applied.
template <bool ByRows>
void solveReal(double* a, double* b, int blocks, int n, int k, int32_t* perm) {
  if (k == 0) blocks = 0;
  const Layout<ByRows> l{n, k};
  const int64_t as = l.aStep();
  const int64_t bs = l.bStep();
  const int64_t blockSize = int64_t(n) * k;
  resetPermutation(perm, n);
  for (int i = 0; i < n; i++) {
    const int best =
        choosePivot(perm, i, n, [&](int r) { return std::fabs(a[l.aRow(r) + i * as]); });
    std::swap(perm[i], perm[best]);
    const int p = perm[i];
    double* ap = a + l.aRow(p);
    const double reciprocal = 1 / ap[i * as];
    scale(ap, reciprocal, i + 1, n, as);
    for (int c = 0; c < blocks; c++) scale(b + c * blockSize + l.bRow(p), reciprocal, 0, k, bs);
    eliminateReal(a, b, blocks, l, perm, i);
  }
  substituteBackReal(a, b, blocks, l, perm);
  for (int c = 0; c < blocks; c++) reorderRows(b + c * blockSize, a, perm, l);
}

// A B without columns is left alone (its data may be null, where no row
// offset may be applied).
template <bool ByRows>
void solveComplex(double* a, double* b, int n, int k, int32_t* perm) {
  const Layout<ByRows> l{n, k};
  const int64_t as = l.aStep();
  const int64_t bs = l.bStep();
  double* ai = a + int64_t(n) * n;
  double* bi = b + int64_t(n) * k;
  resetPermutation(perm, n);
  for (int i = 0; i < n; i++) {
    const int best = choosePivot(perm, i, n, [&](int r) {
      const double x = a[l.aRow(r) + i * as];
      const double y = ai[l.aRow(r) + i * as];
      return x * x + y * y;
    });
    std::swap(perm[i], perm[best]);
    const int64_t p = l.aRow(perm[i]);
    const int64_t pb = l.bRow(perm[i]);
    const double pr = a[p + i * as];
    const double pi = ai[p + i * as];
    const double g = pr * pr + pi * pi;
    double rr, ri;
    if (!reciprocalOutOfRange(pr, pi, g, &rr, &ri)) {
      if (ByRows) {
        rr = pr / g;
        ri = -pi / g;
      } else {
        const double inverse = 1 / g;
        rr = pr * inverse;
        ri = -pi * inverse;
      }
    }
    scaleComplex(a + p, ai + p, rr, ri, i + 1, n, as);
    if (k > 0) scaleComplex(b + pb, bi + pb, rr, ri, 0, k, bs);
    eliminateComplex(a, ai, b, bi, l, perm, i);
  }
  if (k > 0) substituteBackComplex(a, ai, b, bi, l, perm);
  reorderRows(b, a, perm, l);
  reorderRows(bi, a, perm, l);
}

}  // namespace

void solveRealByColumns(double* a, double* b, int n, int k, int32_t* perm) {
  solveReal<false>(a, b, 1, n, k, perm);
}

void solveComplexByColumns(double* a, double* b, int n, int k, int32_t* perm) {
  solveComplex<false>(a, b, n, k, perm);
}

void solveRealByRows(double* a, double* b, int n, int k, int32_t* perm, bool complexB) {
  solveReal<true>(a, b, complexB ? 2 : 1, n, k, perm);
}

void solveComplexByRows(double* a, double* b, int n, int k, int32_t* perm) {
  solveComplex<true>(a, b, n, k, perm);
}

void determinantReal(double* a, double* result, int n, int32_t* perm) {
  ScaledProduct d;
  resetPermutation(perm, n);
  for (int i = 0; i < n; i++) {
    const int best =
        choosePivot(perm, i, n, [&](int r) { return std::fabs(a[int64_t(r) * n + i]); });
    if (best != i) d.negate();
    std::swap(perm[i], perm[best]);
    double* ap = a + int64_t(perm[i]) * n;
    const double pivot = ap[i];
    d.multiply(pivot);
    if (pivot == 0 || std::isnan(pivot)) break;
    for (int t = i + 1; t < n; t++) ap[t] /= pivot;
    for (int j = i + 1; j < n; j++) {
      double* ar = a + int64_t(perm[j]) * n;
      subtractScaled(ar, ap, ar[i], i + 1, n, 1);
    }
  }
  *result = d.realValue();
}

void determinantComplex(double* re, double* im, double* resultRe, double* resultIm, int n,
                        int32_t* perm) {
  ScaledProduct d;
  resetPermutation(perm, n);
  for (int i = 0; i < n; i++) {
    const int best = choosePivot(perm, i, n, [&](int r) {
      const double x = re[int64_t(r) * n + i];
      const double y = im[int64_t(r) * n + i];
      return x * x + y * y;
    });
    if (best != i) d.negate();
    std::swap(perm[i], perm[best]);
    const int64_t p = int64_t(perm[i]) * n;
    const double a = re[p + i];
    const double b = im[p + i];
    d.multiplyComplex(a, b);
    if ((a == 0 && b == 0) || std::isnan(a) || std::isnan(b)) break;
    const double g = a * a + b * b;
    double rr = a / g, ri = -b / g;
    reciprocalOutOfRange(a, b, g, &rr, &ri);
    scaleComplex(re + p, im + p, rr, ri, i + 1, n, 1);
    for (int j = i + 1; j < n; j++) {
      const int64_t r = int64_t(perm[j]) * n;
      subtractScaledComplex(re + r, im + r, re + p, im + p, re[r + i], im[r + i], i + 1, n, 1);
    }
  }
  *resultRe = d.realValue();
  *resultIm = d.imagValue();
}

}  // namespace elimination_reference
