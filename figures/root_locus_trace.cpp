// Root-locus branch tracing: adaptive steps in the normalised gain, root
// matching between steps, real-axis break points and window clipping.
#include "figures/root_locus_trace.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "numerics/linalg/polynomial_roots.h"

namespace {

constexpr int MaxLevels = 10;
constexpr double StepSize = 0.02;
// The smallest step: the base step halved at each of the deeper levels
// (the last level's step taken with a little room for rounding).
constexpr double SmallestStep = StepSize / (1 << (MaxLevels - 1)) * (1 - 1e-9);
constexpr double LastStepStart = 0.995;
constexpr double NoCost = 1e9;
constexpr double BackOffRatio = 100;
constexpr double BreakTolerance = 1e-9;
constexpr double SameSpot = 0.0002;  // of the window's width and height
// The tail towards t = 1 halves the remaining step no further than this.
constexpr double TailLimit = 1e-15;

double distanceL1(double ar, double ai, double br, double bi) {
  return std::fabs(ar - br) + std::fabs(ai - bi);
}

// The sign rule: a root above the real axis is not paired with one below.
bool oppositeSides(double im1, double im2) { return im1 * im2 < 0; }

// Conjugates up to rounding (the root finder gives pairs exactly, a
// matching may see them from different steps).
bool areConjugates(double re1, double im1, double re2, double im2) {
  return im1 != 0 && std::fabs(re1 - re2) <= BreakTolerance * (1 + std::fabs(re1)) &&
         std::fabs(im1 + im2) <= BreakTolerance * (1 + std::fabs(im1));
}

// The new root that is the conjugate of new root j, -1 when none.
int findConjugate(const double* re, const double* im, int count, int j) {
  for (int k = 0; k < count; k++)
    if (k != j && areConjugates(re[j], im[j], re[k], im[k])) return k;
  return -1;
}

double largestComplexMove(const double* oldRe, const double* oldIm, const double* newRe,
                          const double* newIm, int newCount, const double* assignment) {
  double largest = 0;
  for (int j = 0; j < newCount; j++) {
    const int i = int(assignment[j]);
    if (i < 0 || (newIm[j] == 0 && oldIm[i] == 0)) continue;
    const double d = distanceL1(oldRe[i], oldIm[i], newRe[j], newIm[j]);
    if (d > largest) largest = d;
  }
  return largest;
}

bool anyNaN(const double* re, const double* im, int count) {
  for (int k = 0; k < count; k++)
    if (std::isnan(re[k]) || std::isnan(im[k])) return true;
  return false;
}

// One pass of the greedy assignment: the nearest free pair (new roots in the
// outer loop, the first on ties) while one is left; `signRule` excludes pairs
// on opposite sides of the real axis.
void assignNearestPairs(const double* oldRe, const double* oldIm, int oldCount, const double* newRe,
                        const double* newIm, int newCount, double* assignment, double* used,
                        bool signRule, int* assigned, double* total) {
  const int wanted = newCount < oldCount ? newCount : oldCount;
  while (*assigned < wanted) {
    int bestNew = -1, bestOld = -1;
    double best = std::numeric_limits<double>::infinity();
    for (int j = 0; j < newCount; j++) {
      if (assignment[j] >= 0) continue;
      for (int i = 0; i < oldCount; i++) {
        if (used[i] != 0 || (signRule && oppositeSides(oldIm[i], newIm[j]))) continue;
        const double d = distanceL1(oldRe[i], oldIm[i], newRe[j], newIm[j]);
        if (d < best) best = d, bestNew = j, bestOld = i;
      }
    }
    if (bestNew < 0) return;
    assignment[bestNew] = bestOld;
    used[bestOld] = 1;
    *total += best;
    ++*assigned;
  }
}

bool allFinite(const double* re, const double* im, int count) {
  for (int k = 0; k < count; k++)
    if (!std::isfinite(re[k]) || !std::isfinite(im[k])) return false;
  return true;
}

// The costs of giving new root j the branch of old root i, row by row:
// their distance, and a penalty above any sum of distances where the pair
// lies on both sides of the real axis, so that the fewest such pairs are
// taken.
void fillPairCosts(const double* oldRe, const double* oldIm, int oldCount, const double* newRe,
                   const double* newIm, int newCount, double* cost) {
  double far = 0;
  for (int j = 0; j < newCount; j++)
    for (int i = 0; i < oldCount; i++) {
      const double d = distanceL1(oldRe[i], oldIm[i], newRe[j], newIm[j]);
      cost[int64_t(j) * oldCount + i] = d;
      far = std::fmax(far, d);
    }
  const double penalty = 2 * newCount * far + 1;
  for (int j = 0; j < newCount; j++)
    for (int i = 0; i < oldCount; i++)
      if (oppositeSides(oldIm[i], newIm[j])) cost[int64_t(j) * oldCount + i] += penalty;
}

// Where every row's cheapest column is a different one, that choice is the
// assignment of least total cost (no row can do better): the usual case of
// roots that moved a little, found in rows x columns steps. False when two
// rows share their cheapest column. taken: columns doubles.
bool assignRowMinima(int rows, int columns, const double* cost, double* taken, double* assignment) {
  for (int k = 0; k < columns; k++) taken[k] = 0;
  for (int j = 0; j < rows; j++) {
    const double* row = cost + int64_t(j) * columns;
    int best = 0;
    for (int k = 1; k < columns; k++)
      if (row[k] < row[best]) best = k;
    if (taken[best] != 0) return false;
    taken[best] = 1;
    assignment[j] = best;
  }
  return true;
}

// The assignment of least total cost of `rows` new roots to `columns` old
// roots (rows <= columns), the costs given row by row: the Hungarian method
// with row and column potentials, rows^2 x columns steps at most whatever
// the roots.
// assignment[j] receives the old root of new root j.
void assignLeastCost(int rows, int columns, const double* cost, double* work, double* assignment) {
  double* u = work;                   // rows + 1 row potentials
  double* v = u + rows + 1;           // columns + 1 column potentials
  double* owner = v + columns + 1;    // the row (from 1) holding column j, 0 none
  double* way = owner + columns + 1;  // the column before j on the augmenting path
  double* least = way + columns + 1;  // the smallest reduced cost reaching column j
  double* visited = least + columns + 1;
  for (int k = 0; k <= rows; k++) u[k] = 0;
  for (int k = 0; k <= columns; k++) v[k] = owner[k] = way[k] = 0;
  for (int row = 1; row <= rows; row++) {
    owner[0] = row;
    int column = 0;
    for (int k = 0; k <= columns; k++) least[k] = INFINITY, visited[k] = 0;
    do {
      visited[column] = 1;
      const int r = int(owner[column]);
      double delta = INFINITY;
      int next = 0;
      for (int k = 1; k <= columns; k++) {
        if (visited[k] != 0) continue;
        const double reduced = cost[int64_t(r - 1) * columns + k - 1] - u[r] - v[k];
        if (reduced < least[k]) least[k] = reduced, way[k] = column;
        if (least[k] < delta) delta = least[k], next = k;
      }
      for (int k = 0; k <= columns; k++) {
        if (visited[k] != 0) {
          u[int(owner[k])] += delta;
          v[k] -= delta;
        } else {
          least[k] -= delta;
        }
      }
      column = next;
    } while (owner[column] != 0);
    do {
      const int before = int(way[column]);
      owner[column] = owner[before];
      column = before;
    } while (column != 0);
  }
  for (int k = 1; k <= columns; k++)
    if (owner[k] != 0) assignment[int(owner[k]) - 1] = k - 1;
}

}  // namespace

