// All roots of a polynomial with real or complex coefficients (highest power
// first, degree n: n+1 coefficients; complex ones as two arrays). The main
// entries take the eigenvalues of the companion matrix and fall back to
// Laguerre's iteration with deflation when the eigenvalue iteration does not
// converge. Roots go to two caller arrays of n doubles, real and imaginary
// parts. Nothing is allocated; a zero leading coefficient is not tested and
// gives infinite or NaN roots.
#pragma once

// Trailing zero coefficients give zero roots in the last positions; the
// others are the companion matrix's eigenvalues, each at its diagonal index,
// a conjugate pair positive imaginary part first. p is overwritten only by
// the fallback. work: n^2 doubles then n more. True when a root has a
// non-zero (or NaN) imaginary part.
bool findRealPolynomialRoots(double* p, int n, double* re, double* im, double* work);

// The same through the complex Schur form of the complex companion matrix,
// roots in diagonal order. work: 2n^2 + 2n doubles.
void findComplexPolynomialRoots(double* pRe, double* pIm, int n, double* re, double* im,
                                double* work);

// Laguerre's iteration with deflation; p is made monic, scaled (x = 2^e y,
// 2^e near the roots' geometric mean) and deflated in place. The real driver
// takes a complex pair when the iteration ends on one (the positive
// imaginary part at the higher index) and then gives true; a quadratic
// remainder with a negative discriminant gives true as well (a double real
// root when the discriminant is rounding of its terms).
bool findRealPolynomialRootsLaguerre(double* p, int n, double* re, double* im);
void findComplexPolynomialRootsLaguerre(double* pRe, double* pIm, int n, double* re, double* im);

// One Laguerre iteration of at most 200 steps on the degree-d polynomial p
// from z (in/out). The real form moves along the real axis while it can
// (a start with a negative imaginary part) and marks a real root by
// Im z = -1 on return: a root reached along the axis, or one whose imaginary
// part is below rounding relative to |z| or whose real part is a root to
// the rounding level of p. True when a step fell below the tolerance
// relative to |z| (scaled by e^-d, at least 1e-9; that step is taken) or
// turned NaN, or when p stayed at its rounding level for a few evaluations
// (the iterate cannot improve). Steps from the 20th on are now and then
// shortened to break cycles.
bool iterateLaguerreRealPolynomial(const double* p, int d, double* zRe, double* zIm,
                                   double tolerance);
bool iterateLaguerreComplexPolynomial(const double* pRe, const double* pIm, int d, double* zRe,
                                      double* zIm, double tolerance);
