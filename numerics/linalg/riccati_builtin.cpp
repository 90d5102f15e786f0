// care and dare: the matrix H of order 2n (Hamiltonian for care,
// symplectic for dare) is built in a scratch value, brought to Schur form
// with its eigenvalues reordered so that the n stable ones come first, and
// X = U21 U11^-1 is read from the first n Schur vectors. All room is
// checked before the first push, so an overflow leaves the arguments as
// they were.
#include "numerics/linalg/riccati_builtin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/balance.h"
#include "numerics/linalg/elimination.h"
#include "numerics/linalg/schur.h"
#include "numerics/linalg/schur_reorder.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

// A matrix seen through its row and column strides: a block of a larger
// matrix, or a transposed one.
struct View {
  double* p;
  int64_t rowStride;
  int64_t columnStride;
  double& at(int i, int j) const { return p[i * rowStride + j * columnStride]; }
  View transposed() const { return {p, columnStride, rowStride}; }
};

View rowsOf(double* p, int columns) { return {p, columns, 1}; }

// out := out + sign x y for x (r x k) and y (k x c); each sum over k
// ascending before it is added.
void addProduct(View out, View x, View y, int r, int k, int c, double sign) {
  for (int i = 0; i < r; i++)
    for (int j = 0; j < c; j++) {
      double s = 0;
      for (int l = 0; l < k; l++) s += x.at(i, l) * y.at(l, j);
      out.at(i, j) += sign * s;
    }
}

void copyScaled(View out, View x, int r, int c, double sign) {
  for (int i = 0; i < r; i++)
    for (int j = 0; j < c; j++) out.at(i, j) = sign * x.at(i, j);
}

void setZero(View out, int r, int c) {
  for (int i = 0; i < r; i++)
    for (int j = 0; j < c; j++) out.at(i, j) = 0;
}

void setIdentity(View out, int n) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) out.at(i, j) = i == j ? 1 : 0;
}

struct Problem {
  bool discrete;
  bool gramian;  // care(A, G, Q, true): the second argument is G
  int n, m;
  double *a, *b, *q, *r, *s;  // r and s null when not given
};

struct Scratch {
  double *xRe, *xIm, *hRe, *hIm, *mm, *w, *uRe, *uIm, *work, *scale;
  int32_t* perm;
};

// Y = Z R^-1 into M (n x m) for Z given row by row; Z itself without R.
void multiplyByInverseR(const Problem& p, const Scratch& s, const double* z) {
  std::memcpy(s.mm, z, size_t(p.n) * size_t(p.m) * 8);
  if (p.r == nullptr) return;
  std::memcpy(s.w, p.r, size_t(p.m) * size_t(p.m) * 8);
  solveRealLinearSystemByColumns(s.w, s.mm, p.m, p.n, s.perm);
}

// H = [A - B R^-1 S', -B R^-1 B'; -Q + S R^-1 S', -(A - B R^-1 S')'].
void buildHamiltonian(const Problem& p, const Scratch& s) {
  const int n = p.n, m = p.m;
  const View h11{s.hRe, 2 * n, 1}, h12{s.hRe + n, 2 * n, 1};
  const View h21{s.hRe + int64_t(2) * n * n, 2 * n, 1};
  const View h22{s.hRe + int64_t(2) * n * n + n, 2 * n, 1};
  const View mv = rowsOf(s.mm, m);
  copyScaled(h11, rowsOf(p.a, n), n, n, 1);
  copyScaled(h21, rowsOf(p.q, n), n, n, -1);
  if (p.gramian) {
    copyScaled(h12, rowsOf(p.b, n), n, n, -1);
  } else {
    setZero(h12, n, n);
    multiplyByInverseR(p, s, p.b);
    addProduct(h12, mv, rowsOf(p.b, m).transposed(), n, m, n, -1);
    if (p.s != nullptr) {
      addProduct(h11, mv, rowsOf(p.s, m).transposed(), n, m, n, -1);
      multiplyByInverseR(p, s, p.s);
      addProduct(h21, mv, rowsOf(p.s, m).transposed(), n, m, n, 1);
    }
  }
  copyScaled(h22, h11.transposed(), n, n, -1);
}

