// Gaussian elimination with partial pivoting over caller-lent arrays.
//
// Every element of A and B receives the same operations in the same order
// as in the plain step-by-step elimination (the updates of the pivots in
// pivot order, the same products, the same skipped zero multipliers), so the
// results are the same bit for bit; only the loops are arranged for the
// cache:
// - by rows, a panel of pivot columns is factored updating only its own
//   columns below; a pivot row receives the panel's delayed updates just
//   before it is normalised, and the rows below receive them all after the
//   panel over tiles of columns, four rows (two complex) at a time in
//   register tiles that take the panel's pivots in order (blocked
//   right-looking); back substitution likewise in chunks of finished rows;
// - by columns, where a column is contiguous, each column of A and B
//   receives the steps of all earlier pivots when it is reached, a block of
//   columns together (left-looking): a panel of steps at a time, its own
//   elements column by column, then the elements below it in register
//   tiles of columns, zero multipliers masked out; the rows are exchanged
//   in memory meanwhile, so that the rows still to be eliminated lie
//   together, and put back at the end.
// Several updates of one element in one pass round after every product and
// every difference exactly as separate passes do. Back substitution goes row
// by row (by rows) or column by column (by columns), in the same order per
// element as column j from the last. The loops are compiled for AVX-512
// (the solvers), AVX2 and the base instruction set; none contracts products
// into FMA, so all give the same bits.
#include "numerics/linalg/elimination.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/vector_instructions.h"
#include "numerics/linalg/elimination_tiles.h"
#include "numerics/linalg/scaled_product.h"

#define ELIM_INLINE [[gnu::always_inline]] inline

