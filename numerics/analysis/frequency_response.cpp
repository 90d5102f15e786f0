// Transfer functions and state-space systems at a point, default ranges and
// spans from poles, the bilinear substitution and the Schur and Hurwitz
// stability tests.
#include "numerics/analysis/frequency_response.h"

#include <algorithm>
#include <cmath>

#include "numerics/analysis/balance.h"
#include "numerics/analysis/hessenberg_eigen.h"
#include "numerics/linalg/elimination.h"
#include "numerics/linalg/polynomial_roots.h"
#include "numerics/linalg/svd.h"

namespace {

void hornerAt(const double* p, int degree, double sRe, double sIm, double* re, double* im) {
  double r = p[0], i = 0;
  for (int k = 1; k <= degree; k++) {
    const double t = r * sRe - i * sIm + p[k];
    i = r * sIm + i * sRe;
    r = t;
  }
  *re = r;
  *im = i;
}

}  // namespace

void evaluateTransferFunctionAt(const double* num, int numDegree, const double* den, int denDegree,
                                double sRe, double sIm, double* outRe, double* outIm) {
  double a, b, u, t;
  hornerAt(num, numDegree, sRe, sIm, &a, &b);
  hornerAt(den, denDegree, sRe, sIm, &u, &t);
  // Smith's division keeps the intermediate values in range.
  if (std::fabs(t) < std::fabs(u)) {
    const double r = t / u, f = 1 / (u + r * t);
    *outRe = (a + r * b) * f;
    *outIm = (b - r * a) * f;
  } else if (t != 0) {
    const double r = u / t, f = 1 / (t + r * u);
    *outRe = (r * a + b) * f;
    *outIm = (r * b - a) * f;
  } else if (b != 0) {
    *outRe = *outIm = std::nan("");
  } else {
    *outRe = a / u;
    *outIm = 0;
  }
}

