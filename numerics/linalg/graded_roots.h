// Roots of polynomials whose coefficients are graded: the magnitudes of the
// roots fall into groups far apart (roots([1e-30 1 -3 2]) has one near
// -1e30 and two near 1 and 2). A companion matrix holding all of them at
// once loses the small roots to the rounding of the large ones; each group
// is instead found from the coefficients that dominate at its magnitude,
// scaled to unit size, and then refined by Newton's method on the whole
// polynomial.
#pragma once

#include <cstdint>

// Doubles of workspace findGradedPolynomialRoots needs for degree n.
int64_t gradedRootsWorkspaceCells(int n, bool complex);

// When the root magnitudes of p (degree n >= 1, n+1 coefficients highest
// first, pIm null for real ones, none overwritten) split into groups more
// than 2^32 apart, writes all n roots to re and im (the largest group first,
// zero roots last) and returns true; otherwise returns false and writes
// nothing. *complexRoots is set when a root is off the real axis.
bool findGradedPolynomialRoots(const double* pRe, const double* pIm, int n, double* re, double* im,
                               double* work, bool* complexRoots);
