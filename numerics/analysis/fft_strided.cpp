// Power-of-two transforms along a strided dimension: the sequences of a
// slice are its columns, so blocks of neighbouring columns are gathered
// side by side (rows in bit-reversed order), transformed together with one
// twiddle per row pair and written back. Every cache line read or written
// is used whole, and the butterflies run four columns per vector.
#include <cstring>

#include "numerics/analysis/fft.h"
#include "numerics/analysis/fft_pow2.h"

namespace {

// Columns in one block: the block (re and im) stays within about 512 KB.
int64_t blockWidth(int64_t n, int64_t stride) {
  int64_t w = (int64_t(1) << 15) / n;
  if (w < 4) w = 4;
  if (w > stride) w = stride;
  return (w + 3) & ~int64_t(3);
}

struct Block {
  double *re, *im;
  int64_t width;  // row pitch, a multiple of 4
};

// Columns j0 .. j0 + w - 1 of the slice at `base` into the block, row i at
// row rev(i); padding columns are zero. A null im reads as zeros.
void gather(const double* inRe, const double* inIm, int64_t base, int64_t n, int64_t stride,
            int64_t j0, int64_t w, const Block& b) {
  for (int64_t i = 0, r = 0; i < n; i++) {
    const int64_t at = base + i * stride + j0;
    double* re = b.re + r * b.width;
    double* im = b.im + r * b.width;
    std::memcpy(re, inRe + at, sizeof(double) * size_t(w));
    if (inIm)
      std::memcpy(im, inIm + at, sizeof(double) * size_t(w));
    else
      std::memset(im, 0, sizeof(double) * size_t(w));
    for (int64_t c = w; c < b.width; c++) re[c] = im[c] = 0;
    // Next reversed index: add 1 at the top bit, carrying downwards.
    int64_t bit = n >> 1;
    while (bit > 0 && (r & bit)) {
      r ^= bit;
      bit >>= 1;
    }
    r |= bit;
  }
}

void scatter(const Block& b, int64_t base, int64_t n, int64_t stride, int64_t j0, int64_t w,
             double scale, double* outRe, double* outIm) {
  for (int64_t i = 0; i < n; i++) {
    const double* re = b.re + i * b.width;
    const double* im = b.im + i * b.width;
    double* yr = outRe + base + i * stride + j0;
    double* yi = outIm + base + i * stride + j0;
    if (scale == 1.0) {
      std::memcpy(yr, re, sizeof(double) * size_t(w));
      std::memcpy(yi, im, sizeof(double) * size_t(w));
    } else {
      for (int64_t c = 0; c < w; c++) yr[c] = re[c] * scale, yi[c] = im[c] * scale;
    }
  }
}

}  // namespace

int64_t stridedPow2WorkspaceCells(int64_t n, int64_t stride) {
  return 2 * n * blockWidth(n, stride);
}

void computeStridedPow2Fft(const double* inRe, const double* inIm, int64_t n, int64_t stride,
                           int64_t slices, double* outRe, double* outIm, bool inverse,
                           double* work) {
  const int64_t width = blockWidth(n, stride);
  const Block b{work, work + n * width, width};
  const double scale = inverse ? 1.0 / double(n) : 1.0;
  for (int64_t o = 0; o < slices; o++) {
    const int64_t base = o * n * stride;
    for (int64_t j0 = 0; j0 < stride; j0 += width) {
      const int64_t w = stride - j0 < width ? stride - j0 : width;
      gather(inRe, inIm, base, n, stride, j0, w, b);
      // The inverse is the forward transform with the parts exchanged.
      if (inverse)
        computePow2ButterfliesSideBySide(b.im, b.re, n, width);
      else
        computePow2ButterfliesSideBySide(b.re, b.im, n, width);
      scatter(b, base, n, stride, j0, w, scale, outRe, outIm);
    }
  }
}
