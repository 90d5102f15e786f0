// Converters between the engine's matrices (row by row, imaginary parts in
// a separate array) and LAPACK's (column by column with a leading dimension,
// complex elements as interleaved pairs). Plain loops over caller-owned
// memory: they never allocate and never fail. A null imaginary pointer
// stands for a real matrix. The Transposed forms copy in storage order, so
// LAPACK sees the transpose (or, conjugated, the conjugate transpose) of the
// engine's m x n matrix as an n x m matrix without any reordering.
#pragma once

#include <cstdint>

// Engine to LAPACK.
void packRealForLapack(const double* src, double* dst, int m, int n);
void packRealForLapackLd(const double* src, double* dst, int ld, int m, int n);
void packComplexForLapack(const double* re, const double* im, double* dst, int m, int n);
void packComplexForLapackLd(const double* re, const double* im, double* dst, int ld, int m, int n);
void packRealTransposedForLapack(const double* src, double* dst, int m, int n);
void packRealTransposedForLapackLd(const double* src, double* dst, int ld, int m, int n);
void packComplexTransposedForLapack(const double* re, const double* im, double* dst, int m, int n);
void packComplexConjTransposedForLapack(const double* re, const double* im, double* dst, int m,
                                        int n);
void packComplexConjTransposedForLapackLd(const double* re, const double* im, double* dst, int ld,
                                          int m, int n);

// Fillers.
void setLapackRealIdentity(double* dst, int n);
void setLapackComplexIdentity(double* dst, int n);
void fillWithInfinity(double* dst, int m, int n);
// Transposes an n x n real matrix in place: a square LAPACK array (ld n)
// becomes the same matrix row by row, as unpackRealFromLapack would copy it.
void transposeSquareInPlace(double* a, int n);

// LAPACK to engine.
void unpackRealFromLapack(const double* src, double* dst, int m, int n);
void unpackRealFromLapackLd(const double* src, int ld, double* dst, int m, int n);
void unpackComplexFromLapack(const double* src, double* re, double* im, int m, int n);
void unpackComplexFromLapackLd(const double* src, int ld, double* re, double* im, int m, int n);
void unpackRealTransposedFromLapack(const double* src, double* dst, int m, int n);
void unpackRealTransposedFromLapackLd(const double* src, int ld, double* dst, int m, int n);
void unpackComplexTransposedFromLapack(const double* src, double* re, double* im, int m, int n);
void unpackComplexConjTransposedFromLapack(const double* src, double* re, double* im, int m, int n);
void unpackComplexConjTransposedFromLapackLd(const double* src, int ld, double* re, double* im,
                                             int m, int n);

// Structured unpackers: each writes every element of its m x n output.
void unpackRealDiagonalMatrix(const double* vector, double* dst, int m, int n);
// Lower triangles read columns 0 .. i of row i (for m <= n); the diagonal is
// copied as it stands (a unit diagonal is the caller's to write).
void unpackRealLowerTriangle(const double* src, double* dst, int m, int n);
void unpackComplexLowerTriangle(const double* src, double* re, double* im, int m, int n);
// Row i of the triangle goes to engine row permutation[i] (0-based).
void unpackRealLowerTrianglePermuted(const double* src, double* dst, int m, int n,
                                     const int32_t* permutation);
void unpackComplexLowerTrianglePermuted(const double* src, double* re, double* im, int m, int n,
                                        const int32_t* permutation);
void unpackRealUpperTriangle(const double* src, double* dst, int m, int n);
void unpackComplexUpperTriangle(const double* src, double* re, double* im, int m, int n);
// As above, reading src[i + ld j].
void unpackRealUpperTriangleLd(const double* src, int ld, double* dst, int m, int n);
void unpackComplexUpperTriangleLd(const double* src, int ld, double* re, double* im, int m, int n);
// The n x n real eigenvector array of a real eigenproblem (a complex pair
// as its real and imaginary columns) as a complex engine matrix.
void unpackRealEigenvectorPairs(const double* vectors, const double* imaginaryParts, double* re,
                                double* im, int n);
