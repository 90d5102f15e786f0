// f(A) from a complex Schur form A = U T U^H: the Parlett recurrence fills
// f(T) from its diagonal, and the result is taken back to A's basis.
#pragma once

#include <cstdint>

// Which function the diagonal holds. Where two diagonal values of T are
// exactly equal the recurrence cannot divide; the square root and the
// logarithm fill such elements from their own identities instead.
enum TriangularFunctionKind : int {
  TriangularFunctionOther,
  TriangularFunctionSquareRoot,
  TriangularFunctionLogarithm,
};

// T (upper triangular, destroyed) and U (unitary) n x n; F holds f(T(i,i))
// on its diagonal and zeros elsewhere, and receives U f(T) U^H. significant
// (when not null) is set when F's imaginary part is more than rounding;
// estimate (when not null) receives an error estimate in [2^-52, 1] that
// grows as diagonal values of T come close. False (with the estimate 1)
// when the square root does not exist, T having a defective zero
// eigenvalue; true otherwise. With cluster ids (funm's blocked form, other
// functions only) F's diagonal blocks of the contiguous clusters are given
// whole and only the elements between clusters are computed.
bool evaluateTriangularMatrixFunction(double* tRe, double* tIm, const double* uRe,
                                      const double* uIm, int n, double* fRe, double* fIm,
                                      TriangularFunctionKind kind, uint8_t* significant,
                                      double* estimate, const int32_t* cluster = nullptr);
