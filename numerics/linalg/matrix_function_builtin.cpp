// sqrtm, logm and funm: A becomes its complex Schur form T = U^H A U in
// place, the diagonal of F receives f(T(k, k)) and the Parlett recurrence
// fills the rest. Everything is checked for room before the first change,
// so an overflow leaves the arguments as they were.
//
// funm calls its function value without recursion into the interpreter:
// each activation pushes the 1-based index of the point and the value,
// prepares the call and returns; the re-entry (~1 inputs) finds, from the
// top down, the result, the index, funm's state S, F, U, fun and T. The
// points are the n eigenvalues (indices 1..n) and, for each cluster of
// close eigenvalues, the points of its contour (indices above n): f of such
// a cluster's block comes from the Cauchy integral (blocked Schur-Parlett),
// since the recurrence would divide by their tiny or zero differences.
#include "numerics/linalg/matrix_function_builtin.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/elementary_complex.h"
#include "engine/natives/natives.h"
#include "engine/vm/callbyname.h"
#include "numerics/linalg/blocked_parlett.h"
#include "numerics/linalg/schur.h"
#include "numerics/linalg/svd_workspace.h"
#include "numerics/linalg/triangular_function.h"

namespace {

enum : intptr_t { KindSquareRoot = 's', KindLogarithm = 'l', KindFunction = 'f' };

// "Non-vector array": fun gave anything but one value.
constexpr int ErrorNonVector = 22;

// T, U and F of one activation, F at depth `top`, U under it, then fun
// (funm only), then T.
struct Operands {
  int n;
  double *tRe, *tIm, *uRe, *uIm, *fRe, *fIm;
};

// funm's state S, a real row over F: the cluster whose contour is being
// sampled (its first row, size, attempt, radius and centre), the smallest
// relative difference of its estimates so far, whether any cluster was
// left inexact, the largest difference of the clusters done (part of the
// error estimate), the contour's values, the cluster ids (int32) and the
// scratch of the block evaluation.
struct State {
  double first, size, attempt, radius, centerRe, centerIm, best, inexact, worst;
};
constexpr int64_t StateHeader = sizeof(State) / 8;

int64_t stateCells(int n) {
  return StateHeader + 2 * ContourPoints + (n + 1) / 2 + 2 * int64_t(n) * n +
         getContourScratchSize(n);
}

struct StateView {
  State* state;
  double *valRe, *valIm, *outRe, *outIm, *scratch;
  int32_t* cluster;
};

bool readState(EngineContext* ctx, int depth, int n, StateView* v) {
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  if (getDoubleMatrix(ctx, depth, &rows, &columns, &re, &im) != 0 || rows != 1 ||
      columns != stateCells(n))
    return false;
  v->state = reinterpret_cast<State*>(re);
  v->valRe = re + StateHeader;
  v->valIm = v->valRe + ContourPoints;
  v->cluster = reinterpret_cast<int32_t*>(v->valIm + ContourPoints);
  v->outRe = v->valIm + ContourPoints + (n + 1) / 2;
  v->outIm = v->outRe + int64_t(n) * n;
  v->scratch = v->outIm + int64_t(n) * n;
  return true;
}

bool readSquareComplex(EngineContext* ctx, int depth, int n, double** re, double** im) {
  int rows = 0, columns = 0;
  return getDoubleMatrix(ctx, depth, &rows, &columns, re, im) == 0 && rows == n && columns == n &&
         *im != nullptr;
}

bool readOperands(EngineContext* ctx, int top, bool hasFun, Operands* o) {
  if (!isValidPosition(ctx, top + (hasFun ? 3 : 2))) return false;
  int rows = 0;
  if (getDoubleMatrix(ctx, top, &rows, &o->n, nullptr, nullptr) != 0 || rows != o->n) return false;
  return readSquareComplex(ctx, top, o->n, &o->fRe, &o->fIm) &&
         readSquareComplex(ctx, top + 1, o->n, &o->uRe, &o->uIm) &&
         readSquareComplex(ctx, top + (hasFun ? 3 : 2), o->n, &o->tRe, &o->tIm);
}

// "Warning: funm: ...": a cluster whose contour estimates never agreed.
void warnInexactFunction(EngineContext* ctx) {
  static const char text[] =
      "Warning: funm: inaccurate result: the function is not analytic enough around repeated or "
      "close eigenvalues for its derivatives to be found";
  writeErrorStreamLine(ctx, text, int(sizeof text) - 1);
}

TriangularFunctionKind triangularKind(intptr_t kind) {
  if (kind == KindSquareRoot) return TriangularFunctionSquareRoot;
  if (kind == KindLogarithm) return TriangularFunctionLogarithm;
  return TriangularFunctionOther;
}

// F = U f(T) U^H from the filled diagonal (and, for funm, the clusters'
// blocks); F (real when its imaginary part is rounding) replaces T, U and
// fun (and S), with the estimate under it.
int finish(EngineContext* ctx, intptr_t kind, int nargout) {
  const bool hasFun = kind == KindFunction;
  Operands o;
  if (!readOperands(ctx, hasFun ? 1 : 0, hasFun, &o)) return ErrorIllegal;
  StateView v{};
  if (hasFun && !readState(ctx, 0, o.n, &v)) return ErrorIllegal;
  bool grouped = false;
  for (int i = 1; hasFun && i < o.n; i++) grouped = grouped || v.cluster[i] == v.cluster[i - 1];
  const bool inexact = hasFun && v.state->inexact != 0;
  const double contourError = hasFun ? v.state->worst : 0;
  uint8_t significant = 0;
  double estimate = 0;
  const bool exists = evaluateTriangularMatrixFunction(o.tRe, o.tIm, o.uRe, o.uIm, o.n, o.fRe,
                                                       o.fIm, triangularKind(kind), &significant,
                                                       &estimate, grouped ? v.cluster : nullptr);
  estimate = std::max(estimate, contourError);
  if (hasFun) popValues(ctx, 1);
  if (!significant) dropImaginaryPart(ctx);
  dropValuesBelowTop(ctx, 1, hasFun ? 3 : 2);
  if (nargout >= 2) {
    // T and U are gone: the estimate has room.
    int st = pushRealScalar(ctx, inexact ? 1.0 : estimate);
    if (st != 0) return st;
    rotateTopValues(ctx, 2, 1);
  }
  if (!exists) warnNoSquareRoot(ctx);
  if (inexact) warnInexactFunction(ctx);
  return StatusOk;
}

// fun at point k: T(k, k) for k < n, else point k - n of the current
// cluster's contour. The index k + 1 and the value (real when its imaginary
// part is zero) are pushed and the call of fun, five values down, prepared.
// Without room the call waits behind a marker that carries k.
int callAt(EngineContext* ctx, int k) {
  Operands o;
  StateView v{};
  if (!readOperands(ctx, 1, true, &o) || !readState(ctx, 0, o.n, &v) || k < 0 ||
      k >= o.n + ContourPoints)
    return ErrorIllegal;
  Cx z{0, 0};
  if (k < o.n) {
    const int64_t at = int64_t(k) * o.n + k;
    z = {o.tRe[at], o.tIm[at]};
  } else {
    z = contourPoint({v.state->centerRe, v.state->centerIm}, v.state->radius, k - o.n);
  }
  int st = pushRealScalar(ctx, k + 1);
  if (st == 0) {
    st = z.im == 0 ? pushRealScalar(ctx, z.re) : pushComplexScalar(ctx, z.re, z.im);
    if (st == 0) {
      st = prepareFunctionValueCall(ctx, 5, 1, 1, 1);
      if (st == 0) return StatusOk;
      popValues(ctx, 1);
    }
    popValues(ctx, 1);
  }
  return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, k) : st;
}