namespace {

constexpr int kPanel = 32;       // pivots per panel, target rows per back-substitution block
constexpr int kColumnBlock = 8;  // columns updated together by the column kernels
constexpr int64_t kTileRows = 256;
constexpr int kTileRowCount =
    elimination_tiles::kRows;  // columns per tile of the real row kernels' register tiles

// Test settings: the base instruction set even where AVX2 is there, the
// column kernels' row-by-row path of very large matrices at every size, and
// AVX2 even where AVX-512 is there.
std::atomic<bool> baseInstructionsOnly{false};
std::atomic<bool> noExchangeRecord{false};
std::atomic<bool> noWideVectors{false};

// A matrix lent by the caller: its real block, its imaginary block (complex
// kernels only) and the distance between two lines (rows for the row
// kernels, columns for the column kernels).
struct Block {
  double* re;
  double* im;
  int64_t ld;
  double* reAt(int64_t line) const { return re + line * ld; }
  double* imAt(int64_t line) const { return im + line * ld; }
};

struct Value {
  double re, im;
};

void resetPermutation(int32_t* perm, int n) {
  for (int i = 0; i < n; i++) perm[i] = i;
}

// The position among i..n-1 whose row has the strictly greatest magnitude in
// the pivot column: ties keep the earliest, and as the best starts at -1 a
// NaN never wins (all NaN keeps position i).
template <class Magnitude>
ELIM_INLINE int choosePivot(int i, int n, Magnitude magnitudeAt) {
  int best = i;
  double bestMagnitude = -1;
  for (int j = i; j < n; j++) {
    const double v = magnitudeAt(j);
    if (v > bestMagnitude) {
      bestMagnitude = v;
      best = j;
    }
  }
  return best;
}

template <bool C>
ELIM_INLINE double magnitudeOf(double x, double y) {
  return C ? x * x + y * y : std::fabs(x);
}

template <bool C>
ELIM_INLINE bool isZero(double x, double y) {
  return C ? x == 0 && y == 0 : x == 0;
}

// dst -= m src over count contiguous elements of two different lines; complex
// products componentwise, (dr + di i) -= (mr + mi i)(sr + si i).
template <bool C>
ELIM_INLINE void subtractScaled(double* __restrict dr, double* __restrict di,
                                const double* __restrict sr, const double* __restrict si, double mr,
                                double mi, int64_t count) {
  if constexpr (C) {
    for (int64_t t = 0; t < count; t++) {
      const double x = sr[t];
      const double y = si[t];
      dr[t] -= mr * x - mi * y;
      di[t] -= mr * y + mi * x;
    }
  } else {
    for (int64_t t = 0; t < count; t++) dr[t] -= mr * sr[t];
  }
}

ELIM_INLINE void subtractFourScaled(double* __restrict dst, const double* __restrict s0,
                                    const double* __restrict s1, const double* __restrict s2,
                                    const double* __restrict s3, const double* m, int64_t count) {
  const double m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
  for (int64_t t = 0; t < count; t++)
    dst[t] = (((dst[t] - m0 * s0[t]) - m1 * s1[t]) - m2 * s2[t]) - m3 * s3[t];
}

// dst -= m[0] src[0], then m[1] src[1] ... (real lines, each source a
// different line than dst): four sources in one pass over dst, each element
// rounded after every product and difference as in one pass per source.
ELIM_INLINE void subtractScaledSources(double* dst, const double* const* src, const double* m,
                                       int sources, int64_t count) {
  int g = 0;
  for (; g + 4 <= sources; g += 4)
    subtractFourScaled(dst, src[g], src[g + 1], src[g + 2], src[g + 3], m + g, count);
  for (; g < sources; g++) subtractScaled<false>(dst, nullptr, src[g], nullptr, m[g], 0, count);
}

// dst -= m[g * step] src[g] for g = 0 .. sources-1 in order, skipping the
// zero multipliers.
ELIM_INLINE void subtractNonZeroSources(double* dst, const double* const* src, const double* m,
                                        int64_t step, int sources, int64_t count) {
  double kept[kPanel];
  const double* from[kPanel];
  int used = 0;
  for (int g = 0; g < sources; g++) {
    if (m[g * step] == 0) continue;
    kept[used] = m[g * step];
    from[used++] = src[g];
  }
  subtractScaledSources(dst, from, kept, used, count);
}

// line *= f over count contiguous elements.
template <bool C>
ELIM_INLINE void scaleLine(double* __restrict re, double* __restrict im, Value f, int64_t count) {
  if constexpr (C) {
    for (int64_t t = 0; t < count; t++) {
      const double x = re[t];
      const double y = im[t];
      re[t] = x * f.re - y * f.im;
      im[t] = x * f.im + y * f.re;
    }
  } else {
    for (int64_t t = 0; t < count; t++) re[t] *= f.re;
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

// The pivot's reciprocal: 1 / p for a real pivot; for a complex one
// (a - bi) / g with g = a^2 + b^2, the row kernels dividing both parts by g
// and the column kernels multiplying them by 1 / g (Smith's form where g is
// out of range).
template <bool C>
ELIM_INLINE Value reciprocalOf(double pr, double pi, bool byRows) {
  if constexpr (!C) {
    return {1 / pr, 0};
  } else {
    const double g = pr * pr + pi * pi;
    Value r;
    if (!reciprocalOutOfRange(pr, pi, g, &r.re, &r.im)) {
      if (byRows) {
        r.re = pr / g;
        r.im = -pi / g;
      } else {
        const double inverse = 1 / g;
        r.re = pr * inverse;
        r.im = -pi * inverse;
      }
    }
    return r;
  }
}

// Line perm[r] of B goes to line r, one column at a time through the
// scratch; element (r, t) of B lies at r*rowStep + t*columnStep.
void reorderLines(double* b, double* scratch, const int32_t* perm, int n, int64_t k,
                  int64_t rowStep, int64_t columnStep) {
  if (n == 0) return;  // an empty B may have no storage at all
  for (int64_t t = 0; t < k; t++) {
    double* column = b + t * columnStep;
    for (int r = 0; r < n; r++) scratch[r] = column[perm[r] * rowStep];
    for (int r = 0; r < n; r++) column[r * rowStep] = scratch[r];
  }
}

// ---- Row kernels: A(r, t) at r*n + t, B(r, t) at r*k + t.

// Rows perm[0..R) of T over columns [t0, t0 + count) -= the multiple of
// each of `width` source rows (sr, si) in order, row perm[r] taking source g
// times A(perm[r], first + g * step), in register tiles. With Skip, answers
// false, changing nothing, when one of the multipliers is zero (the
// solvers skip those, a tile cannot).
template <int W, bool C, bool Skip = true>
ELIM_INLINE bool subtractInTile(const Block& a, const Block& t, const int32_t* perm,
                                const double* const* sr, const double* const* si, int first,
                                int step, int width, int64_t t0, int64_t count) {
  constexpr int R = C ? elimination_tiles::kComplexRows : kTileRowCount;
  double* dr[R];
  double* di[R];
  double mr[kPanel * R], mi[C ? kPanel * R : 1];
  for (int r = 0; r < R; r++) {
    const double* xr = a.reAt(perm[r]) + first;
    const double* xi = C ? a.imAt(perm[r]) + first : nullptr;
    for (int g = 0; g < width; g++) {
      mr[g * R + r] = xr[g * step];
      if (C) mi[g * R + r] = xi[g * step];
      if (Skip && isZero<C>(xr[g * step], C ? xi[g * step] : 0)) return false;
    }
    dr[r] = t.reAt(perm[r]) + t0;
    di[r] = C ? t.imAt(perm[r]) + t0 : nullptr;
  }
  if constexpr (C)
    elimination_tiles::subtractComplexSourcesFromRows<W, false, R>(dr, di, sr, si, mr, mi, width,
                                                                   count);
  else
    elimination_tiles::subtractSourcesFromRows<W, false, R>(dr, sr, mr, width, count);
  return true;
}

// Rows perm[from..n) of T (A itself or a block of B) receive the updates of
// the panel's pivots q0..q1-1 in T's columns [c0, c1), in pivot order and
// with the multipliers A(r, q); a tile of columns at a time, so that the
// tile of the pivot rows stays in cache while each row's tile is in L1.
template <int W, bool C, bool Skip>
ELIM_INLINE void updateBelowPanel(const Block& a, const Block& t, const int32_t* perm, int q0,
                                  int q1, int from, int n, int64_t c0, int64_t c1) {
  constexpr int R = C ? elimination_tiles::kComplexRows : kTileRowCount;
  for (int64_t t0 = c0; t0 < c1; t0 += kTileRows) {
    const int64_t count = std::min(c1, t0 + kTileRows) - t0;
    const double* sr[kPanel];
    const double* si[kPanel];
    for (int q = q0; q < q1; q++) {
      sr[q - q0] = t.reAt(perm[q]) + t0;
      si[q - q0] = C ? t.imAt(perm[q]) + t0 : nullptr;
    }
    for (int j = from; j < n; j++) {
      // R rows in registers where none skips a multiplier.
      if (j + R <= n &&
          subtractInTile<W, C, Skip>(a, t, perm + j, sr, si, q0, 1, q1 - q0, t0, count)) {
        j += R - 1;
        continue;
      }
      const int r = perm[j];
      const double* mr = a.reAt(r);
      const double* mi = C ? a.imAt(r) : nullptr;
      double* dr = t.reAt(r) + t0;
      if constexpr (!C) {
        if (Skip)
          subtractNonZeroSources(dr, sr, mr + q0, 1, q1 - q0, count);
        else
          subtractScaledSources(dr, sr, mr + q0, q1 - q0, count);
        continue;
      }
      double* di = C ? t.imAt(r) + t0 : nullptr;
      for (int q = q0; q < q1; q++) {
        const double xr = mr[q];
        const double xi = C ? mi[q] : 0;
        if (Skip && isZero<C>(xr, xi)) continue;
        const int s = perm[q];
        subtractScaled<C>(dr, di, t.reAt(s) + t0, C ? t.imAt(s) + t0 : nullptr, xr, xi, count);
      }
    }
  }
}

// Forward elimination by rows, kPanel pivots at a time; b holds the blocks
// of B that follow A's row operations (none for a determinant). The solvers
// skip zero multipliers and multiply pivot rows by the reciprocal; the
// determinants (Det) keep every multiplier, divide a real pivot row by its
// pivot, and hand every pivot to onPivot(exchanged, re, im), which answers
// false to stop there.
template <int W, bool C, bool Det, class OnPivot>
ELIM_INLINE void eliminateByRows(const Block& a, const Block* b, int blocks, int n, int32_t* perm,
                                 OnPivot onPivot) {
  constexpr bool Skip = !Det;
  for (int i0 = 0; i0 < n; i0 += kPanel) {
    const int i1 = std::min(n, i0 + kPanel);
    for (int i = i0; i < i1; i++) {
      const int best = choosePivot(i, n, [&](int j) {
        return magnitudeOf<C>(a.reAt(perm[j])[i], C ? a.imAt(perm[j])[i] : 0);
      });
      std::swap(perm[i], perm[best]);
      const int p = perm[i];
      double* pr = a.reAt(p);
      double* pi = C ? a.imAt(p) : nullptr;
      const double vr = pr[i];
      const double vi = C ? pi[i] : 0;
      if (!onPivot(best != i, vr, vi)) return;
      // The panel's earlier pivots, delayed right of the panel and in B
      // (nothing to do in a last panel without B).
      const int delayed = i1 < n || blocks > 0 ? i : i0;
      for (int q = i0; q < delayed; q++) {
        const double xr = pr[q];
        const double xi = C ? pi[q] : 0;
        if (Skip && isZero<C>(xr, xi)) continue;
        const int s = perm[q];
        subtractScaled<C>(pr + i1, C ? pi + i1 : nullptr, a.reAt(s) + i1,
                          C ? a.imAt(s) + i1 : nullptr, xr, xi, n - i1);
        for (int c = 0; c < blocks; c++)
          subtractScaled<C>(b[c].reAt(p), C ? b[c].imAt(p) : nullptr, b[c].reAt(s),
                            C ? b[c].imAt(s) : nullptr, xr, xi, b[c].ld);
      }
      if constexpr (Det && !C) {
        for (int t = i + 1; t < n; t++) pr[t] /= vr;
      } else {
        const Value f = reciprocalOf<C>(vr, vi, true);
        scaleLine<C>(pr + i + 1, C ? pi + i + 1 : nullptr, f, n - i - 1);
        for (int c = 0; c < blocks; c++)
          scaleLine<C>(b[c].reAt(p), C ? b[c].imAt(p) : nullptr, f, b[c].ld);
      }
      // Below the pivot, in the panel's columns only.
      if (i + 1 == i1) continue;
      for (int j = i + 1; j < n; j++) {
        double* rr = a.reAt(perm[j]);
        double* ri = C ? a.imAt(perm[j]) : nullptr;
        const double xr = rr[i];
        const double xi = C ? ri[i] : 0;
        if (Skip && isZero<C>(xr, xi)) continue;
        subtractScaled<C>(rr + i + 1, C ? ri + i + 1 : nullptr, pr + i + 1,
                          C ? pi + i + 1 : nullptr, xr, xi, i1 - i - 1);
      }
    }
    updateBelowPanel<W, C, Skip>(a, a, perm, i0, i1, i1, n, i1, n);
    for (int c = 0; c < blocks; c++)
      updateBelowPanel<W, C, Skip>(a, b[c], perm, i0, i1, i1, n, 0, b[c].ld);
  }
}

// Back substitution by rows: row perm[q] of B -= A(perm[q], j) row perm[j]
// for j from n-1 down to q+1 (zero multipliers skipped), the order per
// element of going column by column from the last. kPanel target rows at a
// time over tiles of columns, so that each finished source row is read once
// per block.
template <int W, bool C>
ELIM_INLINE void substituteBackByRows(const Block& a, const Block& b, const int32_t* perm, int n) {
  const int64_t k = b.ld;
  constexpr int R = C ? elimination_tiles::kComplexRows : kTileRowCount;
  for (int q1 = n; q1 > 0; q1 -= kPanel) {
    const int q0 = std::max(0, q1 - kPanel);
    for (int64_t t0 = 0; t0 < k; t0 += kTileRows) {
      const int64_t count = std::min(k, t0 + kTileRows) - t0;
      const auto apply = [&](int q, int j) {
        const int d = perm[q], s = perm[j];
        const double xr = a.reAt(d)[j];
        const double xi = C ? a.imAt(d)[j] : 0;
        if (isZero<C>(xr, xi)) return;
        subtractScaled<C>(b.reAt(d) + t0, C ? b.imAt(d) + t0 : nullptr, b.reAt(s) + t0,
                          C ? b.imAt(s) + t0 : nullptr, xr, xi, count);
      };
      // The finished rows below the block, a chunk at a time from the last,
      // as sources of R target rows at a time in registers where none skips
      // a multiplier.
      for (int hi = n - 1; hi >= q1; hi -= kPanel) {
        const int width = std::min(kPanel, hi - q1 + 1);
        const double* sr[kPanel];
        const double* si[kPanel];
        for (int g = 0; g < width; g++) {
          sr[g] = b.reAt(perm[hi - g]) + t0;
          si[g] = C ? b.imAt(perm[hi - g]) + t0 : nullptr;
        }
        for (int q = q0; q < q1; q++) {
          if (q + R <= q1 &&
              subtractInTile<W, C>(a, b, perm + q, sr, si, hi, -1, width, t0, count)) {
            q += R - 1;
            continue;
          }
          if constexpr (C)
            for (int j = hi; j > hi - width; j--) apply(q, j);
          else
            subtractNonZeroSources(b.reAt(perm[q]) + t0, sr, a.reAt(perm[q]) + hi, -1, width,
                                   count);
        }
      }
      for (int q = q1 - 1; q >= q0; q--)
        for (int j = q1 - 1; j > q; j--) apply(q, j);
    }
  }
}

// ---- Column kernels: A(r, t) at t*n + r, B(r, t) at t*n + r.

// Rows perm[from..to) of w columns -= the multiplier column m times the
// columns' x, zero multipliers skipped; row by row through perm.
template <bool C>
ELIM_INLINE void subtractFromRows(double* const* tr, double* const* ti, int w, const double* mr,
                                  const double* mi, const double* xr, const double* xi,
                                  const int32_t* perm, int from, int to) {
  for (int j = from; j < to; j++) {
    const int r = perm[j];
    const double yr = mr[r];
    const double yi = C ? mi[r] : 0;
    if (isZero<C>(yr, yi)) continue;
    for (int c = 0; c < w; c++) {
      if constexpr (C) {
        tr[c][r] -= yr * xr[c] - yi * xi[c];
        ti[c][r] -= yr * xi[c] + yi * xr[c];
      } else {
        tr[c][r] -= yr * xr[c];
      }
    }
  }
}

// Columns [c0, c1) of M (A or B; at most kColumnBlock) receive the steps of
// pivots q0..q1-1 in order: the pivot row's element is normalised by the
// pivot's reciprocal, then its multiple is subtracted from the rows below
// with a non-zero multiplier. The rows below step q are perm[q+1..n), a set
// that later exchanges only reorder.
template <bool C>
ELIM_INLINE void applyStepsToColumns(const Block& a, const Block& m, const int32_t* perm, int n,
                                     int q0, int q1, int64_t c0, int64_t c1) {
  const int w = int(c1 - c0);
  double* tr[kColumnBlock];
  double* ti[kColumnBlock];
  for (int c = 0; c < w; c++) {
    tr[c] = m.reAt(c0 + c);
    ti[c] = C ? m.imAt(c0 + c) : nullptr;
  }
  for (int q = q0; q < q1; q++) {
    const int p = perm[q];
    const double* mr = a.reAt(q);
    const double* mi = C ? a.imAt(q) : nullptr;
    const Value f = reciprocalOf<C>(mr[p], C ? mi[p] : 0, false);
    double xr[kColumnBlock], xi[kColumnBlock];
    for (int c = 0; c < w; c++) {
      if constexpr (C) {
        const double x = tr[c][p];
        const double y = ti[c][p];
        tr[c][p] = xr[c] = x * f.re - y * f.im;
        ti[c][p] = xi[c] = x * f.im + y * f.re;
      } else {
        tr[c][p] = xr[c] = tr[c][p] * f.re;
      }
    }
    subtractFromRows<C>(tr, ti, w, mr, mi, xr, xi, perm, q + 1, n);
  }
}

// Back substitution by columns of B, columns [c0, c1) together:
// B(perm[q], c) -= A(perm[q], j) B(perm[j], c) for j from n-1 down to 0 and
// q < j, zero multipliers skipped.
template <bool C>
ELIM_INLINE void substituteBackByColumns(const Block& a, const Block& b, const int32_t* perm, int n,
                                         int64_t c0, int64_t c1) {
  const int w = int(c1 - c0);
  double* tr[kColumnBlock];
  double* ti[kColumnBlock];
  for (int c = 0; c < w; c++) {
    tr[c] = b.reAt(c0 + c);
    ti[c] = C ? b.imAt(c0 + c) : nullptr;
  }
  for (int j = n - 1; j >= 0; j--) {
    const int s = perm[j];
    double xr[kColumnBlock], xi[kColumnBlock];
    for (int c = 0; c < w; c++) {
      xr[c] = tr[c][s];
      xi[c] = C ? ti[c][s] : 0;
    }
    subtractFromRows<C>(tr, ti, w, a.reAt(j), C ? a.imAt(j) : nullptr, xr, xi, perm, 0, j);
  }
}

template <bool C>
ELIM_INLINE void solveByColumnsThroughPermutation(const Block& a, const Block& b, int n, int k,
                                                  int32_t* perm) {
  for (int t0 = 0; t0 < n; t0 += kColumnBlock) {
    const int t1 = std::min(n, t0 + kColumnBlock);
    applyStepsToColumns<C>(a, a, perm, n, 0, t0, t0, t1);
    for (int t = t0; t < t1; t++) {
      applyStepsToColumns<C>(a, a, perm, n, t0, t, t, t + 1);
      const int best = choosePivot(t, n, [&](int j) {
        return magnitudeOf<C>(a.reAt(t)[perm[j]], C ? a.imAt(t)[perm[j]] : 0);
      });
      std::swap(perm[t], perm[best]);
    }
  }
  for (int c0 = 0; c0 < k; c0 += kColumnBlock) {
    const int c1 = std::min(k, c0 + kColumnBlock);
    applyStepsToColumns<C>(a, b, perm, n, 0, n, c0, c1);
    substituteBackByColumns<C>(a, b, perm, n, c0, c1);
  }
  reorderLines(b.re, a.re, perm, n, k, 1, n);
  if (C) reorderLines(b.im, a.re, perm, n, k, 1, n);
}

// ---- Column kernels with the rows exchanged in memory, for n up to
// kExchangesOnStack: the rows still to be eliminated then lie together at
// the end of every column, so each update runs over contiguous elements.
// The exchanges are recorded (exchange[i] is the position swapped with i at
// step i) and applied to each column lazily, in order; at the end A's rows
// go back to their places and B is already in natural order, so A and B end
// exactly as the permutation path leaves them.

constexpr int kExchangesOnStack = 4096;
constexpr int kColumnsTogether = 64;

ELIM_INLINE uint64_t bitsOf(double x) {
  uint64_t b;
  std::memcpy(&b, &x, 8);
  return b;
}

ELIM_INLINE double doubleOf(uint64_t b) {
  double x;
  std::memcpy(&x, &b, 8);
  return x;
}

// v where keep is all ones, else old: a selection without a branch, which
// the compiler does not make of a floating-point comparison.
ELIM_INLINE double select(uint64_t keep, double v, double old) {
  return doubleOf((bitsOf(v) & keep) | (bitsOf(old) & ~keep));
}

// All ones unless x (or both parts) is zero of either sign.
ELIM_INLINE uint64_t nonZeroMask(uint64_t bits) { return 0 - uint64_t((bits << 1) != 0); }

// t -= m x over count contiguous elements, leaving those whose multiplier m
// is zero as they are.
template <bool C>
ELIM_INLINE void subtractSelectingNonZero(double* __restrict tr, double* __restrict ti,
                                          const double* __restrict mr, const double* __restrict mi,
                                          double xr, double xi, int64_t count) {
  for (int64_t r = 0; r < count; r++) {
    if constexpr (C) {
      const double yr = mr[r];
      const double yi = mi[r];
      const double oldRe = tr[r];
      const double oldIm = ti[r];
      const double vr = oldRe - (yr * xr - yi * xi);
      const double vi = oldIm - (yr * xi + yi * xr);
      const uint64_t keep = nonZeroMask(bitsOf(yr) | bitsOf(yi));
      tr[r] = select(keep, vr, oldRe);
      ti[r] = select(keep, vi, oldIm);
    } else {
      const double y = mr[r];
      const double old = tr[r];
      tr[r] = select(nonZeroMask(bitsOf(y)), old - y * xr, old);
    }
  }
}

// Whether any of count multipliers is zero (both parts).
template <bool C>
ELIM_INLINE bool anyZero(const double* mr, const double* mi, int64_t count) {
  uint64_t zero = 0;
  for (int64_t r = 0; r < count; r++)
    zero |= ~nonZeroMask(C ? bitsOf(mr[r]) | bitsOf(mi[r]) : bitsOf(mr[r]));
  return zero != 0;
}

// The same as subtractSelectingNonZero, by the plain loop when no
// multiplier is zero (products and sums commute bit for bit).
template <bool C>
ELIM_INLINE void subtractWhereNonZero(double* tr, double* ti, const double* mr, const double* mi,
                                      double xr, double xi, int64_t count, bool anyZero) {
  if (anyZero)
    subtractSelectingNonZero<C>(tr, ti, mr, mi, xr, xi, count);
  else
    subtractScaled<C>(tr, ti, mr, mi, xr, xi, count);
}

template <bool C>
ELIM_INLINE void exchangeElements(const Block& m, int64_t column, int i, int j) {
  std::swap(m.reAt(column)[i], m.reAt(column)[j]);
  if (C) std::swap(m.imAt(column)[i], m.imAt(column)[j]);
}

// Column `column` of M receives the exchanges of steps from..to-1.
template <bool C>
ELIM_INLINE void exchangeRows(const Block& m, int64_t column, const int32_t* exchange, int from,
                              int to) {
  for (int i = from; i < to; i++)
    if (exchange[i] != i) exchangeElements<C>(m, column, i, exchange[i]);
}

// Columns [c0, c1) of M, already exchanged up to step q1, receive the steps
// of pivots q0..q1-1: the pivot's element is normalised, then its multiple
// is subtracted from the elements below.
template <bool C>
ELIM_INLINE void applyStepsInPlace(const Block& a, const Block& m, int n, int q0, int q1,
                                   int64_t c0, int64_t c1) {
  for (int q = q0; q < q1; q++) {
    const double* mr = a.reAt(q);
    const double* mi = C ? a.imAt(q) : nullptr;
    const Value f = reciprocalOf<C>(mr[q], C ? mi[q] : 0, false);
    const bool zeros = anyZero<C>(mr + q + 1, C ? mi + q + 1 : nullptr, n - q - 1);
    for (int64_t c = c0; c < c1; c++) {
      double* tr = m.reAt(c);
      double* ti = C ? m.imAt(c) : nullptr;
      double xr, xi = 0;
      if constexpr (C) {
        const double x = tr[q];
        const double y = ti[q];
        tr[q] = xr = x * f.re - y * f.im;
        ti[q] = xi = x * f.im + y * f.re;
      } else {
        tr[q] = xr = tr[q] * f.re;
      }
      subtractWhereNonZero<C>(tr + q + 1, C ? ti + q + 1 : nullptr, mr + q + 1,
                              C ? mi + q + 1 : nullptr, xr, xi, n - q - 1, zeros);
    }
  }
}

// Lines [c0, c1) of M over positions [from, to) -= the multiple of each of
// `width` source lines (A's lines `first`, first + step ...) in order: line
// c takes source g times its own element at position first + g * step,
// several lines at a time in registers; masked skips the zero source
// elements.
template <int W, bool C>
ELIM_INLINE void subtractPanelFromLines(const Block& a, const Block& m, int first, int width,
                                        int step, int from, int to, int64_t c0, int64_t c1,
                                        bool masked) {
  constexpr int R = C ? elimination_tiles::kComplexRows : kTileRowCount;
  for (int64_t t0 = from; t0 < to; t0 += kTileRows) {
    const int64_t count = std::min<int64_t>(to, t0 + kTileRows) - t0;
    const double* sr[kPanel];
    const double* si[kPanel];
    for (int g = 0; g < width; g++) {
      sr[g] = a.reAt(first + g * step) + t0;
      si[g] = C ? a.imAt(first + g * step) + t0 : nullptr;
    }
    for (int64_t c = c0; c < c1; c += R) {
      const int rows = int(std::min<int64_t>(R, c1 - c));
      double* dr[R];
      double* di[R];
      double mr[kPanel * R], mi[C ? kPanel * R : 1];
      for (int r = 0; r < rows; r++) {
        dr[r] = m.reAt(c + r) + t0;
        di[r] = C ? m.imAt(c + r) + t0 : nullptr;
        for (int g = 0; g < width; g++) {
          mr[g * rows + r] = m.reAt(c + r)[first + g * step];
          if (C) mi[g * rows + r] = m.imAt(c + r)[first + g * step];
        }
      }
      if constexpr (C) {
        if (masked)
          elimination_tiles::subtractComplexSourcesFromSomeRows<W, true>(rows, dr, di, sr, si, mr,
                                                                         mi, width, count);
        else
          elimination_tiles::subtractComplexSourcesFromSomeRows<W, false>(rows, dr, di, sr, si, mr,
                                                                          mi, width, count);
      } else if (masked) {
        elimination_tiles::subtractSourcesFromSomeRows<W, true>(rows, dr, sr, mr, width, count);
      } else {
        elimination_tiles::subtractSourcesFromSomeRows<W, false>(rows, dr, sr, mr, width, count);
      }
    }
  }
}

// Lines [c0, c1) of M (A's own or B's, exchanged up to step q1) receive
// the steps of pivots q0..q1-1 as applyStepsInPlace gives them, a panel of
// kPanel steps at a time: the panel's own elements line by line, then the
// elements after the panel in register tiles of lines, which take the
// panel's steps in order. zeroAfter[q] tells whether step q's multipliers
// (A's line q after position q) hold a zero, which the tiles then skip.
template <int W, bool C>
ELIM_INLINE void applyStepsTiled(const Block& a, const Block& m, int n, int q0, int q1, int64_t c0,
                                 int64_t c1, const bool* zeroAfter) {
  for (int p0 = q0; p0 < q1; p0 += kPanel) {
    const int p1 = std::min(q1, p0 + kPanel);
    applyStepsInPlace<C>(a, m, p1, p0, p1, c0, c1);
    bool masked = false;
    for (int q = p0; q < p1; q++) masked = masked || zeroAfter[q];
    subtractPanelFromLines<W, C>(a, m, p0, p1 - p0, 1, p1, n, c0, c1, masked);
  }
}

// Back substitution on B's lines [c0, c1): B(q, c) -= A(q, j) B(j, c) for
// j from the last and q < j, zero multipliers skipped; kPanel values of j
// at a time, their own elements line by line, then the elements before
// them in register tiles. zeroBefore[j] tells whether A's line j holds a
// zero before position j.
template <int W, bool C>
ELIM_INLINE void substituteBackTiled(const Block& a, const Block& b, int n, int64_t c0, int64_t c1,
                                     const bool* zeroBefore) {
  for (int j1 = n; j1 > 1; j1 -= kPanel) {
    const int j0 = std::max(0, j1 - kPanel);
    for (int j = j1 - 1; j > j0; j--) {
      const double* mr = a.reAt(j) + j0;
      const double* mi = C ? a.imAt(j) + j0 : nullptr;
      const bool zeros = anyZero<C>(mr, mi, j - j0);
      for (int64_t c = c0; c < c1; c++)
        subtractWhereNonZero<C>(b.reAt(c) + j0, C ? b.imAt(c) + j0 : nullptr, mr, mi, b.reAt(c)[j],
                                C ? b.imAt(c)[j] : 0, j - j0, zeros);
    }
    bool masked = false;
    for (int j = j0; j < j1; j++) masked = masked || zeroBefore[j];
    subtractPanelFromLines<W, C>(a, b, j1 - 1, j1 - j0, -1, 0, j0, c0, c1, masked);
  }
}

template <int W, bool C>
ELIM_INLINE void solveByColumnsInPlace(const Block& a, const Block& b, int n, int k,
                                       int32_t* perm) {
  int32_t exchange[kExchangesOnStack];
  // Whether A's line q holds a zero after position q (a multiplier), and
  // before it (in the upper part): the tiles then skip zeros.
  bool zeroAfter[kExchangesOnStack], zeroBefore[kExchangesOnStack];
  for (int t0 = 0; t0 < n; t0 += kColumnsTogether) {
    const int t1 = std::min(n, t0 + kColumnsTogether);
    for (int c = t0; c < t1; c++) exchangeRows<C>(a, c, exchange, 0, t0);
    applyStepsTiled<W, C>(a, a, n, 0, t0, t0, t1, zeroAfter);
    for (int t = t0; t < t1; t++) {
      applyStepsInPlace<C>(a, a, n, t0, t, t, t + 1);
      const int best = choosePivot(
          t, n, [&](int j) { return magnitudeOf<C>(a.reAt(t)[j], C ? a.imAt(t)[j] : 0); });
      exchange[t] = best;
      std::swap(perm[t], perm[best]);
      if (best != t)
        for (int c = t0; c < t1; c++) exchangeElements<C>(a, c, t, best);
      zeroAfter[t] = anyZero<C>(a.reAt(t) + t + 1, C ? a.imAt(t) + t + 1 : nullptr, n - t - 1);
    }
    // The earlier columns catch up with the block's exchanges.
    for (int c = 0; c < t0; c++) exchangeRows<C>(a, c, exchange, t0, t1);
  }
  for (int j = 0; j < n; j++) zeroBefore[j] = anyZero<C>(a.reAt(j), C ? a.imAt(j) : nullptr, j);
  for (int c0 = 0; c0 < k; c0 += kColumnsTogether) {
    const int c1 = std::min(k, c0 + kColumnsTogether);
    for (int c = c0; c < c1; c++) exchangeRows<C>(b, c, exchange, 0, n);
    applyStepsTiled<W, C>(a, b, n, 0, n, c0, c1, zeroAfter);
    substituteBackTiled<W, C>(a, b, n, c0, c1, zeroBefore);
  }
  // A's rows back in their places, undoing the exchanges from the last; the
  // reordering's scratch (A's first n doubles) as the last column reordered.
  for (int c = 0; c < n; c++)
    for (int i = n - 1; i >= 0; i--)
      if (exchange[i] != i) exchangeElements<C>(a, c, i, exchange[i]);
  if (k > 0) std::copy_n(C ? b.imAt(k - 1) : b.reAt(k - 1), n, a.re);
}

template <int W, bool C>
ELIM_INLINE void solveByColumns(const Block& a, const Block& b, int n, int k, int32_t* perm) {
  resetPermutation(perm, n);
  if (n <= kExchangesOnStack && !noExchangeRecord.load(std::memory_order_relaxed))
    solveByColumnsInPlace<W, C>(a, b, n, k, perm);
  else
    solveByColumnsThroughPermutation<C>(a, b, n, k, perm);
}

// blocks is 1, or 2 for a complex B under a real A.
template <int W, bool C>
ELIM_INLINE void solveByRows(const Block& a, const Block* b, int blocks, int n, int32_t* perm) {
  resetPermutation(perm, n);
  eliminateByRows<W, C, false>(a, b, blocks, n, perm, [](bool, double, double) { return true; });
  for (int c = 0; c < blocks; c++) substituteBackByRows<W, C>(a, b[c], perm, n);
  // The reordering's scratch is A's first row: only after every block.
  for (int c = 0; c < blocks; c++) {
    reorderLines(b[c].re, a.re, perm, n, b[c].ld, b[c].ld, 1);
    if (C) reorderLines(b[c].im, a.re, perm, n, b[c].ld, b[c].ld, 1);
  }
}

template <int W>
ELIM_INLINE void solveRealByColumns(double* a, double* b, int n, int k, int32_t* perm) {
  solveByColumns<W, false>({a, nullptr, n}, {b, nullptr, n}, n, k, perm);
}

template <int W>
ELIM_INLINE void solveComplexByColumns(double* a, double* b, int n, int k, int32_t* perm) {
  solveByColumns<W, true>({a, a + int64_t(n) * n, n}, {b, b + int64_t(n) * k, n}, n, k, perm);
}

template <int W>
ELIM_INLINE void solveRealByRows(double* a, double* b, int n, int k, int32_t* perm, bool complexB) {
  const Block blocks[2] = {{b, nullptr, k}, {b + int64_t(n) * k, nullptr, k}};
  solveByRows<W, false>({a, nullptr, n}, blocks, complexB ? 2 : 1, n, perm);
}

template <int W>
ELIM_INLINE void solveComplexByRows(double* a, double* b, int n, int k, int32_t* perm) {
  const Block blocks[1] = {{b, b + int64_t(n) * k, k}};
  solveByRows<W, true>({a, a + int64_t(n) * n, n}, blocks, 1, n, perm);
}

ELIM_INLINE void determinantReal(double* a, ScaledProduct* d, int n, int32_t* perm) {
  eliminateByRows<4, false, true>({a, nullptr, n}, nullptr, 0, n, perm,
                                  [&](bool exchanged, double pivot, double) {
                                    if (exchanged) d->negate();
                                    d->multiply(pivot);
                                    return !(pivot == 0 || std::isnan(pivot));
                                  });
}

ELIM_INLINE void determinantComplex(double* re, double* im, ScaledProduct* d, int n,
                                    int32_t* perm) {
  eliminateByRows<4, true, true>({re, im, n}, nullptr, 0, n, perm,
                                 [&](bool exchanged, double a, double b) {
                                   if (exchanged) d->negate();
                                   d->multiplyComplex(a, b);
                                   return !((a == 0 && b == 0) || std::isnan(a) || std::isnan(b));
                                 });
}

// Each kernel twice: for AVX2 where the processor has it, and for the base
// instruction set; the solvers also for AVX-512, with tiles of eight lanes.
#define ELIM_BOTH_WAYS(name, params, args)                              \
  __attribute__((target("avx2"))) void name##Avx2 params { name args; } \
  void name##Base params { name args; }                                 \
  void name##Best params {                                              \
    const bool avx2 = vectorInstructions().avx2;                        \
    if (avx2 && !baseInstructionsOnly.load(std::memory_order_relaxed))  \
      name##Avx2 args;                                                  \
    else                                                                \
      name##Base args;                                                  \
  }

#define ELIM_THREE_WAYS(name, params, args)                                                 \
  __attribute__((target("avx512f"))) void name##Avx512 params { name<8> args; }             \
  __attribute__((target("avx2"))) void name##Avx2 params { name<4> args; }                  \
  void name##Base params { name<4> args; }                                                  \
  void name##Best params {                                                                  \
    const bool avx512 = vectorInstructions().avx512;                                        \
    const bool avx2 = vectorInstructions().avx2;                                            \
    if (baseInstructionsOnly.load(std::memory_order_relaxed)) return name##Base args;       \
    if (avx512 && !noWideVectors.load(std::memory_order_relaxed)) return name##Avx512 args; \
    if (avx2) return name##Avx2 args;                                                       \
    name##Base args;                                                                        \
  }

ELIM_THREE_WAYS(solveRealByColumns, (double* a, double* b, int n, int k, int32_t* perm),
                (a, b, n, k, perm))
ELIM_THREE_WAYS(solveComplexByColumns, (double* a, double* b, int n, int k, int32_t* perm),
                (a, b, n, k, perm))
ELIM_THREE_WAYS(solveRealByRows, (double* a, double* b, int n, int k, int32_t* perm, bool complexB),
                (a, b, n, k, perm, complexB))
ELIM_THREE_WAYS(solveComplexByRows, (double* a, double* b, int n, int k, int32_t* perm),
                (a, b, n, k, perm))
ELIM_BOTH_WAYS(determinantReal, (double* a, ScaledProduct* d, int n, int32_t* perm),
               (a, d, n, perm))
ELIM_BOTH_WAYS(determinantComplex, (double* re, double* im, ScaledProduct* d, int n, int32_t* perm),
               (re, im, d, n, perm))

// The largest magnitude of row or column k of A (by rows; im may be null).
double largestOf(const double* re, const double* im, int n, int k, bool row) {
  double most = 0;
  for (int j = 0; j < n; j++) {
    const int64_t at = row ? int64_t(k) * n + j : int64_t(j) * n + k;
    most = std::fmax(most, std::fmax(std::fabs(re[at]), im ? std::fabs(im[at]) : 0.0));
  }
  return most;
}

// Row or column k scaled by the power of two that brings its largest
// magnitude near 1; returns the exponent taken out.
int64_t takeOutScale(double* re, double* im, int n, int k, bool row) {
  const double most = largestOf(re, im, n, k, row);
  if (most == 0 || !std::isfinite(most)) return 0;
  const int e = std::ilogb(most);
  for (int j = 0; j < n; j++) {
    const int64_t at = row ? int64_t(k) * n + j : int64_t(j) * n + k;
    re[at] = std::ldexp(re[at], -e);
    if (im) im[at] = std::ldexp(im[at], -e);
  }
  return e;
}

// The binary exponents by which the largest magnitudes of A's rows (or
// columns) spread.
int spreadOf(const double* re, const double* im, int n, bool rows) {
  int lowest = INT_MAX, highest = INT_MIN;
  for (int k = 0; k < n; k++) {
    const double most = largestOf(re, im, n, k, rows);
    if (most == 0 || !std::isfinite(most)) continue;
    lowest = std::min(lowest, std::ilogb(most));
    highest = std::max(highest, std::ilogb(most));
  }
  return lowest == INT_MAX ? 0 : highest - lowest;
}

// The determinant's pivot row divided by its pivot holds ratios of
// different columns, which overflow or vanish when the columns' scales
// differ by more than the double range (A diag(1e200, 1, 1e-200)). Such a
// matrix (largest magnitudes of its columns more than 2^600 apart) has its
// columns scaled by powers of two to bring each largest magnitude near 1,
// after its rows when they spread wider still (scaling the wider spread
// first leaves no element below the range); the exponents taken out are
// returned. Other matrices are left as they are, and their determinants
// keep every bit; rows alone spread harmlessly.
int64_t equilibrateWideColumnScales(double* re, double* im, int n) {
  const int columns = spreadOf(re, im, n, false);
  if (columns <= 600) return 0;
  int64_t total = 0;
  if (spreadOf(re, im, n, true) > columns)
    for (int k = 0; k < n; k++) total += takeOutScale(re, im, n, k, true);
  for (int k = 0; k < n; k++) total += takeOutScale(re, im, n, k, false);
  return total;
}

}  // namespace

