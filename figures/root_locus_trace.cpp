// Root-locus branch tracing: adaptive steps in the normalised gain, root
// matching between steps, real-axis break points and window clipping.
#include "figures/root_locus_trace.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <utility>

#include "numerics/analysis/least_cost_assignment.h"
#include "numerics/linalg/polynomial_roots.h"
#include "numerics/linalg/polynomial_values.h"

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
// Roots of a multiple root lie this share of the window apart at most.
constexpr double MultipleRootSpread = 1e-6;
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
  const double size = std::fabs(re1) + std::fabs(im1);
  return im1 != 0 && std::fabs(re1 - re2) <= BreakTolerance * size &&
         std::fabs(im1 + im2) <= BreakTolerance * size;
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

}  // namespace

void formGainPolynomial(const double* a, int n, const double* b, int m, double t, double gain,
                        double* out) {
  const double scale = t * gain;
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
  findLeastCostAssignment(newCount, oldCount, cost, work, assignment);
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
  double* rootRe;  // each branch's latest root, drawn or not
  double* rootIm;
  double gainScale;   // B's factor at t / (1 - t) = 1
  double fromT, toT;  // the parameters of the step being appended
  int64_t budget;
  bool zerolessInside;  // the last step onto the zeros left such a branch inside

  double* branch(int k) const { return out + k * area; }
  int64_t count(int k) const { return int64_t(branch(k)[0]); }
  double& re(int k, int64_t p) const { return branch(k)[1 + p]; }
  double& im(int k, int64_t p) const { return branch(k)[1 + points + p]; }
};

// Whether the real point x lies on the locus for a gain K >= 0: A(x) and
// B(x) of opposite signs, or x a root of either to rounding.
bool onRealLocus(const LocusTrace& t, double x) {
  double sa, sb;
  const double va = evaluateRealPolynomialAt(t.a, t.n, x, &sa),
               vb = evaluateRealPolynomialAt(t.b, t.m, x, &sb);
  constexpr double Rounding = 1e-12;
  if (std::fabs(va) <= Rounding * sa || std::fabs(vb) <= Rounding * sb) return true;
  return (va < 0) != (vb < 0);
}

// The gain at which roots move over the scale rho: |A| / |B| summed at
// |s| = rho, so that t walks the same path whatever the loop's time scale.
double gainScaleAt(const double* a, int n, const double* b, int m, double rho) {
  double sa, sb;
  evaluateRealPolynomialAt(a, n, rho, &sa);
  evaluateRealPolynomialAt(b, m, rho, &sb);
  const double gain = sa / sb;
  return std::isfinite(gain) && gain > 0 ? gain : 1 / std::fabs(b[0]);
}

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

// A break in a branch: the points after it start a new segment.
void pushGap(const LocusTrace& t, int k) {
  const int64_t c = t.count(k);
  if (c > 0 && !std::isnan(t.re(k, c - 1)) && c + 2 < t.points) pushPoint(t, k, NAN, NAN);
}

bool insideWindow(const LocusTrace& t, double x, double y) {
  return x >= t.xmin && x <= t.xmax && y >= t.ymin && y <= t.ymax;
}

// Where branch k crosses the window's edge between its root (x0, y0) at
// the step's start and (x1, y1) at its end, one of them inside: the
// parameter is halved, following the branch's root from the middle of the
// bracket, until the two ends meet; the inside end, a root of the locus,
// is the result.
void findCrossing(LocusTrace& t, double x0, double y0, double x1, double y1, double* x, double* y) {
  constexpr int Halvings = 60;
  const bool startInside = insideWindow(t, x0, y0);
  double lo = t.fromT, hi = t.toT < 1 ? t.toT : 1;
  const double size = (t.xmax - t.xmin) + (t.ymax - t.ymin);
  for (int h = 0; h < Halvings && distanceL1(x0, y0, x1, y1) > 1e-13 * size; h++) {
    const double mid = lo + (hi - lo) / 2;
    if (!(mid > lo && mid < hi)) break;
    formGainPolynomial(t.a, t.n, t.b, t.m, mid, t.gainScale, t.gain);
    std::complex<double> root((x0 + x1) / 2, (y0 + y1) / 2);
    // A step's roots lie close together: a few Newton steps from the
    // middle of the bracket give the root of the branch in O(n) each.
    if (iterateNewton(t.gain, t.n, &root, 30) == NewtonResult::Failed) break;
    if (insideWindow(t, root.real(), root.imag()) == startInside) {
      lo = mid, x0 = root.real(), y0 = root.imag();
    } else {
      hi = mid, x1 = root.real(), y1 = root.imag();
    }
  }
  *x = startInside ? x0 : x1;
  *y = startInside ? y0 : y1;
}

