#include "numerics/analysis/elliptic_functions.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Eps = 0x1p-52;

// The steps shared by F and E: one descending Landen step on phi' with the
// running means a, b; returns false once they have met.
struct Landen {
  double phi, a, b, s;
};

void startLanden(double phi, double m, Landen* l) {
  l->s = phi <= 0 ? -1 : 1;
  l->phi = std::fabs(phi);
  l->a = 1;
  l->b = std::sqrt(1 - m);
}

// Moves a to a - c and b to sqrt(a b); true when a has settled.
bool finishLandenStep(Landen* l, double c) {
  const double a1 = l->a - c;
  const bool settled = std::fabs(a1 - l->a) < 5 * Eps * (std::fabs(l->a) + std::fabs(a1));
  l->b = std::sqrt(l->a * l->b);
  l->a = a1;
  return settled;
}

// F' for 0 <= m' <= 1, with the final mean a_N for the imaginary-modulus case.
bool landenF(double phi, double m, double* out, double* aN) {
  if (m == 1) {
    const double s = std::sin(phi);
    *out = std::log((1 + s) / (1 - s)) / 2;
    *aN = 1;
    return true;
  }
  Landen l;
  startLanden(phi, m, &l);
  for (int step = 0; step <= 100; step++) {
    const double c = (l.a - l.b) / 2;
    if (c == 0) break;
    const double t = (l.phi + Pi / 2) / Pi;
    if (t == std::floor(t)) l.phi *= 1.000000000000222;  // off the pole of tan
    l.phi = l.phi + std::atan((l.b / l.a) * std::tan(l.phi)) + Pi * std::floor(t);
    l.s *= 2;
    if (finishLandenStep(&l, c)) break;
    if (step == 100) return false;
  }
  *out = l.phi / (l.s * l.a);
  *aN = l.a;
  return true;
}

// E' for m' <= 1, and the F' of the same steps in f.
bool landenE(double phi, double m, double* out, double* f) {
  if (m == 1) {
    *f = 0;  // only ever weighted by 1 - m' = 0
    const double s = std::sin(phi);
    const double turns = std::floor((phi + Pi / 2) / Pi);
    *out = std::fmod(turns, 2) == 0 ? s : 2 - s;
    return true;
  }
  Landen l;
  startLanden(phi, m, &l);
  double d = 1 - m / 2, sum = 0, p = 1;
  for (int step = 0; step <= 100; step++) {
    const double c = (l.a - l.b) / 2;
    if (c == 0) break;
    const double w = std::tan(l.phi) <= 0 ? 1.8849555921538759 : 1.2566370614359172;
    l.phi = l.phi + std::atan((l.b / l.a) * std::tan(l.phi)) + Pi * std::floor((l.phi + w) / Pi);
    sum += c * std::sin(l.phi);
    d -= p * c * c;
    p *= 2;
    if (finishLandenStep(&l, c)) break;
    if (step == 99) return false;
  }
  *f = l.s * l.phi / (p * l.a);
  *out = l.s * sum + d * *f;
  return true;
}

}  // namespace

double computeDilogarithm(double x) {
  double s = 0, sign = 1, y = 1 - x;
  if (x > 1) {
    const double l = std::log(x);
    s = -l * l / 2;
    sign = -1;
    // 1 - 1/x as (x - 1)/x: x - 1 is exact, 1 - (1/x) would cancel near 1.
    y = (x - 1) / x;
    x = 1 / x;
  }
  if (x < 0.5) {
    // At 0 the product log(x) log(1 - x) tends to 0 (not 0 times -Inf).
    const double product = x == 0 ? 0 : std::log(x) * std::log1p(-x);
    s += sign * (1.6449340668482264 - product);
    sign = -sign;
    x = 1 - x;
    y = 1 - x;
  }
  // x >= 1/2 here, so y^k / k^2 = (1 - x)^k / k^2 is below 2^-56 from k = 48
  // on.
  double sum = 0;
  for (double k = 48; k >= 1; k--) sum = y * (1 / (k * k) + sum);
  return -s - sign * sum;
}

namespace {

using Cx = std::complex<double>;

constexpr double PiSquaredOverSix = 1.6449340668482264;

// 1 - w and -w part by part, so that a zero imaginary part keeps its sign
// (the side of a branch cut that the logarithms below take).
Cx oneMinus(Cx w) { return {1 - w.real(), -w.imag()}; }
Cx negated(Cx w) { return {-w.real(), -w.imag()}; }

// log(1 - w), without the loss of log(1 - w) near w = 0 where Li2(w) is
// about w.
Cx logOneMinus(Cx w) {
  if (std::abs(w) >= 0.5) return std::log(oneMinus(w));
  const double a = -w.real(), b = -w.imag();
  return {0.5 * std::log1p(a * (2 + a) + b * b), std::atan2(b, 1 + a)};
}

// Li2 as the series in u = -log(1 - w) whose coefficients are the Bernoulli
// numbers B_n / (n + 1)!: u - u^2/4 + u^3/36 - ... It converges for
// |u| < 2 pi; the callers keep |u| below about pi/3, where the twelve terms
// of B_2 to B_24 leave a remainder below 2^-56 of the sum.
Cx li2Series(Cx u) {
  static constexpr double c[] = {
      0.027777777777777776,    -0.0002777777777777778,  4.72411186696901e-06,
      -9.185773074661964e-08,  1.8978869988971e-09,     -4.0647616451442256e-11,
      8.921691020456452e-13,   -1.9939295860721074e-14, 4.518980029619918e-16,
      -1.0356517612181247e-17, 2.395218621026187e-19,   -5.581785874325009e-21,
  };
  const Cx u2 = u * u;
  Cx sum = c[11];
  for (int k = 10; k >= 0; k--) sum = sum * u2 + c[k];
  return u - u2 / 4.0 + u * u2 * sum;
}

// The principal Li2(w): the series where it converges fast (the unit disk
// left of Re w = 1/2), else the reflection Li2(w) = pi^2/6 - log(w) log(1 - w)
// - Li2(1 - w) near w = 1 or the inversion Li2(w) = -pi^2/6 - log(-w)^2 / 2
// - Li2(1/w) outside the disk, which each bring the argument there. The cut
// is w real above 1.
Cx principalLi2(Cx w) {
  if (w == Cx(1, 0)) return {PiSquaredOverSix, 0};
  const double re = w.real(), norm = std::norm(w);
  if (re <= 0.5 && norm <= 1) return li2Series(-logOneMinus(w));
  if (re > 0.5 && norm <= 2 * re) {  // |1 - w| <= 1
    const Cx l = std::log(w);
    return PiSquaredOverSix - l * std::log(oneMinus(w)) - li2Series(-l);
  }
  const Cx l = std::log(negated(w));
  return -PiSquaredOverSix - 0.5 * l * l - li2Series(-logOneMinus(1.0 / w));
}

}  // namespace

