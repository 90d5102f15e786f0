// care and dare: the matrix H of order 2n (Hamiltonian for care,
// symplectic for dare) is built in a scratch value, brought to Schur form
// with its eigenvalues reordered so that the n stable ones come first, and
// X = U21 U11^-1 is read from the first n Schur vectors. That answer is
// refined by Newton's method and given only when it satisfies the equation
// to rounding level and stabilises the closed loop; otherwise the equation
// has no stabilising solution and the refusal says so. The symplectic
// matrix needs A^-1: where A is singular (or its answer fails), dare takes
// the doubling iteration, which does not invert A. All room is checked
// before the first push, so an overflow leaves the arguments as they were.
#include "numerics/linalg/riccati_builtin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/balance.h"
#include "numerics/linalg/elimination.h"
#include "numerics/linalg/finite_check.h"
#include "numerics/linalg/riccati_refine.h"
#include "numerics/linalg/schur.h"
#include "numerics/linalg/schur_reorder.h"
#include "numerics/linalg/spectrum.h"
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

// The tail of the data stack holds, after the Schur iteration's work and
// the balancing scales: L (re, im), dare's closed loop A - B K and its
// G = B R^-1 B', dare's gain (found with its answer), the refinement's
// workspace and the solvers' permutation.
struct Scratch {
  double *xRe, *xIm, *hRe, *hIm, *mm, *w, *uRe, *uIm, *work, *scale;
  double *lRe, *lIm, *loop, *g, *gain, *refine;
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

// Schur form of H with the stable eigenvalues first; false when the
// iteration fails, *complex set when T and U have imaginary parts. With
// `balance` H is balanced first (S^-1 H S with S a diagonal of powers of
// two, kept in s.scale): a badly scaled problem (weights of 1e-12 or 1e10
// beside ones) then keeps the small elements of its invariant subspace,
// whose basis is S U. Otherwise S = I.
bool orderedSchurForm(const Problem& p, const Scratch& s, bool* complex, bool balance) {
  const int order = 2 * p.n;
  if (!balance)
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

// dare's answers are checked, since a Schur basis that separates the
// stable eigenvalues badly gives a wrong X without any sign: the residual
// must vanish beside the sizes of the equation's terms, and X be symmetric
// when Q is.
constexpr double AnswerTolerance = 1e-10;
// care's normalised residual after Newton's steps: they reach rounding
// level (about 1e-15) on any problem with a stabilising solution; far
// above it the iteration has not found one.
constexpr double RefinedTolerance = 1e-8;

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

bool isSymmetric(const double* a, int n) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < i; j++)
      if (a[int64_t(i) * n + j] != a[int64_t(j) * n + i]) return false;
  return true;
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

// The refusal where no stabilising solution exists; `critical` when the
// Hamiltonian (symplectic) matrix has eigenvalues on the imaginary axis
// (unit circle), the cause that makes the equation unsolvable for every
// weighting.
int refuseNoStabilisingSolution(EngineContext* ctx, bool discrete, bool critical) {
  const char* text =
      !critical ? "No stabilising solution: A - B K cannot be made stable"
      : discrete
          ? "No stabilising solution: the symplectic matrix has eigenvalues on the unit circle"
          : "No stabilising solution: the Hamiltonian matrix has eigenvalues on the imaginary axis";
  return reportErrorByIdentifier(ctx, "Nuvex:badArg", -1, text, -1);
}

// The n selected eigenvalues of the ordered Schur form into L's scratch;
// true when any of the 2n lies on the stability boundary (within 1e-6 of
// the spectral radius, beyond what rounding of a Jordan pair moves).
bool keepSelectedEigenvalues(const Problem& p, const Scratch& s, bool complex) {
  const int order = 2 * p.n;
  double radius = 0, nearest = HUGE_VAL;
  for (int k = 0; k < order; k++) {
    const int64_t at = int64_t(k) * order + k;
    const double re = s.hRe[at], im = complex ? s.hIm[at] : 0;
    if (k < p.n) {
      s.lRe[k] = re;
      s.lIm[k] = im;
    }
    const double size = std::hypot(re, im);
    radius = std::fmax(radius, size);
    nearest = std::fmin(nearest, p.discrete ? std::fabs(size - 1) : std::fabs(re));
  }
  return !(nearest > 1e-6 * (p.discrete ? 1 : radius));
}

// care's answer in X refined by Newton's method: true when it then solves
// the equation to rounding level and makes the closed loop stable, whose
// eigenvalues are then in re, im.
bool refinedAnswerHolds(const ContinuousRiccati& c, const Scratch& s, bool far, double* re,
                        double* im) {
  const int64_t nn = int64_t(c.n) * c.n;
  if (!allFinite(s.xRe, nullptr, nn)) return false;
  const double residual = refineContinuousByNewton(c, s.xRe, s.refine, far);
  // The loop itself stays at the start of the workspace.
  if (!continuousClosedLoop(c, s.xRe, re, im, s.refine)) return false;
  double size = 0;
  for (int64_t k = 0; k < nn; k++) size = std::hypot(size, s.refine[k]);
  return spectralAbscissa(re, im, c.n) < -64 * 0x1p-52 * size && residual <= RefinedTolerance;
}

// True when m (order x order, row by row; destroyed) is singular to
// rounding: balanced by a diagonal similarity (so that weights of 1e12
// beside ones do not count as a scale, and the eigenvalues stay), Gaussian
// elimination with partial pivoting meets a pivot of at most 8 order eps
// times its largest element. The matrices tested have an eigenvalue at 0
// exactly when no stabilising solution can exist, and elimination finds it
// where the Schur form scatters a defective eigenvalue into a small ring
// that Newton's method then takes for a stable one. scale: order doubles.
bool singularToRounding(double* m, int order, double* scale) {
  auto at = [&](int i, int j) -> double& { return m[int64_t(i) * order + j]; };
  balanceMatrix(m, nullptr, order, scale);
  double largest = 0;
  for (int64_t k = 0; k < int64_t(order) * order; k++)
    largest = std::fmax(largest, std::fabs(m[k]));
  const double tiny = 8 * order * 0x1p-52 * largest;
  for (int j = 0; j < order; j++) {
    int pivot = j;
    for (int i = j + 1; i < order; i++)
      if (std::fabs(at(i, j)) > std::fabs(at(pivot, j))) pivot = i;
    const double head = at(pivot, j);
    if (!(std::fabs(head) > tiny)) return true;
    if (pivot != j)
      for (int c = j; c < order; c++) std::swap(at(j, c), at(pivot, c));
    for (int i = j + 1; i < order; i++) {
      const double f = at(i, j) / head;
      if (f != 0)
        for (int c = j + 1; c < order; c++) at(i, c) -= f * at(j, c);
    }
  }
  return false;
}

// Newton's method reaches a stabilising solution quadratically, but where
// the Hamiltonian has a defective eigenvalue on the imaginary axis it only
// creeps towards the boundary, halving X's distance to the limit each step
// while the residual falls with its square: then a second refinement still
// moves X by far more than rounding. X is kept as it was; s.g (unused by
// care) holds its copy.
bool convergesOnlyLinearly(const ContinuousRiccati& c, const Scratch& s) {
  const int64_t nn = int64_t(c.n) * c.n;
  std::copy(s.xRe, s.xRe + nn, s.g);
  refineContinuousByNewton(c, s.xRe, s.refine, false);
  double change = 0, size = 0;
  for (int64_t k = 0; k < nn; k++) {
    change = std::hypot(change, s.xRe[k] - s.g[k]);
    size = std::hypot(size, s.g[k]);
  }
  std::copy(s.g, s.g + nn, s.xRe);
  return !(change <= 1e-3 * size);
}

// The symplectic pencil [A 0; -Q I] - z [I G; 0 A'] has the eigenvalue 1:
// [A - I, -G; -Q, I - A'] is singular (built in U, G in H's storage).
bool symplecticHasUnitEigenvalue(const Problem& p, const Scratch& s) {
  const int n = p.n, m = p.m;
  const View g = rowsOf(s.hRe, n);
  setZero(g, n, n);
  multiplyByInverseR(p, s, p.b);
  addProduct(g, rowsOf(s.mm, m), rowsOf(p.b, m).transposed(), n, m, n, 1);
  const View p11{s.uRe, 2 * n, 1}, p12{s.uRe + n, 2 * n, 1};
  const View p21{s.uRe + int64_t(2) * n * n, 2 * n, 1};
  const View p22{s.uRe + int64_t(2) * n * n + n, 2 * n, 1};
  copyScaled(p11, rowsOf(p.a, n), n, n, 1);
  copyScaled(p12, g, n, n, -1);
  copyScaled(p21, rowsOf(p.q, n), n, n, -1);
  copyScaled(p22, rowsOf(p.a, n).transposed(), n, n, -1);
  for (int i = 0; i < n; i++) {
    p11.at(i, i) -= 1;
    p22.at(i, i) += 1;
  }
  return singularToRounding(s.uRe, 2 * n, s.scale);
}

// care: the Schur answer refined by Newton's method; where that fails (the
// Schur form can misplace eigenvalues that lie far closer to the imaginary
// axis than the largest), Newton's method from a stabilising start.
int solveContinuous(EngineContext* ctx, const Problem& p, const Scratch& s) {
  bool complex = false;
  buildHamiltonian(p, s);
  // The iteration can fail on the balanced matrix and converge on the
  // matrix as built (and the other way round for other problems).
  if (!orderedSchurForm(p, s, &complex, true)) {
    buildHamiltonian(p, s);
    if (!orderedSchurForm(p, s, &complex, false)) return ErrorNoConvergence;
  }
  const bool critical = keepSelectedEigenvalues(p, s, complex);
  solveForX(p, s, complex);
  std::fill(s.xIm, s.xIm + int64_t(p.n) * p.n, 0.0);
  const bool symmetric =
      isSymmetric(p.q, p.n) && (p.gramian ? isSymmetric(p.b, p.n) : !p.r || isSymmetric(p.r, p.m));
  const ContinuousRiccati c{p.a, p.b, p.q, p.r, p.s, p.n, p.m, p.gramian, symmetric};
  // The closed loop's eigenvalues into H's scratch.
  double *re = s.hRe, *im = s.hRe + p.n;
  if (refinedAnswerHolds(c, s, false, re, im)) {
    if (convergesOnlyLinearly(c, s)) return refuseNoStabilisingSolution(ctx, false, true);
    return StatusOk;
  }
  if (!startFromStabilisingGain(c, s.xRe, s.refine) || !refinedAnswerHolds(c, s, true, re, im))
    return refuseNoStabilisingSolution(ctx, false, critical);
  if (convergesOnlyLinearly(c, s)) return refuseNoStabilisingSolution(ctx, false, true);
  // L: the eigenvalues of the closed loop that X gives.
  std::copy(re, re + p.n, s.lRe);
  std::copy(im, im + p.n, s.lIm);
  return StatusOk;
}

// The closed loop A - B K of dare, its eigenvalues into L's scratch; true
// when they lie inside the unit circle.
bool discreteLoopIsStable(const Problem& p, const Scratch& s, const double* k) {
  const int n = p.n, m = p.m;
  const View loop = rowsOf(s.loop, n);
  copyScaled(loop, rowsOf(p.a, n), n, n, 1);
  addProduct(loop, rowsOf(p.b, m), rowsOf(const_cast<double*>(k), n), n, m, n, -1);
  if (!allFinite(s.loop, nullptr, int64_t(n) * n)) return false;
  if (!computeRealEigenvalues(s.loop, n, s.lRe, s.lIm, s.refine)) return false;
  return spectralRadius(s.lRe, s.lIm, n) < 1;
}

DiscreteRiccati discreteProblem(const Problem& p, const Scratch& s) {
  const bool symmetric = isSymmetric(p.q, p.n) && (!p.r || isSymmetric(p.r, p.m));
  return {p.a, p.b, p.q, p.r, s.g, p.n, p.m, symmetric};
}

// dare by the symplectic matrix's ordered Schur form, which needs A^-1;
// true when its answer holds and stabilises. The gain is left in k.
bool solveDiscreteBySchur(const Problem& p, const Scratch& s, double* k, bool* critical) {
  buildSymplectic(p, s);
  if (!allFinite(s.hRe, nullptr, 4 * int64_t(p.n) * p.n)) return false;
  bool complex = false;
  if (!orderedSchurForm(p, s, &complex, false)) return false;
  *critical = keepSelectedEigenvalues(p, s, complex);
  solveForX(p, s, complex);
  std::fill(s.xIm, s.xIm + int64_t(p.n) * p.n, 0.0);
  if (!allFinite(s.xRe, nullptr, int64_t(p.n) * p.n)) return false;
  refineDiscreteByNewton(discreteProblem(p, s), s.xRe, s.refine);
  computeGain(p, s, k);
  return discreteAnswerHolds(p, s, k) && discreteLoopIsStable(p, s, k);
}

// dare: the Schur answer where A can be inverted and it holds; otherwise
// the doubling iteration, which needs no A^-1 (a pure delay has A
// singular). L then holds the closed loop's eigenvalues.
int solveDiscrete(EngineContext* ctx, const Problem& p, const Scratch& s, double* k) {
  bool critical = false;
  if (symplecticHasUnitEigenvalue(p, s)) return refuseNoStabilisingSolution(ctx, true, true);
  if (solveDiscreteBySchur(p, s, k, &critical)) return StatusOk;

  const int n = p.n, m = p.m;
  const View g = rowsOf(s.g, n);
  setZero(g, n, n);
  multiplyByInverseR(p, s, p.b);
  addProduct(g, rowsOf(s.mm, m), rowsOf(p.b, m).transposed(), n, m, n, 1);
  std::fill(s.xIm, s.xIm + int64_t(n) * n, 0.0);
  const DiscreteRiccati d = discreteProblem(p, s);
  if (!solveDiscreteByDoubling(d, s.xRe, s.refine))
    return refuseNoStabilisingSolution(ctx, true, critical);
  refineDiscreteByNewton(d, s.xRe, s.refine);
  computeGain(p, s, k);
  if (!discreteAnswerHolds(p, s, k) || !discreteLoopIsStable(p, s, k))
    return refuseNoStabilisingSolution(ctx, true, critical);
  return StatusOk;
}

}  // namespace