// The roots of p (the gain polynomial, degree n) from the branches' latest
// roots, each polished by Newton's iteration: O(n^2) in place of a solve.
// Real roots stay exactly real and the roots above the real axis give
// their conjugates. Taken only when every root converges within 0.4 of
// the distance from its start to the nearest other start (so that no two
// starts find the same root) and keeps its side of the real axis; false
// otherwise, and the caller solves anew.
bool rootsFromLatest(const LocusTrace& t, const double* p, double* re, double* im) {
  constexpr double Reach = 0.4;
  const int n = t.n;
  for (int k = 0; k < n; k++) {
    if (!std::isfinite(t.rootRe[k]) || !std::isfinite(t.rootIm[k])) return false;
    re[k] = NAN;
  }
  for (int k = 0; k < n; k++) {
    const double sr = t.rootRe[k], si = t.rootIm[k];
    if (si < 0) continue;
    int partner = -1;
    if (si > 0) {
      for (int j = 0; j < n && partner < 0; j++)
        if (t.rootRe[j] == sr && t.rootIm[j] == -si && std::isnan(re[j])) partner = j;
      if (partner < 0) return false;
    }
    double nearest = INFINITY;
    for (int j = 0; j < n; j++)
      if (j != k)
        nearest =
            std::fmin(nearest, std::abs(std::complex<double>(t.rootRe[j] - sr, t.rootIm[j] - si)));
    std::complex<double> z(sr, si);
    if (!(nearest > 0) || iterateNewton(p, n, &z, 12) != NewtonResult::Converged ||
        std::abs(z - std::complex<double>(sr, si)) > Reach * nearest)
      return false;
    if (si == 0) {
      if (z.imag() != 0) return false;
    } else if (!(z.imag() > Reach * nearest)) {
      return false;
    }
    re[k] = z.real(), im[k] = z.imag();
    if (partner >= 0) re[partner] = z.real(), im[partner] = -z.imag();
  }
  for (int k = 0; k < n; k++)
    if (std::isnan(re[k])) return false;
  return true;
}

// The roots of one level's target: those of B at t >= 1 (m of them), else of
// the gain polynomial (n), from the latest roots where they follow. Returns
// their count.
int computeLevelRoots(LocusTrace& t, int level, double target) {
  double* re = t.levelRe + int64_t(level) * t.n;
  double* im = t.levelIm + int64_t(level) * t.n;
  if (target >= 1) {
    std::memcpy(t.gain, t.b, sizeof(double) * size_t(t.m + 1));
    if (t.m > 0) findRealPolynomialRootsLaguerre(t.gain, t.m, re, im);
    return t.m;
  }
  formGainPolynomial(t.a, t.n, t.b, t.m, target, t.gainScale, t.gain);
  if (rootsFromLatest(t, t.gain, re, im)) return t.n;
  findRealPolynomialRootsLaguerre(t.gain, t.n, re, im);
  return t.n;
}

// How far rounding of the coefficients of p (degree d) can move its root z:
// the first-order bound of the roundings of p's terms at z over |p'(z)|,
// in L1 units. Infinite at a multiple root.
double rootUncertainty(const double* p, int d, std::complex<double> z) {
  const PolynomialAt e = evaluatePolynomialAt(p, d, z);
  return 2 * (d + 1) * DBL_EPSILON * e.size / std::abs(e.slope);
}

// The largest move of a matched branch (not along the real axis) that the
// step can resolve: moves within a few times the rounding of their root
// (the root finder's noise on a polynomial of high degree) do not shrink
// with the step and are left out, so that the step is refined only where
// the roots truly move fast. p: the polynomial of the new roots.
double resolvableMove(const LocusTrace& t, const double* p, int degree, const double* re,
                      const double* im, int count) {
  constexpr double NoiseFactor = 8;
  double largest = 0;
  for (int j = 0; j < count; j++) {
    const int i = int(t.assignment[j]);
    if (i < 0 || (im[j] == 0 && t.oldIm[i] == 0)) continue;
    const double d = distanceL1(t.oldRe[i], t.oldIm[i], re[j], im[j]);
    if (d <= largest || d <= t.eps) continue;
    if (d > NoiseFactor * rootUncertainty(p, degree, {re[j], im[j]})) largest = d;
  }
  return largest;
}

