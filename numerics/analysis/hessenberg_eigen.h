// Eigenvalues of a general real matrix: reduction to Hessenberg form by
// stabilised elementary similarities, then the Francis double-shift QR
// iteration with deflation from the bottom. Each eigenvalue is stored at the
// index of its diagonal position; a complex pair takes two consecutive
// indices, the positive imaginary part first.
#pragma once

#include <cstdint>

// In place; interchanges[i] receives the pivot row chosen for column i-1
// (interchanges[0] and interchanges[n-1] are their own index).
void reduceToHessenbergByElimination(double* a, int n, int32_t* interchanges);

// H (n x n upper Hessenberg, destroyed) -> re, im. A subdiagonal element is
// negligible at or below tolerance times its two diagonal neighbours. False
// when 30 n iterations do not suffice, or as soon as an iteration would
// start from infinite or NaN elements; then only the eigenvalues found so
// far (at the high indices) are written.
bool computeHessenbergEigenvalues(double* h, int n, double tolerance, double* re, double* im);

// Both steps with tolerance 2^-52, after scaling A by a power of two when its
// magnitude is outside [2^-100, 2^100] and balancing it; A is destroyed,
// interchanges (n entries) is workspace.
bool computeEigenvaluesReal(double* a, int n, int32_t* interchanges, double* re, double* im);