// With G = B R^-1 B': H = [A + G A^-T Q, -G A^-T; -A^-T Q, A^-T]. U's
// storage holds G, the copies that the solvers destroy and their results.
void buildSymplectic(const Problem& p, const Scratch& s) {
  const int n = p.n, m = p.m;
  const int64_t nn = int64_t(n) * n;
  const View h11{s.hRe, 2 * n, 1}, h12{s.hRe + n, 2 * n, 1};
  const View h21{s.hRe + 2 * nn, 2 * n, 1}, h22{s.hRe + 2 * nn + n, 2 * n, 1};
  double *g = s.uRe, *c = s.uRe + nn, *y = s.uRe + 2 * nn;
  const View gv = rowsOf(g, n), cv = rowsOf(c, n), yv = rowsOf(y, n);
  const View at = rowsOf(p.a, n).transposed();
  setZero(gv, n, n);
  multiplyByInverseR(p, s, p.b);
  addProduct(gv, rowsOf(s.mm, m), rowsOf(p.b, m).transposed(), n, m, n, 1);
  // Y = -A^-T Q from (-A') Y = Q.
  copyScaled(cv, at, n, n, -1);
  std::memcpy(y, p.q, size_t(nn) * 8);
  solveRealLinearSystemByRows(c, y, n, n, s.perm, false);
  copyScaled(h21, yv, n, n, 1);
  copyScaled(h11, rowsOf(p.a, n), n, n, 1);
  addProduct(h11, gv, yv, n, n, n, -1);
  // A^-T and -G A^-T from Y A' = I and Y A' = -G.
  copyScaled(cv, at, n, n, 1);
  setIdentity(yv, n);
  solveRealLinearSystemByColumns(c, y, n, n, s.perm);
  copyScaled(h22, yv, n, n, 1);
  copyScaled(cv, at, n, n, 1);
  copyScaled(yv, gv, n, n, -1);
  solveRealLinearSystemByColumns(c, y, n, n, s.perm);
  copyScaled(h12, yv, n, n, 1);
}

// Schur form of H with the stable eigenvalues first; true when it is
// complex (T and U then have imaginary parts). care's H is balanced first
// (S^-1 H S with S a diagonal of powers of two, kept in s.scale): a badly
// scaled problem (weights of 1e-12 or 1e10 beside ones) then keeps the small
// elements of its invariant subspace, whose basis is S U. dare's matrix
// stays as built (S = I): on its badly scaled problems balancing alone gives
// answers whose residual is only near the check's bound.
bool orderedSchurForm(const Problem& p, const Scratch& s, bool* complex) {
  const int order = 2 * p.n;
  if (p.discrete)
    std::fill(s.scale, s.scale + order, 1.0);
  else
    balanceMatrix(s.hRe, nullptr, order, s.scale);
  uint8_t pairs = 0;
  if (!computeRealSchurForm(s.hRe, order, s.uRe, &pairs, s.work)) return false;
  *complex = pairs != 0;
  if (*complex) convertRealSchurToComplexSchur(s.hRe, s.hIm, s.uRe, s.uIm, order);
  // The measures live in X's storage until X is formed.
  double* measure = s.xRe;
  for (int k = 0; k < order; k++) {
    const int64_t at = int64_t(k) * order + k;
    const double re = s.hRe[at], im = *complex ? s.hIm[at] : 0;
    measure[k] = p.discrete ? re * re + im * im - 1 : re;
  }
  orderSchurFormByMeasure(s.hRe, *complex ? s.hIm : nullptr, s.uRe, *complex ? s.uIm : nullptr,
                          order, measure);
  return true;
}

// X = S2 (U21 U11^-1) S1^-1 for the balancing S = diag(S1, S2): exact, the
// scales being powers of two.
void unbalanceX(const Problem& p, const Scratch& s, bool complex) {
  const int n = p.n;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const double f = s.scale[n + i] / s.scale[j];
      s.xRe[int64_t(i) * n + j] *= f;
      if (complex) s.xIm[int64_t(i) * n + j] *= f;
    }
}

