// The twiddle table and the iterative radix-2 kernel.
#include <cmath>
#include <cstdint>
#include <utility>

#include "numerics/analysis/fft.h"
#include "numerics/analysis/fft_pow2.h"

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

namespace {

// Bit reversal in tiles of 2^B x 2^B: with the index split into B high
// bits a, middle bits m and B low bits c, element (a, m, c) comes from
// (rev c, rev m, rev a), so a tile reads and writes 2^B runs of 2^B
// consecutive elements. Both parts at once, times scale; for n >= 4^B and
// a contiguous output; in place when in is out.
int64_t reverseBits(int64_t x, int bits) {
  int64_t r = 0;
  for (int b = 0; b < bits; b++, x >>= 1) r = (r << 1) | (x & 1);
  return r;
}

template <int B>
void tiledBitReversal(const double* inRe, const double* inIm, int64_t inStride, double* outRe,
                      double* outIm, int64_t n, double scale) {
  constexpr int side = 1 << B;
  int rev[side];
  for (int i = 0; i < side; i++) rev[i] = int(reverseBits(i, B));
  int bits = 0;
  while ((int64_t(1) << bits) < n) bits++;
  const int hi = bits - B, midBits = bits - 2 * B;
  const int64_t tiles = int64_t(1) << midBits;
  const bool inPlace = inRe == outRe;
  double tile[4][side * side];
  const double* in[2] = {inRe, inIm};
  double* out[2] = {outRe, outIm};
  for (int64_t m = 0; m < tiles; m++) {
    const int64_t rm = reverseBits(m, midBits);
    if (inPlace && rm < m) continue;
    const bool swapTiles = inPlace && rm != m;  // a tile that maps onto itself is moved once
    for (int c = 0; c < 2; c++) {
      double* a = tile[c];
      double* b = tile[2 + c];
      for (int x = 0; x < side; x++)
        for (int y = 0; y < side; y++)
          a[side * x + y] = in[c][((int64_t(x) << hi) | (rm << B) | y) * inStride];
      if (swapTiles)
        for (int x = 0; x < side; x++)
          for (int y = 0; y < side; y++) b[side * x + y] = in[c][(int64_t(x) << hi) | (m << B) | y];
      for (int x = 0; x < side; x++) {
        double* row = out[c] + ((int64_t(x) << hi) | (m << B));
        for (int y = 0; y < side; y++) row[y] = a[side * rev[y] + rev[x]] * scale;
      }
      if (swapTiles)
        for (int x = 0; x < side; x++) {
          double* row = out[c] + ((int64_t(x) << hi) | (rm << B));
          for (int y = 0; y < side; y++) row[y] = b[side * rev[y] + rev[x]] * scale;
        }
    }
  }
}

}  // namespace

