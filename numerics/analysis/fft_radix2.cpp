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

namespace {

// One radix-2 stage of block size `size` over the contiguous elements
// [begin, end): the twiddle of column k is entry k step of the table.
void radix2Stage(double* re, double* im, int64_t begin, int64_t end, int64_t size,
                 const double* twRe, const double* twIm, int64_t step, double sign) {
  const int64_t half = size / 2;
  for (int64_t start = begin; start < end; start += size) {
    double* __restrict aRe = re + start;
    double* __restrict aIm = im + start;
    double* __restrict bRe = aRe + half;
    double* __restrict bIm = aIm + half;
    for (int64_t k = 0; k < half; k++) {
      const double wr = twRe[k * step], wi = sign * twIm[k * step];
      const double xr = bRe[k] * wr - bIm[k] * wi;
      const double xi = bRe[k] * wi + bIm[k] * wr;
      bRe[k] = aRe[k] - xr;
      bIm[k] = aIm[k] - xi;
      aRe[k] += xr;
      aIm[k] += xi;
    }
  }
}

// The butterfly x = b w, b = a - x, a = a + x.
inline void butterfly(double* re, double* im, int64_t a, int64_t b, double wr, double wi) {
  const double xr = re[b] * wr - im[b] * wi;
  const double xi = re[b] * wi + im[b] * wr;
  re[b] = re[a] - xr;
  im[b] = im[a] - xi;
  re[a] += xr;
  im[a] += xi;
}

// Twiddle j of a stage reading every step-th table entry. With a long step
// each entry sits on its own cache line (and page), so w^j is formed as
// w^(64 floor(j / 64)) w^(j mod 64) from entries that stay in cache.
struct StageTwiddles {
  const double *re, *im;
  int64_t step;
  double sign;
  void at(int64_t j, double* wr, double* wi) const {
    if (step < 8) {
      *wr = re[j * step], *wi = sign * im[j * step];
      return;
    }
    const int64_t h = (j & ~int64_t(63)) * step, l = (j & 63) * step;
    *wr = re[h] * re[l] - im[h] * im[l];
    *wi = sign * (re[h] * im[l] + im[h] * re[l]);
  }
};

// The stages of block sizes size and 2 size in one pass over the data (a
// radix-4 step): the same butterflies as two radix-2 stages, on four
// elements held together.
void radix4Stage(double* re, double* im, int64_t begin, int64_t end, int64_t size,
                 const double* twRe, const double* twIm, int64_t tableN, double sign) {
  const int64_t half = size / 2;
  const StageTwiddles w{twRe, twIm, tableN / (2 * size), sign};
  for (int64_t start = begin; start < end; start += 2 * size)
    for (int64_t k = 0; k < half; k++) {
      const int64_t i0 = start + k, i1 = i0 + half, i2 = i0 + size, i3 = i2 + half;
      double ar, ai, br, bi, cr, ci;
      w.at(2 * k, &ar, &ai);
      butterfly(re, im, i0, i1, ar, ai);
      butterfly(re, im, i2, i3, ar, ai);
      w.at(k, &br, &bi);
      w.at(k + half, &cr, &ci);
      butterfly(re, im, i0, i2, br, bi);
      butterfly(re, im, i1, i3, cr, ci);
    }
}

// The stages from block size `size` up to `last` over [begin, end): one
// radix-2 stage first when their number is odd, then two at a time.
void stagesFrom(double* re, double* im, int64_t begin, int64_t end, int64_t size, int64_t last,
                const double* twRe, const double* twIm, int64_t tableN, double sign) {
  int stages = 0;
  for (int64_t s = size; s <= last; s *= 2) stages++;
  if (stages % 2 == 1) {
    radix2Stage(re, im, begin, end, size, twRe, twIm, tableN / size, sign);
    size *= 2;
  }
  for (; size <= last; size *= 4) radix4Stage(re, im, begin, end, size, twRe, twIm, tableN, sign);
}

// Butterflies of a contiguous sequence: the stages up to kBlock elements run
// block by block while the block stays in the first-level cache, those up
// to kOuterBlock likewise in the second level, the larger ones two at a
// time over the whole sequence.
constexpr int64_t kBlock = 1024, kOuterBlock = 16384;

void contiguousButterflies(double* re, double* im, int64_t n, const Radix2Twiddles& tw,
                           double sign) {
  const double* twRe = tw.table;
  const double* twIm = tw.table + tw.tableN;
  const int64_t block = n < kBlock ? n : kBlock;
  // The twiddles of the blocked stages, gathered once: those of the stage of
  // size s at [s / 2, s), with the sign applied.
  double localRe[kBlock], localIm[kBlock];
  for (int64_t size = 2; size <= block; size *= 2)
    for (int64_t k = 0, step = tw.tableN / size; k < size / 2; k++) {
      localRe[size / 2 + k] = twRe[k * step];
      localIm[size / 2 + k] = sign * twIm[k * step];
    }
  for (int64_t begin = 0; begin < n; begin += block)
    for (int64_t size = 2; size <= block; size *= 2)
      radix2Stage(re, im, begin, begin + block, size, localRe + size / 2, localIm + size / 2, 1,
                  1.0);
  const int64_t outer = n < kOuterBlock ? n : kOuterBlock;
  for (int64_t begin = 0; begin < n; begin += outer)
    stagesFrom(re, im, begin, begin + outer, 2 * block, outer, twRe, twIm, tw.tableN, sign);
  stagesFrom(re, im, 0, n, 2 * outer, n, twRe, twIm, tw.tableN, sign);
}

// Bit reversal in 8 x 8 tiles: with the index split into 3 high bits a,
// middle bits m and 3 low bits c, element (a, m, c) comes from (rev c,
// rev m, rev a), so a tile reads and writes 8 whole cache lines each. For
// n >= 64 and a contiguous output; in place when in is out.
constexpr int kReverse3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int64_t reverseBits(int64_t x, int bits) {
  int64_t r = 0;
  for (int b = 0; b < bits; b++, x >>= 1) r = (r << 1) | (x & 1);
  return r;
}

void tiledBitReversal(const double* in, int64_t inStride, double* out, int64_t n) {
  int bits = 0;
  while ((int64_t(1) << bits) < n) bits++;
  const int hi = bits - 3, midBits = bits - 6;
  const int64_t tiles = int64_t(1) << midBits;
  const bool inPlace = in == out;
  double a[64], b[64];
  for (int64_t m = 0; m < tiles; m++) {
    const int64_t rm = reverseBits(m, midBits);
    if (inPlace && rm < m) continue;
    for (int x = 0; x < 8; x++)
      for (int y = 0; y < 8; y++)
        a[8 * x + y] = in[((int64_t(x) << hi) | (rm << 3) | y) * inStride];
    if (inPlace)
      for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++) b[8 * x + y] = in[(int64_t(x) << hi) | (m << 3) | y];
    for (int x = 0; x < 8; x++)
      for (int y = 0; y < 8; y++) {
        out[(int64_t(x) << hi) | (m << 3) | y] = a[8 * kReverse3[y] + kReverse3[x]];
        if (inPlace) out[(int64_t(x) << hi) | (rm << 3) | y] = b[8 * kReverse3[y] + kReverse3[x]];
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
  if (tiled) {
    tiledBitReversal(inRe, inStride, outRe, n);
    tiledBitReversal(inIm, inStride, outIm, n);
  }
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
  if (inverse)
    for (int64_t i = 0; i < n; i++) {
      outRe[i * outStride] *= scale;
      outIm[i * outStride] *= scale;
    }
  const double sign = inverse ? -1.0 : 1.0;
  if (outStride == 1) {
    contiguousButterflies(outRe, outIm, n, tw, sign);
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

void computeRealRadix2Fft(const double* in, int64_t n, double* outRe, double* outIm, bool inverse,
                          const double* twiddles) {
  const int64_t m = n / 2;
  const Radix2Twiddles tw{twiddles, n};
  computeRadix2Fft(in, in + 1, m, 2, outRe, outIm, m, 1, false, tw);
  const double* twRe = twiddles;
  const double* twIm = twiddles + n;
  const double scale = inverse ? 1.0 / double(n) : 1.0, conj = inverse ? -scale : scale;
  // X[k] = E[k] + w^k O[k] and X[k + m] = E[k] - w^k O[k], with
  // E = (Z[k] + conj Z[m-k]) / 2 and O = (Z[k] - conj Z[m-k]) / 2i; the
  // inverse of a real sequence is the conjugate of its forward transform / n.
  const auto unscramble = [&](int64_t k, double ar, double ai, double br, double bi) {
    const double er = (ar + br) / 2, ei = (ai - bi) / 2;
    const double orr = (ai + bi) / 2, oi = (br - ar) / 2;
    const double wr = twRe[k], wi = twIm[k];
    const double tr = orr * wr - oi * wi, ti = orr * wi + oi * wr;
    outRe[k] = (er + tr) * scale;
    outIm[k] = (ei + ti) * conj;
    outRe[k + m] = (er - tr) * scale;
    outIm[k + m] = (ei - ti) * conj;
  };
  unscramble(0, outRe[0], outIm[0], outRe[0], outIm[0]);
  for (int64_t k = 1; 2 * k <= m; k++) {
    const double ar = outRe[k], ai = outIm[k], br = outRe[m - k], bi = outIm[m - k];
    unscramble(k, ar, ai, br, bi);
    if (m - k != k) unscramble(m - k, br, bi, ar, ai);
  }
}
