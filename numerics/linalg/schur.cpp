// Real and complex Schur forms by double-shift QR sweeps on the Hessenberg
// form, with deflation from the bottom and a final splitting of the 2 x 2
// blocks that the sweeps leave.
#include "numerics/linalg/schur.h"

#include <algorithm>
#include <cmath>

#include "numerics/linalg/complex_arith.h"
#include "numerics/linalg/householder.h"

namespace {

constexpr double Eps = 0x1p-52;
// Subdiagonal elements at or below this multiple of their neighbours are
// taken as converged when the blocks are split.
constexpr double SplitTolerance = 0x1p-51;
constexpr double ComplexSplitTolerance = 2000 * Eps;

double& el(double* a, int n, int r, int t) { return a[int64_t(r) * n + t]; }

// The shift term of sweep i: 0.02 i on every period-th sweep, else 0.
double shiftTerm(int64_t i, int period) {
  return i % period == period - 1 ? 0.02 * double(i) : 0.0;
}

// The lowest row r >= 2 whose subdiagonal and the one above are both
// non-zero, or 0 when there is none; nz tells whether element (r, r-1) is
// non-zero.
template <class NonZero>
int findActiveRow(int n, NonZero nz) {
  for (int r = n - 1; r >= 2; r--)
    if (nz(r) && nz(r - 1)) return r;
  return 0;
}

template <class NonZero>
int findWindowTop(int r, NonZero nz) {
  int b = r;
  while (b > 0 && nz(b)) b--;
  return b;
}

// Columns lo, lo+1 of rows r0..r1-1 by the real rotation (c, s).
void rotateColumns(double* a, int n, int lo, int r0, int r1, double c, double s) {
  for (int r = r0; r < r1; r++) {
    const double x = el(a, n, r, lo), y = el(a, n, r, lo + 1);
    el(a, n, r, lo) = x * c + y * s;
    el(a, n, r, lo + 1) = -x * s + y * c;
  }
}

void rotateRows(double* a, int n, int lo, int c0, double c, double s) {
  for (int t = c0; t < n; t++) {
    const double x = el(a, n, lo, t), y = el(a, n, lo + 1, t);
    el(a, n, lo, t) = x * c + y * s;
    el(a, n, lo + 1, t) = -x * s + y * c;
  }
}

// The rotation (c, s) whose first column is the eigenvector of the block
// [a b; u d] with the real eigenvalue d + g; false when the block's
// discriminant is negative (or NaN): a complex pair.
// The block [a b; u d] scaled by the power of two that brings its largest
// element near 1: the discriminant's squares neither overflow at 1e160 nor
// underflow at 1e-160, and the rotation, a ratio, is unchanged.
void scaleBlock(double* a, double* b, double* u, double* d) {
  const double m = std::max({std::fabs(*a), std::fabs(*b), std::fabs(*u), std::fabs(*d)});
  if (!(m > 0) || !std::isfinite(m)) return;
  int e = 0;
  std::frexp(m, &e);
  *a = std::ldexp(*a, -e);
  *b = std::ldexp(*b, -e);
  *u = std::ldexp(*u, -e);
  *d = std::ldexp(*d, -e);
}

bool realBlockRotation(double a, double b, double u, double d, double* c, double* s) {
  scaleBlock(&a, &b, &u, &d);
  const double e = a - d;
  const double q = e * e + 4 * b * u;
  if (!(q >= 0)) return false;
  const double g = (e + (e >= 0 ? 1 : -1) * std::sqrt(q)) / 2;
  const double h = std::sqrt(g * g + u * u);
  *c = g / h;
  *s = u / h;
  return true;
}

// Columns lo, lo+1 of rows r0..r1-1 times G = [g00 g01; g10 g11].
void rotateColumnsComplex(SplitMatrixView m, int lo, int r0, int r1, Cx g00, Cx g01, Cx g10,
                          Cx g11) {
  for (int r = r0; r < r1; r++) {
    const Cx x = m.get(r, lo), y = m.get(r, lo + 1);
    m.set(r, lo, x * g00 + y * g10);
    m.set(r, lo + 1, x * g01 + y * g11);
  }
}

// Rows lo, lo+1 of columns c0..n-1 replaced by G^H times them.
void rotateRowsComplex(SplitMatrixView m, int lo, int c0, Cx g00, Cx g01, Cx g10, Cx g11) {
  for (int t = c0; t < m.n; t++) {
    const Cx x = m.get(lo, t), y = m.get(lo + 1, t);
    m.set(lo, t, conj(g00) * x + conj(g10) * y);
    m.set(lo + 1, t, conj(g01) * x + conj(g11) * y);
  }
}

// Splits the real 2 x 2 blocks with real eigenvalues of a converged form and
// clears everything below the subdiagonal.
void standardiseRealSchurForm(double* a, int n, double* q, uint8_t* pairs) {
  if (pairs) *pairs = 0;
  int l = 1;
  while (l < n) {
    const double x = el(a, n, l - 1, l - 1), d = el(a, n, l, l), u = el(a, n, l, l - 1);
    if (SplitTolerance * (std::fabs(x) + std::fabs(d)) >= std::fabs(u)) {
      el(a, n, l, l - 1) = 0;
      l++;
      continue;
    }
    double c, s;
    if (realBlockRotation(x, el(a, n, l - 1, l), u, d, &c, &s)) {
      rotateColumns(a, n, l - 1, 0, l + 1, c, s);
      rotateRows(a, n, l - 1, l - 1, c, s);
      el(a, n, l, l - 1) = 0;
      if (q) rotateColumns(q, n, l - 1, 0, n, c, s);
    } else if (pairs) {
      *pairs = 1;
    }
    if (l + 1 < n) el(a, n, l + 1, l) = 0;
    l += 2;
  }
  for (int i = 2; i < n; i++) std::fill(a + int64_t(i) * n, a + int64_t(i) * n + i - 1, 0.0);
}

void splitComplexBlock(SplitMatrixView a, SplitMatrixView q, int l) {
  const int n = a.n;
  const Cx x = a.get(l - 1, l - 1), b = a.get(l - 1, l), u = a.get(l, l - 1), d = a.get(l, l);
  // w = conj(u)^2 / |u|^2, formed without squaring |u|.
  const double X = u.re, Y = u.im;
  Cx w{(X * X - Y * Y) / (X * X + Y * Y), (X == 0 || Y == 0) ? 0.0 : -2 / (X / Y + Y / X)};
  const Cx p = (x - d) * w;
  const Cx z = p * p + 4 * (conj(u) * w * b);
  const Cx r = elementary::complexSqrt(z.re, z.im);
  const Cx e = p.re >= 0 ? 0.5 * (p + r) : 0.5 * (p - r);
  const double nu = 1 / std::sqrt(norm2(e) + norm2(u));
  const Cx alpha = nu * e, beta = nu * u;
  const Cx g00 = alpha, g01 = -1.0 * beta, g10 = conj(beta), g11 = conj(alpha);
  rotateColumnsComplex(a, l - 1, 0, n, g00, g01, g10, g11);
  rotateRowsComplex(a, l - 1, 0, g00, g01, g10, g11);
  if (q.re) rotateColumnsComplex(q, l - 1, 0, n, g00, g01, g10, g11);
}

bool isFinite(double x) { return std::isfinite(x); }

// The exponent e that brings the largest finite magnitude of the matrix
// (both parts) near 1 by a factor 2^-e; 0 when it lies in [2^-100, 2^100].
// The iterations' shift terms are absolute, so a tiny or huge matrix is
// scaled (exactly) before them and its T scaled back after.
int scalingExponent(const double* re, const double* im, int n) {
  double largest = 0;
  for (int64_t k = 0; k < int64_t(n) * n; k++) {
    const double a = std::fabs(re[k]), b = im ? std::fabs(im[k]) : 0;
    if (a > largest && std::isfinite(a)) largest = a;
    if (b > largest && std::isfinite(b)) largest = b;
  }
  if (largest == 0 || (largest >= 0x1p-100 && largest <= 0x1p100)) return 0;
  return std::ilogb(largest);
}

void scaleMatrix(double* re, double* im, int n, int e) {
  for (int64_t k = 0; k < int64_t(n) * n; k++) {
    re[k] = std::ldexp(re[k], e);
    if (im) im[k] = std::ldexp(im[k], e);
  }
}

bool iterateRealSchurForm(double* a, int n, double* q, uint8_t* pairs, double* work);
bool iterateComplexSchurForm(double* aRe, double* aIm, int n, double* qRe, double* qIm,
                             double* work, double* relaxed);

}  // namespace

