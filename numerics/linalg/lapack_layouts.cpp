// The layout converters of lapack_layouts.h. Engine element (i, j) of an
// m x n matrix is at i n + j; LAPACK's at i + ld j (two doubles when complex).
#include "numerics/linalg/lapack_layouts.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

inline int64_t at(int i, int j, int64_t columns) { return i * columns + j; }

// Visits an m x n matrix in tiles of 32 x 32, f(i0, i1, j0, j1) for rows
// i0 .. i1-1 and columns j0 .. j1-1, so that a copy between the engine's
// rows and LAPACK's columns touches a few cache lines of each at a time
// instead of striding through the whole matrix per row. Each tile's loops
// store contiguously (along a LAPACK column when packing, along an engine
// row when unpacking) and load with the stride.
template <typename F>
void forEachTile(int m, int n, F f) {
  constexpr int Tile = 32;
  for (int i0 = 0; i0 < m; i0 += Tile)
    for (int j0 = 0; j0 < n; j0 += Tile) f(i0, std::min(i0 + Tile, m), j0, std::min(j0 + Tile, n));
}

// Engine rows to LAPACK columns, one tile: to[i + ld j] (pairs when
// complex) from re[i n + j], im[i n + j] (null: zero; negated when conj).
void packTile(const double* __restrict re, const double* __restrict im, double* __restrict to,
              int64_t ld, int64_t n, int i0, int i1, int j0, int j1, bool complex, bool conj) {
  for (int j = j0; j < j1; j++) {
    const double* r = re + j;
    if (!complex) {
      double* d = to + ld * j;
      for (int i = i0; i < i1; i++) d[i] = r[i * n];
      continue;
    }
    double* d = to + 2 * ld * j;
    if (im == nullptr) {
      for (int i = i0; i < i1; i++) {
        d[2 * i] = r[i * n];
        d[2 * i + 1] = 0.0;
      }
      continue;
    }
    const double* m = im + j;
    const double sign = conj ? -1.0 : 1.0;
    for (int i = i0; i < i1; i++) {
      d[2 * i] = r[i * n];
      d[2 * i + 1] = sign * m[i * n];
    }
  }
}

// LAPACK columns to engine rows, one tile: re[i n + j] (and im, when not
// null) from from[i + ld j]; with a permutation, row i goes to engine row
// permutation[i]. Columns outside [first(i), last(i)] of row i get zeros
// (the triangles).
template <typename Band>
void unpackTile(const double* __restrict from, int64_t ld, double* __restrict re,
                double* __restrict im, int64_t n, int i0, int i1, int j0, int j1, bool complex,
                const int32_t* permutation, Band band) {
  for (int i = i0; i < i1; i++) {
    const int64_t row = permutation != nullptr ? permutation[i] : i;
    double* r = re + row * n;
    double* m = im != nullptr ? im + row * n : nullptr;
    int lo = j0, hi = j1;
    band(i, &lo, &hi);
    lo = std::clamp(lo, j0, j1);
    hi = std::clamp(hi, lo, j1);
    for (int j = j0; j < lo; j++) r[j] = 0.0;
    for (int j = hi; j < j1; j++) r[j] = 0.0;
    if (m != nullptr) {
      for (int j = j0; j < lo; j++) m[j] = 0.0;
      for (int j = hi; j < j1; j++) m[j] = 0.0;
    }
    if (!complex) {
      const double* s = from + i;
      for (int j = lo; j < hi; j++) r[j] = s[ld * j];
      continue;
    }
    const double* s = from + 2 * int64_t(i);
    for (int j = lo; j < hi; j++) r[j] = s[2 * ld * j];
    if (m != nullptr)
      for (int j = lo; j < hi; j++) m[j] = s[2 * ld * j + 1];
  }
}

// Every column of every row.
void wholeRow(int, int*, int*) {}

void unpackAll(const double* from, int ld, double* re, double* im, int m, int n, bool complex) {
  forEachTile(m, n, [=](int i0, int i1, int j0, int j1) {
    unpackTile(from, ld, re, im, n, i0, i1, j0, j1, complex, nullptr, wholeRow);
  });
}

// Complex element k of an interleaved array.
inline void setPair(double* dst, int64_t k, double re, double im) {
  dst[2 * k] = re;
  dst[2 * k + 1] = im;
}

}  // namespace