void formGainPolynomial(const double* a, int n, const double* b, int m, double t, double* out) {
  const double scale = t / std::fabs(b[0]);
  for (int i = 0; i <= n; i++) {
    out[i] = (1 - t) * a[i];
    if (i >= n - m) out[i] += scale * b[i - n + m];
  }
}

double matchLocusRootsGreedy(const double* oldRe, const double* oldIm, int oldCount,
                             const double* newRe, const double* newIm, int newCount,
                             double* assignment, double* work, double* largestMove) {
  if (anyNaN(oldRe, oldIm, oldCount) || anyNaN(newRe, newIm, newCount)) {
    for (int j = 0; j < newCount; j++) assignment[j] = j < oldCount ? j : -1;
    *largestMove = std::nan("");
    return std::nan("");
  }
  for (int j = 0; j < newCount; j++) assignment[j] = -1;
  for (int i = 0; i < oldCount; i++) work[i] = 0;
  int assigned = 0;
  double total = 0;
  assignNearestPairs(oldRe, oldIm, oldCount, newRe, newIm, newCount, assignment, work, true,
                     &assigned, &total);
  // Roots that are not exact conjugates can leave every remaining pair
  // excluded by the sign rule; those pairs go by distance alone.
  assignNearestPairs(oldRe, oldIm, oldCount, newRe, newIm, newCount, assignment, work, false,
                     &assigned, &total);
  *largestMove = largestComplexMove(oldRe, oldIm, newRe, newIm, newCount, assignment);
  return total;
}

