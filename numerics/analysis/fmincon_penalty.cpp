// fmincon's penalty: the squared violations of the linear constraints and
// of the bounds at a point, added to the objective with a weight that grows
// while the constraints are not met.
#include <algorithm>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/optimization_solvers.h"

namespace {

// A real double matrix argument; rows = 0 when absent or [].
struct Given {
  int rows = 0, columns = 0;
  const double* re = nullptr;
};

int readGiven(EngineContext* ctx, const SolverArguments& args, int i, Given* g) {
  if (!args.given(i)) return 0;
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  if (getDoubleMatrix(ctx, args.depth(i), &rows, &columns, &re, &im) != 0 || im != nullptr)
    return ErrorWrongType;
  if (rows == 0 || columns == 0) return 0;
  g->rows = rows;
  g->columns = columns;
  g->re = re;
  return 0;
}

// One violation r of a constraint whose terms have the size `size`.
void addViolation(PenaltyParts* parts, double r, double size) {
  parts->penalty += r * r;
  parts->scale += size * size;
  // |r| never exceeds size; an infinite one (a bound nothing meets) counts 1.
  if (r != 0) parts->relative += std::isfinite(r / size) ? (r / size) * (r / size) : 1;
}

// The rows of M x - c (c optional: one row per row of M, one column) that
// count: the positive ones for an inequality, all for an equation.
int addLinear(EngineContext* ctx, const SolverArguments& args, int m, const double* x, int n,
              bool equation, PenaltyParts* parts) {
  Given a, c;
  int st = readGiven(ctx, args, m, &a);
  if (st == 0) st = readGiven(ctx, args, m + 1, &c);
  if (st != 0 || a.rows == 0) return st;
  if (a.columns > n) return ErrorBadSize;
  if (c.rows != 0) {
    if (c.columns > 1) return ErrorBadSize;
    if (c.rows != a.rows) return ErrorIncompatibleSize;
  }
  for (int i = 0; i < a.rows; i++) {
    double r = 0, size = 0;
    for (int j = 0; j < a.columns; j++) {
      r += a.re[i * a.columns + j] * x[j];
      size += std::fabs(a.re[i * a.columns + j] * x[j]);
    }
    if (c.rows != 0) {
      r -= c.re[i];
      size += std::fabs(c.re[i]);
    }
    addViolation(parts, equation || r > 0 ? r : 0, size);
  }
  return 0;
}

// Each bound given that x passes (lower: sign 1, upper: sign -1).
int addBound(EngineContext* ctx, const SolverArguments& args, int i, double sign, const double* x,
             int n, PenaltyParts* parts) {
  Given b;
  int st = readGiven(ctx, args, i, &b);
  if (st != 0 || b.rows == 0) return st;
  int count = b.rows * b.columns;
  if (count > n) return ErrorBadSize;
  for (int k = 0; k < count; k++) {
    // A NaN bound, a lower one of -Inf and an upper one of +Inf are none.
    if (std::isnan(b.re[k]) || sign * b.re[k] == -HUGE_VAL) continue;
    double r = sign * (b.re[k] - x[k]);
    addViolation(parts, r > 0 ? r : 0, std::fabs(b.re[k]) + std::fabs(x[k]));
  }
  return 0;
}

// The elements of a bound argument that apply to the n elements of x.
const double* boundElements(EngineContext* ctx, const SolverArguments& args, int i, int n,
                            int* count) {
  Given g;
  *count = 0;
  if (readGiven(ctx, args, i, &g) != 0 || g.rows == 0) return nullptr;
  *count = std::min(g.rows * g.columns, n);
  return g.re;
}

}  // namespace

void readSolverBounds(EngineContext* ctx, const SolverArguments& args, int n, SolverBounds* b) {
  b->lower = boundElements(ctx, args, 6, n, &b->lowerCount);
  b->upper = boundElements(ctx, args, 7, n, &b->upperCount);
}

void clampToBounds(const SolverBounds& b, double* x, int n) {
  // fmax and fmin leave x alone where a bound is NaN.
  for (int k = 0; k < std::min(b.lowerCount, n); k++) x[k] = std::fmax(x[k], b.lower[k]);
  for (int k = 0; k < std::min(b.upperCount, n); k++) x[k] = std::fmin(x[k], b.upper[k]);
}

int linearAndBoundPenalty(EngineContext* ctx, const SolverArguments& args, const double* x, int n,
                          PenaltyParts* parts) {
  *parts = PenaltyParts{};
  int st = addLinear(ctx, args, 2, x, n, false, parts);
  if (st == 0) st = addLinear(ctx, args, 4, x, n, true, parts);
  if (st == 0) st = addBound(ctx, args, 6, 1, x, n, parts);
  if (st == 0) st = addBound(ctx, args, 7, -1, x, n, parts);
  return st;
}