void packRealForLapack(const double* src, double* dst, int m, int n) {
  packRealForLapackLd(src, dst, m, m, n);
}

void packRealForLapackLd(const double* src, double* dst, int ld, int m, int n) {
  forEachTile(m, n, [=](int i0, int i1, int j0, int j1) {
    packTile(src, nullptr, dst, ld, n, i0, i1, j0, j1, false, false);
  });
}

void packComplexForLapack(const double* re, const double* im, double* dst, int m, int n) {
  packComplexForLapackLd(re, im, dst, m, m, n);
}

void packComplexForLapackLd(const double* re, const double* im, double* dst, int ld, int m, int n) {
  forEachTile(m, n, [=](int i0, int i1, int j0, int j1) {
    packTile(re, im, dst, ld, n, i0, i1, j0, j1, true, false);
  });
}

void packRealTransposedForLapack(const double* src, double* dst, int m, int n) {
  std::memmove(dst, src, size_t(int64_t(m) * n) * sizeof(double));
}

void packRealTransposedForLapackLd(const double* src, double* dst, int ld, int m, int n) {
  for (int i = 0; i < m; i++)
    for (int j = 0; j < n; j++) dst[j + int64_t(ld) * i] = src[at(i, j, n)];
}

void packComplexTransposedForLapack(const double* re, const double* im, double* dst, int m, int n) {
  const int64_t count = int64_t(m) * n;
  for (int64_t k = 0; k < count; k++) setPair(dst, k, re[k], im != nullptr ? im[k] : 0.0);
}

void packComplexConjTransposedForLapack(const double* re, const double* im, double* dst, int m,
                                        int n) {
  const int64_t count = int64_t(m) * n;
  for (int64_t k = 0; k < count; k++) setPair(dst, k, re[k], im != nullptr ? -im[k] : 0.0);
}

void packComplexConjTransposedForLapackLd(const double* re, const double* im, double* dst, int ld,
                                          int m, int n) {
  for (int i = 0; i < m; i++)
    for (int j = 0; j < n; j++) {
      const int64_t k = at(i, j, n);
      setPair(dst, j + int64_t(ld) * i, re[k], im != nullptr ? -im[k] : 0.0);
    }
}

void setLapackRealIdentity(double* dst, int n) {
  std::fill(dst, dst + int64_t(n) * n, 0.0);
  for (int i = 0; i < n; i++) dst[int64_t(i) * (n + 1)] = 1.0;
}

void setLapackComplexIdentity(double* dst, int n) {
  std::fill(dst, dst + 2 * int64_t(n) * n, 0.0);
  for (int i = 0; i < n; i++) dst[2 * int64_t(i) * (n + 1)] = 1.0;
}

void transposeSquareInPlace(double* a, int n) {
  // Tiles of 32 x 32 keep both the rows and the columns swapped in cache.
  constexpr int Tile = 32;
  for (int i0 = 0; i0 < n; i0 += Tile)
    for (int j0 = i0; j0 < n; j0 += Tile)
      for (int i = i0; i < std::min(i0 + Tile, n); i++)
        for (int j = std::max(j0, i + 1); j < std::min(j0 + Tile, n); j++)
          std::swap(a[int64_t(i) * n + j], a[int64_t(j) * n + i]);
}

void fillWithInfinity(double* dst, int m, int n) {
  std::fill(dst, dst + int64_t(m) * n, std::numeric_limits<double>::infinity());
}

void unpackRealFromLapack(const double* src, double* dst, int m, int n) {
  unpackRealFromLapackLd(src, m, dst, m, n);
}

void unpackRealFromLapackLd(const double* src, int ld, double* dst, int m, int n) {
  unpackAll(src, ld, dst, nullptr, m, n, false);
}

void unpackComplexFromLapack(const double* src, double* re, double* im, int m, int n) {
  unpackAll(src, m, re, im, m, n, true);
}

void unpackComplexFromLapackLd(const double* src, int ld, double* re, double* im, int m, int n) {
  unpackAll(src, ld, re, im, m, n, true);
}

void unpackRealTransposedFromLapack(const double* src, double* dst, int m, int n) {
  std::memmove(dst, src, size_t(int64_t(m) * n) * sizeof(double));
}

void unpackRealTransposedFromLapackLd(const double* src, int ld, double* dst, int m, int n) {
  for (int i = 0; i < m; i++)
    for (int j = 0; j < n; j++) dst[i + int64_t(m) * j] = src[i + int64_t(ld) * j];
}

