// Transforms of length m = c M (c a product of 3s and 5s, M a power of two)
// for cyclic convolutions, whose spectra need no natural order: the forward
// transform splits off the odd factors one by one by decimation in frequency
// and leaves the spectrum as c contiguous blocks of M; the inverse reads that
// order and undoes each step. Each block of M is left in bit-reversed order
// and read back in it. Both work in place on contiguous arrays, with
// no buffer beside them.
#pragma once

#include <cstdint>

#include "numerics/analysis/fft_pow2.h"

struct SmoothPlan {
  int64_t m = 0, M = 0, c = 1;
  int steps = 0;
  int radix[16] = {};  // 3s first, then 5s
};

// The plan of m (m = c M, c = 3^a 5^b, M a power of two of at least 4).
void makeSmoothPlan(int64_t m, SmoothPlan* plan);

// Doubles of the twiddle table: w_m^j for j < m / radix[0], real parts then
// imaginary parts; none when c = 1.
int64_t smoothTwiddleCells(const SmoothPlan& plan);
void fillSmoothTwiddles(double* table, const SmoothPlan& plan);

// Forward transform of (re, im) into the block order.
void computeSmoothForward(double* re, double* im, const SmoothPlan& plan, const double* table);
// The inverse from the block order, not scaled (m times the inverse).
void computeSmoothInverse(double* re, double* im, const SmoothPlan& plan, const double* table);

// The inverse of the forward transform times another spectrum in the
// block order (product.apply gets positions in that order, product.base
// ignored), not scaled: depth first, each part of a step transformed,
// multiplied and transformed back while it stays in cache.
void computeSmoothConvolution(double* re, double* im, const SmoothPlan& plan, const double* table,
                              const SpectrumProduct& product);

// The spectrum of an even sequence (x[k] = x[m - k]) is even; in the block
// order, block b holds the mirror images of block mirrorBlock(b) reversed
// (entry k of one is entry M - 1 - k of the other, in natural and in
// bit-reversed order alike), and block 0 its own (natural entry k is entry
// (M - k) mod M: in bit-reversed order entries 0 and 1 are their own and
// each run 2^s .. 2^(s+1) - 1 is its own reversed).
int64_t smoothMirrorBlock(const SmoothPlan& plan, int64_t b);
