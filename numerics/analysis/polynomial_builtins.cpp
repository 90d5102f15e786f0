// poly, roots, polyval, polyder and polyint. Each checks the room of its
// results and workspace before it changes anything, so that an overflow
// leaves the arguments as they were for the rerun after growth.
#include "numerics/analysis/polynomial_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/characteristic_polynomial.h"
#include "numerics/analysis/polynomial_args.h"
#include "numerics/linalg/finite_check.h"
#include "numerics/linalg/graded_roots.h"
#include "numerics/linalg/polynomial_roots.h"
#include "numerics/linalg/polynomial_values.h"
#include "numerics/linalg/svd_workspace.h"

int pushZeroPolynomialRows(EngineContext* ctx, int degree, double** re, double** im) {
  int st = pushZeroMatrix(ctx, 1, degree + 1, im != nullptr);
  if (st) return st;
  double *r = nullptr, *i = nullptr;
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &r, &i);
  *re = r;
  if (im) *im = i;
  return StatusOk;
}

void accumulatePolynomialProduct(const double* aRe, const double* aIm, int degA, const double* bRe,
                                 const double* bIm, int degB, double* cRe, double* cIm) {
  for (int i = 0; i <= degA; i++)
    for (int j = 0; j <= degB; j++) {
      const double ar = aRe[i], br = bRe[j];
      double re = ar * br, im = 0;
      if (aIm && bIm) re -= aIm[i] * bIm[j];
      if (aIm) im += aIm[i] * br;
      if (bIm) im += ar * bIm[j];
      cRe[i + j] += re;
      if (cIm) cIm[i + j] += im;
    }
}

