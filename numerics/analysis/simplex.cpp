// The two-phase simplex method with a dense basis inverse updated in
// product form. Against cycling, a run of degenerate pivots switches to
// Bland's rule (the smallest eligible variable enters, ties in the ratio
// test go to the smallest basic variable) until a pivot moves again; the
// right-hand side is never changed, so the answer is that of the problem
// given.
#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/analysis/linear_program.h"

namespace {

bool isArtificial(const SimplexTableau& t, int j) { return j >= t.n + t.m; }
bool isFreeStructural(const SimplexTableau& t, int j) { return j < t.n && t.freeFlags[j] != 0; }

// v . a_j, with a_j the column of variable j.
double dotColumn(const SimplexTableau& t, const double* v, int j) {
  if (j < t.n) {
    double s = 0;
    for (int i = 0; i < t.m; i++) s += v[i] * t.a[int64_t(i) * t.n + j];
    return s;
  }
  if (isArtificial(t, j)) return v[t.artificialRow[j - t.n - t.m]];
  return v[j - t.n] * t.slackSign[j - t.n];
}

const double* binvRow(const SimplexTableau& t, int i) { return t.binv + int64_t(i) * t.m; }

// Row i of B^-1 times b: the value of the basic variable of row i.
double basicValue(const SimplexTableau& t, int i) {
  const double* r = binvRow(t, i);
  double s = 0;
  for (int k = 0; k < t.m; k++) s += r[k] * t.b[k];
  return s;
}

// t.column = B^-1 a_j.
void computeColumn(SimplexTableau& t, int j) {
  for (int r = 0; r < t.m; r++) t.column[r] = dotColumn(t, binvRow(t, r), j);
}

double costOf(const SimplexTableau& t, const double* f, int j) {
  if (!f) return isArtificial(t, j) ? -1.0 : 0.0;
  return j < t.n ? f[j] : 0.0;
}

// The simplex multipliers y = c_B' B^-1, into t.column.
void computeMultipliers(SimplexTableau& t, const double* f) {
  double* y = t.column;
  for (int i = 0; i < t.m; i++) y[i] = 0;
  for (int r = 0; r < t.m; r++) {
    const double c = costOf(t, f, t.basic[r]);
    if (c == 0) continue;
    const double* row = binvRow(t, r);
    for (int i = 0; i < t.m; i++) y[i] += c * row[i];
  }
}

// Below this fraction of the scale of its terms (dotScale), a reduced cost
// or an entry of B^-1 a_j is the rounding of a zero: as a pivot it
// would take a step of 1e17 where the problem has no bound, and as a cost
// it would claim a direction unbounded where none improves.
constexpr double RoundingLevel = 1e-11;

// The scale of v . a_j where v is a row of B^-1 or the multipliers, both
// carrying the rounding of every update: the sum of |v_i| times the largest
// |a_ij| (1 for the unit column of a slack or artificial variable).
double dotScale(const SimplexTableau& t, const double* v, int j) {
  double sum = 0, largest = j < t.n ? 0 : 1;
  for (int i = 0; i < t.m; i++) {
    sum += std::fabs(v[i]);
    if (j < t.n) largest = std::fmax(largest, std::fabs(t.a[int64_t(i) * t.n + j]));
  }
  return sum * largest;
}

struct Entering {
  int position = -1;
  bool decreasing = false;
};

// The entering variable: the largest reduced cost, or with bland the
// eligible variable of smallest index.
Entering price(SimplexTableau& t, const double* f, bool bland) {
  computeMultipliers(t, f);
  Entering e;
  double best = 0;
  for (int p = 0; p < t.nonBasicCount; p++) {
    const int j = t.nonBasic[p];
    if (f && isArtificial(t, j)) continue;
    double r = costOf(t, f, j) - dotColumn(t, t.column, j);
    if (std::fabs(r) <= RoundingLevel * (std::fabs(costOf(t, f, j)) + dotScale(t, t.column, j)))
      r = 0;
    if (bland) {
      const bool up = r > 0, down = isFreeStructural(t, j) && r < 0;
      if ((up || down) && (e.position < 0 || j < t.nonBasic[e.position])) e = {p, down};
      continue;
    }
    if (r > best) {
      best = r;
      e = {p, false};
    } else if (isFreeStructural(t, j) && -r > best) {
      best = -r;
      e = {p, true};
    }
  }
  return e;
}

// The leaving row for the entering column in t.column, -1 when none limits
// the step; step receives the step length.
int ratioTest(const SimplexTableau& t, int entering, bool decreasing, bool phase2, bool bland,
              double* step) {
  int row = -1;
  double bestRatio = 0;
  for (int i = 0; i < t.m; i++) {
    const int j = t.basic[i];
    if (isFreeStructural(t, j)) continue;
    // An artificial variable left basic in phase 2 stands at 0 in a
    // redundant row: any entry that would move it, of either sign, stops
    // the step at 0 and takes it out of the basis.
    const bool artificial = phase2 && isArtificial(t, j);
    const double alpha = t.column[i];
    if (!artificial && (decreasing ? !(alpha < 0) : !(alpha > 0))) continue;
    if (!(std::fabs(alpha) > RoundingLevel * dotScale(t, binvRow(t, i), entering))) continue;
    const double ratio = artificial ? 0 : basicValue(t, i) / alpha;
    const bool tie = row >= 0 && ratio == bestRatio && bland && j < t.basic[row];
    if (row < 0 || tie || (decreasing ? ratio > bestRatio : ratio < bestRatio)) {
      row = i;
      bestRatio = ratio;
    }
  }
  *step = decreasing ? -bestRatio : bestRatio;
  return row;
}

int pivotStep(SimplexTableau& t, const double* f, bool bland) {
  const Entering e = price(t, f, bland);
  if (e.position < 0) return SimplexOptimal;
  const int entering = t.nonBasic[e.position];
  computeColumn(t, entering);
  double step = 0;
  const int row = ratioTest(t, entering, e.decreasing, f != nullptr, bland, &step);
  if (row < 0) return SimplexUnbounded;
  exchangeSimplexBasis(t, e.position, row);
  return step > 0 ? SimplexPivoted : SimplexDegenerate;
}

// Pivots until optimal or unbounded, at most limit calls of the pivot step.
int runPhase(SimplexTableau& t, const double* f, int limit) {
  int degenerate = 0;
  for (int iteration = 0; iteration < limit; iteration++) {
    switch (pivotStep(t, f, degenerate > t.m + t.n)) {
      case SimplexOptimal:
        return LinearProgramOptimal;
      case SimplexUnbounded:
        return LinearProgramUnbounded;
      case SimplexPivoted:
        degenerate = 0;
        break;
      default:
        degenerate++;
    }
  }
  return LinearProgramIterationLimit;
}

// Drives an artificial variable still basic in row i out of the basis after
// phase 1. False when its value shows the problem infeasible. The entering
// variable is the one whose entry in the row is largest against the scale
// of its terms: an entry at the rounding level of a zero would blow the
// basis up. When none is above that level the row is redundant (a
// combination of others, as an equation written as two inequalities makes
// one) and the artificial variable stays basic at 0; phase 2 keeps it there.
bool replaceArtificial(SimplexTableau& t, int i) {
  const double* r = binvRow(t, i);
  double value = 0, scale = 0;
  for (int k = 0; k < t.m; k++) {
    value += r[k] * t.b[k];
    scale += std::fabs(r[k] * t.b[k]);
  }
  // Relative to the terms summed, so that rounding alone never makes a
  // feasible problem of large numbers infeasible.
  if (!(value < 2.220446049250313e-15 * std::fmax(1.0, scale))) return false;
  int chosen = -1;
  double best = RoundingLevel;
  for (int p = 0; p < t.nonBasicCount; p++) {
    const int j = t.nonBasic[p];
    if (isArtificial(t, j)) continue;
    const double size = dotScale(t, r, j);
    if (!(size > 0)) continue;
    const double relative = std::fabs(dotColumn(t, r, j)) / size;
    if (relative > best) {
      best = relative;
      chosen = p;
    }
  }
  if (chosen < 0) return true;
  computeColumn(t, t.nonBasic[chosen]);
  exchangeSimplexBasis(t, chosen, i);
  return true;
}

void dropArtificialNonBasics(SimplexTableau& t) {
  int kept = 0;
  for (int p = 0; p < t.nonBasicCount; p++)
    if (!isArtificial(t, t.nonBasic[p])) t.nonBasic[kept++] = t.nonBasic[p];
  t.nonBasicCount = kept;
}

void fill(double* x, int n, double v) {
  for (int j = 0; j < n; j++) x[j] = v;
}

// Starting basis: slacks, with an artificial variable in each row whose
// right-hand side was negative (the row is negated first).
void startTableau(SimplexTableau& t, double* a, double* b, int32_t* slackSign,
                  int32_t* artificialRow) {
  const int m = t.m, n = t.n;
  t.artificialCount = 0;
  t.nonBasicCount = n;
  for (int j = 0; j < n; j++) t.nonBasic[j] = j;
  for (int i = 0; i < m; i++) {
    slackSign[i] = 1;
    t.basic[i] = n + i;
    if (b[i] < 0) {
      for (int j = 0; j < n; j++) a[int64_t(i) * n + j] = -a[int64_t(i) * n + j];
      b[i] = -b[i];
      slackSign[i] = -1;
      artificialRow[t.artificialCount] = i;
      t.basic[i] = n + m + t.artificialCount++;
      t.nonBasic[t.nonBasicCount++] = n + i;
    }
  }
  for (int64_t k = 0; k < int64_t(m) * m; k++) t.binv[k] = 0;
  for (int i = 0; i < m; i++) t.binv[int64_t(i) * m + i] = 1;
}

}  // namespace