namespace {

// Roots by Laguerre's iteration of a copy: re and im follow the copy.
void laguerreRoots(const double* coeffs, int degree, double* work, double** re, double** im) {
  std::copy(coeffs, coeffs + degree + 1, work);
  *re = work + degree + 1;
  *im = *re + degree;
  findRealPolynomialRootsLaguerre(work, degree, *re, *im);
}

// Scale factors up to 2^480 either way: a companion form's coefficients
// may span 10^280 (order 20 at a time scale of 1e6).
constexpr int StateMatrixBalanceLimit = 480;

// The eigenvalues that A shows exactly: a state whose column (or row) is
// zero off the diagonal decouples, and its diagonal entry is an eigenvalue
// (an integrator of a companion form is a zero column). Such states are
// taken out, as the exact integrators of a polynomial are divided out,
// and the rest compacted into m (the first `kept` rows and columns); the
// isolated eigenvalues go to the end of re (im 0). Without it the
// iteration returns an integrator of a graded companion (a slow or fast
// time scale) as a pole far from the origin, which sets the span.
int isolateDecoupledStates(const double* a, int n, double* m, double* re, double* im,
                           int32_t* kept) {
  int count = n;
  for (int i = 0; i < n; i++) kept[i] = i;
  auto at = [&](int r, int c) { return a[int64_t(kept[r]) * n + kept[c]]; };
  for (bool found = true; found;) {
    found = false;
    for (int j = 0; j < count && !found; j++) {
      bool column = true, row = true;
      for (int i = 0; i < count; i++) {
        if (i == j) continue;
        if (at(i, j) != 0) column = false;
        if (at(j, i) != 0) row = false;
      }
      if (!column && !row) continue;
      count--;
      re[count] = at(j, j);
      im[count] = 0;
      std::rotate(kept + j, kept + j + 1, kept + count + 1);
      found = true;
    }
  }
  for (int r = 0; r < count; r++)
    for (int c = 0; c < count; c++) m[int64_t(r) * count + c] = at(r, c);
  return count;
}

// Eigenvalues of a copy of A; false when the iteration fails. The copy is
// balanced first with scales far beyond the eigenvalue routine's own: the
// poles of a badly scaled model (a tf2ss companion form of a fast or slow
// loop) come out as those of its transfer function, so that both forms
// get the same ranges and spans.
bool eigenvaluesOfCopy(const double* a, int n, double* work, double** re, double** im) {
  const int64_t nn = int64_t(n) * n;
  auto* interchanges = reinterpret_cast<int32_t*>(work + nn);
  *re = work + nn + n;
  *im = *re + n;
  const int count = isolateDecoupledStates(a, n, work, *re, *im, interchanges);
  if (count == 0) return true;
  balanceMatrixWithin(work, nullptr, count, *re, StateMatrixBalanceLimit);
  return computeEigenvaluesReal(work, count, interchanges, *re, *im);
}

void rangeFromRoots(const double* re, const double* im, int count, double* low, double* high) {
  double largest = 0, smallest = 1e30;
  for (int i = 0; i < count; i++) {
    const double m = re[i] * re[i] + im[i] * im[i];
    if (m > largest) largest = m;
    if (m < smallest) smallest = m;
  }
  if (largest == 0) {
    *high = 10;
    *low = smallest;
  } else if (count > 6 && largest > 1e12) {
    *low = 0;
    *high = 1e6;
  } else {
    *low = std::sqrt(smallest) / 10;
    *high = std::sqrt(largest) * 10;
  }
}

void limitRange(bool logarithmic, double* low, double* high) {
  const double ratio = std::fabs(*high / *low);
  if (logarithmic) {
    if (ratio > 1e4) *low = *high / 1e4;
  } else if (ratio > 10) {
    *low = 0;
  }
}

// The horizon of a response from its poles: the sum of 10 / |r| over the
// poles not at the origin, stretched to the time in which the slowest
// decaying mode falls below 1% (5 / |Re r|), but never past 100 times that
// sum (a mode at the verge of the axis would take for ever). A discrete
// pole z counts as s = (ln|z| + i arg z) / T. A pole counts as at the
// origin (an integrator, which has no time scale) when it is below
// `origin` times the largest one: no absolute size is special, so the same
// loop at any time scale gets the same horizon in its own units. 0 when
// every pole is at the origin.
constexpr double SettlingFactor = 5;
constexpr double SettlingStretchLimit = 100;

double spanFromRoots(const double* re, const double* im, int count, bool discrete, double t,
                     double origin) {
  double largest = 0;
  for (int pass = 0; pass < 2; pass++) {
    double sum = 0, slowest = HUGE_VAL;
    for (int i = 0; i < count; i++) {
      double x = re[i], y = im[i];
      if (discrete) {
        const double lnAbs = std::log(x * x + y * y) / 2, arg = std::atan2(y, x);
        x = lnAbs / t;
        y = arg / t;
      }
      const double m = std::hypot(x, y);
      if (pass == 0) {
        if (m > largest) largest = m;
        continue;
      }
      if (!(m > origin * largest) || !std::isfinite(m)) continue;
      sum += 10 / m;
      if (x < 0) slowest = std::fmin(slowest, -x);
    }
    if (pass == 1) {
      const double settling = SettlingFactor / slowest;
      return std::fmax(sum, std::fmin(settling, SettlingStretchLimit * sum));
    }
  }
  return 0;
}

// Poles at rounding level beside the largest: the noise of a root finder
// on a polynomial whose exact integrators are divided out first, and that
// of an eigenvalue iteration on a Jordan block of two at the origin.
constexpr double PolynomialOrigin = 0x1p-46;
constexpr double StateMatrixOrigin = 1e-6;

// The degree of p with its exact roots at the origin (continuous: trailing
// zeros) or at z = 1 (discrete: p(1) exactly 0, divided out by synthetic
// division) removed, p copied to work.
int withoutIntegrators(const double* p, int degree, bool discrete, double* work) {
  std::copy(p, p + degree + 1, work);
  while (degree > 0) {
    if (!discrete) {
      if (work[degree] != 0) break;
    } else {
      double sum = 0;
      for (int i = 0; i <= degree; i++) sum += work[i];
      if (sum != 0) break;
      for (int i = 1; i < degree; i++) work[i] += work[i - 1];
    }
    degree--;
  }
  return degree;
}

void timeSpanFromPolynomial(const double* coeffs, int degree, bool discrete, double t, double* work,
                            double* span) {
  if (degree <= 0) {
    *span = 10;
    return;
  }
  const int d = withoutIntegrators(coeffs, degree, discrete, work);
  double* re = work + degree + 1;
  double* im = re + degree;
  if (d > 0) findRealPolynomialRootsLaguerre(work, d, re, im);
  *span = spanFromRoots(re, im, d, discrete, t, PolynomialOrigin);
}

void timeSpanFromStateMatrix(const double* a, int n, bool discrete, double t, double* work,
                             double* span) {
  double *re, *im;
  if (n < 1 || !eigenvaluesOfCopy(a, n, work, &re, &im)) {
    *span = 10;
    return;
  }
  *span = spanFromRoots(re, im, n, discrete, t, StateMatrixOrigin);
}

}  // namespace

void sumPolynomialRootMagnitudes(const double* coeffs, int degree, double* work, double* sum) {
  *sum = 0;
  if (degree <= 0) return;
  double *re, *im;
  laguerreRoots(coeffs, degree, work, &re, &im);
  for (int i = 0; i < degree; i++) *sum += std::hypot(re[i], im[i]);
}

