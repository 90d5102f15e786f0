// Discrete Fourier transforms of any length: a mixed-radix plan that splits
// off odd factors smallest first, transforms the power-of-two remainder with
// an iterative radix-2 kernel and combines each odd factor with p-point
// sums, computed as a chirp-z convolution for large factors so that every
// length costs O(n log n). Complex data are separate real and imaginary
// arrays; the caller lends all workspace.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// exp(-2 pi i k / n) for k >= 0, from sin and cos of a reduced angle.
void computeUnitRoot(int64_t k, int64_t n, double* re, double* im);

// Twiddle table of n entries w^k = exp(-2 pi i k / n), real parts then
// imaginary parts (2n doubles), from sin and cos of reduced angles.
void fillFftTwiddles(double* table, int64_t n);

// Radix-2 transform of one complex sequence of power-of-two length n from
// inCount strided input elements (truncated or zero-padded to n) into a
// strided output; in place when the input is the output with the same
// stride and n elements. A contiguous output takes its twiddles from the
// power-of-two kernel's own shared table; a strided one from `table`, the
// twiddles of a length tableN that n divides (entries k tableN / n serve).
// The inverse is scaled by 1/n.
struct Radix2Twiddles {
  const double* table;
  int64_t tableN;
};
void computeRadix2Fft(const double* inRe, const double* inIm, int64_t inCount, int64_t inStride,
                      double* outRe, double* outIm, int64_t n, int64_t outStride, bool inverse,
                      const Radix2Twiddles& tw);

// Transform of one contiguous real sequence of power-of-two length n >= 4
// through an n/2-point complex transform of its even (real parts) and odd
// (imaginary parts) samples, unscrambled into the n-element spectrum;
// in place when in is outRe (outIm apart). The inverse is scaled by 1/n.
void computeRealRadix2Fft(const double* in, int64_t n, double* outRe, double* outIm, bool inverse);
// The same for `rows` contiguous sequences, row r at r n in every array;
// short rows share one bit-reversal table and stay in the cache.
void computeRealRadix2Rows(const double* in, int64_t rows, int64_t n, double* outRe, double* outIm,
                           bool inverse);

// Doubles of workspace computeMixedRadixFft needs for length n at the given
// element stride (0: any): the twiddle table, the level records, the
// chirp-z buffers when the length has a large prime factor, and a gather
// area for a power-of-two leaf that is not one contiguous sequence.
int64_t mixedRadixWorkspaceCells(int64_t n, int64_t stride = 0);

enum FftResult { FftDone = 0, FftInterrupted = 1, FftWorkspaceTooSmall = 2 };

// Transforms count sequences of length n: sequence j starts at element
// j * distance and steps by stride, in the input and output arrays alike.
// With inIm null the input is real and sequences are taken in pairs (count
// must be even). The input arrays serve as the second buffer and are
// overwritten when the length has an odd factor. ctx (or null) is polled for
// the user break after each combination step.
// Nothing in the runtime calls it; its test keeps it working.
int computeMixedRadixFft(double* inRe, double* inIm, int64_t n, int64_t stride, int64_t count,
                         int64_t distance, double* outRe, double* outIm, bool inverse, double* work,
                         int64_t workCells, EngineContext* ctx);
// The same for slices of such sequences, slice o at o * sliceDistance
// elements, with the twiddles and chirp-z tables made once for them all.
int computeMixedRadixFftSlices(double* inRe, double* inIm, int64_t n, int64_t stride, int64_t count,
                               int64_t distance, int64_t slices, int64_t sliceDistance,
                               double* outRe, double* outIm, bool inverse, double* work,
                               int64_t workCells, EngineContext* ctx);

// Lengths that are one prime above the small factors, transformed by a
// single chirp-z convolution: computeSingleChirpFftSlices transforms them
// as computeMixedRadixFftSlices does, reading the input arrays without
// writing them, a null inIm standing for a real input (no pairs), with a
// workspace of singleChirpWorkspaceCells(n) doubles (no twiddles of n).
bool isSingleChirpLength(int64_t n);
int64_t singleChirpWorkspaceCells(int64_t n);
int computeSingleChirpFftSlices(const double* inRe, const double* inIm, int64_t n, int64_t stride,
                                int64_t count, int64_t distance, int64_t slices,
                                int64_t sliceDistance, double* outRe, double* outIm, bool inverse,
                                double* work, int64_t workCells, EngineContext* ctx);

// User-break polls of one transform of length n.
int64_t mixedRadixPollCount(int64_t n);

// Transforms of slices contiguous real sequences of even length n (slice o
// at o n in xRe) through an n/2-point complex transform of the even (real
// parts) and odd (imaginary parts) samples, unscrambled into the spectra in
// (outRe, outIm). (xRe, xIm) serve as the second buffer and are overwritten.
// Polls and returns as computeMixedRadixFftSlices of length n/2.
int64_t realEvenWorkspaceCells(int64_t n);
int computeRealEvenFftSlices(double* xRe, double* xIm, int64_t n, int64_t slices, double* outRe,
                             double* outIm, bool inverse, double* work, int64_t workCells,
                             EngineContext* ctx);

// Transforms of power-of-two length n along a strided dimension: slice o
// is an n x stride block at o n stride whose first `columns` columns are
// the sequences.
// Reads (inRe, inIm, null for a real input) and writes (outRe, outIm),
// which may be the same arrays; work holds the cells given below. The
// inverse is scaled by 1/n.
int64_t stridedPow2WorkspaceCells(int64_t n, int64_t stride);
void computeStridedPow2Fft(const double* inRe, const double* inIm, int64_t n, int64_t stride,
                           int64_t columns, int64_t slices, double* outRe, double* outIm,
                           bool inverse, double* work);
