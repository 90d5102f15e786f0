// The engine's own singular value decomposition kernels, on row-major
// matrices (element (i, j) of an m x n matrix at i * n + j; a complex matrix
// as an array of real parts and one of imaginary parts). They work in place
// on caller-owned arrays and a caller-lent workspace whose size they do not
// check; they allocate nothing and know no context.
#pragma once

#include <cstdint>

// sqrt(a^2 + b^2) without overflow or destructive underflow.
double computeHypotenuse(double a, double b);

// Golub-Reinsch: A = U diag(w) V' with U (m x n) over a, w (n values, in
// decreasing order) and, when v is not null, V (n x n) in v. work holds n
// doubles, followed by n int32 when v is given. Returns false when a
// singular value has not converged after 30 sweeps; the kernel then still
// finishes the others and the order, so the results are complete but that
// value may be wrong (even negative).
bool decomposeSvdReal(double* a, int m, int n, double* w, double* v, double* work);

// The n singular values of the complex m x n matrix (re, im), in decreasing
// order, through the real 2m x 2n matrix [Re -Im; Im Re]; the matrix is not
// changed. work holds 4mn + 5n + 1 doubles. False as decomposeSvdReal.
bool computeComplexSingularValues(const double* re, const double* im, int m, int n, double* s,
                                  double* work);

// Businger-Golub: A = U diag(s) V^H for the complex m x n matrix (re, im),
// which is destroyed. U (m x nu) and V (n x nv) are computed when their real
// parts are not null and their column count is positive; they receive the
// first nu and nv singular vectors. s receives n values, or fewer when a
// wanted factor has fewer columns (U of a matrix with fewer rows than columns
// counting as n). Workspace in doubles: complexSvdWorkspace. Returns false
// when a singular value needs more than 71 sweeps; the outputs are then
// incomplete.
bool decomposeSvdComplex(double* re, double* im, int m, int n, double* s, double* ure, double* uim,
                         int nu, double* vre, double* vim, int nv, double* work);

// Doubles of workspace decomposeSvdComplex needs, nu or nv 0 for a factor
// not wanted: 4n, and 2n^2 for each of the padded copy of a matrix with
// fewer rows than columns, its square U, and a square V of which fewer than
// n columns are wanted.
int64_t complexSvdWorkspace(int m, int n, int nu, int nv);

// Copies the leading cols columns of the rows x fromCols matrix from into the
// rows x cols matrix to.
void copyLeadingColumns(const double* from, int rows, int fromCols, double* to, int cols);
