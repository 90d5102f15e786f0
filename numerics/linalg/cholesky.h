// The engine's own Cholesky kernels, on row-major square matrices (a complex
// one as an array of real parts and one of imaginary parts).
#pragma once

// R'R = A with R upper triangular, in place: only the diagonal and the upper
// triangle of A are read; on success R is left in the upper triangle and
// zeros below. False at the first pivot that is not positive (a NaN counts
// as not positive); the matrix is then partly overwritten.
bool decomposeCholeskyReal(double* a, int n);

// R^H R = A, as above; only the real parts of A's diagonal are read and the
// imaginary parts on the diagonal are not written.
bool decomposeCholeskyComplex(double* re, double* im, int n);
