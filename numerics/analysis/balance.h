// Diagonal balancing: D^-1 A D with D a diagonal of powers of two chosen so
// that each row and its column have comparable magnitudes, which improves
// the accuracy of eigenvalues computed afterwards.
#pragma once

// A real (aIm null) or complex (two n x n arrays) matrix balanced in place;
// scale receives D's diagonal.
void balanceMatrix(double* aRe, double* aIm, int n, double* scale);

// The same for a companion matrix, whose only non-zeros are its first row
// and its subdiagonal (aIm's subdiagonal zero), in O(n) a sweep, with the
// scale factors bounded by 2^-limit .. 2^limit instead of 2^-49 .. 2^49:
// graded coefficients need scales far beyond the default bounds.
void balanceCompanionMatrix(double* aRe, double* aIm, int n, double* scale, int limit);

// The same as balanceMatrix with the scale factors bounded by 2^-limit ..
// 2^limit: a model whose coefficients span hundreds of orders of magnitude
// (a companion form at a fast time scale) needs scales beyond 2^49.
void balanceMatrixWithin(double* aRe, double* aIm, int n, double* scale, int limit);

// x s_i / s_j for powers of two s (balancing scales), by their exponents:
// exact, and without the overflow of s_i / s_j itself at scales that reach
// 2^480 either way.
double rescaleByPowers(double x, double si, double sj);
