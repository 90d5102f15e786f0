// Workspace of solveSylvesterEquation: Q1 (n^2), Q2 (m^2), then a region
// that holds in turn the reductions' scratch, W Q2 with Q1', the small
// systems (up to 2n x 2n, their right-hand side and pivots) and Y Q2'. The
// transformed solution Y overwrites F in W's storage column by column.
#include "numerics/linalg/lyapunov.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/natives/matmul.h"
#include "numerics/linalg/elimination.h"
#include "numerics/linalg/householder.h"
#include "numerics/linalg/schur.h"

namespace {

void transposeSquare(double* a, int n) {
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) std::swap(a[int64_t(i) * n + j], a[int64_t(j) * n + i]);
}

void transposeInto(const double* a, int rows, int columns, double* out) {
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) out[int64_t(j) * rows + i] = a[int64_t(i) * columns + j];
}

// out (r x c) = x (r x k) y' for y (c x k): dot products of rows.
void multiplyByTransposed(const double* x, const double* y, int r, int k, int c, double* out) {
  for (int i = 0; i < r; i++)
    for (int j = 0; j < c; j++) {
      double s = 0;
      for (int l = 0; l < k; l++) s += x[int64_t(i) * k + l] * y[int64_t(j) * k + l];
      out[int64_t(i) * c + j] = s;
    }
}

// The coefficients of the transformed equation H Y + Y S = F.
struct Transformed {
  const double* h;  // n x n, upper Hessenberg
  const double* b;  // S = b (m x m, lower quasi-triangular), or null: S = h'
  int n, m;
  double s(int j, int e) const { return b ? b[int64_t(j) * m + e] : h[int64_t(e) * n + j]; }
};

// Gaussian elimination with partial pivoting on the order x order matrix
// (row by row) whose entries below its p-th subdiagonal are zero; rhs is
// replaced by the solution. Only rows k..k+p can hold column k, so each
// solve costs O(order^2), and it gives what the dense elimination gives.
// A singular matrix gives infinities or NaNs.
void solveLowerBanded(double* mat, double* rhs, int order, int p) {
  auto at = [&](int r, int c) -> double& { return mat[int64_t(r) * order + c]; };
  for (int k = 0; k < order; k++) {
    const int last = std::min(order - 1, k + p);
    int r = k;
    for (int i = k + 1; i <= last; i++)
      if (std::fabs(at(i, k)) > std::fabs(at(r, k))) r = i;
    if (r != k) {
      for (int c = k; c < order; c++) std::swap(at(r, c), at(k, c));
      std::swap(rhs[r], rhs[k]);
    }
    for (int i = k + 1; i <= last; i++) {
      const double f = at(i, k) / at(k, k);
      if (f == 0) continue;
      for (int c = k + 1; c < order; c++) at(i, c) -= f * at(k, c);
      rhs[i] -= f * rhs[k];
    }
  }
  for (int k = order - 1; k >= 0; k--) {
    double x = rhs[k];
    for (int c = k + 1; c < order; c++) x -= at(k, c) * rhs[c];
    rhs[k] = x / at(k, k);
  }
}

// mat (n x n) := H + shift I, upper Hessenberg.
void placeShiftedH(const Transformed& t, double shift, double* mat) {
  for (int i = 0; i < t.n; i++)
    for (int j = 0; j < t.n; j++)
      mat[int64_t(i) * t.n + j] = t.h[int64_t(i) * t.n + j] + (i == j ? shift : 0);
}

