// The layout converters of lapack_layouts.h. Engine element (i, j) of an
// m x n matrix is at i n + j; LAPACK's at i + ld j (two doubles when complex).
#include "numerics/linalg/lapack_layouts.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

inline int64_t at(int i, int j, int64_t columns) { return i * columns + j; }

// Visits every (i, j) of an m x n matrix in tiles of 32 x 32, so that a copy
// between the engine's rows and LAPACK's columns touches a few cache lines
// of each at a time instead of striding through the whole matrix per row.
template <typename F>
void forEachInTiles(int m, int n, F f) {
  constexpr int Tile = 32;
  for (int i0 = 0; i0 < m; i0 += Tile)
    for (int j0 = 0; j0 < n; j0 += Tile) {
      const int i1 = std::min(i0 + Tile, m), j1 = std::min(j0 + Tile, n);
      for (int i = i0; i < i1; i++)
        for (int j = j0; j < j1; j++) f(i, j);
    }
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
  forEachInTiles(m, n, [=](int i, int j) { dst[i + int64_t(ld) * j] = src[at(i, j, n)]; });
}

void packComplexForLapack(const double* re, const double* im, double* dst, int m, int n) {
  packComplexForLapackLd(re, im, dst, m, m, n);
}

void packComplexForLapackLd(const double* re, const double* im, double* dst, int ld, int m, int n) {
  forEachInTiles(m, n, [=](int i, int j) {
    const int64_t k = at(i, j, n);
    setPair(dst, i + int64_t(ld) * j, re[k], im != nullptr ? im[k] : 0.0);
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
  forEachInTiles(m, n, [=](int i, int j) { dst[at(i, j, n)] = src[i + int64_t(ld) * j]; });
}

void unpackComplexFromLapack(const double* src, double* re, double* im, int m, int n) {
  forEachInTiles(m, n, [=](int i, int j) {
    const int64_t from = 2 * (i + int64_t(m) * j);
    re[at(i, j, n)] = src[from];
    if (im != nullptr) im[at(i, j, n)] = src[from + 1];
  });
}

void unpackComplexFromLapackLd(const double* src, int ld, double* re, double* im, int m, int n) {
  forEachInTiles(m, n, [=](int i, int j) {
    const int64_t from = 2 * (i + int64_t(ld) * j);
    re[at(i, j, n)] = src[from];
    im[at(i, j, n)] = src[from + 1];
  });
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
  forEachInTiles(m, n, [=](int i, int j) {
    const int row = permutation != nullptr ? permutation[i] : i;
    const bool inside = j <= i;
    const int64_t k = i + int64_t(m) * j;
    const int64_t to = int64_t(row) * n + j;
    if (im == nullptr) {
      re[to] = inside ? src[k] : 0.0;
    } else {
      re[to] = inside ? src[2 * k] : 0.0;
      im[to] = inside ? src[2 * k + 1] : 0.0;
    }
  });
}

void upperRows(const double* src, int ld, double* re, double* im, int m, int n) {
  forEachInTiles(m, n, [=](int i, int j) {
    const bool inside = j >= i;
    const int64_t k = i + int64_t(ld) * j;
    if (im == nullptr) {
      re[at(i, j, n)] = inside ? src[k] : 0.0;
    } else {
      re[at(i, j, n)] = inside ? src[2 * k] : 0.0;
      im[at(i, j, n)] = inside ? src[2 * k + 1] : 0.0;
    }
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