void computeRadix2Fft(const double* inRe, const double* inIm, int64_t inCount, int64_t inStride,
                      double* outRe, double* outIm, int64_t n, int64_t outStride, bool inverse,
                      const Radix2Twiddles& tw) {
  const double scale = inverse ? 1.0 / double(n) : 1.0;
  const bool inPlace = inRe == outRe && inIm == outIm && inStride == outStride && inCount == n;
  const bool tiled = n >= 64 && outStride == 1 && inCount == n && inIm;
  if (tiled && n >= 1024)
    tiledBitReversal<5>(inRe, inIm, inStride, outRe, outIm, n, scale);
  else if (tiled)
    tiledBitReversal<3>(inRe, inIm, inStride, outRe, outIm, n, scale);
  // Bit-reversed copy (pairwise swaps in place).
  for (int64_t i = 0, r = 0; i < n && !tiled; i++) {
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
  if (inverse && !tiled)
    for (int64_t i = 0; i < n; i++) {
      outRe[i * outStride] *= scale;
      outIm[i * outStride] *= scale;
    }
  const double sign = inverse ? -1.0 : 1.0;
  if (outStride == 1) {
    // The inverse is the forward transform with the parts exchanged.
    if (inverse)
      computePow2Butterflies(outIm, outRe, n);
    else
      computePow2Butterflies(outRe, outIm, n);
    return;
  }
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

namespace {

// The spectrum of a real sequence of length n = 2m from Z, the m-point
// transform of its even (real parts) and odd (imaginary parts) samples:
// X[k] = E[k] + w^k O[k] and X[k + m] = E[k] - w^k O[k], with
// E = (Z[k] + conj Z[m-k]) / 2 and O = (Z[k] - conj Z[m-k]) / 2i; the
// inverse of a real sequence is the conjugate of its forward transform / n.
// Z may lie in the output: positions k and m - k are read before they and
// their mirrors are written.
void unscrambleRealSpectrum(const double* zRe, const double* zIm, int64_t n, double* outRe,
                            double* outIm, bool inverse) {
  const int64_t m = n / 2;
  const double scale = inverse ? 1.0 / double(n) : 1.0, conj = inverse ? -scale : scale;
  const auto unscramble = [&](int64_t k, double ar, double ai, double br, double bi, double wr,
                              double wi) {
    const double er = (ar + br) / 2, ei = (ai - bi) / 2;
    const double orr = (ai + bi) / 2, oi = (br - ar) / 2;
    const double tr = orr * wr - oi * wi, ti = orr * wi + oi * wr;
    outRe[k] = (er + tr) * scale;
    outIm[k] = (ei + ti) * conj;
    outRe[k + m] = (er - tr) * scale;
    outIm[k + m] = (ei - ti) * conj;
  };
  unscramble(0, zRe[0], zIm[0], zRe[0], zIm[0], 1, 0);
  // w^k for k <= m/2 = n/4 in chunks; w^(m-k) = -conj(w^k).
  constexpr int64_t kChunk = 4096;
  double wRe[kChunk], wIm[kChunk];
  for (int64_t k0 = 1; 2 * k0 <= m; k0 += kChunk) {
    const int64_t count = m / 2 - k0 + 1 < kChunk ? m / 2 - k0 + 1 : kChunk;
    computePow2QuarterRoots(n, k0, count, wRe, wIm);
    for (int64_t i = 0; i < count; i++) {
      const int64_t k = k0 + i;
      const double ar = zRe[k], ai = zIm[k], br = zRe[m - k], bi = zIm[m - k];
      unscramble(k, ar, ai, br, bi, wRe[i], wIm[i]);
      if (m - k != k) unscramble(m - k, br, bi, ar, ai, -wRe[i], wIm[i]);
    }
  }
}

// Half lengths up to which rows go through the cache-resident path.
constexpr int64_t kShortHalf = 2048;

}  // namespace

void computeRealRadix2Fft(const double* in, int64_t n, double* outRe, double* outIm, bool inverse) {
  const int64_t m = n / 2;
  if (m <= kShortHalf) {
    computeRealRadix2Rows(in, 1, n, outRe, outIm, inverse);
    return;
  }
  if (in == outRe) {
    // In place: the odd samples go to the imaginary parts, the even ones
    // close up (each read ahead of the write), and the complex transform
    // runs where they lie.
    for (int64_t k = 0; k < m; k++) outIm[k] = in[2 * k + 1];
    for (int64_t k = 1; k < m; k++) outRe[k] = in[2 * k];
    computeRadix2Fft(outRe, outIm, m, 1, outRe, outIm, m, 1, false, {nullptr, m});
  } else {
    computeRadix2Fft(in, in + 1, m, 2, outRe, outIm, m, 1, false, {nullptr, m});
  }
  unscrambleRealSpectrum(outRe, outIm, n, outRe, outIm, inverse);
}

void computeRealRadix2Rows(const double* in, int64_t rows, int64_t n, double* outRe, double* outIm,
                           bool inverse) {
  const int64_t m = n / 2;
  if (m > kShortHalf) {
    for (int64_t r = 0; r < rows; r++)
      computeRealRadix2Fft(in + r * n, n, outRe + r * n, outIm + r * n, inverse);
    return;
  }
  // Short rows: the samples gathered in bit-reversed order through one
  // table into a block that stays in the first-level cache, transformed
  // there and unscrambled into the output (which may be the input).
  int bits = 0;
  while ((int64_t(1) << bits) < m) bits++;
  int32_t rev[kShortHalf];
  rev[0] = 0;
  for (int64_t k = 1; k < m; k++) rev[k] = (rev[k >> 1] >> 1) | int32_t((k & 1) << (bits - 1));
  double zRe[kShortHalf], zIm[kShortHalf];
  for (int64_t r = 0; r < rows; r++) {
    const double* x = in + r * n;
    for (int64_t k = 0; k < m; k++) {
      zRe[k] = x[2 * int64_t(rev[k])];
      zIm[k] = x[2 * int64_t(rev[k]) + 1];
    }
    computePow2Butterflies(zRe, zIm, m);
    unscrambleRealSpectrum(zRe, zIm, n, outRe + r * n, outIm + r * n, inverse);
  }
}
