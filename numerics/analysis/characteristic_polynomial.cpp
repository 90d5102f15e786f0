// Expansion of polynomials from roots, and characteristic polynomials: real
// matrices through their eigenvalues, complex ones by reduction to
// companion form.
#include "numerics/analysis/characteristic_polynomial.h"

#include <cmath>
#include <limits>
#include <utility>

#include "numerics/analysis/hessenberg_eigen.h"

void buildPolynomialFromRealRoots(const double* roots, int n, double* coeffs) {
  coeffs[0] = 1;
  for (int i = 0; i < n; i++) {
    const double r = roots[i];
    coeffs[i + 1] = 0;
    for (int k = i + 1; k >= 1; k--) coeffs[k] = coeffs[k] - r * coeffs[k - 1];
  }
}

namespace {

// The conjugate test, with marks[0 .. n-1] as scratch (1: taken as a
// partner): each root off the real axis pairs with the first later free root
// that is its exact conjugate.
bool pairsIntoConjugates(const double* re, const double* im, int n, double* marks) {
  for (int i = 0; i < n; i++) marks[i] = 0;
  for (int i = 0; i < n; i++) {
    if (marks[i] != 0 || im[i] == 0) continue;
    int j = i + 1;
    while (j < n && !(marks[j] == 0 && re[j] == re[i] && im[j] == -im[i])) j++;
    if (j == n) return false;
    marks[j] = 1;
  }
  return true;
}

}  // namespace

bool buildPolynomialFromComplexRoots(const double* re, const double* im, int n, double* coeffsRe,
                                     double* coeffsIm) {
  // coeffsIm holds n+1 doubles: room for the marks before the expansion.
  const bool paired = pairsIntoConjugates(re, im, n, coeffsIm);
  coeffsRe[0] = 1;
  coeffsIm[0] = 0;
  for (int i = 0; i < n; i++) {
    const double x = re[i], y = im[i];
    coeffsRe[i + 1] = 0;
    coeffsIm[i + 1] = 0;
    for (int k = i + 1; k >= 1; k--) {
      const double pr = coeffsRe[k - 1], pi = coeffsIm[k - 1];
      coeffsRe[k] = coeffsRe[k] - (x * pr - y * pi);
      coeffsIm[k] = coeffsIm[k] - (x * pi + y * pr);
    }
  }
  return paired;
}