namespace {

// Replaces the nargin arguments by the value pushed on top of them.
int keepTop(EngineContext* ctx, int nargin) {
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

// ---- poly ----

int polyFromRoots(EngineContext* ctx, int n, const double* re, const double* im) {
  double *out = nullptr, *outIm = nullptr;
  if (!im) {
    int st = reserveRoom(ctx, 1, n + 1);
    if (st == 0) st = pushDoubleMatrix(ctx, 1, n + 1, &out, nullptr);
    if (st) return st;
    buildPolynomialFromRealRoots(re, n, out);
    return keepTop(ctx, 1);
  }
  int st = reserveRoom(ctx, 1, 4 * (int64_t(n) + 1));
  if (st) return st;
  double* c = takeDataStackTail(ctx, 2 * (int64_t(n) + 1));
  // Conjugate pairs give real coefficients: the rounding residue goes.
  const bool real = buildPolynomialFromComplexRoots(re, im, n, c, c + n + 1);
  st = pushDoubleMatrix(ctx, 1, n + 1, &out, real ? nullptr : &outIm);
  if (st) return st;
  std::copy(c, c + n + 1, out);
  if (!real) std::copy(c + n + 1, c + 2 * (n + 1), outIm);
  return keepTop(ctx, 1);
}

// The argument's storage is the kernels' matrix, destroyed on the way.
int characteristicPolynomial(EngineContext* ctx, int n, double* re, double* im) {
  double *out = nullptr, *outIm = nullptr;
  const int64_t work = im ? n : 4 * int64_t(n) + 1;
  int st = reserveRoom(ctx, 1, (im ? 2 : 1) * (int64_t(n) + 1) + work);
  if (st) return st;
  double* tail = takeDataStackTail(ctx, work);
  st = pushDoubleMatrix(ctx, 1, n + 1, &out, im ? &outIm : nullptr);
  if (st) return st;
  if (im) {
    computeComplexCharacteristicPolynomial(re, im, n, out, outIm, reinterpret_cast<int32_t*>(tail));
  } else if (!computeCharacteristicPolynomial(re, n, out, tail)) {
    popValues(ctx, 1);
    return ErrorNoConvergence;
  }
  return keepTop(ctx, 1);
}

}  // namespace

int natives::polyBuiltin(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  int st = toNativeStatus(getDoubleArray(ctx, 0, &d, dims, &count, &re, &im));
  if (st) return st;
  if (count == 0) {
    st = pushRealScalar(ctx, 1);
    return st ? st : keepTop(ctx, 1);
  }
  int spread = 0;
  for (int i = 0; i < d; i++) spread += dims[i] > 1;
  if (spread <= 1) return polyFromRoots(ctx, count, re, im);
  if (d != 2 || dims[0] != dims[1]) return ErrorNonVector;
  return characteristicPolynomial(ctx, dims[0], re, im);
}

namespace {

// ---- roots ----

struct RootsLayout {
  int m;         // coefficients of each polynomial
  int k;         // number of polynomials
  int64_t step;  // between two coefficients of one polynomial
  int64_t next;  // between the first coefficients of two polynomials
};

// The roots of polynomial q into re, im (n = m - 1 each), from a copy of
// its coefficients (the root finders may change them), each polished on a
// second copy: the companion matrix's eigenvalues (and the fallback's
// deflated roots more so) carry the rounding of the balanced matrix, which
// at high degree and wide spreads of magnitude exceeds that of the roots of
// the coefficients themselves. True when a root is off the real axis.
// work: 4m doubles and the kernels' workspace.
bool rootsOfOne(const PolynomialArg& p, const RootsLayout& l, int q, double* re, double* im,
                double* work) {
  const int n = l.m - 1;
  double* cRe = work;
  double* cIm = work + l.m;
  double* oRe = work + 2 * l.m;
  double* oIm = work + 3 * l.m;
  double* kernel = work + 4 * l.m;
  for (int i = 0; i < l.m; i++) {
    const int64_t at = q * l.next + i * l.step;
    oRe[i] = cRe[i] = p.re[at];
    if (p.im) oIm[i] = cIm[i] = p.im[at];
  }
  bool complex = false;
  if (findGradedPolynomialRoots(cRe, p.im ? cIm : nullptr, n, re, im, kernel, &complex))
    return complex || p.im;
  if (p.im)
    findComplexPolynomialRoots(cRe, cIm, n, re, im, kernel);
  else
    complex = findRealPolynomialRoots(cRe, n, re, im, kernel);
  for (int i = 0; i < n; i++)
    if (std::isfinite(re[i]) && std::isfinite(im[i]))
      polishPolynomialRoot(oRe, p.im ? oIm : nullptr, n, re, im, n, i);
  return complex || p.im;
}

}  // namespace

int natives::rootsBuiltin(EngineContext* ctx, int nargin, int, void*) {
  int st = checkArgumentSignature(ctx, nargin, "C[r");
  if (st) return st;
  int dim = 0;
  if (nargin == 2) {
    double v = 0;
    getRealScalar(ctx, 0, &v);
    if (!(v == 1 || v == 2)) return ErrorBadArgument;
    dim = int(v);
  }
  PolynomialArg p;
  readPolynomialMatrix(ctx, nargin - 1, &p);
  // A NaN or Inf coefficient leaves no roots to find: the root finders
  // would give 0 or Inf where there is none.
  if (!allFinite(p.re, p.im, p.count()))
    return reportErrorWithText(ctx, ErrorBadArgument, "Polynomial with NaN or Inf coefficients");
  if (dim == 0) dim = p.rows == 1 ? 2 : 1;
  RootsLayout l = dim == 1 ? RootsLayout{p.rows, p.columns, p.columns, 1}
                           : RootsLayout{p.columns, p.rows, 1, p.columns};
  if (l.k == 1) {
    // Leading zeros of a single polynomial lower its degree (no infinite
    // roots); trailing zeros still give zero roots.
    int lead = 0;
    while (lead < l.m && p.re[lead * l.step] == 0 && (!p.im || p.im[lead * l.step] == 0)) lead++;
    p.re += lead * l.step;
    if (p.im) p.im += lead * l.step;
    l.m -= lead;
  }
  if (l.m < 2 || l.k == 0) {
    st = pushEmptyMatrix(ctx);
    return st ? st : keepTop(ctx, nargin);
  }
  const int64_t n = l.m - 1, all = n * l.k;
  const int64_t kernel = 4 * l.m + gradedRootsWorkspaceCells(int(n), p.im != nullptr);
  st = reserveRoom(ctx, 1, 4 * all + kernel);
  if (st) return st;
  double* re = takeDataStackTail(ctx, 2 * all + kernel);
  double* im = re + all;
  bool complex = false;
  for (int q = 0; q < l.k; q++) complex |= rootsOfOne(p, l, q, re + q * n, im + q * n, im + all);
  double *out = nullptr, *outIm = nullptr;
  st = pushDoubleMatrix(ctx, int(n), l.k, &out, complex ? &outIm : nullptr);
  if (st) return st;
  // Polynomial q's roots make column q.
  for (int q = 0; q < l.k; q++)
    for (int64_t i = 0; i < n; i++) {
      out[i * l.k + q] = re[q * n + i];
      if (complex) outIm[i * l.k + q] = im[q * n + i];
    }
  return keepTop(ctx, nargin);
}

// ---- polyval ----

namespace {

double hornerReal(const double* p, int64_t n, double x) {
  double y = p[0];
  for (int64_t k = 1; k < n; k++) y = y * x + p[k];
  return y;
}

void hornerComplex(const double* pr, const double* pi, int64_t n, double xr, double xi, double* yr,
                   double* yi) {
  double r = pr[0], i = pi ? pi[0] : 0;
  for (int64_t k = 1; k < n; k++) {
    const double t = r * xr - i * xi + pr[k];
    i = r * xi + i * xr + (pi ? pi[k] : 0);
    r = t;
  }
  *yr = r;
  *yi = i;
}

}  // namespace

int natives::polyvalBuiltin(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 2) return nargin < 2 ? ErrorTooFewArgin : ErrorTooManyArgin;
  PolynomialArg p;
  int st = readPolynomialVector(ctx, 1, &p);
  if (st) return st;
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *xr = nullptr, *xi = nullptr;
  st = toNativeStatus(getDoubleArray(ctx, 0, &d, dims, &count, &xr, &xi));
  if (st) return st;
  const int64_t np = p.count();
  if (count == 0) return keepTop(ctx, 1);
  double *yr = nullptr, *yi = nullptr;
  if (np == 0 || (p.im && !xi)) {
    // A new result: zeros of x's shape, or a complex one for a real x.
    const bool complex = np != 0;
    st = reserveRoom(ctx, 1, int64_t(count) * (complex ? 2 : 1));
    if (st == 0) st = pushDoubleArray(ctx, d, dims, &yr, complex ? &yi : nullptr);
    if (st) return st;
    for (int e = 0; e < count; e++) {
      yr[e] = complex ? hornerReal(p.re, np, xr[e]) : 0;
      if (complex) yi[e] = hornerReal(p.im, np, xr[e]);
    }
    dropValuesBelowTop(ctx, 1, 2);
    return StatusOk;
  }
  // In place in x's storage.
  for (int e = 0; e < count; e++) {
    if (xi)
      hornerComplex(p.re, p.im, np, xr[e], xi[e], xr + e, xi + e);
    else
      xr[e] = hornerReal(p.re, np, xr[e]);
  }
  return keepTop(ctx, 1);
}

