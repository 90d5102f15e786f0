// Horner values with their rounding scale, and the Newton iterations built
// on them.
#include "numerics/linalg/polynomial_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "numerics/linalg/complex_arith.h"

namespace {

constexpr int MaxPolishSteps = 8;

double modulus(Cx z) { return elementary::magnitude(z.re, z.im); }

Cx coefficient(const double* pRe, const double* pIm, int k) { return {pRe[k], pIm ? pIm[k] : 0}; }

// Newton's correction p(z) / p'(z) and the residual |p(z)| relative to the
// sum of |c_k| |z|^(n-k). Beyond the unit circle both come from the
// reversed polynomial in w = 1/z (p(z) = z^n q(w)). False when a value is
// not finite.
bool newtonCorrection(const double* pRe, const double* pIm, int n, Cx z, Cx* delta,
                      double* residual) {
  const double r = modulus(z);
  const bool outside = r > 1;
  // Powers of w shrink where those of z would grow: at z = 100 and n = 200, z^n would be 1e400,
  // past the range of doubles, while w stays at 0.01.
  const Cx w = outside ? elementary::reciprocal(z.re, z.im) : z;
  const double rw = outside ? 1 / r : r;
  // The reversed polynomial has the constant term p(n) as its leading coefficient, so outside the
  // circle the coefficients are read from the last to the first.
  Cx v = coefficient(pRe, pIm, outside ? n : 0), dv{0, 0};
  double size = modulus(v);
  for (int t = 1; t <= n; t++) {
    const Cx ck = coefficient(pRe, pIm, outside ? n - t : t);
    // dv takes v from before this step's update; swapping the two lines would give a wrong
    // derivative.
    dv = dv * w + v;
    v = v * w + ck;
    size = size * rw + modulus(ck);
  }
  // Outside: p / p' = z q / (n q - w q').
  *delta = outside ? z * elementary::divideSmith(v, double(n) * v - w * dv)
                   : elementary::divideSmith(v, dv);
  *residual = modulus(v) / size;
  return std::isfinite(delta->re) && std::isfinite(delta->im) && std::isfinite(*residual);
}

}  // namespace

PolynomialAt evaluatePolynomialAt(const double* p, int n, std::complex<double> z) {
  PolynomialAt e{p[0], 0, std::fabs(p[0])};
  const double r = std::abs(z);
  for (int i = 1; i <= n; i++) {
    // The slope uses the value before its update. For x^2 - 3x + 2 at z = 3, value runs 1, 0, 2
    // and slope 0, 1, 3.
    e.slope = e.slope * z + e.value;
    e.value = e.value * z + p[i];
    e.size = e.size * r + std::fabs(p[i]);
  }
  return e;
}

double evaluateRealPolynomialAt(const double* p, int n, double x, double* size) {
  double v = 0, s = 0;
  for (int i = 0; i <= n; i++) {
    v = v * x + p[i];
    s = s * std::fabs(x) + std::fabs(p[i]);
  }
  *size = s;
  return v;
}

NewtonResult iterateNewton(const double* p, int n, std::complex<double>* z, int steps) {
  for (int k = 0; k < steps; k++) {
    const PolynomialAt e = evaluatePolynomialAt(p, n, *z);
    // Tested ahead of the slope, so that landing exactly on a double root, where both are zero,
    // counts as converged.
    if (std::abs(e.value) <= 4 * (n + 1) * DBL_EPSILON * e.size) return NewtonResult::Converged;
    if (e.slope == 0.0) return NewtonResult::Stopped;
    const std::complex<double> step = e.value / e.slope;
    *z -= step;
    if (!std::isfinite(z->real()) || !std::isfinite(z->imag())) return NewtonResult::Failed;
    if (std::abs(step) <= 4 * DBL_EPSILON * std::abs(*z)) return NewtonResult::Converged;
  }
  return NewtonResult::Stopped;
}

void polishPolynomialRoot(const double* pRe, const double* pIm, int n, double* re, double* im,
                          int count, int i) {
  Cx z{re[i], im[i]};
  const bool realRoot = pIm == nullptr && z.im == 0;
  // Roots 1 and 1.5 give a guard of 0.25. An exact duplicate of root i gives 0, which blocks every
  // non-zero step; a lone root has no limit.
  double guard = INFINITY;
  for (int k = 0; k < count; k++)
    if (k != i) guard = std::min(guard, modulus(Cx{re[k], im[k]} - z) / 2);
  Cx d;
  double res;
  if (!newtonCorrection(pRe, pIm, n, z, &d, &res)) return;
  for (int step = 0; step < MaxPolishSteps && modulus(d) <= guard && res > 0; step++) {
    Cx next = z - d;
    if (realRoot) next.im = 0;
    Cx dn;
    double rn;
    // The candidate is evaluated before it is accepted, so z, d and res always belong to the same
    // point. An equal residual passes, which leaves MaxPolishSteps to end a run without progress.
    if (!newtonCorrection(pRe, pIm, n, next, &dn, &rn) || !(rn <= res)) break;
    z = next;
    d = dn;
    res = rn;
  }
  re[i] = z.re;
  im[i] = z.im;
}
