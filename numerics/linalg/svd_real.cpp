// The real singular value decomposition (Golub-Reinsch), the overflow-safe
// hypotenuse it uses, and the complex singular values through a real matrix
// of twice the size.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "numerics/linalg/sorting.h"
#include "numerics/linalg/svd.h"
#include "numerics/linalg/svd_scaling.h"

double computeHypotenuse(double a, double b) {
  const double p = std::fabs(a), q = std::fabs(b);
  if (p <= q) {
    if (q == 0) return 0;
    const double r = p / q;
    return q * std::sqrt(r * r + 1);
  }
  const double r = q / p;
  return p * std::sqrt(r * r + 1);
}

namespace {

constexpr int SweepLimit = 30;

struct RealSvd {
  double* a;  // m x n, becomes U
  int m, n;
  double* w;  // diagonal, then the singular values
  double* v;  // n x n or null
  double* e;  // superdiagonal (e[0] = 0), and the row reflection's vector
  double anorm;

  double& at(int i, int j) { return a[int64_t(i) * n + j]; }
  double& vat(int i, int j) { return v[int64_t(i) * n + j]; }
  // |x| is negligible beside the norm of the bidiagonal matrix: it does
  // not change the norm when added, or it is at most 2^-52 of it: an
  // element of an ulp or half of one (a sum rounded upwards) is otherwise
  // kept, and no sweep reduces it when the two values beside it have equal
  // magnitudes (the real form of a complex scalar).
  bool negligible(double x) const {
    return std::fabs(x) + anorm == anorm || std::fabs(x) <= 0x1p-52 * anorm;
  }
};

// -sqrt(s) with the sign opposite to f, so that f - g does not cancel.
inline double reflectorNorm(double s, double f) { return f >= 0 ? -std::sqrt(s) : std::sqrt(s); }

// Reflects the column below and on the diagonal of column i; returns g, the
// new diagonal over the column's scale (0 when the column is zero).
double reflectColumn(RealSvd& d, int i, double* scaleOut) {
  double scale = 0, s = 0, g = 0;
  for (int k = i; k < d.m; k++) scale += std::fabs(d.at(k, i));
  if (scale != 0) {
    for (int k = i; k < d.m; k++) {
      d.at(k, i) /= scale;
      s += d.at(k, i) * d.at(k, i);
    }
    const double f = d.at(i, i);
    g = reflectorNorm(s, f);
    const double h = f * g - s;
    d.at(i, i) = f - g;
    // The dot products of column i with the columns right of it, row by row
    // (each sum keeps its order), in e[i+1 ..], which is free until the row
    // step; then every column gets its multiple of column i.
    double* dot = d.e + i + 1;
    const int right = d.n - i - 1;
    for (int j = 0; j < right; j++) dot[j] = 0;
    for (int k = i; k < d.m; k++) {
      const double x = d.at(k, i);
      const double* row = &d.at(k, i + 1);
      for (int j = 0; j < right; j++) dot[j] += x * row[j];
    }
    for (int j = 0; j < right; j++) dot[j] = dot[j] / h;
    for (int k = i; k < d.m; k++) {
      const double x = d.at(k, i);
      double* row = &d.at(k, i + 1);
      for (int j = 0; j < right; j++) row[j] += dot[j] * x;
    }
    for (int k = i; k < d.m; k++) d.at(k, i) *= scale;
  }
  *scaleOut = scale;
  return g;
}

// Reflects row i right of the superdiagonal, the vector kept in e.
double reflectRow(RealSvd& d, int i, double* scaleOut) {
  const int l = i + 1;
  double scale = 0, s = 0, g = 0;
  for (int k = l; k < d.n; k++) scale += std::fabs(d.at(i, k));
  if (scale != 0) {
    for (int k = l; k < d.n; k++) {
      d.at(i, k) /= scale;
      s += d.at(i, k) * d.at(i, k);
    }
    const double f = d.at(i, l);
    g = reflectorNorm(s, f);
    const double h = f * g - s;
    d.at(i, l) = f - g;
    for (int k = l; k < d.n; k++) d.e[k] = d.at(i, k) / h;
    for (int j = l; j < d.m; j++) {
      double t = 0;
      for (int k = l; k < d.n; k++) t += d.at(j, k) * d.at(i, k);
      for (int k = l; k < d.n; k++) d.at(j, k) += t * d.e[k];
    }
    for (int k = l; k < d.n; k++) d.at(i, k) *= scale;
  }
  *scaleOut = scale;
  return g;
}

// Householder bidiagonalisation: w the diagonal, e the superdiagonal.
void bidiagonalise(RealSvd& d) {
  double g = 0, scale = 0;
  d.anorm = 0;
  for (int i = 0; i < d.n; i++) {
    d.e[i] = scale * g;
    g = scale = 0;
    if (i < d.m) g = reflectColumn(d, i, &scale);
    d.w[i] = scale * g;
    g = scale = 0;
    if (i < d.m && i != d.n - 1) g = reflectRow(d, i, &scale);
    d.anorm = std::max(d.anorm, std::fabs(d.w[i]) + std::fabs(d.e[i]));
  }
}

// The right-hand transformations into v, last column first.
void accumulateRight(RealSvd& d) {
  const int n = d.n;
  double g = 0;
  int l = n;
  for (int i = n - 1; i >= 0; i--) {
    if (i < n - 1) {
      if (g != 0) {
        // Two divisions against underflow.
        for (int j = l; j < n; j++) d.vat(j, i) = (d.at(i, j) / d.at(i, l)) / g;
        // Row i of v, cleared below, holds the sums (each in its order).
        double* sum = &d.vat(i, l);
        const int count = n - l;
        for (int j = 0; j < count; j++) sum[j] = 0;
        for (int k = l; k < n; k++) {
          const double x = d.at(i, k);
          const double* row = &d.vat(k, l);
          for (int j = 0; j < count; j++) sum[j] += x * row[j];
        }
        for (int k = l; k < n; k++) {
          const double x = d.vat(k, i);
          double* row = &d.vat(k, l);
          for (int j = 0; j < count; j++) row[j] += sum[j] * x;
        }
      }
      for (int j = l; j < n; j++) d.vat(i, j) = d.vat(j, i) = 0;
    }
    d.vat(i, i) = 1;
    g = d.e[i];
    l = i;
  }
}

// The left-hand transformations into a, which then holds U.
void accumulateLeft(RealSvd& d) {
  for (int i = std::min(d.m, d.n) - 1; i >= 0; i--) {
    const int l = i + 1;
    double g = d.w[i];
    for (int j = l; j < d.n; j++) d.at(i, j) = 0;
    if (g != 0) {
      g = 1 / g;
      // Row i right of the diagonal is zero and not read: it holds the
      // sums (each in its order), then the multiples f of column i.
      double* f = &d.at(i, l);
      const int count = d.n - l;
      for (int k = l; k < d.m; k++) {
        const double x = d.at(k, i);
        const double* row = &d.at(k, l);
        for (int j = 0; j < count; j++) f[j] += x * row[j];
      }
      for (int j = 0; j < count; j++) f[j] = (f[j] / d.at(i, i)) * g;
      for (int k = l; k < d.m; k++) {
        const double x = d.at(k, i);
        double* row = &d.at(k, l);
        for (int j = 0; j < count; j++) row[j] += f[j] * x;
      }
      for (int j = 0; j < count; j++) f[j] = 0.0 + f[j] * d.at(i, i);
      for (int j = i; j < d.m; j++) d.at(j, i) *= g;
    } else {
      for (int j = i; j < d.m; j++) d.at(j, i) = 0;
    }
    d.at(i, i) += 1;
  }
}

// Columns p and q of a row-major matrix become (p c + q s, q c - p s).
void rotateColumns(double* x, int rows, int cols, int p, int q, double c, double s) {
  for (int r = 0; r < rows; r++) {
    double* row = x + int64_t(r) * cols;
    const double y = row[p], z = row[q];
    row[p] = y * c + z * s;
    row[q] = z * c - y * s;
  }
}

// Zeroes e[l] when w[l-1] is negligible, by rotations of the columns of a.
void cancel(RealSvd& d, int l, int k) {
  const int nm = l - 1;
  double c = 0, s = 1;
  for (int i = l; i <= k; i++) {
    const double f = s * d.e[i];
    d.e[i] = c * d.e[i];
    if (d.negligible(f)) break;
    const double g = d.w[i];
    const double h = computeHypotenuse(f, g);
    c = g / h;
    s = -f / h;
    d.w[i] = h;
    rotateColumns(d.a, d.m, d.n, nm, i, c, s);
  }
}

// One implicit-shift QR sweep over the block l .. k.
void sweep(RealSvd& d, int l, int k) {
  double x = d.w[l], y = d.w[k - 1], z = d.w[k];
  double g = d.e[k - 1], h = d.e[k];
  double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
  g = computeHypotenuse(f, 1);
  f = ((x - z) * (x + z) + h * ((y / (f + (f >= 0 ? std::fabs(g) : -std::fabs(g)))) - h)) / x;
  double c = 1, s = 1;
  for (int j = l; j < k; j++) {
    const int i = j + 1;
    g = d.e[i];
    y = d.w[i];
    h = s * g;
    g = c * g;
    z = computeHypotenuse(f, h);
    d.e[j] = z;
    c = f / z;
    s = h / z;
    f = x * c + g * s;
    g = g * c - x * s;
    h = y * s;
    y = y * c;
    if (d.v) rotateColumns(d.v, d.n, d.n, j, i, c, s);
    z = computeHypotenuse(f, h);
    d.w[j] = z;
    if (z != 0) {
      c = f / z;
      s = h / z;
    }
    f = c * g + s * y;
    x = c * y - s * g;
    rotateColumns(d.a, d.m, d.n, j, i, c, s);
  }
  d.e[l] = 0;
  d.e[k] = f;
  d.w[k] = x;
}

// Brings w[k] to convergence; false when 30 sweeps do not.
bool diagonaliseOne(RealSvd& d, int k) {
  for (int sweeps = 0;; sweeps++) {
    int l = k;
    bool cancellation = false;
    for (; l >= 0; l--) {
      // e[0] is 0: the search ends at l = 0 at the latest.
      if (l == 0 || d.negligible(d.e[l])) break;
      if (d.negligible(d.w[l - 1])) {
        cancellation = true;
        break;
      }
    }
    if (cancellation) cancel(d, l, k);
    if (l == k) {
      if (d.w[k] < 0) {
        d.w[k] = -d.w[k];
        if (d.v)
          for (int j = 0; j < d.n; j++) d.vat(j, k) = -d.vat(j, k);
      }
      return true;
    }
    if (sweeps == SweepLimit) return false;
    sweep(d, l, k);
  }
}

// Permutes the columns of the rows x cols matrix x: column k becomes old
// column index[k]; each row is copied through row first.
void permuteColumns(double* x, int rows, int cols, const int32_t* index, double* row) {
  for (int r = 0; r < rows; r++) {
    double* p = x + int64_t(r) * cols;
    std::memcpy(row, p, sizeof(double) * size_t(cols));
    for (int k = 0; k < cols; k++) p[k] = row[index[k]];
  }
}

// Decreasing order; with v, the columns of a and v follow their values.
void order(RealSvd& d, double* work) {
  const int n = d.n;
  if (!d.v) {
    shellSortDoubles(d.w, n, 1, true);
    return;
  }
  if (n == 0) return;
  int32_t* index = reinterpret_cast<int32_t*>(work + n);
  for (int k = 0; k < n; k++) index[k] = k;
  // Ascending from the last element backwards: decreasing from the first.
  shellSortDoublesWithIndex(d.w + n - 1, index + n - 1, n, -1);
  permuteColumns(d.a, d.m, n, index, work);
  permuteColumns(d.v, n, n, index, work);
}

// Columns j and k of the rows x stride row-major x, dotted.
double columnDot(const double* x, int rows, int stride, int j, int k) {
  double sum = 0;
  for (int i = 0; i < rows; i++) sum += x[int64_t(i) * stride + j] * x[int64_t(i) * stride + k];
  return sum;
}

// The accumulated transformations lose orthogonality on nearly rank
// deficient matrices (1e-2 in V'V - I where the rank drops by 1e-15).
// Where they have, the leading `count` columns are made orthonormal again
// by Gram-Schmidt, twice, in decreasing order of the singular values: the
// columns of the small values move, and A - U S V' changes by no more than
// those values times the move. Orthogonal columns are left as they are.
void reorthogonalise(double* x, int rows, int stride, int count) {
  double worst = 0;
  for (int j = 0; j < count; j++)
    for (int k = 0; k <= j; k++)
      worst = std::max(worst, std::fabs(columnDot(x, rows, stride, j, k) - (j == k ? 1 : 0)));
  if (!(worst > 64 * rows * 0x1p-52)) return;
  for (int pass = 0; pass < 2; pass++)
    for (int k = 0; k < count; k++) {
      for (int j = 0; j < k; j++) {
        const double c = columnDot(x, rows, stride, j, k);
        for (int i = 0; i < rows; i++) x[int64_t(i) * stride + k] -= c * x[int64_t(i) * stride + j];
      }
      const double size = std::sqrt(columnDot(x, rows, stride, k, k));
      if (size > 0)
        for (int i = 0; i < rows; i++) x[int64_t(i) * stride + k] /= size;
    }
}

}  // namespace