int runLinearProgramSimplex(double* a, double* b, const double* f, const uint8_t* freeFlags, int m,
                            int n, double* x, double* work) {
  SimplexTableau t{};
  t.a = a;
  t.b = b;
  t.freeFlags = freeFlags;
  t.m = m;
  t.n = n;
  t.binv = work;
  t.column = work + int64_t(m) * m;
  int32_t* ints = reinterpret_cast<int32_t*>(t.column + m);
  t.basic = ints;
  t.nonBasic = ints + m;
  int32_t* slackSign = t.nonBasic + n + m;
  int32_t* artificialRow = slackSign + m;
  t.slackSign = slackSign;
  t.artificialRow = artificialRow;
  startTableau(t, a, b, slackSign, artificialRow);

  if (t.artificialCount > 0) {
    const int outcome = runPhase(t, nullptr, 100 * m);
    if (outcome != LinearProgramOptimal) return outcome;
    for (int i = 0; i < m; i++)
      if (isArtificial(t, t.basic[i]) && !replaceArtificial(t, i)) return LinearProgramInfeasible;
    dropArtificialNonBasics(t);
  }
  const int outcome = runPhase(t, f, 100 * m + 1);
  if (outcome != LinearProgramOptimal) return outcome;
  fill(x, n, 0);
  for (int i = 0; i < m; i++)
    if (t.basic[i] < n) x[t.basic[i]] = basicValue(t, i);
  return LinearProgramOptimal;
}