namespace {

// The complex matrix seen through the permutation: entry (i, j) is
// A[perm[i]][perm[j]].
struct PermutedMatrix {
  double* re;
  double* im;
  int n;
  const int32_t* perm;
  int64_t at(int i, int j) const { return int64_t(perm[i]) * n + perm[j]; }
};

// Row i of the permuted matrix += (fr + i fi) x row k, over columns from..to-1.
void addRowMultiple(const PermutedMatrix& a, int i, int k, double fr, double fi, int from, int to) {
  for (int c = from; c < to; c++) {
    const int64_t t = a.at(i, c), s = a.at(k, c);
    const double xr = a.re[s], xi = a.im[s];
    a.re[t] += fr * xr - fi * xi;
    a.im[t] += fr * xi + fi * xr;
  }
}

// Column j += (fr + i fi) x column k, over rows from..to-1.
void addColumnMultiple(const PermutedMatrix& a, int j, int k, double fr, double fi, int from,
                       int to) {
  for (int r = from; r < to; r++) {
    const int64_t t = a.at(r, j), s = a.at(r, k);
    const double xr = a.re[s], xi = a.im[s];
    a.re[t] += fr * xr - fi * xi;
    a.im[t] += fr * xi + fi * xr;
  }
}

// Row i (columns from..to-1) or column j (rows from..to-1) times (fr + i fi).
void scaleRow(const PermutedMatrix& a, int i, double fr, double fi, int from, int to) {
  for (int c = from; c < to; c++) {
    const int64_t t = a.at(i, c);
    const double xr = a.re[t], xi = a.im[t];
    a.re[t] = xr * fr - xi * fi;
    a.im[t] = xr * fi + xi * fr;
  }
}
void scaleColumn(const PermutedMatrix& a, int j, double fr, double fi, int from, int to) {
  for (int r = from; r < to; r++) {
    const int64_t t = a.at(r, j);
    const double xr = a.re[t], xi = a.im[t];
    a.re[t] = xr * fr - xi * fi;
    a.im[t] = xr * fi + xi * fr;
  }
}

// Elimination step j of the block starting at s: false when the column has
// no non-zero entry left below the diagonal block (the matrix splits).
bool eliminateBelow(PermutedMatrix a, int32_t* perm, int s, int j) {
  const int n = a.n;
  double best = 0;
  int pivot = -1;
  for (int m = j; m < n; m++) {
    const int64_t t = a.at(m, j - 1);
    const double size = std::fabs(a.re[t]) + std::fabs(a.im[t]);
    if (size > best) {
      best = size;
      pivot = m;
    }
  }
  if (pivot < 0) return false;
  std::swap(perm[j], perm[pivot]);
  const int64_t t = a.at(j, j - 1);
  const double pr = a.re[t], pi = a.im[t], norm = pr * pr + pi * pi;
  scaleColumn(a, j, pr, pi, s, n);
  scaleRow(a, j, pr / norm, -pi / norm, s, n);
  for (int m = j + 1; m < n; m++) {
    const int64_t f = a.at(m, j - 1);
    const double fr = a.re[f], fi = a.im[f];
    addRowMultiple(a, m, j, -fr, -fi, s, n);
    addColumnMultiple(a, j, m, fr, fi, s, n);
  }
  return true;
}

// Clears the block [s, e) (unit subdiagonal) but its first row, which then
// holds the negated coefficients of the block's polynomial.
void reduceBlockToCompanion(PermutedMatrix a, int s, int e) {
  for (int k = e - 2; k >= s; k--)
    for (int l = k + 1; l < e; l++) {
      const int64_t f = a.at(k + 1, l);
      const double fr = a.re[f], fi = a.im[f];
      addColumnMultiple(a, l, k, -fr, -fi, s, e);
      addRowMultiple(a, k, l, fr, fi, s, e);
    }
}

// The product so far (degree d in cRe, cIm) times the block polynomial of
// degree m read from row s, in place from the highest power down.
void multiplyByBlock(PermutedMatrix a, int s, int m, int d, double* cRe, double* cIm) {
  auto coeff = [&](int i, double* br, double* bi) {
    if (i == 0) {
      *br = 1;
      *bi = 0;
    } else {
      const int64_t t = a.at(s, s + i - 1);
      *br = -a.re[t];
      *bi = -a.im[t];
    }
  };
  for (int k = d + m; k >= 0; k--) {
    double sr = 0, si = 0;
    for (int i = k > d ? k - d : 0; i <= m && i <= k; i++) {
      double br, bi;
      coeff(i, &br, &bi);
      const double xr = cRe[k - i], xi = cIm[k - i];
      sr += xr * br - xi * bi;
      si += xr * bi + xi * br;
    }
    cRe[k] = sr;
    cIm[k] = si;
  }
}

}  // namespace

void computeComplexCharacteristicPolynomial(double* are, double* aim, int n, double* coeffsRe,
                                            double* coeffsIm, int32_t* perm) {
  for (int i = 0; i < n; i++) perm[i] = i;
  const PermutedMatrix a{are, aim, n, perm};
  coeffsRe[0] = 1;
  coeffsIm[0] = 0;
  int s = 0;
  for (int j = 1; j <= n; j++) {
    if (j < n && eliminateBelow(a, perm, s, j)) continue;
    // The block [s, j) is complete: its polynomial joins the product.
    reduceBlockToCompanion(a, s, j);
    if (s == 0) {
      for (int i = 0; i < j; i++) {
        const int64_t t = a.at(0, i);
        coeffsRe[i + 1] = -are[t];
        coeffsIm[i + 1] = -aim[t];
      }
    } else {
      multiplyByBlock(a, s, j - s, s, coeffsRe, coeffsIm);
    }
    s = j;
  }
}

bool computeCharacteristicPolynomial(double* a, int n, double* coeffs, double* work) {
  auto* interchanges = reinterpret_cast<int32_t*>(work);
  double *re = work + n, *im = work + 2 * int64_t(n);
  if (!computeEigenvaluesReal(a, n, interchanges, re, im)) {
    coeffs[0] = 1;
    for (int i = 1; i <= n; i++) coeffs[i] = std::numeric_limits<double>::quiet_NaN();
    return false;
  }
  buildPolynomialFromComplexRoots(re, im, n, coeffs, work + 3 * int64_t(n));
  return true;
}