double matchLocusRoots(const double* oldRe, const double* oldIm, int oldCount, const double* newRe,
                       const double* newIm, int newCount, double* assignment, double* work,
                       double* largestMove) {
  *largestMove = 0;
  if (newCount == 0) return 0;
  if (newCount > oldCount || !allFinite(oldRe, oldIm, oldCount) ||
      !allFinite(newRe, newIm, newCount))
    return matchLocusRootsGreedy(oldRe, oldIm, oldCount, newRe, newIm, newCount, assignment, work,
                                 largestMove);
  double* cost = work + 6 * (int64_t(oldCount) + 1);
  fillPairCosts(oldRe, oldIm, oldCount, newRe, newIm, newCount, cost);
  if (!assignRowMinima(newCount, oldCount, cost, work, assignment))
    assignLeastCost(newCount, oldCount, cost, work, assignment);
  double total = 0;
  for (int j = 0; j < newCount; j++) {
    const int i = int(assignment[j]);
    total += distanceL1(oldRe[i], oldIm[i], newRe[j], newIm[j]);
  }
  *largestMove = largestComplexMove(oldRe, oldIm, newRe, newIm, newCount, assignment);
  return total;
}

namespace {

// The tracer's state: the branch areas at the front of the buffer and the
// working arrays behind them.
struct LocusTrace {
  const double* a;
  int n;
  const double* b;
  int m;
  double eps, xmin, xmax, ymin, ymax;
  double* out;
  int64_t area;    // doubles per branch
  int64_t points;  // points per branch
  double* gain;
  double* oldRe;
  double* oldIm;
  double* assignment;
  double* work;
  double* levelRe;
  double* levelIm;
  double* levelStart;
  double* levelTarget;
  int64_t budget;
  bool zerolessInside;  // the last step onto the zeros left such a branch inside