// The contour's radius for an attempt. Rounding grows with max |f| on the
// circle times (|N| / r)^j for the block's strictly upper part N, and the
// half estimate's truncation with r, so the first is |N|, at most the
// block's size less one (where the Taylor terms of an entire function round
// least), at least twice the cluster's spread and 2^-4 of the centre's
// size (at least 1): a circle much smaller beside its centre loses the
// digits of z - c to the rounding of z. Later ones are a quarter of the
// last, and within half the distance to 0 (where logarithms and roots have
// their singularity) once the first has failed; never below twice the
// spread. 0 when no attempt is left.
double contourRadius(const State& s, double spread, double coupling) {
  constexpr int Attempts = 12;
  const double floor = 2 * spread;
  if (s.attempt == 0) {
    const double least = 0x1p-4 * std::max(1.0, std::hypot(s.centerRe, s.centerIm));
    return std::max(floor, std::min(std::max(1.0, s.size - 1), std::max(coupling, least)));
  }
  if (s.attempt >= Attempts) return 0;
  double r = s.radius / 4;
  const double origin = std::hypot(s.centerRe, s.centerIm) / 2;
  if (origin > floor) r = std::min(r, origin);
  return r > floor ? r : 0;
}

// The Frobenius norm of the strictly upper part of T's diagonal block.
double blockCoupling(const Operands& o, int first, int size) {
  double c = 0;
  for (int i = first; i < first + size; i++)
    for (int j = i + 1; j < first + size; j++) {
      const int64_t at = int64_t(i) * o.n + j;
      c = std::hypot(c, std::hypot(o.tRe[at], o.tIm[at]));
    }
  return c;
}