// The 2n x 2n matrix of a pair of columns (e-1, e) with the unknowns
// interleaved (Y(i, e-1) at 2i, Y(i, e) at 2i+1), so that its entries lie
// on or above its second subdiagonal: [H + S(e-1,e-1) I, S(e,e-1) I;
// S(e-1,e) I, H + S(e,e) I] with rows and columns so ordered.
void placePairMatrix(const Transformed& t, int e, double* mat) {
  const int n = t.n;
  const int64_t order = 2 * int64_t(n);
  std::fill(mat, mat + order * order, 0.0);
  for (int i = 0; i < n; i++) {
    double* first = mat + (2 * i) * order;
    double* second = first + order;
    for (int j = std::max(i - 1, 0); j < n; j++) {
      const double h = t.h[int64_t(i) * n + j];
      first[2 * j] = h + (i == j ? t.s(e - 1, e - 1) : 0);
      second[2 * j + 1] = h + (i == j ? t.s(e, e) : 0);
    }
    first[2 * i + 1] = t.s(e, e - 1);
    second[2 * i] = t.s(e - 1, e);
  }
}

// rhs := F(:, e) - sum over j > last of S(j, e) Y(:, j); Y and F share w.
void columnRightSide(const Transformed& t, const double* w, int e, int last, double* rhs) {
  for (int i = 0; i < t.n; i++) {
    const double* row = w + int64_t(i) * t.m;
    double x = row[e];
    for (int j = last + 1; j < t.m; j++) x -= t.s(j, e) * row[j];
    rhs[i] = x;
  }
}

void storeColumn(double* w, int m, int n, int e, const double* y) {
  for (int i = 0; i < n; i++) w[int64_t(i) * m + e] = y[i];
}

// H Y + Y S = F for Y, from the last column; F in w is replaced by Y. H is
// upper Hessenberg, so each column (or pair of columns) is a banded system.
void solveTransformed(const Transformed& t, double* w, double* region) {
  const int n = t.n;
  double* mat = region;
  double* rhs = region + 4 * int64_t(n) * n;
  for (int e = t.m - 1; e >= 0;) {
    if (e == 0 || t.s(e - 1, e) == 0) {
      placeShiftedH(t, t.s(e, e), mat);
      columnRightSide(t, w, e, e, rhs);
      solveLowerBanded(mat, rhs, n, 1);
      storeColumn(w, t.m, n, e, rhs);
      e -= 1;
      continue;
    }
    double* pair = rhs + 2 * int64_t(n);  // the two right sides, then interleaved
    placePairMatrix(t, e, mat);
    columnRightSide(t, w, e - 1, e, pair);
    columnRightSide(t, w, e, e, pair + n);
    for (int i = 0; i < n; i++) {
      rhs[2 * i] = pair[i];
      rhs[2 * i + 1] = pair[n + i];
    }
    solveLowerBanded(mat, rhs, 2 * n, 2);
    for (int i = 0; i < n; i++) {
      w[int64_t(i) * t.m + e - 1] = rhs[2 * i];
      w[int64_t(i) * t.m + e] = rhs[2 * i + 1];
    }
    e -= 2;
  }
}

}  // namespace

int64_t getLyapunovWorkspaceSize(int n, int m) {
  const int64_t nn = int64_t(n) * n, mm = int64_t(m) * m, nm = int64_t(n) * m;
  const int64_t region = std::max({int64_t(n), int64_t(m), nm, 4 * nn + int64_t(n) * (m + 4)});
  return nn + region + mm;
}

namespace {

// The exponent that brings the largest finite magnitude of the count values
// near 1 by a factor 2^-e; 0 when it lies in [2^-100, 2^100].
int magnitudeExponent(const double* x, int64_t count, double largest = 0) {
  for (int64_t k = 0; k < count; k++) {
    const double v = std::fabs(x[k]);
    if (v > largest && std::isfinite(v)) largest = v;
  }
  if (largest == 0 || (largest >= 0x1p-100 && largest <= 0x1p100)) return 0;
  return std::ilogb(largest);
}

double largestMagnitude(const double* x, int64_t count) {
  double largest = 0;
  for (int64_t k = 0; k < count; k++)
    if (std::fabs(x[k]) > largest && std::isfinite(x[k])) largest = std::fabs(x[k]);
  return largest;
}

void scaleValues(double* x, int64_t count, int e) {
  for (int64_t k = 0; k < count; k++) x[k] = std::ldexp(x[k], e);
}

bool solveScaledSylvester(double* a, int n, double* b, int m, double* w, double* work);
bool solveDiscreteScaled(double* a, int n, double* w, double* work);

}  // namespace