// Roots and matching of one level; the last step onto the zeros counts as
// too large while a branch left without a zero still lies inside the window.
double stepLevel(LocusTrace& t, int level, double target, int* count, double* largestMove) {
  *count = computeLevelRoots(t, level, target);
  const double* re = t.levelRe + int64_t(level) * t.n;
  const double* im = t.levelIm + int64_t(level) * t.n;
  for (int k = 0; k < t.n; k++) {
    t.oldRe[k] = t.rootRe[k];
    t.oldIm[k] = t.rootIm[k];
  }
  double cost =
      matchLocusRoots(t.oldRe, t.oldIm, t.n, re, im, *count, t.assignment, t.work, largestMove);
  if (std::isfinite(cost)) {
    // The root finder deflated the polynomial it was given.
    if (target >= 1)
      std::memcpy(t.gain, t.b, sizeof(double) * size_t(t.m + 1));
    else
      formGainPolynomial(t.a, t.n, t.b, t.m, target, t.gainScale, t.gain);
    *largestMove = resolvableMove(t, t.gain, *count, re, im, *count);
  }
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

// p, p' and p''/2 at the real point x.
void derivativesAt(const double* p, int d, double x, double* v, double* d1, double* d2) {
  *v = p[0], *d1 = 0, *d2 = 0;
  for (int i = 1; i <= d; i++) {
    *d2 = *d2 * x + *d1;
    *d1 = *d1 * x + *v;
    *v = *v * x + p[i];
  }
}

// Where a pair of branches meets on the real axis near the guess: the root
// of A' B - A B' (a real double root of A + K B) by Newton's iteration from
// the guess; the guess itself when the iteration fails or goes further than
// a break point's detection reaches.
double findBreakPoint(const LocusTrace& t, double guess) {
  constexpr int Steps = 40;
  double x = guess;
  for (int k = 0; k < Steps; k++) {
    double a, a1, a2, b, b1, b2;
    derivativesAt(t.a, t.n, x, &a, &a1, &a2);
    derivativesAt(t.b, t.m, x, &b, &b1, &b2);
    const double f = a1 * b - a * b1, slope = 2 * (a2 * b - a * b2);
    if (slope == 0 || !std::isfinite(f / slope)) break;
    const double step = f / slope;
    x -= step;
    if (std::fabs(step) <= 4 * DBL_EPSILON * std::fabs(x)) break;
  }
  return std::isfinite(x) && std::fabs(x - guess) <= 100 * t.eps ? x : guess;
}

// Break-away: a real branch turns complex next to where its conjugate's
// branch comes from elsewhere on the real axis; the branch first passes
// through the real axis at the break point.
void addBreakAway(LocusTrace& t, int k, int j, const double* re, const double* im, int count) {
  const int partner = findConjugate(re, im, count, j);
  if (partner < 0 || t.assignment[partner] < 0) return;
  const int pb = int(t.assignment[partner]);
  const double lr = t.re(k, t.count(k) - 1);
  // Both from one multiple root (to its rounding): the branches leave it
  // there, and the new real part may lie off the locus.
  if (std::fabs(t.oldRe[pb] - lr) <= MultipleRootSpread * (t.xmax - t.xmin)) return;
  const double x = findBreakPoint(t, re[j]);
  if (!onRealLocus(t, x) || !insideWindow(t, x, 0)) return;
  pushPoint(t, k, x, 0);
  t.budget -= 4;
}

// Break-in: a complex branch becomes real while its conjugate's branch goes
// elsewhere; both pass through the real axis at the break point.
void addBreakIn(LocusTrace& t, int k, int j, const double* re, const double* im, int count) {
  const double lr = t.oldRe[k], li = t.oldIm[k];
  int q = -1;
  for (int i = 0; i < t.n && q < 0; i++)
    if (i != k && areConjugates(lr, li, t.oldRe[i], t.oldIm[i])) q = i;
  if (q < 0) return;
  int partner = -1;
  for (int i = 0; i < count && partner < 0; i++)
    if (int(t.assignment[i]) == q) partner = i;
  if (partner < 0 ||
      distanceL1(re[partner], im[partner], re[j], im[j]) <= MultipleRootSpread * (t.xmax - t.xmin))
    return;
  const double x = findBreakPoint(t, lr);
  if (!onRealLocus(t, x) || !insideWindow(t, x, 0)) return;
  pushPoint(t, k, x, 0);
  // The partner takes the point only where it is drawn up to its root
  // (inside the window).
  const int64_t c = t.count(q);
  if (c > 0 && t.re(q, c - 1) == t.rootRe[q] && t.im(q, c - 1) == t.rootIm[q]) {
    if (t.work[q] != 0)
      insertBeforeLast(t, q, x, 0);
    else
      pushPoint(t, q, x, 0);
  }
  t.budget -= 4;
}

// Draws the point (nr, ni) of branch k: along the real axis, when the
// branch is full or when it hardly moved, the last point is replaced;
// otherwise break points (for a new root j, `breaks`) come first.
void drawPoint(LocusTrace& t, int k, double nr, double ni, int j, const double* re,
               const double* im, int count, bool breaks) {
  const int64_t c = t.count(k);
  if (c == 0 || std::isnan(t.re(k, c - 1))) {
    pushPoint(t, k, nr, ni);
    t.budget -= 2;
    return;
  }
  const double lr = t.re(k, c - 1), li = t.im(k, c - 1);
  if (c >= 2 && t.im(k, c - 2) == 0 && li == 0 && ni == 0) {
    setLastPoint(t, k, nr, ni);
    return;
  }
  // The first point, the root of A, stays where it is.
  if (c >= t.points - 1 || (c >= 2 && std::fabs(nr - lr) <= SameSpot * (t.xmax - t.xmin) &&
                            std::fabs(ni - li) <= SameSpot * (t.ymax - t.ymin))) {
    setLastPoint(t, k, nr, ni);
    return;
  }
  const double near = 100 * t.eps;
  if (breaks && li == 0 && ni != 0 && std::fabs(lr - nr) < near && std::fabs(ni) < near)
    addBreakAway(t, k, j, re, im, count);
  else if (breaks && ni == 0 && li != 0 && std::fabs(lr - nr) < near && std::fabs(li) < near)
    addBreakIn(t, k, j, re, im, count);
  pushPoint(t, k, nr, ni);
  t.budget -= 2;
}

// Adds new root j to its branch k. The branch is drawn inside the window
// only: where the chord from its last root leaves the window the branch
// ends on the edge, where it comes back a new segment starts on the edge,
// so that no chord joins points outside.
void appendRoot(LocusTrace& t, int k, int j, const double* re, const double* im, int count) {
  const double nr = re[j], ni = im[j];
  if (!std::isfinite(nr) || !std::isfinite(ni)) return;
  const double or0 = t.rootRe[k], oi0 = t.rootIm[k];
  t.rootRe[k] = nr;
  t.rootIm[k] = ni;
  if (!std::isfinite(or0) || !std::isfinite(oi0)) {
    if (!insideWindow(t, nr, ni)) return;
    pushGap(t, k);
    drawPoint(t, k, nr, ni, j, re, im, count, false);
    return;
  }
  // A chord that only passes through a corner of the window is left out.
  const bool fromInside = insideWindow(t, or0, oi0), toInside = insideWindow(t, nr, ni);
  if (!fromInside && !toInside) return;
  double x, y;
  if (!fromInside) {
    findCrossing(t, or0, oi0, nr, ni, &x, &y);
    pushGap(t, k);
    drawPoint(t, k, x, y, j, re, im, count, false);
  }
  if (!toInside) {
    findCrossing(t, or0, oi0, nr, ni, &x, &y);
    drawPoint(t, k, x, y, j, re, im, count, false);
    return;
  }
  drawPoint(t, k, nr, ni, j, re, im, count, true);
}

void appendLevelRoots(LocusTrace& t, int level, int count) {
  t.fromT = t.levelStart[level];
  t.toT = t.levelTarget[level];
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
    if (level == 0 && target >= 1 && (t.zerolessInside || move > t.eps) &&
        1 - t.levelStart[0] > TailLimit) {
      // Branches without a zero run until they leave the window, and those
      // with one may still arc far towards it at the largest gains: the
      // last step is halved, beyond the refinement levels, while one is
      // inside or a root would still move by more than the tolerance.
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

// [c, c real parts, c imaginary parts] at base, gaps (NaN points)
// included, rewritten in place as segments [k, k real parts, k imaginary
// parts] without them; returns the cells they take. Each segment's
// imaginary parts are rotated next to its real parts, and the gap of the
// real parts becomes the next segment's count cell.
int64_t splitAtGaps(double* base, int64_t c) {
  double* w = base;
  int64_t rest = c;
  while (rest > 0) {
    double* r = w + 1;
    double* i = r + rest;
    int64_t length = 0;
    while (length < rest && !std::isnan(r[length])) length++;
    if (length == 0) {  // a gap first: dropped from both halves
      std::memmove(r, r + 1, sizeof(double) * size_t(rest - 1));
      std::memmove(r + rest - 1, i + 1, sizeof(double) * size_t(rest - 1));
      rest--;
      continue;
    }
    std::rotate(r + length, i, i + length);
    *w = double(length);
    w = r + 2 * length;
    rest -= length + 1;
    if (rest < 0) break;
    double* nextIm = w + 1 + rest;
    std::memmove(nextIm, nextIm + 1, sizeof(double) * size_t(rest));
  }
  return w - base;
}

// Moves the branches to the front as segments (split at their gaps) and
// ends them with -1.
int64_t compactBranches(const LocusTrace& t) {
  int64_t at = 0;
  for (int k = 0; k < t.n; k++) {
    const int64_t c = t.count(k);
    const double* from = t.branch(k);
    std::memmove(t.out + at + 1, from + 1, sizeof(double) * size_t(c));
    std::memmove(t.out + at + 1 + c, from + 1 + t.points, sizeof(double) * size_t(c));
    at += splitAtGaps(t.out + at, c);
  }
  t.out[at++] = -1;
  return at;
}

// The gain of t = 1/2: |A| / |B| at the loop's own scale, the geometric
// mean of its poles' and zeros' magnitudes (those not at the origin; the
// window's reach when there are none), as a power of two. The roots of A
// are in the first level's arrays; B's go to the second's.
double gainScaleOf(LocusTrace& t, double xmin, double xmax, double ymin, double ymax) {
  double logSum = 0;
  int count = 0;
  auto add = [&](const double* re, const double* im, int d) {
    for (int k = 0; k < d; k++) {
      const double r = std::hypot(re[k], im[k]);
      if (r > 0 && std::isfinite(r)) logSum += std::log2(r), count++;
    }
  };
  add(t.levelRe, t.levelIm, t.n);
  if (t.m > 0) {
    std::memcpy(t.gain, t.b, sizeof(double) * size_t(t.m + 1));
    findRealPolynomialRootsLaguerre(t.gain, t.m, t.levelRe + t.n, t.levelIm + t.n);
    add(t.levelRe + t.n, t.levelIm + t.n, t.m);
  }
  double rho = std::exp2(std::round(logSum / std::max(count, 1)));
  if (count == 0) {
    const double reach = std::fmax(std::fmax(std::fabs(xmin), std::fabs(xmax)),
                                   std::fmax(std::fabs(ymin), std::fabs(ymax)));
    rho = reach > 0 && std::isfinite(reach) ? std::ldexp(1.0, std::ilogb(reach)) : 1;
  }
  return gainScaleAt(t.a, t.n, t.b, t.m, rho);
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
  t.levelTarget = w, w += MaxLevels;
  t.rootRe = w, w += n;
  t.rootIm = w;
  t.budget = budget;
  // The branches start at the roots of A, drawn where they lie inside the
  // window.
  std::memcpy(t.gain, a, sizeof(double) * size_t(n + 1));
  findRealPolynomialRootsLaguerre(t.gain, n, t.levelRe, t.levelIm);
  t.gainScale = gainScaleOf(t, xmin, xmax, ymin, ymax);
  for (int k = 0; k < n; k++) {
    t.rootRe[k] = t.levelRe[k];
    t.rootIm[k] = t.levelIm[k];
    const bool inside = insideWindow(t, t.rootRe[k], t.rootIm[k]);
    t.branch(k)[0] = inside ? 1 : 0;
    t.re(k, 0) = t.levelRe[k];
    t.im(k, 0) = t.levelIm[k];
  }
  t.budget -= 6 * int64_t(n) + 1;
  // A zero B leaves the roots where they are.
  if (b[0] != 0) walkGain(t);
  return compactBranches(t);
}
