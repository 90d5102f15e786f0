// Bounds of a linear program turned into the simplex's standard form:
// shifts for lower bounds, sign flips for upper bounds alone, an extra row
// for each doubly bounded variable; free variables are flagged.
#include "numerics/analysis/linear_program.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Bytes of flags rounded up to whole cells.
int64_t flagCells(int n) { return (2 * int64_t(n) + 7) / 8; }

struct Transformed {
  double* a;  // (m + n) x n
  double* b;  // m + n
  double* f;
  double* shift;
  double* xs;
  double* rowScale;     // m + n
  double* columnScale;  // n
  uint8_t* freeFlags;
  uint8_t* negated;
  double* simplexWork;
};

Transformed layOut(double* work, int m, int n) {
  const int64_t rows = int64_t(m) + n;
  Transformed t;
  t.a = work;
  t.b = t.a + rows * n;
  t.f = t.b + rows;
  t.shift = t.f + n;
  t.xs = t.shift + n;
  t.rowScale = t.xs + n;
  t.columnScale = t.rowScale + rows;
  t.freeFlags = reinterpret_cast<uint8_t*>(t.columnScale + n);
  t.negated = t.freeFlags + n;
  t.simplexWork = t.columnScale + n + flagCells(n);
  return t;
}

// b -= v A(:, j) over the first rows rows; with flip, column j is negated.
void moveColumn(Transformed& t, int n, int rows, int j, double v, bool flip) {
  for (int i = 0; i < rows; i++) {
    double& aij = t.a[int64_t(i) * n + j];
    t.b[i] -= v * aij;
    if (flip) aij = -aij;
  }
}

// Applies the bounds of every variable; returns the row count, or -1 when a
// bound alone makes the problem infeasible (a lower bound of +Inf or an
// upper bound of -Inf).
int applyBounds(Transformed& t, int m, int n, const double* lb, int lbCount, const double* ub,
                int ubCount) {
  int rows = m;
  for (int j = 0; j < n; j++) {
    const double lo = j < lbCount ? lb[j] : -kInf;
    const double hi = j < ubCount ? ub[j] : kInf;
    const bool hasLo = !std::isnan(lo) && lo != -kInf;
    const bool hasHi = !std::isnan(hi) && hi != kInf;
    if ((hasLo && lo == kInf) || (hasHi && hi == -kInf)) return -1;
    t.freeFlags[j] = 0;
    t.negated[j] = 0;
    t.shift[j] = 0;
    if (hasLo) {
      t.shift[j] = lo;
      moveColumn(t, n, rows, j, lo, false);
      if (hasHi) {
        double* row = t.a + int64_t(rows) * n;
        for (int k = 0; k < n; k++) row[k] = 0;
        row[j] = 1;
        t.b[rows++] = hi - lo;
      }
    } else if (hasHi) {
      t.shift[j] = hi;
      t.negated[j] = 1;
      moveColumn(t, n, rows, j, hi, true);
      t.f[j] = -t.f[j];
    } else {
      t.freeFlags[j] = 1;
    }
  }
  return rows;
}

// Scale exponents stay within this: 2^1000 and its inverse are doubles,
// and no scaled right side or cost may overflow.
constexpr int ScaleLimit = 1000;

// The exponent of the power of two nearest 1 / sqrt(largest x smallest)
// of the magnitudes seen (0 when there were none), capped so that x 2^e
// stays finite for the value cap (0 for no cap).
int centringExponent(double largest, double smallest, double cap) {
  if (!(largest > 0)) return 0;
  int e = -(std::ilogb(largest) + std::ilogb(smallest)) / 2;
  if (cap > 0 && std::isfinite(cap)) e = std::min(e, ScaleLimit - std::ilogb(cap));
  return std::max(-ScaleLimit, std::min(ScaleLimit, e));
}

// |a_ij| r_i c_j over a row (across the columns) or a column (down the
// rows): the largest and smallest non-zero magnitudes.
struct Spread {
  double largest = 0, smallest = kInf;
  void see(double v) {
    v = std::fabs(v);
    if (v == 0 || !std::isfinite(v)) return;
    largest = std::fmax(largest, v);
    smallest = std::fmin(smallest, v);
  }
};

