// The matrix exponential by scaling and squaring with the (6,6) Pade
// approximant, and a scalar raised to a matrix power through it. Matrices
// are n x n row by row; a complex matrix is a real block of n^2 doubles
// followed by an imaginary block. The caller lends all workspace.
#pragma once

// The largest row sum of magnitudes (moduli when complex).
double computeInfinityNormReal(const double* a, int n);
double computeInfinityNormComplex(const double* aRe, const double* aIm, int n);

// result = exp(A); A is left scaled by the power of two used (at most
// 2^30, so at most 30 squarings). work: n + 2 n^2 doubles (complex:
// 2n + 4 n^2). A singular Pade denominator gives non-finite entries.
void computeMatrixExponentialReal(double* a, int n, double* result, double* work);
void computeMatrixExponentialComplex(double* a, int n, double* result, double* work);

// result = x^A = exp(ln(x) A), A multiplied by ln(x) in place (NaN for a
// negative x). Workspace as for the real exponential.
void raiseRealScalarToMatrixPower(double x, double* a, int n, double* result, double* work);
// result = z^A = exp((ln|z| + i arg z) A) for a complex A, modified in
// place. Workspace as for the complex exponential.
void raiseComplexScalarToMatrixPower(double zRe, double zIm, double* a, int n, double* result,
                                     double* work);
