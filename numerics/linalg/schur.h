// Schur forms by shifted QR iteration and their standardisation: the real
// quasi-triangular form (1 x 1 blocks for real eigenvalues, 2 x 2 blocks for
// complex pairs), its conversion to a complex triangular form, and the
// complex triangular form of a complex matrix. Matrices are stored row by
// row; a complex matrix is two arrays, real parts and imaginary parts. The
// kernels work in place and allocate nothing.
//
// The iterations run at most 100 n sweeps over the whole reduction, with a
// shift term of 0.02 i on every tenth (real) or twentieth (complex) sweep i;
// they give false when the budget runs out, or as soon as a sweep would
// start from infinite or NaN elements, which no budget can cure.
#pragma once

#include <cstdint>

// A (n x n) becomes T with Q' A Q = T; Q is written when not null; pairs
// (when not null) is set to 1 when T keeps a 2 x 2 block. work: n doubles.
bool computeRealSchurForm(double* a, int n, double* q, uint8_t* pairs, double* work);

// One double-shift sweep over rows and columns top..n-1-distance; the
// reflections act on all n rows and columns of A and on Q when given.
void applyFrancisDoubleShiftStep(double* a, int n, int top, int distance, double shift, double* q);

// A real Schur form T (real part in tRe, imaginary part written to tIm) made
// upper triangular by unitary 2 x 2 rotations of its blocks; the eigenvalue
// with the positive imaginary part comes first. qRe/qIm, when given, are
// rotated with it (qRe holds the real factor on entry).
void convertRealSchurToComplexSchur(double* tRe, double* tIm, double* qRe, double* qIm, int n);

// The complex counterpart of computeRealSchurForm: T upper triangular with
// Q^H A Q = T. work: 2n doubles. With relaxed given, an iteration that
// stalls (a nearly defective cluster, whose subdiagonals stop short of
// rounding) splits its window at the smallest relative subdiagonal instead
// of failing, when that is below 1e-10; relaxed receives the largest such
// subdiagonal relative to its diagonal neighbours (0 when none was split).
bool computeComplexSchurForm(double* aRe, double* aIm, int n, double* qRe, double* qIm,
                             double* work, double* relaxed = nullptr);

void applyComplexQrShiftStep(double* aRe, double* aIm, int n, int top, int distance, double shift,
                             double* qRe, double* qIm);