bool decomposeSvdReal(double* a, int m, int n, double* w, double* v, double* work) {
  const int64_t count = int64_t(m) * n;
  const int e = svdscaling::exponentFor(a, nullptr, count);
  if (e) svdscaling::scale(a, count, -e);
  RealSvd d{a, m, n, w, v, work, 0};
  bidiagonalise(d);
  if (v) accumulateRight(d);
  accumulateLeft(d);
  bool converged = true;
  for (int k = n - 1; k >= 0; k--)
    if (!diagonaliseOne(d, k)) converged = false;
  order(d, work);
  if (v) reorthogonalise(v, n, n, n);
  reorthogonalise(a, m, n, std::min(m, n));
  if (e) svdscaling::scale(w, n, e);
  return converged;
}

bool computeComplexSingularValues(const double* re, const double* im, int m, int n, double* s,
                                  double* work) {
  const int rows = 2 * m, cols = 2 * n;
  double* big = work + 3 * int64_t(n) + 1;
  double* values = big + int64_t(rows) * cols;
  for (int i = 0; i < m; i++)
    for (int j = 0; j < n; j++) {
      const double x = re[int64_t(i) * n + j], y = im[int64_t(i) * n + j];
      big[int64_t(i) * cols + j] = x;
      big[int64_t(i) * cols + n + j] = -y;
      big[int64_t(m + i) * cols + j] = y;
      big[int64_t(m + i) * cols + n + j] = x;
    }
  const bool converged = decomposeSvdReal(big, rows, cols, values, nullptr, work);
  // Every value occurs twice in the real matrix.
  for (int k = 0; k < n; k++) s[k] = values[2 * k];
  return converged;
}
