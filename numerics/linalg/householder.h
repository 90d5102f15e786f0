// Householder reflections and the two orthogonal reductions built on them:
// upper Hessenberg form and QR with optional column pivoting, each real and
// complex. The kernels work in place on caller arrays stored row by row
// (element (r, t) of an m x n matrix at r*n + t); a complex matrix is two
// arrays of the same shape, real parts and imaginary parts. They allocate
// nothing and report nothing.
//
// A reflection is H = I - beta v v' (v v^H when complex). The one built for
// x maps it to -sign(x(0)) ||x|| e0 (complex: -phase(x(0)) ||x|| e0), with v
// scaled by the reciprocal of x's largest magnitude; the zero vector gets
// v = 0 and beta = 1.
#pragma once

#include <cstdint>

// v (n doubles) and beta for the strided vector x (element i at i*stride).
void computeHouseholderVectorReal(const double* x, int n, int stride, double* v, double* beta);
void computeHouseholderVectorComplex(const double* xRe, const double* xIm, int n, int stride,
                                     double* vRe, double* vIm, double* beta);

// A := H A on rows lo..hi-1 (every column) and A := A H on columns lo..hi-1
// (every row); v has hi - lo elements.
void applyHouseholderLeftReal(double* a, int m, int n, const double* v, double beta, int lo,
                              int hi);
void applyHouseholderRightReal(double* a, int m, int n, const double* v, double beta, int lo,
                               int hi);
void applyHouseholderLeftComplex(double* aRe, double* aIm, int m, int n, const double* vRe,
                                 const double* vIm, double beta, int lo, int hi);
void applyHouseholderRightComplex(double* aRe, double* aIm, int m, int n, const double* vRe,
                                  const double* vIm, double beta, int lo, int hi);

// A = Q H Q' with H upper Hessenberg (exact zeros below the subdiagonal)
// left in A; Q (n x n) is written when not null. work: n doubles (2n when
// complex: v's real parts, then its imaginary parts).
void reduceToHessenbergReal(double* a, int n, double* q, double* work);
void reduceToHessenbergComplex(double* aRe, double* aIm, int n, double* qRe, double* qIm,
                               double* work);

// A (m x n) becomes R, with exact zeros below the diagonal; Q (m x m) is
// written when not null. With perm (n entries) the columns are pivoted by
// their running norms and perm receives the column order: A E = Q R with
// E(perm(j), j) = 1. work: m doubles, plus 2n for the norms when pivoting
// (complex: m real parts, m imaginary parts, then the 2n norms).
void decomposeQrReal(double* a, int m, int n, double* q, int32_t* perm, double* work);
void decomposeQrComplex(double* aRe, double* aIm, int m, int n, double* qRe, double* qIm,
                        int32_t* perm, double* work);
