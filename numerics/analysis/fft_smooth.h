// Transforms of length m = c M (c = 1, 3 or 5, M a power of two) for cyclic
// convolutions, whose spectra need no natural order: the forward transform
// splits off the factor c by decimation in frequency and leaves the spectrum
// as c contiguous blocks, X[c k + r] at r M + k; the inverse reads that order
// and undoes each step. Both work in place on contiguous arrays, with no
// buffer beside them.
#pragma once

#include <cstdint>

// Doubles of the twiddle table of length m = c M: w_m^j for j < M, real
// parts then imaginary parts; none for c = 1.
int64_t smoothTwiddleCells(int64_t c, int64_t M);
void fillSmoothTwiddles(double* table, int64_t c, int64_t M);

// Forward transform of (re, im) into the block order above.
void computeSmoothForward(double* re, double* im, int64_t c, int64_t M, const double* table);
// The inverse from the block order, scaled by 1/M (not by 1/c).
void computeSmoothInverse(double* re, double* im, int64_t c, int64_t M, const double* table);
