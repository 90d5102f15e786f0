// Gain margins as the stability interval of the gain: every point where the
// loop is real on the unit circle gives a gain at which a closed-loop root
// lies on the circle, and the interval about 1 ends at the nearest ones.
// Values at rounding level are taken for zeros: a numerator there puts the
// gain at infinity (no bound), a denominator there (a pole on the circle,
// an integrator) puts it at 0.
#include "numerics/analysis/gain_interval.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/analysis/frequency_response.h"
#include "numerics/analysis/hessenberg_eigen.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Epsilon = 0x1p-52;
constexpr double Infinity = std::numeric_limits<double>::infinity();

struct Poly {
  const double* p;
  int d;
  double level;  // what Horner's rule on the circle cannot tell from 0
};

Poly makePoly(const double* p, int d) {
  double size = 0;
  for (int i = 0; i <= d; i++) size += std::fabs(p[i]);
  return Poly{p, d, 4 * (d + 1) * Epsilon * size};
}

void hornerOnCircle(const Poly& q, double c, double s, double* re, double* im) {
  double r = q.p[0], i = 0;
  for (int k = 1; k <= q.d; k++) {
    const double t = r * c - i * s + q.p[k];
    i = r * s + i * c;
    r = t;
  }
  *re = r;
  *im = i;
}

struct Loop {
  Poly num, den;
  const CircleEnds* ends;
  // Im(num conj(den)) at angle w: the sign of Im F.
  double imaginary(double w) const {
    double nr, ni, dr, di;
    hornerOnCircle(num, std::cos(w), std::sin(w), &nr, &ni);
    hornerOnCircle(den, std::cos(w), std::sin(w), &dr, &di);
    return ni * dr - nr * di;
  }
};

struct Interval {
  double gains[2] = {-Infinity, Infinity};
  double angles[2] = {Pi, Pi};
};

// The gain -den/num at which the closed loop has a root where the loop is
// real, from values already told from rounding noise.
void addGain(Interval* v, double nr, double ni, double dr, double di, double w) {
  double k;
  if (nr == 0 && ni == 0) return;
  if (dr == 0 && di == 0) {
    k = 0;
  } else if (std::fabs(ni) <= std::fabs(nr)) {
    const double r = ni / nr;
    k = -(dr + r * di) / (nr + r * ni);
  } else {
    const double r = nr / ni;
    k = -(r * dr + di) / (r * nr + ni);
  }
  if (std::isnan(k)) return;
  const int side = k < 1 ? 0 : 1;
  if (side == 0 ? k > v->gains[0] : k < v->gains[1]) {
    v->gains[side] = k;
    v->angles[side] = w;
  }
}

void addGainAt(Interval* v, const Loop& l, double w) {
  double nr, ni, dr, di;
  hornerOnCircle(l.num, std::cos(w), std::sin(w), &nr, &ni);
  hornerOnCircle(l.den, std::cos(w), std::sin(w), &dr, &di);
  if (std::hypot(nr, ni) <= l.num.level) nr = ni = 0;
  if (std::hypot(dr, di) <= l.den.level) dr = di = 0;
  addGain(v, nr, ni, dr, di, w);
}

double evaluateReal(const Poly& q, double z) {
  double r = q.p[0];
  for (int k = 1; k <= q.d; k++) r = r * z + q.p[k];
  return std::fabs(r) <= q.level ? 0 : r;
}

// Bisects [a, b], where Im F changes sign, down to adjacent doubles.
double bisectRoot(const Loop& l, double a, double b, bool negativeAtA) {
  for (int i = 0; i < 1100; i++) {
    const double m = a + (b - a) / 2;
    if (!(m > a && m < b)) break;
    if ((l.imaginary(m) < 0) == negativeAtA)
      a = m;
    else
      b = m;
  }
  return a + (b - a) / 2;
}

// A root of Im F near w0 (from an eigenvalue), refined: the narrowest
// bracket about w0 with a sign change, widened from the rounding of w0 up to
// a hundredth of the angle. False when none is found (a touch, not a
// crossing).
bool refineRoot(const Loop& l, double w0, double* w) {
  const double g0 = l.imaginary(w0);
  if (g0 == 0) {
    *w = w0;
    return true;
  }
  const double limit = std::max(0.01 * std::min(w0, Pi - w0), 1e-6);
  for (double r = 4 * Epsilon * std::max(w0, 1e-300); r <= limit; r *= 2) {
    const double a = std::max(w0 - r, 0.0), b = std::min(w0 + r, Pi);
    const double ga = l.imaginary(a), gb = l.imaginary(b);
    if ((ga < 0) != (g0 < 0)) {
      *w = bisectRoot(l, a, w0, ga < 0);
      return true;
    }
    if ((gb < 0) != (g0 < 0)) {
      *w = bisectRoot(l, w0, b, g0 < 0);
      return true;
    }
  }
  return false;
}

// Coefficients d[1..D] of Im(num conj(den)) = sum d_m sin(m w); terms at
// rounding level of their products are dropped from the top. The count
// kept.
int sineCoefficients(const Poly& num, const Poly& den, int D, double* d) {
  int top = 0;
  for (int m = 1; m <= D; m++) {
    double sum = 0, size = 0;
    // num ascending a_j = num.p[num.d - j], den ascending b_l likewise.
    for (int j = 0; j <= num.d; j++) {
      const double a = num.p[num.d - j];
      if (j - m >= 0 && j - m <= den.d) {
        const double t = a * den.p[den.d - (j - m)];
        sum += t;
        size += std::fabs(t);
      }
      if (j + m <= den.d) {
        const double t = a * den.p[den.d - (j + m)];
        sum -= t;
        size += std::fabs(t);
      }
    }
    d[m] = sum;
    if (std::fabs(sum) > 8 * (D + 1) * Epsilon * size) top = m;
  }
  return top;
}