bool solveSylvesterEquation(double* a, int n, double* b, int m, double* w, double* work) {
  // Coefficients of tiny or huge magnitude are scaled together by a power
  // of two (A X + X B + W = 0 holds for 2^-e A, 2^-e B and 2^-e W), and W
  // apart (X follows it); all exactly.
  const int64_t nn = int64_t(n) * n, nm = int64_t(n) * m;
  const int e = magnitudeExponent(a, nn, b ? largestMagnitude(b, int64_t(m) * m) : 0);
  if (e != 0) {
    scaleValues(a, nn, -e);
    if (b) scaleValues(b, int64_t(m) * m, -e);
    scaleValues(w, nm, -e);
  }
  const int f = magnitudeExponent(w, nm);
  if (f != 0) scaleValues(w, nm, -f);
  const bool solved = solveScaledSylvester(a, n, b, m, w, work);
  if (f != 0) scaleValues(w, nm, f);
  return solved;
}

namespace {

bool solveScaledSylvester(double* a, int n, double* b, int m, double* w, double* work) {
  const int64_t nn = int64_t(n) * n, nm = int64_t(n) * m;
  double* q1 = work;
  double* q2 = work + nn;
  double* region = q2 + int64_t(m) * m;
  if (b) {
    reduceToHessenbergReal(a, n, q1, region);
    transposeSquare(b, m);
    if (!computeRealSchurForm(b, m, q2, nullptr, region)) return false;
    transposeSquare(b, m);
  } else {
    if (!computeRealSchurForm(a, n, q1, nullptr, region)) return false;
    q2 = q1;
  }
  // F = -Q1' W Q2 in W's storage.
  multiplyRealMatrices(n, m, m, w, q2, region);
  transposeInto(q1, n, n, region + nm);
  multiplyRealMatrices(n, n, m, region + nm, region, w);
  for (int64_t i = 0; i < nm; i++) w[i] = -w[i];
  solveTransformed({a, b, n, m}, w, region);
  // X = Q1 Y Q2'.
  multiplyByTransposed(w, q2, n, m, m, region);
  multiplyRealMatrices(n, n, m, q1, region, w);
  return true;
}

}  // namespace

bool solveDiscreteLyapunovEquation(double* a, int n, double* w, double* work) {
  const int64_t nn = int64_t(n) * n;
  // X follows W: W of tiny or huge magnitude is scaled by a power of two.
  const int f = magnitudeExponent(w, nn);
  if (f != 0) scaleValues(w, nn, -f);
  const bool solved = solveDiscreteScaled(a, n, w, work);
  if (f != 0) scaleValues(w, nn, f);
  return solved;
}

namespace {

bool solveDiscreteScaled(double* a, int n, double* w, double* work) {
  const int64_t nn = int64_t(n) * n;
  double* v = work;
  std::memcpy(v, a, size_t(nn) * 8);
  for (int i = 0; i < n; i++) {
    v[int64_t(i) * n + i] += 1;
    a[int64_t(i) * n + i] -= 1;
  }
  solveRealLinearSystemByRows(v, a, n, n, reinterpret_cast<int32_t*>(work + nn), false);
  // W := (M - I) W (M - I)' / 2 as Z = M W - W, then (Z M' - Z) / 2.
  double* z = work;
  multiplyRealMatrices(n, n, n, a, w, z);
  for (int64_t i = 0; i < nn; i++) z[i] -= w[i];
  multiplyByTransposed(z, a, n, n, n, w);
  for (int64_t i = 0; i < nn; i++) w[i] = (w[i] - z[i]) / 2;
  return solveSylvesterEquation(a, n, nullptr, n, w, work);
}

}  // namespace
