// lu, det and rcond through LAPACK's LU factorisation (DGETRF/ZGETRF), of a
// copy of the square argument in the work area.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/finite_check.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_errors.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_prototypes.h"
#include "numerics/linalg/lapack_square.h"
#include "numerics/linalg/lapack_workspace.h"
#include "numerics/linalg/lu.h"
#include "numerics/linalg/scaled_product.h"
#include "numerics/linalg/svd_scaling.h"

namespace {

// The factors of a, packed into the work area, with the pivots.
struct LuFactors {
  double* a;
  LapackInt* pivots;
};

LapackLayoutSize factorLayout(int64_t n, bool complex) {
  LapackLayoutSize s;
  if (complex)
    s.complexes(n * n);
  else
    s.doubles(n * n);
  return s.ints(n);
}

// det's power-of-two equilibration, used when some element lies outside
// [2^-300, 2^300]: row i scaled by 2^-r_i, then column j by 2^-c_j, each
// brought near 1, so that a matrix whose rows or columns differ by 1e400
// factors without overflow, underflow or subnormal pivots; det is that of
// the scaled matrix times 2^(sum r + sum c), exactly.
double magnitudeAt(const SquareArgument& x, int i, int j) {
  const int64_t k = int64_t(i) * x.n + j;
  return std::max(std::fabs(x.re[k]), x.im ? std::fabs(x.im[k]) : 0.0);
}

int exponentOf(double largest) {
  return largest == 0 || !std::isfinite(largest) ? 0 : std::ilogb(largest);
}

bool needsEquilibration(const SquareArgument& x) {
  for (int i = 0; i < x.n; i++)
    for (int j = 0; j < x.n; j++) {
      const double v = magnitudeAt(x, i, j);
      if (v != 0 && std::isfinite(v) && (v < 0x1p-300 || v > 0x1p300)) return true;
    }
  return false;
}

int rowExponent(const SquareArgument& x, int i) {
  double largest = 0;
  for (int j = 0; j < x.n; j++) largest = std::max(largest, magnitudeAt(x, i, j));
  return exponentOf(largest);
}

// Found in exponents, since the row-scaled elements themselves may lie
// beyond the range of doubles.
int columnExponent(const SquareArgument& x, int j) {
  int most = 0;
  bool any = false;
  for (int i = 0; i < x.n; i++) {
    const double v = magnitudeAt(x, i, j);
    if (v == 0 || !std::isfinite(v)) continue;
    const int e = std::ilogb(v) - rowExponent(x, i);
    most = any ? std::max(most, e) : e;
    any = true;
  }
  return most;
}

// Scales the packed copy (column by column) as above.
void equilibrate(const SquareArgument& x, double* a) {
  const int64_t parts = x.im ? 2 : 1;
  for (int j = 0; j < x.n; j++) {
    const int c = columnExponent(x, j);
    for (int i = 0; i < x.n; i++) {
      const int shift = -c - rowExponent(x, i);
      for (int64_t p = 0; p < parts; p++) {
        double& v = a[parts * (i + int64_t(x.n) * j) + p];
        v = std::ldexp(v, shift);
      }
    }
  }
}

// Factors the argument into the work area (its columns scaled when asked);
// info is not examined (a zero pivot leaves a singular U), only parameter
// errors count. Transposed: A' is factored instead, whose determinant is
// A's; A's rows are its columns, so a real argument is factored in its own
// storage and a complex one is interleaved in storage order.
int factorIntoWorkArea(LapackWorkArea* w, const SquareArgument& x, LuFactors* f,
                       bool scaled = false, bool transposed = false) {
  const LapackInt n = x.n;
  if (transposed && !x.im)
    f->a = x.re;
  else
    f->a = x.im ? takeLapackComplexes(w, int64_t(n) * n) : takeLapackDoubles(w, int64_t(n) * n);
  f->pivots = takeLapackInts(w, n);
  LapackInt info = 0;
  clearLapackError();
  if (x.im) {
    if (transposed)
      packComplexTransposedForLapack(x.re, x.im, f->a, n, n);
    else
      packComplexForLapack(x.re, x.im, f->a, n, n);
    if (scaled) equilibrate(x, f->a);
    zgetrf_(&n, &n, f->a, &n, f->pivots, &info);
  } else {
    if (!transposed) packRealForLapack(x.re, f->a, n, n);
    if (scaled) equilibrate(x, f->a);
    dgetrf_(&n, &n, f->a, &n, f->pivots, &info);
  }
  return checkLapackParameters(info);
}

// perm[i]: the row of A that is row i of P A.
void permutationFromPivots(const LapackInt* pivots, int32_t* perm, int n) {
  for (int i = 0; i < n; i++) perm[i] = i;
  for (int i = 0; i < n; i++) std::swap(perm[i], perm[pivots[i] - 1]);
}

void setUnitDiagonal(double* a, int n, bool complex) {
  for (int i = 0; i < n; i++) {
    const int64_t k = i + int64_t(n) * i;
    if (complex) {
      a[2 * k] = 1.0;
      a[2 * k + 1] = 0.0;
    } else {
      a[k] = 1.0;
    }
  }
}

// [] for lu of []: the argument and further empty results.
int emptyFactors(EngineContext* ctx, int outputs) {
  if (int st = checkLapackRoom(ctx, 0, 0, outputs - 1, 8)) return st;
  for (int i = 1; i < outputs; i++) pushEmptyMatrix(ctx);
  return StatusOk;
}

struct LuOutputs {
  double *lre = nullptr, *lim = nullptr;
  double *ure = nullptr, *uim = nullptr;
  double* p = nullptr;
};

}  // namespace