  double* branch(int k) const { return out + k * area; }
  int64_t count(int k) const { return int64_t(branch(k)[0]); }
  double& re(int k, int64_t p) const { return branch(k)[1 + p]; }
  double& im(int k, int64_t p) const { return branch(k)[1 + points + p]; }
};

void setLastPoint(const LocusTrace& t, int k, double re, double im) {
  const int64_t c = t.count(k);
  t.re(k, c - 1) = re;
  t.im(k, c - 1) = im;
}

// Appends a point; a full branch replaces its last one instead.
void pushPoint(const LocusTrace& t, int k, double re, double im) {
  const int64_t c = t.count(k);
  if (c >= t.points) {
    setLastPoint(t, k, re, im);
    return;
  }
  t.re(k, c) = re;
  t.im(k, c) = im;
  t.branch(k)[0] = double(c + 1);
}

// Puts a point before a branch's last one (a partner that already took its
// new root in this step).
void insertBeforeLast(const LocusTrace& t, int k, double re, double im) {
  const int64_t c = t.count(k);
  if (c >= t.points) return;
  t.re(k, c) = t.re(k, c - 1);
  t.im(k, c) = t.im(k, c - 1);
  t.re(k, c - 1) = re;
  t.im(k, c - 1) = im;
  t.branch(k)[0] = double(c + 1);
}

bool outsideSameSide(const LocusTrace& t, const double* xs, const double* ys) {
  bool left = true, right = true, below = true, above = true;
  for (int p = 0; p < 3; p++) {
    left = left && xs[p] < t.xmin;
    right = right && xs[p] > t.xmax;
    below = below && ys[p] < t.ymin;
    above = above && ys[p] > t.ymax;
  }
  return left || right || below || above;
}

// The roots of one level's target: those of B at t >= 1 (m of them), else of
// the gain polynomial (n). Returns their count.
int computeLevelRoots(LocusTrace& t, int level, double target) {
  double* re = t.levelRe + int64_t(level) * t.n;
  double* im = t.levelIm + int64_t(level) * t.n;
  if (target >= 1) {
    std::memcpy(t.gain, t.b, sizeof(double) * size_t(t.m + 1));
    if (t.m > 0) findRealPolynomialRootsLaguerre(t.gain, t.m, re, im);
    return t.m;
  }
  formGainPolynomial(t.a, t.n, t.b, t.m, target, t.gain);
  findRealPolynomialRootsLaguerre(t.gain, t.n, re, im);
  return t.n;
}

// Roots and matching of one level; the last step onto the zeros counts as
// too large while a branch left without a zero still lies inside the window.
double stepLevel(LocusTrace& t, int level, double target, int* count, double* largestMove) {
  *count = computeLevelRoots(t, level, target);
  const double* re = t.levelRe + int64_t(level) * t.n;
  const double* im = t.levelIm + int64_t(level) * t.n;
  for (int k = 0; k < t.n; k++) {
    t.oldRe[k] = t.re(k, t.count(k) - 1);
    t.oldIm[k] = t.im(k, t.count(k) - 1);
  }
  double cost =
      matchLocusRoots(t.oldRe, t.oldIm, t.n, re, im, *count, t.assignment, t.work, largestMove);
  t.zerolessInside = false;
  if (target < 1) return cost;
  for (int k = 0; k < t.n; k++) t.work[k] = 0;
  for (int j = 0; j < *count; j++)
    if (t.assignment[j] >= 0) t.work[int(t.assignment[j])] = 1;
  for (int k = 0; k < t.n; k++) {
    if (t.work[k] != 0) continue;
    if (t.oldRe[k] > t.xmin && t.oldRe[k] < t.xmax && t.oldIm[k] > t.ymin && t.oldIm[k] < t.ymax) {
      t.zerolessInside = true;
      *largestMove = NoCost;
      return NoCost;
    }
  }
  return cost;
}

// Break-away: a real branch turns complex next to where its conjugate's
// branch comes from elsewhere on the real axis; the branch first passes
// through the real axis at the new real part.
void addBreakAway(LocusTrace& t, int k, int j, const double* re, const double* im, int count) {
  const int partner = findConjugate(re, im, count, j);
  if (partner < 0 || t.assignment[partner] < 0) return;
  const int pb = int(t.assignment[partner]);
  if (std::fabs(t.oldRe[pb] - t.re(k, t.count(k) - 1)) <= BreakTolerance) return;
  pushPoint(t, k, re[j], 0);
  t.budget -= 4;
}

// Break-in: a complex branch becomes real while its conjugate's branch goes
// elsewhere; both pass through the real axis under their last points.
void addBreakIn(LocusTrace& t, int k, int j, const double* re, const double* im, int count) {
  const double lr = t.oldRe[k], li = t.oldIm[k];
  int q = -1;
  for (int i = 0; i < t.n && q < 0; i++)
    if (i != k && areConjugates(lr, li, t.oldRe[i], t.oldIm[i])) q = i;
  if (q < 0) return;
  int partner = -1;
  for (int i = 0; i < count && partner < 0; i++)
    if (int(t.assignment[i]) == q) partner = i;
  if (partner < 0 || distanceL1(re[partner], im[partner], re[j], im[j]) <= BreakTolerance) return;
  pushPoint(t, k, lr, 0);
  if (t.work[q] != 0)
    insertBeforeLast(t, q, lr, 0);
  else
    pushPoint(t, q, lr, 0);
  t.budget -= 4;
}

// Adds new root j to its branch k: along the real axis, when the branch is
// full, when it stays outside the window on one side or when it hardly
// moved, the last point is replaced; otherwise break points come first.
void appendRoot(LocusTrace& t, int k, int j, const double* re, const double* im, int count) {
  const double nr = re[j], ni = im[j];
  if (!std::isfinite(nr) || !std::isfinite(ni)) return;
  const int64_t c = t.count(k);
  const double lr = t.re(k, c - 1), li = t.im(k, c - 1);
  if (c >= 2) {
    const double pr = t.re(k, c - 2), pi = t.im(k, c - 2);
    const double xs[3] = {pr, lr, nr}, ys[3] = {pi, li, ni};
    if ((pi == 0 && li == 0 && ni == 0) || outsideSameSide(t, xs, ys)) {
      setLastPoint(t, k, nr, ni);
      return;
    }
  }
  // The first point, the root of A, stays where it is.
  if (c >= t.points - 1 || (c >= 2 && std::fabs(nr - lr) <= SameSpot * (t.xmax - t.xmin) &&
                            std::fabs(ni - li) <= SameSpot * (t.ymax - t.ymin))) {
    setLastPoint(t, k, nr, ni);
    return;
  }
  const double near = 100 * t.eps;
  if (li == 0 && ni != 0 && std::fabs(lr - nr) < near && std::fabs(ni) < near)
    addBreakAway(t, k, j, re, im, count);
  else if (ni == 0 && li != 0 && std::fabs(lr - nr) < near && std::fabs(li) < near)
    addBreakIn(t, k, j, re, im, count);
  pushPoint(t, k, nr, ni);
  t.budget -= 2;
}

void appendLevelRoots(LocusTrace& t, int level, int count) {
  const double* re = t.levelRe + int64_t(level) * t.n;
  const double* im = t.levelIm + int64_t(level) * t.n;
  for (int k = 0; k < t.n; k++) t.work[k] = 0;
  for (int j = 0; j < count; j++) {
    const int k = int(t.assignment[j]);
    if (k < 0) continue;
    appendRoot(t, k, j, re, im, count);
    t.work[k] = 1;
  }
}

void walkGain(LocusTrace& t) {
  int level = 0;
  t.levelStart[0] = 0;
  t.levelTarget[0] = StepSize;
  double previousCost = NoCost;
  while (t.levelTarget[0] <= 1 && t.budget > 0) {
    double target = t.levelTarget[level];
    int count = 0;
    double move = 0;
    double cost = stepLevel(t, level, target, &count, &move);
    if (t.zerolessInside && level == 0 && 1 - t.levelStart[0] > TailLimit) {
      // Branches without a zero run until they leave the window: the last
      // step is halved, beyond the refinement levels, while one is inside.
      t.levelTarget[0] = t.levelStart[0] + (1 - t.levelStart[0]) / 2;
      previousCost = NoCost;
      continue;
    }
    // A step is halved no further than the deepest level's: a level whose
    // remaining step is already that small takes it whole, so that roots
    // that jump at any step (the root finder's noise on a polynomial of
    // high degree) cost a bounded number of steps.
    const bool halvable = target - t.levelStart[level] >= 2 * SmallestStep;
    if (level + 1 < MaxLevels && halvable && move > t.eps && cost < BackOffRatio * previousCost) {
      t.levelStart[level + 1] = t.levelStart[level];
      t.levelTarget[level + 1] = (t.levelStart[level] + target) / 2;
      previousCost = cost;
      level++;
      continue;
    }
    if (cost >= BackOffRatio * previousCost && level >= 1) {
      level--;
      target = t.levelTarget[level];
      cost = stepLevel(t, level, target, &count, &move);
    }
    previousCost = cost;
    appendLevelRoots(t, level, count);
    if (target == 1) return;
    if (level == 0) {
      t.levelStart[0] = target;
      const double next = target + StepSize;
      t.levelTarget[0] = next > LastStepStart ? 1 : next;
      previousCost = NoCost;
    } else {
      level--;
      t.levelStart[level] = target;
    }
  }
}

// Moves the branches to the front, each as [c, c real parts, c imaginary
// parts], and ends them with -1.
int64_t compactBranches(const LocusTrace& t) {
  int64_t at = 0;
  for (int k = 0; k < t.n; k++) {
    const int64_t c = t.count(k);
    const double* from = t.branch(k);
    t.out[at] = double(c);
    std::memmove(t.out + at + 1, from + 1, sizeof(double) * size_t(c));
    std::memmove(t.out + at + 1 + c, from + 1 + t.points, sizeof(double) * size_t(c));
    at += 1 + 2 * c;
  }
  t.out[at++] = -1;
  return at;
}

}  // namespace