void computeComplexDilogarithm(double re, double im, double* outRe, double* outIm) {
  const Cx r = -principalLi2(oneMinus(Cx(re, im)));
  *outRe = r.real();
  *outIm = r.imag();
}

bool computeJacobiEllipticFunctions(double u, double m, double tol, double* a, double* c,
                                    int capacity, JacobiValues* out) {
  if (m == 1) {
    out->am = 2 * std::atan(std::exp(u)) - Pi / 2;
    out->sn = std::tanh(u);
    out->cn = out->dn = 1 / std::cosh(u);
    return true;
  }
  if (!(m >= 0 && m <= 1) || capacity < 1) return false;
  a[0] = 1;
  double b = std::sqrt(1 - m);
  c[0] = std::sqrt(m);
  int n = 0;
  while (std::fabs(c[n]) > tol) {
    if (n + 1 >= capacity) return false;
    a[n + 1] = (a[n] + b) / 2;
    c[n + 1] = (a[n] - b) / 2;
    b = std::sqrt(a[n] * b);
    n++;
  }
  double phi = std::ldexp(a[n] * u, n), phi1 = phi;
  for (int i = n - 1; i >= 0; i--) {
    phi1 = phi;
    phi = (phi + std::asin((c[i + 1] / a[i + 1]) * std::sin(std::fmod(phi, 2 * Pi)))) / 2;
  }
  out->am = std::fmod(phi, 2 * Pi);
  out->sn = std::sin(out->am);
  out->cn = std::cos(out->am);
  // sqrt(1 - m sn^2) cancels where m sn^2 is near 1 (m near 1): there
  // dn = cn / cos(phi1 - phi0) from the last step of the means.
  const double square = 1 - m * out->sn * out->sn;
  out->dn =
      n > 0 && square < 0.0625 ? std::fabs(out->cn / std::cos(phi1 - phi)) : std::sqrt(square);
  return true;
}

bool computeIncompleteEllipticF(double phi, double m, double* out) {
  double f, aN;
  if (m > 1) {
    if (!landenF(std::asin(std::sqrt(m) * std::sin(phi)), 1 / m, &f, &aN)) return false;
    *out = f / std::sqrt(m);
  } else if (m < 0) {
    if (!landenF(Pi / 2 - phi, m / (m - 1), &f, &aN)) return false;
    *out = (Pi / (2 * aN) - f) / std::sqrt(1 - m);
  } else {
    return landenF(phi, m, out, &aN);
  }
  return true;
}

bool computeIncompleteEllipticE(double phi, double m, double* out) {
  if (m > 1) {
    const double phi1 = std::asin(std::sqrt(m) * std::sin(phi)), m1 = 1 / m;
    double e, f;
    if (!landenE(phi1, m1, &e, &f)) return false;
    *out = (e - (1 - m1) * f) * std::sqrt(m);
    return true;
  }
  double f;
  return landenE(phi, m, out, &f);
}

namespace {

// K and E for 0 <= m < 1 by the arithmetic-geometric mean, given m and its
// complement 1 - m (formed by the caller without cancellation).
bool completeByMeans(double m, double complement, double tol, double* k, double* e) {
  double a = 1, b = std::sqrt(complement), sum = m, p = 1, t;
  int steps = 0;
  do {
    if (++steps > 64) return false;  // a tolerance below zero is never met
    const double a1 = (a + b) / 2, b1 = std::sqrt(a * b), c = (a - b) / 2;
    p *= 2;
    t = p * c * c;
    sum += t;
    a = a1;
    b = b1;
  } while (t > tol);
  *k = Pi / (2 * a);
  *e = (1 - sum / 2) * *k;
  return true;
}

}  // namespace

bool computeCompleteEllipticIntegrals(double m, double tol, double* k, double* e) {
  if (m == 1) {
    *k = std::numeric_limits<double>::infinity();
    *e = 1;
    return true;
  }
  if (m < 0) {
    // The imaginary-modulus transformation: K(m) = K(m1) / sqrt(1 - m) and
    // E(m) = E(m1) sqrt(1 - m) with m1 = m / (m - 1) in [0, 1), whose
    // complement is 1 / (1 - m).
    if (m == -std::numeric_limits<double>::infinity()) {
      *k = 0;
      *e = std::numeric_limits<double>::infinity();
      return true;
    }
    const double r = std::sqrt(1 - m);
    if (!completeByMeans(m / (m - 1), 1 / (1 - m), tol, k, e)) return false;
    *k /= r;
    *e *= r;
    return true;
  }
  if (!(m >= 0 && m <= 1)) return false;
  return completeByMeans(m, 1 - m, tol, k, e);
}