void setEliminationTestPaths(bool baseInstructionsOnly, bool noExchangeRecord, bool noWideVectors) {
  ::baseInstructionsOnly.store(baseInstructionsOnly);
  ::noExchangeRecord.store(noExchangeRecord);
  ::noWideVectors.store(noWideVectors);
}

void solveRealLinearSystemByColumns(double* a, double* b, int n, int k, int32_t* perm) {
  solveRealByColumnsBest(a, b, n, k, perm);
}

void solveComplexLinearSystemByColumns(double* a, double* b, int n, int k, int32_t* perm) {
  solveComplexByColumnsBest(a, b, n, k, perm);
}

void solveRealLinearSystemByRows(double* a, double* b, int n, int k, int32_t* perm, bool complexB) {
  solveRealByRowsBest(a, b, n, k, perm, complexB);
}

void solveComplexLinearSystemByRows(double* a, double* b, int n, int k, int32_t* perm) {
  solveComplexByRowsBest(a, b, n, k, perm);
}

void computeDeterminantReal(double* a, double* result, int n, int32_t* perm) {
  ScaledProduct d;
  d.exponent = equilibrateWideColumnScales(a, nullptr, n);
  resetPermutation(perm, n);
  determinantRealBest(a, &d, n, perm);
  *result = d.realValue();
}

void computeDeterminantComplex(double* re, double* im, double* resultRe, double* resultIm, int n,
                               int32_t* perm) {
  ScaledProduct d;
  d.exponent = equilibrateWideColumnScales(re, im, n);
  resetPermutation(perm, n);
  determinantComplexBest(re, im, &d, n, perm);
  *resultRe = d.realValue();
  *resultIm = d.imagValue();
}