// X U11 = U21 for the upper and lower blocks of U's first n columns; U11 is
// packed at the start of U's storage (its imaginary block right after).
void solveForX(const Problem& p, const Scratch& s, bool complex) {
  const int n = p.n;
  const int64_t nn = int64_t(n) * n, lower = 2 * nn, imag = 4 * nn;
  for (int i = 0; i < n; i++) {
    std::memcpy(s.xRe + int64_t(i) * n, s.uRe + lower + 2 * int64_t(i) * n, size_t(n) * 8);
    if (complex)
      std::memcpy(s.xIm + int64_t(i) * n, s.uIm + lower + 2 * int64_t(i) * n, size_t(n) * 8);
  }
  for (int i = 0; i < n; i++)
    std::memmove(s.uRe + int64_t(i) * n, s.uRe + 2 * int64_t(i) * n, size_t(n) * 8);
  if (!complex) {
    solveRealLinearSystemByColumns(s.uRe, s.xRe, n, n, s.perm);
  } else {
    for (int i = 0; i < n; i++)
      std::memcpy(s.uRe + nn + int64_t(i) * n, s.uRe + imag + 2 * int64_t(i) * n, size_t(n) * 8);
    solveComplexLinearSystemByColumns(s.uRe, s.xRe, n, n, s.perm);
  }
  unbalanceX(p, s, complex);
}

// K (m x n): (X B + S) R^-1 transposed for care; (R + B'XB)^-1 B'XA for
// dare, with X A formed in U's storage.
void computeGain(const Problem& p, const Scratch& s, double* k) {
  const int n = p.n, m = p.m;
  const View xv = rowsOf(s.xRe, n), mv = rowsOf(s.mm, m), bv = rowsOf(p.b, m);
  const View kv = rowsOf(k, n);
  if (p.s != nullptr)
    std::memcpy(s.mm, p.s, size_t(n) * size_t(m) * 8);
  else
    setZero(mv, n, m);
  addProduct(mv, xv, bv, n, n, m, 1);
  if (!p.discrete) {
    if (p.r != nullptr) {
      std::memcpy(s.w, p.r, size_t(m) * size_t(m) * 8);
      solveRealLinearSystemByColumns(s.w, s.mm, m, n, s.perm);
    }
    copyScaled(kv, mv.transposed(), m, n, 1);
    return;
  }
  const View wv = rowsOf(s.w, m), xa = rowsOf(s.uRe, n);
  if (p.r != nullptr)
    std::memcpy(s.w, p.r, size_t(m) * size_t(m) * 8);
  else
    setIdentity(wv, m);
  addProduct(wv, bv.transposed(), mv, m, n, m, 1);
  setZero(xa, n, n);
  addProduct(xa, xv, rowsOf(p.a, n), n, n, n, 1);
  setZero(kv, m, n);
  addProduct(kv, bv.transposed(), xa, m, n, n, 1);
  solveRealLinearSystemByRows(s.w, k, m, n, s.perm, false);
}

// Arguments: all real matrices, or care's three and a logical flag. The
// logical in R's place (dare, or care with five arguments) is 45.
int readProblem(EngineContext* ctx, int nargin, int nargout, bool discrete, Problem* p) {
  p->discrete = discrete;
  p->gramian = false;
  bool flagged = false;
  int st = checkArgumentSignature(ctx, nargin, "R+");
  if (st != 0) {
    flagged = true;
    if (checkArgumentSignature(ctx, nargin, "RRRL") != 0) return st;
    if (discrete || nargin != 4) return ErrorWrongTypeInternal;
    bool flag = false;
    st = getLogicalScalar(ctx, 0, &flag);
    if (st != 0) return toNativeStatus(st);
    p->gramian = flag;
  }
  int rows = 0, columns = 0;
  double* im = nullptr;
  getDoubleMatrix(ctx, nargin - 2, &rows, &columns, &p->b, &im);
  p->n = rows;
  p->m = columns;
  if (p->gramian) {
    if (rows != columns) return ErrorNonSquareSize;
    if (nargout >= 3) return ErrorTooManyArgout;
  }
  const int n = p->n, m = p->m;
  const int given = flagged ? 3 : nargin;
  struct Expected {
    double** data;
    int rows, columns;
  } expected[] = {{&p->a, n, n}, {nullptr, 0, 0}, {&p->q, n, n}, {&p->r, m, m}, {&p->s, n, m}};
  p->r = p->s = nullptr;
  for (int i = 0; i < given; i++) {
    if (expected[i].data == nullptr) continue;
    getDoubleMatrix(ctx, nargin - 1 - i, &rows, &columns, expected[i].data, &im);
    if (rows != expected[i].rows || columns != expected[i].columns) return ErrorIncompatibleSize;
  }
  return StatusOk;
}