int natives::riccatiEquation(EngineContext* ctx, int nargin, int nargout, void* data) {
  Problem p;
  int st = readProblem(ctx, nargin, nargout, reinterpret_cast<intptr_t>(data) == 'd', &p);
  if (st != 0) return st;
  const int n = p.n, m = p.m, outputs = nargout < 1 ? 1 : nargout;
  const int64_t nn = int64_t(n) * n, nm = int64_t(n) * m;
  // NaN or Inf elements: the Schur iteration would fail on them ("Algorithm
  // does not converge"); so, too, where it would not be reached.
  if (!allFinite(p.a, nullptr, nn) || !allFinite(p.b, nullptr, p.gramian ? nn : nm) ||
      !allFinite(p.q, nullptr, nn) || (p.r && !allFinite(p.r, nullptr, int64_t(m) * m)) ||
      (p.s && !allFinite(p.s, nullptr, nm)))
    return ErrorNoConvergence;
  const int64_t refine = getRiccatiRefineWorkspaceSize(n, m);
  const int64_t tail = 6 * int64_t(n) + 2 * nn + nm + refine + (m > n ? m : n) / 2 + 1;
  // The tail is taken by an int count of cells.
  if (tail > INT32_MAX) return ErrorOutOfMemory;
  st = reserveRoom(ctx, 7, 18 * nn + 3 * nm + int64_t(m) * m + 2 * int64_t(n) + tail);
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
  s.lRe = s.scale + 2 * int64_t(n);
  s.lIm = s.lRe + n;
  s.loop = s.lIm + n;
  s.g = s.loop + nn;
  s.gain = s.g + nn;
  s.refine = s.gain + nm;
  s.perm = reinterpret_cast<int32_t*>(s.refine + refine);
  st = p.discrete ? solveDiscrete(ctx, p, s, s.gain) : solveContinuous(ctx, p, s);
  if (st != 0) {
    popValues(ctx, 5);
    return st;
  }
  bool complexL = false;
  for (int i = 0; i < n; i++) complexL = complexL || s.lIm[i] != 0;
  if (outputs >= 2) {
    double *lRe = nullptr, *lIm = nullptr;
    pushDoubleMatrix(ctx, n, 1, &lRe, complexL ? &lIm : nullptr);
    std::memcpy(lRe, s.lRe, size_t(n) * 8);
    if (complexL) std::memcpy(lIm, s.lIm, size_t(n) * 8);
  }
  if (outputs >= 3) {
    double* k = nullptr;
    pushDoubleMatrix(ctx, m, n, &k, nullptr);
    if (p.discrete)
      std::memcpy(k, s.gain, size_t(nm) * 8);
    else
      computeGain(p, s, k);
  }
  dropValuesBelowTop(ctx, outputs - 1, 4);
  dropValuesBelowTop(ctx, outputs, nargin);
  reverseTopValues(ctx, outputs);
  return dropImaginaryPart(ctx);
}
