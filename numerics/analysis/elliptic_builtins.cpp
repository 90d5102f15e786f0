// Element-wise elliptic functions. One result is written in place of an
// argument; further results are new arrays pushed before anything is
// computed, so a call that runs out of room leaves its arguments as they were.
#include "numerics/analysis/elliptic_builtins.h"

#include <cmath>
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/element_args.h"
#include "numerics/analysis/elliptic_functions.h"

namespace {

constexpr double DefaultTolerance = 0x1p-52;

// Reads n element arguments below an optional tolerance on top. With the
// tolerance, it is sunk beneath them; restoreTolerance undoes that.
int readArgsAndTolerance(EngineContext* ctx, int n, bool hasTolerance, ElementArgs* a,
                         double* tol) {
  *tol = DefaultTolerance;
  if (hasTolerance) {
    int st = getRealScalar(ctx, 0, tol);
    if (st) return toNativeStatus(st);
    sinkTopValue(ctx, n + 1);
  }
  int st = readElementArgs(ctx, n, a);
  if (st && hasTolerance) rotateTopValues(ctx, n + 1, 1);
  return st;
}

// Pushes nout result arrays of the arguments' size, the last output first,
// so that out[0] ends on top; on failure pops what it pushed.
int pushResults(EngineContext* ctx, const ElementArgs& a, int nout, double** out) {
  for (int i = nout - 1; i >= 0; i--) {
    int st = pushDoubleArray(ctx, a.d, a.dims, &out[i], nullptr);
    if (st) {
      popValues(ctx, nout - 1 - i);
      return st;
    }
  }
  return StatusOk;
}

}  // namespace

int natives::dilnBuiltin(EngineContext* ctx, int, int, void*) {
  int d, count;
  int32_t dims[MaxArrayDims];
  double *x, *im;
  int st = getDoubleArray(ctx, 0, &d, dims, &count, &x, &im);
  if (st) return toNativeStatus(st);
  if (im != nullptr) {
    for (int e = 0; e < count; e++) computeComplexDilogarithm(x[e], im[e], &x[e], &im[e]);
    return StatusOk;
  }
  for (int e = 0; e < count; e++) x[e] = computeDilogarithm(x[e]);
  return StatusOk;
}

int natives::ellipjBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  const bool amplitude = reinterpret_cast<intptr_t>(data) == 'a';
  const bool hasTolerance = nargin == 3;
  const int nout = amplitude ? 1 : (nargout < 1 ? 1 : nargout);
  ElementArgs a;
  double tol;
  int st = readArgsAndTolerance(ctx, 2, hasTolerance, &a, &tol);
  if (st) return st;
  double* out[3];
  st = pushResults(ctx, a, nout, out);
  if (st) {
    if (hasTolerance) rotateTopValues(ctx, 3, 1);
    return st;
  }
  // The arithmetic-geometric mean halves c at least quadratically: 64 steps
  // are far more than any tolerance above zero needs.
  constexpr int Steps = 64;
  double means[Steps], halfDiffs[Steps];
  for (int e = 0; e < a.count; e++) {
    JacobiValues v;
    if (std::isnan(a.at(1, e)) || std::isnan(a.at(0, e))) {
      // A NaN element has NaN results; the others are computed as usual.
      for (int k = 0; k < nout; k++) out[k][e] = NAN;
      continue;
    }
    if (!computeJacobiEllipticFunctions(a.at(1, e), a.at(0, e), tol, means, halfDiffs, Steps, &v))
      return ErrorNoConvergence;
    if (amplitude) {
      out[0][e] = v.am;
      continue;
    }
    out[0][e] = v.sn;
    if (nout > 1) out[1][e] = v.cn;
    if (nout > 2) out[2][e] = v.dn;
  }
  dropValuesBelowTop(ctx, nout, hasTolerance ? 3 : 2);
  return StatusOk;
}

int natives::ellipfBuiltin(EngineContext* ctx, int, int, void* data) {
  const bool second = reinterpret_cast<intptr_t>(data) == 'e';
  ElementArgs a;
  int st = readElementArgs(ctx, 2, &a);
  if (st) return st;
  double* out = a.re[a.target];
  for (int e = 0; e < a.count; e++) {
    const double phi = a.at(1, e), m = a.at(0, e);
    double r = NAN;
    const bool ok =
        std::isnan(phi) || std::isnan(m) ||
        (second ? computeIncompleteEllipticE(phi, m, &r) : computeIncompleteEllipticF(phi, m, &r));
    if (!ok) return ErrorNoConvergence;
    out[e] = r;
  }
  return keepTarget(ctx, a);
}

int natives::ellipkeBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  const bool hasTolerance = nargin == 2;
  const int nout = nargout < 2 ? 1 : 2;
  ElementArgs a;
  double tol;
  int st = readArgsAndTolerance(ctx, 1, hasTolerance, &a, &tol);
  if (st) return st;
  double* out[2];
  st = pushResults(ctx, a, nout, out);
  if (st) {
    if (hasTolerance) rotateTopValues(ctx, 2, 1);
    return st;
  }
  for (int e = 0; e < a.count; e++) {
    double k = NAN, E = NAN;
    if (!std::isnan(a.at(0, e)) && !computeCompleteEllipticIntegrals(a.at(0, e), tol, &k, &E))
      return ErrorNoConvergence;
    out[0][e] = k;
    if (nout > 1) out[1][e] = E;
  }
  dropValuesBelowTop(ctx, nout, hasTolerance ? 2 : 1);
  return StatusOk;
}
