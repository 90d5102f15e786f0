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
// row rev(i); padding columns are zero.
void gather(const double* inRe, const double* inIm, int64_t base, int64_t n, int64_t stride,
            int64_t j0, int64_t w, const Block& b) {
  for (int64_t i = 0, r = 0; i < n; i++) {
    const int64_t at = base + i * stride + j0;
    double* re = b.re + r * b.width;
    double* im = b.im + r * b.width;
    std::memcpy(re, inRe + at, sizeof(double) * size_t(w));
    std::memcpy(im, inIm + at, sizeof(double) * size_t(w));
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

// Real columns taken in pairs: column j0 + 2c as the real parts and
// j0 + 2c + 1 (zero past the end) as the imaginary parts of block column c.
void gatherPairs(const double* in, int64_t base, int64_t n, int64_t stride, int64_t j0, int64_t w,
                 const Block& b) {
  const int64_t pairs = w / 2;
  for (int64_t i = 0, r = 0; i < n; i++) {
    const double* x = in + base + i * stride + j0;
    double* re = b.re + r * b.width;
    double* im = b.im + r * b.width;
    for (int64_t c = 0; c < pairs; c++) re[c] = x[2 * c], im[c] = x[2 * c + 1];
    int64_t c = pairs;
    if (w % 2) re[c] = x[2 * c], im[c++] = 0;
    for (; c < b.width; c++) re[c] = im[c] = 0;
    int64_t bit = n >> 1;
    while (bit > 0 && (r & bit)) {
      r ^= bit;
      bit >>= 1;
    }
    r |= bit;
  }
}

// Z = A + iB transformed: A[k] = (Z[k] + conj Z[n-k]) / 2 into column
// j0 + 2c and B[k] = (Z[k] - conj Z[n-k]) / 2i into j0 + 2c + 1. The
// inverse of a real column is the conjugate of its forward transform / n.
void scatterPairs(const Block& b, int64_t base, int64_t n, int64_t stride, int64_t j0, int64_t w,
                  bool inverse, double* outRe, double* outIm) {
  const double scale = inverse ? 0.5 / double(n) : 0.5, conj = inverse ? -scale : scale;
  const int64_t pairs = w / 2;
  for (int64_t i = 0; i < n; i++) {
    const int64_t m = i == 0 ? 0 : n - i;
    const double *zr = b.re + i * b.width, *zi = b.im + i * b.width;
    const double *vr = b.re + m * b.width, *vi = b.im + m * b.width;
    double* yr = outRe + base + i * stride + j0;
    double* yi = outIm + base + i * stride + j0;
    for (int64_t c = 0; c < pairs; c++) {
      const double wr = vr[c], wi = -vi[c];
      yr[2 * c] = (zr[c] + wr) * scale, yi[2 * c] = (zi[c] + wi) * conj;
      yr[2 * c + 1] = (zi[c] - wi) * scale, yi[2 * c + 1] = -(zr[c] - wr) * conj;
    }
    if (w % 2) yr[2 * pairs] = zr[pairs] * 2 * scale, yi[2 * pairs] = zi[pairs] * 2 * conj;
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
                           int64_t columns, int64_t slices, double* outRe, double* outIm,
                           bool inverse, double* work) {
  const int64_t width = blockWidth(n, stride);
  const Block b{work, work + n * width, width};
  const double scale = inverse ? 1.0 / double(n) : 1.0;
  for (int64_t o = 0; o < slices; o++) {
    const int64_t base = o * n * stride;
    if (!inIm) {  // a real input: twice the columns per block, in pairs
      for (int64_t j0 = 0; j0 < columns; j0 += 2 * width) {
        const int64_t w = columns - j0 < 2 * width ? columns - j0 : 2 * width;
        gatherPairs(inRe, base, n, stride, j0, w, b);
        computePow2ButterfliesSideBySide(b.re, b.im, n, width);
        scatterPairs(b, base, n, stride, j0, w, inverse, outRe, outIm);
      }
      continue;
    }
    for (int64_t j0 = 0; j0 < columns; j0 += width) {
      const int64_t w = columns - j0 < width ? columns - j0 : width;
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
