// The parts of the blocked Schur-Parlett method that funm adds to the
// Parlett recurrence: eigenvalues of a complex Schur form T are grouped
// into clusters of close values, the clusters are made contiguous by
// unitary swaps of neighbouring diagonal elements, and f of each cluster's
// diagonal block comes from the Cauchy integral
//   f(T_b) = 1/(2 pi i) * integral over |z - c| = r of f(z) (z I - T_b)^-1 dz
// by the trapezoidal rule on P points (exact for the Taylor terms below
// P, and geometrically convergent for any f analytic in a wider disc), so
// that no derivative of f is needed. The recurrence then divides only by
// differences of eigenvalues in different clusters. Kernels over
// caller-lent memory; nothing is allocated.
#pragma once

#include <cstdint>

#include "numerics/linalg/complex_arith.h"

// Points of a cluster's contour; the estimate from every second point is
// compared with the estimate from all of them.
constexpr int ContourPoints = 64;

// Cluster ids (0, 1, ... in order of first member) of the n diagonal values
// of T (upper triangular, row-stored, split complex): values within 0.1 of
// each other, scaled down for matrices of small eigenvalues, share a
// cluster, transitively. True when some cluster has more than one member.
bool findEigenvalueClusters(const double* tRe, const double* tIm, int n, int32_t* cluster);

// T and U (Q^H A Q = T) reordered so that every cluster is contiguous, in
// the order of their ids; cluster is reordered with them.
void gatherEigenvalueClusters(double* tRe, double* tIm, double* uRe, double* uIm, int n,
                              int32_t* cluster);

// The mean and the largest distance from it of T's diagonal values in rows
// first..first+size-1.
void describeCluster(const double* tRe, const double* tIm, int n, int first, int size, Cx* center,
                     double* spread);

// Point k of a contour of ContourPoints points.
Cx contourPoint(Cx center, double radius, int k);

// Doubles of scratch for evaluateContourBlock of a block of order size.
int64_t getContourScratchSize(int size);

// f of T's diagonal block at rows/columns first..first+size-1 from the
// values f(contourPoint(k)) (valRe, valIm): the estimate from all points is
// written to out (size x size, split complex, row-stored); the return is
// the Frobenius norm of its difference from the estimate from every second
// point, or the bound of its rounding when larger, relative to its own
// norm (0 for a zero block).
double evaluateContourBlock(const double* tRe, const double* tIm, int n, int first, int size,
                            Cx center, double radius, const double* valRe, const double* valIm,
                            double* outRe, double* outIm, double* scratch);