void unpackComplexTransposedFromLapack(const double* src, double* re, double* im, int m, int n) {
  const int64_t count = int64_t(m) * n;
  for (int64_t k = 0; k < count; k++) {
    re[k] = src[2 * k];
    im[k] = src[2 * k + 1];
  }
}

void unpackComplexConjTransposedFromLapack(const double* src, double* re, double* im, int m,
                                           int n) {
  const int64_t count = int64_t(m) * n;
  for (int64_t k = 0; k < count; k++) {
    re[k] = src[2 * k];
    im[k] = -src[2 * k + 1];
  }
}

void unpackComplexConjTransposedFromLapackLd(const double* src, int ld, double* re, double* im,
                                             int m, int n) {
  for (int i = 0; i < m; i++)
    for (int j = 0; j < n; j++) {
      const int64_t from = 2 * (i + int64_t(ld) * j);
      re[i + int64_t(m) * j] = src[from];
      im[i + int64_t(m) * j] = -src[from + 1];
    }
}

void unpackRealDiagonalMatrix(const double* vector, double* dst, int m, int n) {
  std::fill(dst, dst + int64_t(m) * n, 0.0);
  for (int i = 0; i < std::min(m, n); i++) dst[at(i, i, n)] = vector[i];
}

namespace {

// The lower triangle (columns 0 .. i of LAPACK's row i) into engine row
// permutation[i] (i without one), zeros after it.
void lowerRows(const double* src, double* re, double* im, int m, int n,
               const int32_t* permutation) {
  forEachTile(m, n, [=](int i0, int i1, int j0, int j1) {
    unpackTile(src, m, re, im, n, i0, i1, j0, j1, im != nullptr, permutation,
               [](int i, int*, int* hi) { *hi = i + 1; });
  });
}

// The upper triangle: columns i .. n-1 of row i, zeros before them.
void upperRows(const double* src, int ld, double* re, double* im, int m, int n) {
  forEachTile(m, n, [=](int i0, int i1, int j0, int j1) {
    unpackTile(src, ld, re, im, n, i0, i1, j0, j1, im != nullptr, nullptr,
               [](int i, int* lo, int*) { *lo = i; });
  });
}

}  // namespace

void unpackRealLowerTriangle(const double* src, double* dst, int m, int n) {
  lowerRows(src, dst, nullptr, m, n, nullptr);
}

void unpackComplexLowerTriangle(const double* src, double* re, double* im, int m, int n) {
  lowerRows(src, re, im, m, n, nullptr);
}

void unpackRealLowerTrianglePermuted(const double* src, double* dst, int m, int n,
                                     const int32_t* permutation) {
  lowerRows(src, dst, nullptr, m, n, permutation);
}

void unpackComplexLowerTrianglePermuted(const double* src, double* re, double* im, int m, int n,
                                        const int32_t* permutation) {
  lowerRows(src, re, im, m, n, permutation);
}

void unpackRealUpperTriangle(const double* src, double* dst, int m, int n) {
  upperRows(src, m, dst, nullptr, m, n);
}

void unpackComplexUpperTriangle(const double* src, double* re, double* im, int m, int n) {
  upperRows(src, m, re, im, m, n);
}

void unpackRealUpperTriangleLd(const double* src, int ld, double* dst, int m, int n) {
  upperRows(src, ld, dst, nullptr, m, n);
}

void unpackComplexUpperTriangleLd(const double* src, int ld, double* re, double* im, int m, int n) {
  upperRows(src, ld, re, im, m, n);
}

void unpackRealEigenvectorPairs(const double* vectors, const double* imaginaryParts, double* re,
                                double* im, int n) {
  for (int j = 0; j < n;) {
    const double* x = vectors + int64_t(n) * j;
    if (imaginaryParts[j] != 0 && j + 1 < n) {
      const double* y = x + n;
      for (int i = 0; i < n; i++) {
        re[at(i, j, n)] = re[at(i, j + 1, n)] = x[i];
        im[at(i, j, n)] = y[i];
        im[at(i, j + 1, n)] = -y[i];
      }
      j += 2;
    } else {
      for (int i = 0; i < n; i++) {
        re[at(i, j, n)] = x[i];
        im[at(i, j, n)] = 0.0;
      }
      j++;
    }
  }
}