// The largest row sum of |x| (r x c).
double rowSumNorm(View x, int r, int c) {
  double most = 0;
  for (int i = 0; i < r; i++) {
    double sum = 0;
    for (int j = 0; j < c; j++) sum += std::fabs(x.at(i, j));
    most = std::fmax(most, sum);
  }
  return most;
}

// The answers are checked, since a Schur basis that separates the stable
// eigenvalues badly (or a singular A for dare) gives a wrong X without any
// sign: the residual must vanish beside the sizes of the equation's terms,
// and X be symmetric when Q is.
constexpr double AnswerTolerance = 1e-10;

bool symmetricWhereQIs(const Problem& p, View x, double xn) {
  const View q = rowsOf(p.q, p.n);
  bool symmetricQ = true, symmetricX = true;
  for (int i = 0; i < p.n; i++)
    for (int j = 0; j < i; j++) {
      symmetricQ = symmetricQ && q.at(i, j) == q.at(j, i);
      symmetricX = symmetricX && std::fabs(x.at(i, j) - x.at(j, i)) <= AnswerTolerance * xn;
    }
  return symmetricX || !symmetricQ;
}

// care: H21 + H22 X - X H11 - X H12 X (H built again, U's storage as
// scratch).
bool continuousAnswerHolds(const Problem& p, const Scratch& s) {
  const int n = p.n;
  const int64_t nn = int64_t(n) * n;
  buildHamiltonian(p, s);
  const View h11{s.hRe, 2 * n, 1}, h12{s.hRe + n, 2 * n, 1};
  const View h21{s.hRe + 2 * nn, 2 * n, 1}, h22{s.hRe + 2 * nn + n, 2 * n, 1};
  const View x = rowsOf(s.xRe, n), r = rowsOf(s.uRe, n), t = rowsOf(s.uRe + nn, n);
  copyScaled(r, h21, n, n, 1);
  addProduct(r, h22, x, n, n, n, 1);
  addProduct(r, x, h11, n, n, n, -1);
  setZero(t, n, n);
  addProduct(t, x, h12, n, n, n, 1);
  addProduct(r, t, x, n, n, n, -1);
  const double xn = rowSumNorm(x, n, n);
  const double size = rowSumNorm(h21, n, n) + (rowSumNorm(h22, n, n) + rowSumNorm(h11, n, n)) * xn +
                      rowSumNorm(h12, n, n) * xn * xn;
  return rowSumNorm(r, n, n) <= AnswerTolerance * size && symmetricWhereQIs(p, x, xn);
}

