// The twiddle table and the iterative radix-2 kernel.
#include <cmath>
#include <cstdint>
#include <utility>

#include "numerics/analysis/fft.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// cos and sin of 2 pi r / n for 0 <= r <= n / 2, from an angle reduced to
// the first octant so that rounding stays at the level of one operation.
void unitRoot(int64_t r, int64_t n, double* c, double* s) {
  int64_t a = 4 * r;  // the angle is (pi / 2) a / n, a in [0, 2n]
  double cSign = 1;
  if (a > n) {
    a = 2 * n - a;
    cSign = -1;
  }
  bool swap = false;
  if (2 * a > n) {
    a = n - a;
    swap = true;
  }
  const double t = kHalfPi * (double(a) / double(n));
  const double x = std::cos(t), y = std::sin(t);
  *c = cSign * (swap ? y : x);
  *s = swap ? x : y;
}

}  // namespace

void computeUnitRoot(int64_t k, int64_t n, double* re, double* im) {
  k %= n;
  double c, s;
  unitRoot(2 * k > n ? n - k : k, n, &c, &s);
  *re = c;
  *im = 2 * k > n ? s : -s;
}

void fillFftTwiddles(double* table, int64_t n) {
  double* re = table;
  double* im = table + n;
  // Exact anchors every 16 entries, products by the exact step between them.
  constexpr int64_t kAnchor = 16;
  double stepC = 1, stepS = 0;
  if (n > 1) unitRoot(1, n, &stepC, &stepS);
  const int64_t half = n / 2;
  for (int64_t k = 0; k <= half; k++) {
    if (k % kAnchor == 0) {
      double c, s;
      unitRoot(k, n, &c, &s);
      re[k] = c;
      im[k] = -s;
    } else {
      re[k] = re[k - 1] * stepC + im[k - 1] * stepS;
      im[k] = im[k - 1] * stepC - re[k - 1] * stepS;
    }
  }
  for (int64_t k = half + 1; k < n; k++) {
    re[k] = re[n - k];
    im[k] = -im[n - k];
  }
}

void computeRadix2Fft(const double* inRe, const double* inIm, int64_t inCount, int64_t inStride,
                      double* outRe, double* outIm, int64_t n, int64_t outStride, bool inverse,
                      const Radix2Twiddles& tw) {
  const double scale = inverse ? 1.0 / double(n) : 1.0;
  const bool inPlace = inRe == outRe && inIm == outIm && inStride == outStride && inCount == n;
  // Bit-reversed copy (pairwise swaps in place).
  for (int64_t i = 0, r = 0; i < n; i++) {
    if (inPlace) {
      if (i < r) {
        std::swap(outRe[i * outStride], outRe[r * outStride]);
        std::swap(outIm[i * outStride], outIm[r * outStride]);
      }
    } else {
      const bool present = r < inCount;
      outRe[i * outStride] = present ? inRe[r * inStride] : 0.0;
      outIm[i * outStride] = present && inIm ? inIm[r * inStride] : 0.0;
    }
    // Next reversed index: add 1 at the top bit, carrying downwards.
    int64_t bit = n >> 1;
    while (bit > 0 && (r & bit)) {
      r ^= bit;
      bit >>= 1;
    }
    r |= bit;
  }
  if (inverse)
    for (int64_t i = 0; i < n; i++) {
      outRe[i * outStride] *= scale;
      outIm[i * outStride] *= scale;
    }
  const double sign = inverse ? -1.0 : 1.0;
  const double* twRe = tw.table;
  const double* twIm = tw.table + tw.tableN;
  for (int64_t size = 2; size <= n; size *= 2) {
    const int64_t half = size / 2, step = tw.tableN / size;
    for (int64_t start = 0; start < n; start += size) {
      double* aRe = outRe + start * outStride;
      double* aIm = outIm + start * outStride;
      double* bRe = aRe + half * outStride;
      double* bIm = aIm + half * outStride;
      for (int64_t k = 0; k < half; k++) {
        const double wr = twRe[k * step], wi = sign * twIm[k * step];
        const int64_t o = k * outStride;
        const double xr = bRe[o] * wr - bIm[o] * wi;
        const double xi = bRe[o] * wi + bIm[o] * wr;
        bRe[o] = aRe[o] - xr;
        bIm[o] = aIm[o] - xi;
        aRe[o] += xr;
        aIm[o] += xi;
      }
    }
  }
}