// ---- polyder and polyint ----

namespace {

// dst(k) = sign (m - k) src(k) for k = 0 .. m - 1, m = n - 1 (n
// coefficients); imaginary parts when both arrays are given.
void differentiate(const double* sr, const double* si, int64_t n, double sign, double* dr,
                   double* di) {
  for (int64_t k = 0; k + 1 < n; k++) {
    const double f = sign * double(n - 1 - k);
    dr[k] = f * sr[k];
    if (di) di[k] = si ? f * si[k] : 0;
  }
}

}  // namespace

int natives::polyderBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  int st = checkArgumentSignature(ctx, nargin, "C[C");
  if (st) return st;
  PolynomialArg a, b;
  st = readPolynomialVector(ctx, nargin - 1, &a);
  if (st == 0 && nargin == 2) st = readPolynomialVector(ctx, 0, &b);
  if (st) return st;
  const bool complex = a.im || b.im, quotient = nargout >= 2;
  const int parts = complex ? 2 : 1;
  const int64_t la = a.count(), lb = b.count();
  double *nr = nullptr, *ni = nullptr, *dr = nullptr, *di = nullptr;
  double** nim = complex ? &ni : nullptr;
  double** dim = complex ? &di : nullptr;
  if (nargin == 1) {
    // The derivative of a; with two outputs over the denominator 1.
    st = reserveRoom(ctx, 2, parts * (la + 1));
    if (st == 0 && quotient) st = pushRealScalar(ctx, 1);
    if (st == 0) st = pushZeroPolynomialRows(ctx, int(std::max<int64_t>(la - 1, 0)) - 1, &nr, nim);
    if (st) return st;
    differentiate(a.re, a.im, la, 1, nr, ni);
    dropValuesBelowTop(ctx, quotient ? 2 : 1, 1);
    return StatusOk;
  }
  const bool empty = la == 0 || lb == 0;
  if (!quotient) {
    // The derivative of conv(a, b), the product formed in the tail.
    const int64_t lc = empty ? 0 : la + lb - 1;
    st = reserveRoom(ctx, 1, 2 * parts * lc);
    if (st) return st;
    double* cr = takeDataStackTail(ctx, parts * lc);
    double* ci = complex ? cr + lc : nullptr;
    std::fill(cr, cr + parts * lc, 0.0);
    if (!empty)
      accumulatePolynomialProduct(a.re, a.im, int(la - 1), b.re, b.im, int(lb - 1), cr, ci);
    st = pushZeroPolynomialRows(ctx, int(std::max<int64_t>(lc - 1, 0)) - 1, &nr, nim);
    if (st) return st;
    differentiate(cr, ci, lc, 1, nr, ni);
    return keepTop(ctx, 2);
  }
  // Quotient rule: num = conv(a', b) - conv(a, b'), den = conv(b, b); the
  // derivatives (b' negated) lie in the tail.
  const int64_t ln = empty ? 0 : la + lb - 2, ld = lb == 0 ? 0 : 2 * lb - 1;
  const int64_t scratch = std::max<int64_t>(la - 1, 0) + std::max<int64_t>(lb - 1, 0);
  st = reserveRoom(ctx, 2, parts * (ln + ld + scratch));
  if (st) return st;
  double* ar = takeDataStackTail(ctx, parts * scratch);
  double* ai = complex ? ar + scratch : nullptr;
  double* br = ar + std::max<int64_t>(la - 1, 0);
  double* bi = complex ? ai + std::max<int64_t>(la - 1, 0) : nullptr;
  differentiate(a.re, a.im, la, 1, ar, ai);
  differentiate(b.re, b.im, lb, -1, br, bi);
  st = pushZeroPolynomialRows(ctx, int(ld) - 1, &dr, dim);
  if (st == 0) st = pushZeroPolynomialRows(ctx, int(ln) - 1, &nr, nim);
  if (st) return st;
  if (lb > 0) accumulatePolynomialProduct(b.re, b.im, int(lb - 1), b.re, b.im, int(lb - 1), dr, di);
  if (!empty) {
    if (la > 1) accumulatePolynomialProduct(ar, ai, int(la - 2), b.re, b.im, int(lb - 1), nr, ni);
    if (lb > 1) accumulatePolynomialProduct(a.re, a.im, int(la - 1), br, bi, int(lb - 2), nr, ni);
  }
  dropValuesBelowTop(ctx, 2, 2);
  return StatusOk;
}

int natives::polyintBuiltin(EngineContext* ctx, int nargin, int, void*) {
  int st = checkArgumentSignature(ctx, nargin, "C[c");
  if (st) return st;
  PolynomialArg p;
  st = readPolynomialVector(ctx, nargin - 1, &p);
  if (st) return st;
  double cr = 0, ci = 0;
  if (nargin == 2) getComplexScalar(ctx, 0, &cr, &ci);
  const int64_t n = p.count();
  if (n == 0) {
    st = pushEmptyMatrix(ctx);
    return st ? st : keepTop(ctx, nargin);
  }
  const bool complex = p.im || ci != 0;
  double *qr = nullptr, *qi = nullptr;
  st = reserveRoom(ctx, 1, (complex ? 2 : 1) * (n + 1));
  if (st == 0) st = pushZeroPolynomialRows(ctx, int(n), &qr, complex ? &qi : nullptr);
  if (st) return st;
  for (int64_t k = 0; k < n; k++) {
    qr[k] = p.re[k] / double(n - k);
    if (p.im) qi[k] = p.im[k] / double(n - k);
  }
  qr[n] = cr;
  if (complex) qi[n] = ci;
  return keepTop(ctx, nargin);
}