int64_t traceRootLocusBranches(const double* a, int n, const double* b, int m, double eps,
                               double xmin, double xmax, double ymin, double ymax, double* out,
                               int64_t capacity, int64_t budget) {
  if (capacity < 1) return 0;
  while (n > 0 && a[0] == 0) a++, n--;
  while (m > 0 && b[0] == 0) b++, m--;
  if (n < m) {
    std::swap(a, b);
    std::swap(n, m);
  }
  const int64_t work = rootLocusWorkSize(n);
  const int64_t area = n > 0 && capacity > work ? (capacity - work) / n : 0;
  if (n == 0 || area < 5) {
    out[0] = -1;
    return 1;
  }
  LocusTrace t{};
  t.a = a, t.n = n, t.b = b, t.m = m, t.eps = eps;
  t.xmin = xmin, t.xmax = xmax, t.ymin = ymin, t.ymax = ymax;
  t.out = out, t.area = area, t.points = (area - 1) / 2;
  double* w = out + capacity - work;
  t.gain = w, w += n + 1;
  t.oldRe = w, w += n;
  t.oldIm = w, w += n;
  t.assignment = w, w += n;
  t.work = w, w += locusMatchWorkSize(n);
  t.levelRe = w, w += int64_t(MaxLevels) * n;
  t.levelIm = w, w += int64_t(MaxLevels) * n;
  t.levelStart = w, w += MaxLevels;
  t.levelTarget = w;
  t.budget = budget;

  // The branches start at the roots of A.
  std::memcpy(t.gain, a, sizeof(double) * size_t(n + 1));
  findRealPolynomialRootsLaguerre(t.gain, n, t.levelRe, t.levelIm);
  for (int k = 0; k < n; k++) {
    t.branch(k)[0] = 1;
    t.re(k, 0) = t.levelRe[k];
    t.im(k, 0) = t.levelIm[k];
  }
  t.budget -= 6 * int64_t(n) + 1;
  // A zero B leaves the roots where they are.
  if (b[0] != 0) walkGain(t);
  return compactBranches(t);
}
