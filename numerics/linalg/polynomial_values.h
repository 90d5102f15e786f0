// Values of polynomials with a bound on their rounding, and Newton's
// iteration on them: the root finders polish their roots with it and the
// root-locus tracer follows its branches with it. Coefficients highest
// power first (degree n: n + 1 of them); nothing is allocated.
#pragma once

#include <complex>

// p at z by Horner's rule, its derivative, and the sum of |p_i| |z|^(n-i),
// the scale of the rounding of its terms.
struct PolynomialAt {
  std::complex<double> value, slope;
  double size;
};
PolynomialAt evaluatePolynomialAt(const double* p, int n, std::complex<double> z);

// p at the real point x; *size receives the sum of |p_i| |x|^(n-i).
double evaluateRealPolynomialAt(const double* p, int n, double x, double* size);

enum class NewtonResult {
  Converged,  // p(z) at the rounding level of its terms, or a step below rounding
  Stopped,    // a zero slope, or the steps ran out
  Failed,     // z is no longer finite
};

// Newton's iteration on the real polynomial p from z, at most `steps` steps.
NewtonResult iterateNewton(const double* p, int n, std::complex<double>* z, int steps);

// Refines root i of the `count` roots in re, im by Newton steps on p (pIm
// null for real coefficients) that stay within half the distance to the
// nearest other root and never raise the relative residual; a real root of
// real coefficients stays real. Beyond the unit circle the steps come from
// the reversed polynomial, so that no power of z overflows.
void polishPolynomialRoot(const double* pRe, const double* pIm, int n, double* re, double* im,
                          int count, int i);
