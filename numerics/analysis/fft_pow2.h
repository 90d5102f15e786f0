// The butterflies of a forward power-of-two transform.
#pragma once

#include <cstdint>

// Forward butterflies of a contiguous complex sequence of power-of-two
// length n already in bit-reversed order, in place. The inverse is the same
// with the real and imaginary arrays exchanged.
void computePow2Butterflies(double* re, double* im, int64_t n);

// The transpose of those butterflies (decimation in frequency): the forward
// transform of a contiguous sequence in natural order, leaving the spectrum
// in bit-reversed order. The transform's matrix is symmetric, so this is
// it with the permutation moved from the input to the output.
void computePow2ButterfliesTransposed(double* re, double* im, int64_t n);

// The spectrum side of a cyclic convolution of power-of-two length n: the
// transposed butterflies (natural order in, spectrum left bit-reversed),
// the spectrum times another through `apply` and the butterflies of the
// inverse reading that order (not scaled), nested block by block so that a
// block goes through all three while it stays in cache. apply(data, at,
// count, re, im) multiplies count entries of the spectrum, at base + begin
// in the bit-reversed order, at re, im.
struct SpectrumProduct {
  void (*apply)(const void* data, int64_t at, int64_t count, double* re, double* im);
  const void* data;
  int64_t base;
};
void computePow2Convolution(double* re, double* im, int64_t n, const SpectrumProduct& product);

// The same for width sequences side by side (width a multiple of 4):
// element i of sequence c at i width + c.
void computePow2ButterfliesSideBySide(double* re, double* im, int64_t n, int64_t width);

// The widest vectors the transforms use: 2 AVX-512, 1 AVX2, 0 the base
// set; the processor's best unless a test lowers it (each level gives the
// same bits).
int fftVectorLevel();
void setFftTestVectorLevel(int most);  // -1: the processor's best

// exp(-2 pi i k / n) for k = k0 .. k0 + count - 1, all within 0 .. n/4, n a
// power of two of at least 4, from the shared table.
void computePow2QuarterRoots(int64_t n, int64_t k0, int64_t count, double* re, double* im);