// Starts the contour of the next cluster of several eigenvalues from row
// `from` on, or finishes when none is left.
int nextCluster(EngineContext* ctx, int from, int nargout) {
  Operands o;
  StateView v{};
  if (!readOperands(ctx, 1, true, &o) || !readState(ctx, 0, o.n, &v)) return ErrorIllegal;
  for (int first = from; first < o.n;) {
    int size = 1;
    while (first + size < o.n && v.cluster[first + size] == v.cluster[first]) size++;
    if (size == 1) {
      first++;
      continue;
    }
    State& s = *v.state;
    Cx center{0, 0};
    double spread = 0;
    describeCluster(o.tRe, o.tIm, o.n, first, size, &center, &spread);
    s = {double(first), double(size), 0, 0, center.re, center.im, HUGE_VAL, s.inexact, s.worst};
    s.radius = contourRadius(s, spread, blockCoupling(o, first, size));
    return callAt(ctx, o.n);
  }
  return finish(ctx, KindFunction, nargout);
}

// All contour values of an attempt are in: the block estimate is kept when
// it is the best so far, the cluster done when its two estimates agree,
// else sampled again on a smaller circle; a cluster that never agrees is
// left to the plain recurrence and makes the result inexact.
int finishAttempt(EngineContext* ctx, int nargout) {
  constexpr double Agreement = 1e-8;
  Operands o;
  StateView v{};
  if (!readOperands(ctx, 1, true, &o) || !readState(ctx, 0, o.n, &v)) return ErrorIllegal;
  State& s = *v.state;
  const int first = int(s.first), size = int(s.size);
  const double difference =
      evaluateContourBlock(o.tRe, o.tIm, o.n, first, size, {s.centerRe, s.centerIm}, s.radius,
                           v.valRe, v.valIm, v.outRe, v.outIm, v.scratch);
  if (difference < s.best) {
    // The block's strict upper triangle; its diagonal keeps f(T(k, k)).
    s.best = difference;
    const SplitMatrixView f{o.fRe, o.fIm, o.n}, out{v.outRe, v.outIm, size};
    for (int i = 0; i < size; i++)
      for (int j = i + 1; j < size; j++) f.set(first + i, first + j, out.get(i, j));
  }
  if (!(s.best <= Agreement)) {
    Cx center{0, 0};
    double spread = 0;
    describeCluster(o.tRe, o.tIm, o.n, first, size, &center, &spread);
    s.attempt += 1;
    s.radius = contourRadius(s, spread, 0);
    if (s.radius > 0) return callAt(ctx, o.n);
    // Left to the plain recurrence, as without clusters: its members get
    // ids of their own and the block's contour estimate is dropped.
    s.inexact = 1;
    const SplitMatrixView f{o.fRe, o.fIm, o.n};
    for (int i = 0; i < size; i++) {
      v.cluster[first + i] = -1 - (first + i);
      for (int j = i + 1; j < size; j++) f.set(first + i, first + j, {0, 0});
    }
  } else {
    s.worst = std::max(s.worst, s.best);
  }
  return nextCluster(ctx, first + size, nargout);
}

// funm entered again: a deferred call, or fun's result for the point under
// it.
int reenterFunction(EngineContext* ctx, int nargin, int nargout) {
  const int results = ~nargin;
  int32_t progress = 0;
  if (takeDeferredCallMarker(ctx, results, &progress)) return callAt(ctx, progress);
  if (results != 1) return ErrorWrongType;
  // Room for the marker of a call that cannot be prepared.
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  int st = getDoubleMatrix(ctx, 0, &rows, &columns, &re, &im);
  if (st != 0) return toNativeStatus(st);
  if (rows != 1 || columns != 1) return ErrorNonVector;
  double index = 0;
  Operands o;
  StateView v{};
  if (getRealScalar(ctx, 1, &index) != 0 || !readOperands(ctx, 3, true, &o) ||
      !readState(ctx, 2, o.n, &v) || !(index >= 1) || index > o.n + ContourPoints)
    return ErrorIllegal;
  const int k = int(index) - 1;
  const Cx value{re[0], im ? im[0] : 0};
  popValues(ctx, 2);
  if (k < o.n) {
    const int64_t at = int64_t(k) * o.n + k;
    o.fRe[at] = value.re;
    o.fIm[at] = value.im;
    return k + 1 < o.n ? callAt(ctx, k + 1) : nextCluster(ctx, 0, nargout);
  }
  v.valRe[k - o.n] = value.re;
  v.valIm[k - o.n] = value.im;
  return k + 1 < o.n + ContourPoints ? callAt(ctx, k + 1) : finishAttempt(ctx, nargout);
}

