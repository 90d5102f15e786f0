// Gaussian elimination with partial pivoting: four in-place solvers of
// A X = B and two determinants. The caller lends A, B and an n-entry int32
// permutation; nothing is allocated and nothing is reported. A is destroyed
// (its upper part normalised, its first n doubles finally used as scratch),
// rows are exchanged only in the permutation, and a singular A gives
// infinities and NaNs in X rather than an error.
//
// Storage: "by rows" means element (r, t) of A at r*n + t and of B (n x k) at
// r*k + t; "by columns" means A(r, t) at t*n + r and B(r, t) at t*n + r, so a
// column kernel given row-stored arrays solves X A = B. Complex arrays hold
// all real parts first, then all imaginary parts.
#pragma once

#include <cstdint>

void solveRealLinearSystemByColumns(double* a, double* b, int n, int k, int32_t* perm);
void solveComplexLinearSystemByColumns(double* a, double* b, int n, int k, int32_t* perm);
// With complexB set, B's imaginary block (at b + n*k) follows the same row
// operations as its real block; A stays real.
void solveRealLinearSystemByRows(double* a, double* b, int n, int k, int32_t* perm, bool complexB);
void solveComplexLinearSystemByRows(double* a, double* b, int n, int k, int32_t* perm);

// det(A) for A stored by rows; the product of the pivots with one sign change
// per exchange, stopping at the first zero or NaN pivot.
void computeDeterminantReal(double* a, double* result, int n, int32_t* perm);
void computeDeterminantComplex(double* re, double* im, double* resultRe, double* resultIm, int n,
                               int32_t* perm);

// For tests, which check that every path gives the same bits: the base
// instruction set also where the processor has AVX2, the path of the
// column kernels for matrices too large for their stack scratch at every n,
// and AVX2 also where the processor has AVX-512.
void setEliminationTestPaths(bool baseInstructionsOnly, bool noPositionArray,
                             bool noWideVectors = false);