// Real roots in [-1, 1] of sum_{k<=n} c_k U_k(x) (Chebyshev polynomials of
// the second kind) as the eigenvalues of the colleague matrix: those near
// the interval, whose crossing refineRoot confirms or rejects. The count
// written to xs, or -1 when the eigenvalue iteration fails.
int colleagueRoots(const double* c, int n, double* xs, double* work) {
  double* a = work;
  double* re = a + int64_t(n) * n;
  double* im = re + n;
  auto* interchanges = reinterpret_cast<int32_t*>(im + n);
  std::fill(a, a + int64_t(n) * n, 0.0);
  for (int i = 0; i + 1 < n; i++) {
    a[int64_t(i) * n + i + 1] = 0.5;
    a[int64_t(i + 1) * n + i] = 0.5;
  }
  for (int k = 0; k < n; k++) a[int64_t(n - 1) * n + k] -= c[k] / (2 * c[n]);
  if (!computeEigenvaluesReal(a, n, interchanges, re, im)) return -1;
  int count = 0;
  for (int i = 0; i < n; i++)
    if (std::fabs(im[i]) <= 1e-3 && std::fabs(re[i]) <= 1 + 1e-3) xs[count++] = re[i];
  return count;
}

// Fallback when the eigenvalues fail: the sign changes of Im F on a fine
// grid.
void scanForRoots(const Loop& l, int D, Interval* v) {
  const int steps = 64 * (D + 1);
  double prev = l.imaginary(0x1p-40);
  for (int i = 1; i <= steps; i++) {
    const double w = i == steps ? Pi - 0x1p-40 : Pi * i / steps;
    const double g = l.imaginary(w);
    if ((g < 0) != (prev < 0)) addGainAt(v, l, bisectRoot(l, Pi * (i - 1) / steps, w, prev < 0));
    prev = g;
  }
}

bool stableAt(const Loop& l, double k, double* work) {
  return isClosedLoopStable(l.den.p, l.den.d, l.num.p, l.num.d, k, l.ends, work);
}

// A bound that holds has stable gains just inside it; one that does not has
// missed a crossing between it and 1.
bool boundsHold(const Loop& l, const Interval& v, double* work) {
  for (double b : v.gains)
    if (std::isfinite(b) && !stableAt(l, b + (1 - b) * 1e-3, work)) return false;
  return true;
}

}  // namespace

int64_t gainIntervalWorkCells(int d) {
  const int64_t n = d + 1;
  // sine coefficients, then the colleague matrix, its eigenvalues and the
  // interchanges, then the roots; or the closed loop and its stability test.
  return std::max(n + n * n + 4 * n, n + hurwitzStabilityWorkCells(d));
}

bool isClosedLoopStable(const double* den, int denDegree, const double* num, int numDegree,
                        double k, const CircleEnds* ends, double* work) {
  if (ends) {
    den = ends->den, num = ends->num;
    denDegree = ends->denDegree, numDegree = ends->numDegree;
  }
  const int offset = denDegree - numDegree;
  for (int i = 0; i <= denDegree; i++) work[i] = den[i] + (i >= offset ? k * num[i - offset] : 0);
  if (ends) return isPolynomialHurwitzStable(work, denDegree, work + denDegree + 1);
  return isPolynomialSchurStable(work, denDegree);
}

void findGainInterval(const double* den, int denDegree, const double* num, int numDegree,
                      const CircleEnds* ends, double* gains, double* angles, double* work) {
  const Loop l{makePoly(num, numDegree), makePoly(den, denDegree), ends};
  Interval v;
  if (ends) {
    addGain(&v, ends->num1, 0, ends->den1, 0, 0);
    addGain(&v, ends->numMinus1, 0, ends->denMinus1, 0, Pi);
  } else {
    addGain(&v, evaluateReal(l.num, 1), 0, evaluateReal(l.den, 1), 0, 0);
    addGain(&v, evaluateReal(l.num, -1), 0, evaluateReal(l.den, -1), 0, Pi);
  }
  const int D = denDegree;
  double* d = work;
  const int top = sineCoefficients(l.num, l.den, D, d);
  // Im(num conj(den)) = sin(w) sum_{m <= top} d_m U_{m-1}(cos w).
  const int n = top - 1;
  if (n >= 1) {
    double* xs = d + D + 1 + int64_t(n) * n + 3 * n;
    const int count = colleagueRoots(d + 1, n, xs, d + D + 1);
    for (int i = 0; i < count; i++) {
      double w;
      if (refineRoot(l, std::acos(std::clamp(xs[i], -1.0, 1.0)), &w) && w > 0 && w < Pi)
        addGainAt(&v, l, w);
    }
    if (count < 0 || !boundsHold(l, v, work)) scanForRoots(l, D, &v);
  }
  for (int i = 0; i < 2; i++) {
    gains[i] = v.gains[i];
    angles[i] = v.angles[i];
  }
}
