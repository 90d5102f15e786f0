// The default view of a root locus: besides the poles and zeros, the points
// where branches cross the imaginary axis, the break points on the real axis
// and the region of the asymptotes, so that the picture shows where the
// closed loop turns unstable and where the branches go.
#pragma once

#include <cstdint>

#include "records/subplot_record.h"

// Doubles of working space for a denominator of degree n and a numerator of
// degree m (m <= n).
inline int64_t rootLocusViewWorkSize(int n, int m) { return 6 * (int64_t(n) + m) + 12; }

// Widens the subplot's automatic limits with the view's points of
// den(s) + K num(s), K > 0 (polynomials highest power first, leading
// coefficients not zero).
void widenWithRootLocusView(SubplotRecord* subplot, const double* den, int n, const double* num,
                            int m, double* work);