bool computeRealSchurForm(double* a, int n, double* q, uint8_t* pairs, double* work) {
  const int e = scalingExponent(a, nullptr, n);
  if (e != 0) scaleMatrix(a, nullptr, n, -e);
  const bool converged = iterateRealSchurForm(a, n, q, pairs, work);
  if (e != 0) scaleMatrix(a, nullptr, n, e);
  return converged;
}

bool computeComplexSchurForm(double* aRe, double* aIm, int n, double* qRe, double* qIm,
                             double* work, double* relaxed) {
  if (relaxed) *relaxed = 0;
  const int e = scalingExponent(aRe, aIm, n);
  if (e != 0) scaleMatrix(aRe, aIm, n, -e);
  const bool converged = iterateComplexSchurForm(aRe, aIm, n, qRe, qIm, work, relaxed);
  if (e != 0) scaleMatrix(aRe, aIm, n, e);
  return converged;
}

void applyFrancisDoubleShiftStep(double* a, int n, int top, int distance, double shift, double* q) {
  const int bottom = n - 1 - distance;
  auto h = [&](int r, int t) -> double& { return el(a, n, r, t); };
  const double s = h(bottom - 1, bottom - 1) + h(bottom, bottom) + shift;
  const double p = h(bottom - 1, bottom - 1) * h(bottom, bottom) -
                   h(bottom - 1, bottom) * h(bottom, bottom - 1) + shift;
  const int k = top;
  double x[3];
  x[0] = h(k, k) * (h(k, k) - s) + h(k, k + 1) * h(k + 1, k) + p;
  x[1] = (h(k, k) + h(k + 1, k + 1) - s) * h(k + 1, k);
  x[2] = h(k + 1, k) * h(k + 2, k + 1);
  for (int step = 0; step < bottom - top; step++) {
    const int row = top + step;
    const int len = row + 2 <= bottom ? 3 : 2;
    double v[3], beta;
    if (step == 0)
      computeHouseholderVectorReal(x, len, 1, v, &beta);
    else
      computeHouseholderVectorReal(&h(row, row - 1), len, n, v, &beta);
    applyHouseholderLeftReal(a, n, n, v, beta, row, row + len);
    if (step > 0 && shift == 0)
      for (int i = row + 1; i < row + len; i++) h(i, row - 1) = 0;
    applyHouseholderRightReal(a, n, n, v, beta, row, row + len);
    if (q) applyHouseholderRightReal(q, n, n, v, beta, row, row + len);
  }
}