void estimateFrequencyRangeFromPolynomial(const double* coeffs, int degree, bool logarithmic,
                                          double* work, double* low, double* high) {
  if (degree <= 0) {
    *low = 1;
    *high = 10;
  } else {
    double *re, *im;
    laguerreRoots(coeffs, degree, work, &re, &im);
    rangeFromRoots(re, im, degree, low, high);
  }
  limitRange(logarithmic, low, high);
}

void estimateFrequencyRangeFromStateMatrix(const double* a, int n, bool logarithmic, double* work,
                                           double* low, double* high) {
  double *re, *im;
  *low = 1;
  *high = 10;
  if (n >= 1) {
    if (!eigenvaluesOfCopy(a, n, work, &re, &im)) return;
    rangeFromRoots(re, im, n, low, high);
  }
  limitRange(logarithmic, low, high);
}

void estimateTimeRangeFromPolynomial(const double* coeffs, int degree, double* work, double* span) {
  timeSpanFromPolynomial(coeffs, degree, false, 1, work, span);
}

void estimateDiscreteTimeRangeFromPolynomial(const double* coeffs, int degree, double t,
                                             double* work, double* span) {
  timeSpanFromPolynomial(coeffs, degree, true, t, work, span);
}

void estimateTimeRangeFromStateMatrix(const double* a, int n, double* work, double* span) {
  timeSpanFromStateMatrix(a, n, false, 1, work, span);
}

void estimateDiscreteTimeRangeFromStateMatrix(const double* a, int n, double t, double* work,
                                              double* span) {
  timeSpanFromStateMatrix(a, n, true, t, work, span);
}

namespace {

// X = C (sI - A)^-1 (p x n complex, at x) with M = sI - A built at m.
void solveResolvent(const double* a, const double* c, int n, int p, double sRe, double sIm,
                    double* m, double* x, int32_t* perm) {
  const int64_t nn = int64_t(n) * n, np = int64_t(n) * p;
  for (int64_t e = 0; e < nn; e++) {
    m[e] = -a[e];
    m[nn + e] = 0;
  }
  for (int i = 0; i < n; i++) {
    m[int64_t(i) * n + i] += sRe;
    m[nn + int64_t(i) * n + i] = sIm;
  }
  std::copy(c, c + np, x);
  std::fill(x + np, x + 2 * np, 0.0);
  // The column kernel on row-stored arrays solves X M = C.
  if (n > 0) solveComplexLinearSystemByColumns(m, x, n, p, perm);
}

}  // namespace

void evaluateStateSpaceResponseAt(const double* a, const double* b, const double* c,
                                  const double* d, int n, int p, double sRe, double sIm,
                                  double* outRe, double* outIm, double* work) {
  const int64_t nn = int64_t(n) * n, np = int64_t(n) * p;
  double* x = work + 2 * nn;
  solveResolvent(a, c, n, p, sRe, sIm, work, x, reinterpret_cast<int32_t*>(x + 2 * np));
  for (int j = 0; j < p; j++) {
    double re = d ? d[j] : 0, im = 0;
    for (int k = 0; k < n; k++) {
      re += x[int64_t(j) * n + k] * b[k];
      im += x[np + int64_t(j) * n + k] * b[k];
    }
    outRe[j] = re;
    outIm[j] = im;
  }
}

int64_t stateSpaceSingularValueWorkspace(int n, int m, int p) {
  const int64_t pm = int64_t(p) * m;
  return 2 * std::max(int64_t(n) * n, pm) + 2 * int64_t(n) * p + n + 4 * pm + 5 * int64_t(m) + 1;
}

bool computeStateSpaceSingularValuesAt(const double* a, const double* b, const double* c,
                                       const double* d, int n, int m, int p, double sRe, double sIm,
                                       double* sv, double* work) {
  const int64_t pm = int64_t(p) * m, np = int64_t(n) * p;
  const int64_t first = 2 * std::max(int64_t(n) * n, pm);
  double* x = work + first;
  double* after = x + 2 * np;
  solveResolvent(a, c, n, p, sRe, sIm, work, x, reinterpret_cast<int32_t*>(after));
  double *gRe = work, *gIm = work + pm;
  for (int j = 0; j < p; j++)
    for (int k = 0; k < m; k++) {
      double re = d ? d[int64_t(j) * m + k] : 0, im = 0;
      for (int l = 0; l < n; l++) {
        const double bl = b[int64_t(l) * m + k];
        re += x[int64_t(j) * n + l] * bl;
        im += x[np + int64_t(j) * n + l] * bl;
      }
      gRe[int64_t(j) * m + k] = re;
      gIm[int64_t(j) * m + k] = im;
    }
  return computeComplexSingularValues(gRe, gIm, p, m, sv, after + n);
}

