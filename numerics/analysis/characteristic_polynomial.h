// Polynomials from their roots and characteristic polynomials of matrices.
// Coefficients run from the highest power down (degree n: n+1 of them),
// complex data as separate real and imaginary arrays, matrices n x n row by
// row. The kernels work in caller arrays and allocate nothing.
#pragma once

#include <cstdint>

// The monic polynomial with the n real roots.
void buildPolynomialFromRealRoots(const double* roots, int n, double* coeffs);

// The monic polynomial with the n complex roots, in complex arithmetic.
// True when every root with a non-zero (or NaN) imaginary part has an exact
// conjugate among the later roots, so that the exact coefficients are real.
bool buildPolynomialFromComplexRoots(const double* re, const double* im, int n, double* coeffsRe,
                                     double* coeffsIm);

// det(zI - A) of a complex matrix by elementary similarity transformations
// to companion form; A is destroyed, perm is n int32 of workspace. A column
// with no pivot left splits the matrix into two diagonal blocks whose
// polynomials are multiplied.
void computeComplexCharacteristicPolynomial(double* are, double* aim, int n, double* coeffsRe,
                                            double* coeffsIm, int32_t* perm);

// det(zI - A) of a real matrix from its eigenvalues (real parts of the
// expansion, leading 1). A is destroyed; work: 4n + 1 doubles. False when
// the eigenvalue iteration does not converge: the coefficients are then
// NaN after the leading 1.
bool computeCharacteristicPolynomial(double* a, int n, double* coeffs, double* work);