namespace {

bool iterateRealSchurForm(double* a, int n, double* q, uint8_t* pairs, double* work) {
  reduceToHessenbergReal(a, n, q, work);
  auto nz = [&](int r) { return el(a, n, r, r - 1) != 0; };
  const int64_t budget = 100 * int64_t(n);
  for (int64_t i = 0;; i++) {
    for (int j = 1; j < n; j++)
      if (Eps * (std::fabs(el(a, n, j - 1, j - 1)) + std::fabs(el(a, n, j, j))) >
          std::fabs(el(a, n, j, j - 1)))
        el(a, n, j, j - 1) = 0;
    const int r = findActiveRow(n, nz);
    if (r == 0) break;
    if (i >= budget) return false;
    const int top = findWindowTop(r, nz);
    // Shifts from non-finite elements would only spread NaN until the
    // budget ends.
    if (!isFinite(el(a, n, r - 1, r - 1) + el(a, n, r, r) +
                  el(a, n, r - 1, r) * el(a, n, r, r - 1)) ||
        !isFinite(el(a, n, top, top) + el(a, n, top, top + 1) + el(a, n, top + 1, top)))
      return false;
    applyFrancisDoubleShiftStep(a, n, top, n - 1 - r, shiftTerm(i, 10), q);
  }
  standardiseRealSchurForm(a, n, q, pairs);
  return true;
}

}  // namespace