namespace {

// p (degree i - 1, in p[0 .. i-1]) times (f z + g), in place from the
// highest index down: degree i.
void multiplyByLinear(double* p, int i, double f, double g) {
  p[i] = g * p[i - 1];
  for (int k = i - 1; k >= 1; k--) p[k] = f * p[k] + g * p[k - 1];
  p[0] = f * p[0];
}

}  // namespace

void substituteBilinearInTransferFunction(const double* num, int numDegree, const double* den,
                                          int denDegree, double q1, double q2, double q3, double q4,
                                          bool monic, double* numOut, double* denOut,
                                          double* work) {
  const int dd = denDegree, offset = denDegree - numDegree;
  // den[i] is read before work[i] is written: work may be den.
  if (denOut) denOut[0] = den[0];
  if (numOut) numOut[0] = offset == 0 ? num[0] : 0;
  double* w = work;
  w[0] = 1;
  for (int i = 1; i <= dd; i++) {
    const double di = den[i];
    multiplyByLinear(w, i, q3, q4);
    if (denOut) {
      multiplyByLinear(denOut, i, q1, q2);
      for (int k = 0; k <= i; k++) denOut[k] += di * w[k];
    }
    if (numOut) {
      multiplyByLinear(numOut, i, q1, q2);
      if (i >= offset)
        for (int k = 0; k <= i; k++) numOut[k] += num[i - offset] * w[k];
    }
  }
  if (monic && denOut) {
    const double lead = denOut[0];
    for (int k = 0; k <= dd; k++) {
      denOut[k] /= lead;
      if (numOut) numOut[k] /= lead;
    }
  }
}

bool isPolynomialSchurStable(double* p, int degree) {
  int d = degree;
  while (d >= 0 && p[0] == 0) {
    p++;
    d--;
  }
  if (d < 0) return true;
  if (p[0] < 0)
    for (int i = 0; i <= d; i++) p[i] = -p[i];
  while (d > 0) {
    const double k = p[d] / p[0];
    for (int i = 0; i < d - i; i++) {
      const double a = p[i], b = p[d - i];
      p[i] = a - k * b;
      p[d - i] = b - k * a;
    }
    if (d % 2 == 0) p[d / 2] = (1 - k) * p[d / 2];
    d--;
    if (!(p[0] > 0)) return false;
  }
  return true;
}

int64_t hurwitzStabilityWorkCells(int degree) {
  const int64_t d = degree < 1 ? 1 : degree;
  return d * d + 4 * d + 1;
}

namespace {

// Every root of p (degree d >= 1, p[0] != 0) left of the axis by more than
// its rounding. work: d^2 + 4d + 1.
bool rootsLeftOfAxis(const double* p, int d, double* work) {
  constexpr double Epsilon = 0x1p-52;
  std::copy(p, p + d + 1, work);
  double* re = work + d + 1;
  double* im = re + d;
  findRealPolynomialRoots(work, d, re, im, im + d);
  for (int i = 0; i < d; i++)
    if (!(re[i] < -4 * d * Epsilon * std::hypot(re[i], im[i]))) return false;
  return true;
}

}  // namespace

bool isPolynomialHurwitzStable(const double* p, int degree, double* work) {
  // A first entry that keeps less than this share of its terms' size has
  // lost its sign to cancellation.
  constexpr double Doubt = 1e-6;
  int d = degree;
  while (d >= 0 && p[0] == 0) {
    p++;
    d--;
  }
  if (d <= 0) return true;
  // The Routh array's two last rows: a (p0, p2, ...) and b (p1, p3, ...),
  // signs made so that p0 > 0.
  const double sign = p[0] > 0 ? 1 : -1;
  int la = d / 2 + 1, lb = (d + 1) / 2;
  double* a = work;
  double* b = work + la;
  for (int i = 0; i < la; i++) a[i] = sign * p[2 * i];
  for (int i = 0; i < lb; i++) b[i] = sign * p[2 * i + 1];
  bool doubt = false;
  for (int step = 0; step < d; step++) {
    if (doubt || !std::isfinite(b[0])) return rootsLeftOfAxis(p, d, work);
    if (!(b[0] > 0)) return false;
    const double k = a[0] / b[0];
    for (int i = 0; i + 1 < la; i++) {
      const double t = i + 1 < lb ? k * b[i + 1] : 0;
      if (i == 0) doubt = std::fabs(a[1] - t) <= Doubt * (std::fabs(a[1]) + std::fabs(t));
      a[i] = a[i + 1] - t;
    }
    std::swap(a, b);
    const int next = la - 1;
    la = lb;
    lb = next;
  }
  return true;
}
