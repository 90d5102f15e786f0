// lyap and dlyap: X replaces W (the last argument) on the stack; the
// kernels' workspace is checked for room before anything changes.
#include "numerics/linalg/lyapunov_builtin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lyapunov.h"
#include "numerics/linalg/spectrum.h"

namespace {

struct Operand {
  int rows = 0, columns = 0;
  double* data = nullptr;
};

Operand readOperand(EngineContext* ctx, int depth) {
  Operand o;
  double* im = nullptr;
  getDoubleMatrix(ctx, depth, &o.rows, &o.columns, &o.data, &im);
  return o;
}

bool isSquareOfOrder(const Operand& o, int n) { return o.rows == n && o.columns == n; }

// The solvers' workspace for orders n and m, then the eigenvalue check's
// (the eigenvalues of A and B and a Schur form of the larger), at the data
// stack's tail.
int64_t checkWorkspaceSize(int n, int m) {
  const int k = std::max(n, m);
  return 2 * int64_t(n + m) + getRealEigenvalueWorkspaceSize(k);
}

int takeWorkspace(EngineContext* ctx, int n, int m, double** work) {
  const int64_t cells = getLyapunovWorkspaceSize(n, m) + checkWorkspaceSize(n, m);
  // The tail is taken by an int count of cells.
  if (cells > INT32_MAX) return ErrorOutOfMemory;
  if (!hasDataRoom(ctx, cells)) return ErrorDataOverflow;
  void* p = nullptr;
  int st = getDataStackTail(ctx, int(cells), &p);
  *work = static_cast<double*>(p);
  return st;
}

double frobeniusNorm(const double* a, int64_t count) {
  double s = 0;
  for (int64_t k = 0; k < count; k++) s = std::hypot(s, a[k]);
  return s;
}

// An equation without a unique solution would give infinities or NaNs (or
// a huge X from rounding): its eigenvalues are checked first. For
// A X + X B + W = 0 no lambda_i(A) + mu_j(B) may vanish; for
// A X A' - X + W = 0 no lambda_i lambda_j may equal 1. Pairs within a few
// ulps of the norms count as exact.
enum Equation { Continuous, ContinuousWithB, Discrete };

int refuseWithoutUniqueSolution(EngineContext* ctx, Equation kind) {
  static const char* const texts[] = {
      "No unique solution: A has eigenvalues with lambda_i + lambda_j = 0",
      "No unique solution: eigenvalues of A and B with lambda_i + mu_j = 0",
      "No unique solution: A has eigenvalues with lambda_i * lambda_j = 1",
  };
  return reportErrorByIdentifier(ctx, "Nuvex:badArg", -1, texts[kind], -1);
}

// 0 when solvable, else the error status; 9 when the eigenvalues fail.
int checkSolvable(EngineContext* ctx, Equation kind, const Operand& a, const Operand& b,
                  double* scratch) {
  const int n = a.rows, m = kind == ContinuousWithB ? b.rows : n;
  double *aRe = scratch, *aIm = aRe + n, *bRe = aIm + n, *bIm = bRe + m, *work = bIm + m;
  if (!computeRealEigenvalues(a.data, n, aRe, aIm, work)) return ErrorNoConvergence;
  double size = frobeniusNorm(a.data, int64_t(n) * n);
  if (kind == ContinuousWithB) {
    if (!computeRealEigenvalues(b.data, m, bRe, bIm, work)) return ErrorNoConvergence;
    size += frobeniusNorm(b.data, int64_t(m) * m);
  } else {
    std::copy(aRe, aRe + n, bRe);
    std::copy(aIm, aIm + n, bIm);
    if (kind == Continuous) size *= 2;
  }
  // Non-finite elements: no equation to speak of (the Schur iteration of a
  // full matrix fails on them alike).
  if (!std::isfinite(size)) return ErrorNoConvergence;
  constexpr double Ulps = 16 * 0x1p-52;
  const double tolerance = kind == Discrete ? Ulps * std::max(1.0, size * size) : Ulps * size;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      // Eigenvalues of B' (the conjugates of B's, as a set the same).
      const double gap = kind == Discrete ? std::hypot(aRe[i] * bRe[j] - aIm[i] * bIm[j] - 1,
                                                       aRe[i] * bIm[j] + aIm[i] * bRe[j])
                                          : std::hypot(aRe[i] + bRe[j], aIm[i] + bIm[j]);
      if (gap <= tolerance) return refuseWithoutUniqueSolution(ctx, kind);
    }
  return StatusOk;
}

}  // namespace

int natives::lyap(EngineContext* ctx, int nargin, int, void*) {
  int st = checkArgumentSignature(ctx, nargin, "RR[R");
  if (st != 0) return st;
  const Operand w = readOperand(ctx, 0), a = readOperand(ctx, nargin - 1);
  const int n = w.rows, m = w.columns;
  Operand b;
  if (nargin == 3) b = readOperand(ctx, 1);
  // Without B the equation needs a square W: B is A' of order n.
  if (!isSquareOfOrder(a, n) || (nargin == 3 ? !isSquareOfOrder(b, m) : m != n))
    return ErrorIncompatibleSize;
  if (n > 0 && m > 0) {
    double* work = nullptr;
    st = takeWorkspace(ctx, n, m, &work);
    if (st != 0) return st;
    st = checkSolvable(ctx, nargin == 3 ? ContinuousWithB : Continuous, a, b,
                       work + getLyapunovWorkspaceSize(n, m));
    if (st != 0) return st;
    if (!solveSylvesterEquation(a.data, n, b.data, m, w.data, work)) return ErrorNoConvergence;
  }
  dropValuesBelowTop(ctx, 1, nargin - 1);
  return StatusOk;
}

int natives::dlyap(EngineContext* ctx, int nargin, int, void*) {
  int st = checkArgumentSignature(ctx, nargin, "RR");
  if (st != 0) return st;
  const Operand w = readOperand(ctx, 0), a = readOperand(ctx, 1);
  const int n = w.rows;
  if (!isSquareOfOrder(w, n) || !isSquareOfOrder(a, n)) return ErrorBadSize;
  if (n > 0) {
    double* work = nullptr;
    st = takeWorkspace(ctx, n, n, &work);
    if (st != 0) return st;
    st = checkSolvable(ctx, Discrete, a, a, work + getLyapunovWorkspaceSize(n, n));
    if (st != 0) return st;
    if (!solveDiscreteLyapunovEquation(a.data, n, w.data, work)) return ErrorNoConvergence;
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}