void convertRealSchurToComplexSchur(double* tRe, double* tIm, double* qRe, double* qIm, int n) {
  std::fill(tIm, tIm + int64_t(n) * n, 0.0);
  if (qRe) std::fill(qIm, qIm + int64_t(n) * n, 0.0);
  const SplitMatrixView t{tRe, tIm, n}, q{qRe, qIm, n};
  int j = 1;
  while (j < n) {
    double a = el(tRe, n, j - 1, j - 1), b = el(tRe, n, j - 1, j);
    double u = el(tRe, n, j, j - 1), d = el(tRe, n, j, j);
    scaleBlock(&a, &b, &u, &d);
    if (SplitTolerance * (std::fabs(a) + std::fabs(d)) >= std::fabs(u)) {
      el(tRe, n, j, j - 1) = 0;
      j++;
      continue;
    }
    Cx cs;
    double sn;
    double c, s;
    if (realBlockRotation(a, b, u, d, &c, &s)) {
      cs = {c, 0};
      sn = s;
    } else {
      const double e = (a - d) / 2;
      const double o = std::sqrt(-((a - d) * (a - d) + 4 * b * u)) / 2;
      const double r = std::sqrt(e * e + o * o + u * u);
      cs = {e / r, o / r};
      sn = u / r;
    }
    const Cx g00 = cs, g01{-sn, 0}, g10{sn, 0}, g11 = conj(cs);
    rotateColumnsComplex(t, j - 1, 0, j + 1, g00, g01, g10, g11);
    rotateRowsComplex(t, j - 1, j - 1, g00, g01, g10, g11);
    if (qRe) rotateColumnsComplex(q, j - 1, 0, n, g00, g01, g10, g11);
    t.set(j, j - 1, {0, 0});
    if (j + 1 < n) t.set(j + 1, j, {0, 0});
    j += 2;
  }
}

void applyComplexQrShiftStep(double* aRe, double* aIm, int n, int top, int distance, double shift,
                             double* qRe, double* qIm) {
  const SplitMatrixView h{aRe, aIm, n};
  const int bottom = n - 1 - distance;
  const Cx sh{shift, 0};
  const Cx s = h.get(bottom - 1, bottom - 1) + h.get(bottom, bottom) + sh;
  const Cx p = h.get(bottom - 1, bottom - 1) * h.get(bottom, bottom) -
               h.get(bottom - 1, bottom) * h.get(bottom, bottom - 1) + sh;
  const int k = top;
  const Cx hkk = h.get(k, k), h1 = h.get(k + 1, k);
  const Cx x0 = hkk * (hkk - s) + h.get(k, k + 1) * h1 + p;
  const Cx x1 = (hkk + h.get(k + 1, k + 1) - s) * h1;
  const Cx x2 = h1 * h.get(k + 2, k + 1);
  double xr[3] = {x0.re, x1.re, x2.re}, xi[3] = {x0.im, x1.im, x2.im};
  for (int step = 0; step < bottom - top; step++) {
    const int row = top + step;
    const int len = row + 2 <= bottom ? 3 : 2;
    double vr[3], vi[3], beta;
    if (step == 0) {
      computeHouseholderVectorComplex(xr, xi, len, 1, vr, vi, &beta);
    } else {
      const int64_t o = int64_t(row) * n + row - 1;
      computeHouseholderVectorComplex(aRe + o, aIm + o, len, n, vr, vi, &beta);
    }
    applyHouseholderLeftComplex(aRe, aIm, n, n, vr, vi, beta, row, row + len);
    if (step > 0)
      for (int i = row + 1; i < row + len; i++) h.set(i, row - 1, {0, 0});
    applyHouseholderRightComplex(aRe, aIm, n, n, vr, vi, beta, row, row + len);
    if (qRe) applyHouseholderRightComplex(qRe, qIm, n, n, vr, vi, beta, row, row + len);
  }
}