int64_t simplexWorkspaceCells(int m, int n) {
  const int64_t ints = 4 * int64_t(m) + n;
  return int64_t(m) * m + m + (ints + 1) / 2;
}

void exchangeSimplexBasis(SimplexTableau& t, int position, int row) {
  const int32_t entering = t.nonBasic[position];
  t.nonBasic[position] = t.basic[row];
  t.basic[row] = entering;
  double* d = t.column;
  const double x = -1 / d[row];
  for (int i = 0; i < t.m; i++) d[i] *= x;
  d[row] = -x;
  const double* pivotRow = binvRow(t, row);
  for (int i = 0; i < t.m; i++) {
    if (i == row || d[i] == 0) continue;
    double* r = t.binv + int64_t(i) * t.m;
    for (int k = 0; k < t.m; k++) r[k] += d[i] * pivotRow[k];
  }
  double* r = t.binv + int64_t(row) * t.m;
  for (int k = 0; k < t.m; k++) r[k] *= d[row];
}

int selectSimplexPivot(SimplexTableau& t, const double* f) { return pivotStep(t, f, false); }

bool reportLinearProgramOutcome(int outcome, double* x, int n) {
  switch (outcome) {
    case LinearProgramInfeasible:
      fill(x, n, std::numeric_limits<double>::quiet_NaN());
      return true;
    case LinearProgramUnbounded:
      fill(x, n, std::numeric_limits<double>::infinity());
      return true;
    default:
      return outcome != LinearProgramIterationLimit;
  }
}