// Rows and columns scaled by powers of two (exactly) so that the non-zeros
// of A lie near 1: a few sweeps of geometric-mean scaling, then each row
// divided by its largest entry. The simplex's tolerances are relative to
// the entries of A, so a row that is small but exact (coefficients of
// 1e-5 beside rows of 1e5) keeps its weight rather than falling below
// them. x = C x'', A'' = R A C, b'' = R b, f'' = C f.
void scaleProblem(Transformed& t, int rows, int n) {
  for (int i = 0; i < rows; i++) t.rowScale[i] = 1;
  for (int j = 0; j < n; j++) t.columnScale[j] = 1;
  auto entry = [&](int i, int j) {
    return t.a[int64_t(i) * n + j] * t.rowScale[i] * t.columnScale[j];
  };
  for (int sweep = 0; sweep <= 4; sweep++) {
    const bool last = sweep == 4;
    for (int i = 0; i < rows; i++) {
      Spread s;
      for (int j = 0; j < n; j++) s.see(entry(i, j));
      const int e = centringExponent(s.largest, last ? s.largest : s.smallest,
                                     std::fabs(t.b[i] * t.rowScale[i]));
      t.rowScale[i] = std::ldexp(t.rowScale[i], e);
    }
    for (int j = 0; j < n && !last; j++) {
      Spread s;
      for (int i = 0; i < rows; i++) s.see(entry(i, j));
      const int e = centringExponent(s.largest, s.smallest, std::fabs(t.f[j] * t.columnScale[j]));
      t.columnScale[j] = std::ldexp(t.columnScale[j], e);
    }
  }
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < n; j++) t.a[int64_t(i) * n + j] = entry(i, j);
    t.b[i] *= t.rowScale[i];
  }
  for (int j = 0; j < n; j++) t.f[j] *= t.columnScale[j];
}

// The answer meets A x <= b and x <= ub up to the rounding of the terms
// summed (a relative 1e-9): a last check that no step of the solve has
// bent the problem.
bool satisfiesConstraints(const double* a, const double* b, int m, int n, const double* ub,
                          int ubCount, const double* x) {
  constexpr double Slack = 1e-9;
  for (int i = 0; i < m; i++) {
    double sum = -b[i], size = std::fabs(b[i]);
    for (int j = 0; j < n; j++) {
      const double term = a[int64_t(i) * n + j] * x[j];
      sum += term;
      size += std::fabs(term);
    }
    if (sum > Slack * size) return false;
  }
  for (int j = 0; j < ubCount && j < n; j++)
    if (x[j] - ub[j] > Slack * (std::fabs(x[j]) + std::fabs(ub[j]))) return false;
  return true;
}

}  // namespace

int64_t linearProgramWorkspaceCells(int m, int n) {
  const int64_t rows = int64_t(m) + n;
  return rows * n + 2 * rows + 4 * int64_t(n) + flagCells(n) + simplexWorkspaceCells(int(rows), n);
}

bool solveLinearProgram(const double* a, const double* b, const double* f, int m, int n,
                        const double* lb, int lbCount, const double* ub, int ubCount, double* x,
                        double* work) {
  Transformed t = layOut(work, m, n);
  for (int64_t k = 0; k < int64_t(m) * n; k++) t.a[k] = a[k];
  bool infeasible = false;
  for (int i = 0; i < m; i++) {
    // A right-hand side of +Inf constrains nothing (0 <= 0 in its place:
    // the simplex would take Inf for a finite bound); -Inf nothing meets.
    t.b[i] = b[i] == kInf ? 0 : b[i];
    if (b[i] == kInf)
      for (int j = 0; j < n; j++) t.a[int64_t(i) * n + j] = 0;
    if (b[i] == -kInf) infeasible = true;
  }
  for (int j = 0; j < n; j++) t.f[j] = f[j];
  const int rows = infeasible ? -1 : applyBounds(t, m, n, lb, lbCount, ub, ubCount);
  if (rows >= 0) scaleProblem(t, rows, n);
  const int outcome =
      rows < 0 ? int(LinearProgramInfeasible)
               : runLinearProgramSimplex(t.a, t.b, t.f, t.freeFlags, rows, n, t.xs, t.simplexWork);
  if (outcome != LinearProgramOptimal) return reportLinearProgramOutcome(outcome, x, n);
  for (int j = 0; j < n; j++) t.xs[j] *= t.columnScale[j];
  for (int j = 0; j < n; j++) x[j] = t.negated[j] ? t.shift[j] - t.xs[j] : t.shift[j] + t.xs[j];
  return satisfiesConstraints(a, b, m, n, ub, ubCount, x);
}