// dare: A'XA - X - A'XB K + Q with the gain K = (R + B'XB)^-1 B'XA (and
// X B still in M from the gain); H's storage as scratch.
bool discreteAnswerHolds(const Problem& p, const Scratch& s, const double* k) {
  const int n = p.n, m = p.m;
  const int64_t nn = int64_t(n) * n;
  const View x = rowsOf(s.xRe, n), at = rowsOf(p.a, n).transposed();
  const View r = rowsOf(s.hRe, n), t = rowsOf(s.hRe + nn, n), u = rowsOf(s.hRe + 2 * nn, n);
  const View v = rowsOf(s.hRe + 3 * nn, n);
  copyScaled(r, rowsOf(p.q, n), n, n, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) r.at(i, j) -= x.at(i, j);
  setZero(t, n, n);
  addProduct(t, x, rowsOf(p.a, n), n, n, n, 1);
  setZero(u, n, n);
  addProduct(u, at, t, n, n, n, 1);  // A'XA
  setZero(t, n, n);
  addProduct(t, rowsOf(s.mm, m), rowsOf(const_cast<double*>(k), n), n, m, n, 1);
  setZero(v, n, n);
  addProduct(v, at, t, n, n, n, 1);  // A'XB K
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) r.at(i, j) += u.at(i, j) - v.at(i, j);
  const double xn = rowSumNorm(x, n, n);
  const double size =
      rowSumNorm(rowsOf(p.q, n), n, n) + xn + rowSumNorm(u, n, n) + rowSumNorm(v, n, n);
  return rowSumNorm(r, n, n) <= AnswerTolerance * size && symmetricWhereQIs(p, x, xn);
}

}  // namespace

int natives::riccatiEquation(EngineContext* ctx, int nargin, int nargout, void* data) {
  Problem p;
  int st = readProblem(ctx, nargin, nargout, reinterpret_cast<intptr_t>(data) == 'd', &p);
  if (st != 0) return st;
  const int n = p.n, m = p.m, outputs = nargout < 1 ? 1 : nargout;
  const int64_t nn = int64_t(n) * n, nm = int64_t(n) * m;
  const int64_t tail = 4 * int64_t(n) + (m > n ? m : n) / 2 + 1;
  st = reserveRoom(ctx, 7, 18 * nn + 2 * nm + int64_t(m) * m + 2 * int64_t(n) + tail);
  if (st != 0) return st;
  Scratch s;
  pushDoubleMatrix(ctx, n, n, &s.xRe, &s.xIm);
  pushDoubleMatrix(ctx, 2 * n, 2 * n, &s.hRe, &s.hIm);
  pushDoubleMatrix(ctx, n, m, &s.mm, nullptr);
  pushDoubleMatrix(ctx, m, m, &s.w, nullptr);
  pushDoubleMatrix(ctx, 2 * n, 2 * n, &s.uRe, &s.uIm);
  void* t = nullptr;
  getDataStackTail(ctx, int(tail), &t);
  s.work = static_cast<double*>(t);
  s.scale = s.work + 2 * int64_t(n);
  s.perm = reinterpret_cast<int32_t*>(s.scale + 2 * int64_t(n));
  if (p.discrete)
    buildSymplectic(p, s);
  else
    buildHamiltonian(p, s);
  bool complex = false;
  if (!orderedSchurForm(p, s, &complex)) {
    popValues(ctx, 5);
    return ErrorNoConvergence;
  }
  solveForX(p, s, complex);
  if (outputs >= 2) {
    double *lRe = nullptr, *lIm = nullptr;
    pushDoubleMatrix(ctx, n, 1, &lRe, complex ? &lIm : nullptr);
    for (int k = 0; k < n; k++) {
      lRe[k] = s.hRe[int64_t(k) * 2 * n + k];
      if (complex) lIm[k] = s.hIm[int64_t(k) * 2 * n + k];
    }
  }
  // dare's check needs the gain: without a third output it is pushed for
  // the check alone.
  const int checkOnly = p.discrete && outputs < 3 ? 1 : 0;
  double* k = nullptr;
  if (outputs >= 3 || checkOnly) {
    pushDoubleMatrix(ctx, m, n, &k, nullptr);
    computeGain(p, s, k);
  }
  const bool holds = p.discrete ? discreteAnswerHolds(p, s, k) : continuousAnswerHolds(p, s);
  if (!holds) {
    popValues(ctx, 5 + outputs - 1 + checkOnly);
    return ErrorNoConvergence;
  }
  if (checkOnly) popValues(ctx, 1);
  dropValuesBelowTop(ctx, outputs - 1, 4);
  dropValuesBelowTop(ctx, outputs, nargin);
  reverseTopValues(ctx, outputs);
  return dropImaginaryPart(ctx);
}
