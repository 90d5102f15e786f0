// movezero: removal of a linear or quadratic factor by synthetic division
// and insertion of the new one by multiplication, both in place.
#include "numerics/analysis/movezero.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/polynomial_args.h"
#include "numerics/linalg/polynomial_roots.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

// A monic factor s^2 + h s + c (quadratic) or s + h.
struct Factor {
  bool quadratic;
  double h, c;
};

Factor linearFactor(double root) { return {false, -root, 0}; }
Factor pairFactor(double re, double im) { return {true, -2 * re, re * re + im * im}; }
Factor realPairFactor(double r1, double r2) { return {true, -(r1 + r2), r1 * r2}; }

// p / factor in place; the remainder's places become 0.
void divideFactor(double* p, int n, Factor f) {
  if (!f.quadratic) {
    for (int k = 1; k <= n - 2; k++) p[k] -= f.h * p[k - 1];
    p[n - 1] = 0;
    return;
  }
  for (int k = 1; k <= n - 3; k++) {
    p[k] -= f.h * p[k - 1];
    p[k + 1] -= f.c * p[k - 1];
  }
  p[n - 2] = p[n - 1] = 0;
}

// p * factor in place, from the highest index down.
void multiplyFactor(double* p, int n, Factor f) {
  for (int k = n - 1; k >= 1; k--) {
    p[k] += f.h * p[k - 1];
    if (f.quadratic && k + 1 < n) p[k + 1] += f.c * p[k - 1];
  }
}

// The real root of p nearest to `old` other than the nearest one itself;
// false when p has fewer than two real roots.
bool findSecondRealRoot(const double* p, int n, double old, double* work, double* second) {
  // Leading zeros do not count: the root finder divides by the first
  // coefficient.
  while (n > 1 && p[0] == 0) p++, n--;
  const int d = n - 1;
  double* q = work;
  double* re = q + n;
  double* im = re + d;
  std::memcpy(q, p, sizeof(double) * size_t(n));
  if (d > 0) findRealPolynomialRootsLaguerre(q, d, re, im);
  int nearest = -1;
  double best = 1e18;
  for (int k = 0; k < d; k++)
    if (im[k] == 0 && std::fabs(re[k] - old) < best) best = std::fabs(re[k] - old), nearest = k;
  best = 1e18;
  for (int k = 0; k < d; k++)
    if (k != nearest && im[k] == 0 && std::fabs(re[k] - old) < best) {
      best = std::fabs(re[k] - old);
      *second = re[k];
    }
  return best < 1e18;
}

}  // namespace

bool moveRealPolynomialRoot(double* p, int n, double oldRe, double oldIm, double newRe,
                            double newIm, double* work, double* placedRe, double* placedIm) {
  Factor out = linearFactor(oldRe), in = linearFactor(newRe);
  *placedRe = newRe;
  *placedIm = 0;
  if (oldIm != 0) {
    out = pairFactor(oldRe, oldIm);
    if (oldIm * newIm >= 0) {
      in = pairFactor(newRe, newIm);
      *placedIm = newIm;
    } else {
      in = realPairFactor(oldRe, newRe);
    }
  } else if (newIm > 0 && n >= 3) {
    double second = 0;
    if (findSecondRealRoot(p, n, oldRe, work, &second)) {
      out = realPairFactor(oldRe, second);
      in = pairFactor(newRe, newIm);
      *placedIm = newIm;
    }
  }
  if (n < (out.quadratic ? 3 : 2)) return false;
  divideFactor(p, n, out);
  multiplyFactor(p, n, in);
  return true;
}

namespace {

// A 1 x 1 double, real or complex (107 otherwise).
int readRootArgument(EngineContext* ctx, int position, double* re, double* im) {
  int rows = 0, columns = 0;
  double *r = nullptr, *i = nullptr;
  if (getDoubleMatrix(ctx, position, &rows, &columns, &r, &i) != 0 || rows != 1 || columns != 1)
    return ErrorBadArgument;
  *re = r[0];
  *im = i ? i[0] : 0;
  return StatusOk;
}

// A complex polynomial passes only with negligible imaginary parts.
bool hasNegligibleImaginaryPart(const double* re, const double* im, int n) {
  double sr = 0, si = 0;
  for (int k = 0; k < n; k++) sr += std::fabs(re[k]), si += std::fabs(im[k]);
  return !(si / sr > 1e-6 && si > 0.001 * n);
}

}  // namespace

int movezeroBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  int st = checkArgumentSignature(ctx, nargin, "C??");
  if (st) return st;
  double oldRe = 0, oldIm = 0, newRe = 0, newIm = 0;
  if ((st = readRootArgument(ctx, 0, &newRe, &newIm)) != 0) return st;
  if ((st = readRootArgument(ctx, 1, &oldRe, &oldIm)) != 0) return st;
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  getDoubleMatrix(ctx, 2, &rows, &columns, &re, &im);
  const int n = rows * columns;
  if (n > 0 && rows > 1 && columns > 1) return ErrorNonVector;
  if (n > 0 && im && !hasNegligibleImaginaryPart(re, im, n)) return ErrorWrongType;
  // Room for the second output and the root finder, before anything changes.
  st = reserveRoom(ctx, 1, 2 + 4 * int64_t(n));
  if (st) return st;
  double placedRe = newRe, placedIm = newIm;
  if (n > 0) {
    double* work = takeDataStackTail(ctx, 4 * int64_t(n));
    std::memcpy(work, re, sizeof(double) * size_t(n));
    if (!moveRealPolynomialRoot(work, n, oldRe, oldIm, newRe, newIm, work + n, &placedRe,
                                &placedIm))
      return ErrorBadArgument;
    std::memcpy(re, work, sizeof(double) * size_t(n));
  }
  popValues(ctx, 2);
  if (im) dropImaginaryPart(ctx);
  if (nargout < 2) return StatusOk;
  st = pushComplexScalar(ctx, placedRe, placedIm);
  if (st) return st;
  sinkTopValue(ctx, 2);
  return StatusOk;
}