namespace {

// The row j in top+1..r whose subdiagonal is smallest beside its diagonal
// neighbours, with that ratio.
int smallestSubdiagonal(const SplitMatrixView& a, int top, int r, double* ratio) {
  int best = top + 1;
  *ratio = HUGE_VAL;
  for (int j = top + 1; j <= r; j++) {
    const double q = abs1(a.get(j, j - 1)) / (abs1(a.get(j - 1, j - 1)) + abs1(a.get(j, j)));
    if (q < *ratio) {
      *ratio = q;
      best = j;
    }
  }
  return best;
}

bool iterateComplexSchurForm(double* aRe, double* aIm, int n, double* qRe, double* qIm,
                             double* work, double* relaxed) {
  constexpr double RelaxedSplitTolerance = 1e-10;
  reduceToHessenbergComplex(aRe, aIm, n, qRe, qIm, work);
  const SplitMatrixView a{aRe, aIm, n};
  auto nz = [&](int r) {
    const Cx x = a.get(r, r - 1);
    return x.re != 0 || x.im != 0;
  };
  int64_t budget = 100 * int64_t(n);
  for (int64_t i = 0;; i++) {
    for (int j = 1; j < n; j++)
      if (Eps * (abs1(a.get(j - 1, j - 1)) + abs1(a.get(j, j))) > abs1(a.get(j, j - 1)))
        a.set(j, j - 1, {0, 0});
    const int r = findActiveRow(n, nz);
    if (r == 0) break;
    const int top = findWindowTop(r, nz);
    if (i >= budget) {
      double ratio = 0;
      const int j = relaxed ? smallestSubdiagonal(a, top, r, &ratio) : 0;
      if (!relaxed || !(ratio <= RelaxedSplitTolerance)) return false;
      a.set(j, j - 1, {0, 0});
      *relaxed = std::max(*relaxed, ratio);
      budget = i + 10 * int64_t(n);
      continue;
    }
    const Cx corner = a.get(r - 1, r - 1) + a.get(r, r) + a.get(r - 1, r) * a.get(r, r - 1);
    const Cx first = a.get(top, top) + a.get(top, top + 1) + a.get(top + 1, top);
    if (!isFinite(corner.re + corner.im + first.re + first.im)) return false;
    applyComplexQrShiftStep(aRe, aIm, n, top, n - 1 - r, shiftTerm(i, 20), qRe, qIm);
  }
  const SplitMatrixView q{qRe, qIm, n};
  int l = 1;
  while (l < n) {
    const double bound = ComplexSplitTolerance * (abs1(a.get(l - 1, l - 1)) + abs1(a.get(l, l)));
    if (!(abs1(a.get(l, l - 1)) > bound)) {
      l++;
      continue;
    }
    splitComplexBlock(a, q, l);
    if (l + 1 < n) a.set(l + 1, l, {0, 0});
    l += 2;
  }
  for (int i = 2; i < n; i++) {
    std::fill(aRe + int64_t(i) * n, aRe + int64_t(i) * n + i - 1, 0.0);
    std::fill(aIm + int64_t(i) * n, aIm + int64_t(i) * n + i - 1, 0.0);
  }
  return true;
}

}  // namespace