int natives::lapackLu(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  const int outputs = std::max(nargout, 1);
  if (outputs > 3) return ErrorTooManyArgout;
  SquareArgument x;
  int st = readSquareArgument(ctx, &x);
  // A rectangular matrix is factored by the engine's own LU, which takes
  // every shape with the same partial pivoting.
  if (st == ErrorBadSize) return natives::lu(ctx, nargin, nargout, nullptr);
  if (st) return st;
  const int n = x.n;
  if (n == 0) return emptyFactors(ctx, outputs);
  const bool complex = x.im != nullptr;
  const int64_t parts = complex ? 2 : 1;
  const int64_t nn = int64_t(n) * n;

  // The deepest result takes the argument's storage when it has its shape
  // (the factors, U, or a real P); the others are pushed above it. The
  // real P of a complex argument is pushed too, and the argument dropped.
  const bool ownStorage = !(complex && outputs == 3);
  const int pushes = ownStorage ? outputs - 1 : 3;
  int64_t cells = 0;
  if (outputs == 2) cells = parts * nn;
  if (outputs == 3) cells = ownStorage ? 2 * parts * nn : nn + 2 * parts * nn;
  const LapackLayoutSize work = factorLayout(n, complex).ints(n);
  st = checkLapackRoom(ctx, parts * 8 * nn + 16 * int64_t(n), cells, pushes, work.bytes);
  if (st) return st;

  LuOutputs out;
  if (outputs == 1) {
    out.ure = x.re;  // the packed factors
    out.uim = x.im;
  } else if (outputs == 2) {
    out.ure = x.re;
    out.uim = x.im;
    pushDoubleMatrix(ctx, n, n, &out.lre, complex ? &out.lim : nullptr);
  } else {
    if (ownStorage)
      out.p = x.re;
    else
      pushDoubleMatrix(ctx, n, n, &out.p, nullptr);
    pushDoubleMatrix(ctx, n, n, &out.ure, complex ? &out.uim : nullptr);
    pushDoubleMatrix(ctx, n, n, &out.lre, complex ? &out.lim : nullptr);
  }

  LapackWorkArea w = openLapackWorkArea(ctx);
  LuFactors f;
  st = factorIntoWorkArea(&w, x, &f);
  int32_t* perm = takeLapackInts(&w, n);
  if (st) {
    popValues(ctx, pushes);
    return st;
  }
  // A subnormal pivot, whose reciprocal overflows in the library's scaling
  // of the column, leaves NaN in the factors of a finite matrix: the
  // engine's LU divides by it instead.
  if (!allFinite(f.a, nullptr, parts * nn) && allFinite(x.re, x.im, nn)) {
    popValues(ctx, pushes);
    return natives::lu(ctx, nargin, nargout, nullptr);
  }
  permutationFromPivots(f.pivots, perm, n);
  if (outputs == 1) {
    if (complex)
      unpackComplexFromLapack(f.a, out.ure, out.uim, n, n);
    else
      unpackRealFromLapack(f.a, out.ure, n, n);
    return StatusOk;
  }
  if (complex)
    unpackComplexUpperTriangle(f.a, out.ure, out.uim, n, n);
  else
    unpackRealUpperTriangle(f.a, out.ure, n, n);
  setUnitDiagonal(f.a, n, complex);
  if (outputs == 2) {
    // L = P' times the unit lower triangle, so that L U = A.
    if (complex)
      unpackComplexLowerTrianglePermuted(f.a, out.lre, out.lim, n, n, perm);
    else
      unpackRealLowerTrianglePermuted(f.a, out.lre, n, n, perm);
    return StatusOk;
  }
  if (complex)
    unpackComplexLowerTriangle(f.a, out.lre, out.lim, n, n);
  else
    unpackRealLowerTriangle(f.a, out.lre, n, n);
  std::fill(out.p, out.p + nn, 0.0);
  for (int i = 0; i < n; i++) out.p[int64_t(i) * n + perm[i]] = 1.0;
  if (!ownStorage) dropValuesBelowTop(ctx, 3, 1);
  return StatusOk;
}