// A 0 x 0 matrix is its own result, with the estimate 0.
int finishEmpty(EngineContext* ctx, int nargin, int nargout) {
  if (nargout >= 2) {
    int st = reserveRoom(ctx, 1, 1);
    if (st != 0) return st;
  }
  popValues(ctx, nargin - 1);
  if (nargout < 2) return StatusOk;
  pushRealScalar(ctx, 0);
  rotateTopValues(ctx, 2, 1);
  return StatusOk;
}

int start(EngineContext* ctx, int nargin, int nargout, intptr_t kind) {
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st != 0) return st;
  int rows = 0, n = 0;
  double *re = nullptr, *im = nullptr;
  st = getDoubleMatrix(ctx, nargin - 1, &rows, &n, &re, &im);
  if (st != 0) return toNativeStatus(st);
  if (rows != n) return ErrorNonSquareSize;
  if (n == 0) return finishEmpty(ctx, nargin, nargout);
  // A's imaginary part, U, F, the Schur iteration's 2n doubles, funm's
  // state, the index and the value of funm's call (or the estimate); six
  // descriptors.
  const int64_t nn = int64_t(n) * n;
  const bool hasFun = kind == KindFunction;
  // funm's state is one row of cells.
  if (hasFun && stateCells(n) > INT32_MAX) return ErrorOutOfMemory;
  st = reserveRoom(ctx, 6,
                   (im ? 0 : nn) + 4 * nn + 2 * int64_t(n) + 3 + (hasFun ? stateCells(n) : 0));
  if (st != 0) return st;
  if (hasFun) rotateTopValues(ctx, 2, 1);
  makeTopValueComplex(ctx, nullptr);
  if (hasFun) rotateTopValues(ctx, 2, 1);
  double *uRe = nullptr, *uIm = nullptr, *tRe = nullptr, *tIm = nullptr;
  pushDoubleMatrix(ctx, n, n, &uRe, &uIm);
  getDoubleMatrix(ctx, hasFun ? 2 : 1, nullptr, nullptr, &tRe, &tIm);
  void* work = nullptr;
  getDataStackFreeSpace(ctx, nullptr, &work);
  // funm accepts the split of a stalled nearly defective cluster; its
  // relative size joins the error estimate.
  double relaxed = 0;
  if (!computeComplexSchurForm(tRe, tIm, n, uRe, uIm, static_cast<double*>(work),
                               hasFun ? &relaxed : nullptr)) {
    popValues(ctx, 1);
    return ErrorNoConvergence;
  }
  pushZeroMatrix(ctx, n, n, true);
  if (hasFun) {
    // Close eigenvalues are grouped and their clusters made contiguous
    // before fun sees any of them.
    pushZeroMatrix(ctx, 1, int(stateCells(n)), false);
    StateView v{};
    getDoubleMatrix(ctx, 4, nullptr, nullptr, &tRe, &tIm);
    getDoubleMatrix(ctx, 2, nullptr, nullptr, &uRe, &uIm);
    readState(ctx, 0, n, &v);
    v.state->worst = n * relaxed;
    if (findEigenvalueClusters(tRe, tIm, n, v.cluster))
      gatherEigenvalueClusters(tRe, tIm, uRe, uIm, n, v.cluster);
    return callAt(ctx, 0);
  }
  Operands o;
  readOperands(ctx, 0, false, &o);
  for (int k = 0; k < n; k++) {
    const int64_t at = int64_t(k) * n + k;
    const elementary::Complex f = kind == KindSquareRoot
                                      ? elementary::complexSqrt(o.tRe[at], o.tIm[at])
                                      : elementary::complexLog(o.tRe[at], o.tIm[at]);
    o.fRe[at] = f.re;
    o.fIm[at] = f.im;
  }
  return finish(ctx, kind, nargout);
}

}  // namespace

void warnNoSquareRoot(EngineContext* ctx) {
  static const char text[] =
      "Warning: sqrtm: no square root (singular matrix with a defective zero eigenvalue)";
  writeErrorStreamLine(ctx, text, int(sizeof text) - 1);
}

int natives::matrixFunction(EngineContext* ctx, int nargin, int nargout, void* data) {
  const intptr_t kind = reinterpret_cast<intptr_t>(data);
  if (nargin < 0)
    return kind == KindFunction ? reenterFunction(ctx, nargin, nargout) : ErrorIllegal;
  return start(ctx, nargin, nargout, kind);
}