int natives::lapackDet(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  SquareArgument x;
  int st = readSquareArgument(ctx, &x);
  if (st) return st;
  const int n = x.n;
  const bool complex = x.im != nullptr;
  const int64_t parts = complex ? 2 : 1;
  st = checkLapackRoom(ctx, parts * 8 * int64_t(n) * n + 4 * int64_t(n), 2, 1,
                       factorLayout(n, complex).bytes);
  if (st) return st;
  ScaledProduct d;
  if (n > 0) {
    // A matrix with elements of extreme size is factored equilibrated by
    // powers of two, whose exponents enter the product's, never the pivots.
    LapackWorkArea w = openLapackWorkArea(ctx);
    LuFactors f;
    // Otherwise A' is factored, without a reordering pass: the argument
    // is dropped afterwards.
    const bool scaled = needsEquilibration(x);
    st = factorIntoWorkArea(&w, x, &f, scaled, !scaled);
    if (st) return st;
    for (int i = 0; i < n; i++) {
      const int64_t k = i + int64_t(n) * i;
      const int e = scaled ? columnExponent(x, i) + rowExponent(x, i) : 0;
      if (complex)
        d.multiplyComplex(f.a[2 * k], f.a[2 * k + 1], e);
      else
        d.multiply(f.a[k], e);
      if (f.pivots[i] != i + 1) d.negate();
    }
  }
  const double re = d.realValue(), im = d.imagValue();
  replaceArgumentWithScalar(ctx, re, im);
  return StatusOk;
}

int natives::rcond(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  SquareArgument x;
  int st = readSquareArgument(ctx, &x);
  if (st) return st;
  const LapackInt n = x.n;
  const bool complex = x.im != nullptr;
  LapackLayoutSize layout = factorLayout(n, complex);
  if (complex)
    layout.complexes(2 * int64_t(n)).doubles(2 * int64_t(n));
  else
    layout.doubles(4 * int64_t(n));
  const int64_t nn = int64_t(n) * n;
  st = checkLapackRoom(ctx, complex ? 16 * nn + 52 * int64_t(n) : 8 * nn + 36 * int64_t(n), 2, 1,
                       layout.bytes);
  if (st) return st;
  double result = 1.0;
  if (n > 0) {
    LapackWorkArea w = openLapackWorkArea(ctx);
    double* a = complex ? takeLapackComplexes(&w, nn) : takeLapackDoubles(&w, nn);
    // The pivots then serve as the integer workspace of DGECON.
    LapackInt* pivots = takeLapackInts(&w, n);
    double* work = complex ? takeLapackComplexes(&w, 2 * int64_t(n)) : takeLapackDoubles(&w, 4 * n);
    double* rwork = complex ? takeLapackDoubles(&w, 2 * int64_t(n)) : nullptr;
    LapackInt info = 0;
    clearLapackError();
    if (complex) {
      packComplexForLapack(x.re, x.im, a, n, n);
      const double anorm = zlange_("1", &n, &n, a, &n, rwork, 1);
      zgetrf_(&n, &n, a, &n, pivots, &info);
      if (info >= 0) zgecon_("1", &n, a, &n, &anorm, &result, work, rwork, &info, 1);
    } else {
      packRealForLapack(x.re, a, n, n);
      const double anorm = dlange_("1", &n, &n, a, &n, work, 1);
      dgetrf_(&n, &n, a, &n, pivots, &info);
      if (info >= 0) dgecon_("1", &n, a, &n, &anorm, &result, work, pivots, &info, 1);
    }
    st = checkLapackParameters(info);
    if (st) return st;
  }
  replaceArgumentWithScalar(ctx, result, 0.0);
  return StatusOk;
}
