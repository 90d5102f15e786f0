// The mixed-radix transform: a length is split into odd factors, smallest
// first, down to a power-of-two (or unit) remainder; the p subsequences of
// each level are transformed and combined with p-point sums. Buffers
// alternate by level: even levels write the output arrays, odd levels the
// input arrays, so each combination reads one and writes the other.
#include <cmath>
#include <cstdint>

#include "engine/core/interrupts.h"
#include "numerics/analysis/fft.h"

namespace {

// Factors above this are combined by a chirp-z convolution.
constexpr int64_t kChirpFactor = 64;

bool isPowerOfTwo(int64_t n) { return (n & (n - 1)) == 0; }

int64_t powerOfTwoAtLeast(int64_t n) {
  int64_t m = 1;
  while (m < n) m *= 2;
  return m;
}

// The odd factor split off a length that is neither 1 nor a power of two:
// 3, else trial divisors in pairs (5, 7), (11, 13), ...; once the first of a
// pair squared reaches the length, its odd part is taken whole.
int64_t splitFactor(int64_t length) {
  if (length % 3 == 0) return 3;
  for (int64_t d = 5;; d += 6) {
    if (d * d >= length) {
      int64_t p = length;
      while (p % 2 == 0) p /= 2;
      return p;
    }
    if (length % d == 0) return d;
    if (length % (d + 2) == 0) return d + 2;
  }
}

// Level records: the length of each level and the factor that splits it (0
// for the power-of-two or unit leaf), in int32 pairs inside cells.
int levelRecordCells(int64_t n) {
  int logs = 0;
  for (int64_t p = 3; p <= n; p *= 3) logs++;
  return 3 * (logs + 2);
}

struct Plan {
  int64_t length[40];
  int64_t factor[40];
  int levels;
  int64_t largestFactor;
};

void makePlan(int64_t n, Plan* plan) {
  plan->levels = 0;
  plan->largestFactor = 1;
  int64_t length = n;
  for (;;) {
    const int k = plan->levels++;
    plan->length[k] = length;
    plan->factor[k] = 0;
    if (length <= 1 || isPowerOfTwo(length)) return;
    const int64_t p = splitFactor(length);
    plan->factor[k] = p;
    if (p > plan->largestFactor) plan->largestFactor = p;
    length /= p;
  }
}

int64_t chirpCells(int64_t p) {
  const int64_t m = powerOfTwoAtLeast(2 * p - 1);
  return 6 * m + 2 * p;
}

struct ComplexArrays {
  double* re;
  double* im;
};

// Everything one transform needs while it recurses.
struct Transform {
  const Plan* plan;
  ComplexArrays buffer[2];  // [0] the output arrays, [1] the input arrays
  const double* twRe;
  const double* twIm;
  int64_t n;
  bool inverse;
  double* scratch;  // z and w_p (4 p doubles), then the chirp-z area
  // Chirp-z tables for chirpFactor: c_k (2p), the transformed kernel (2M),
  // the M-point twiddles (2M), a work vector (2M).
  int64_t chirpFactor, chirpM;
  double* gather;  // 2 leaf-length doubles after the chirp-z area
  double *chirp, *kernel, *chirpTw, *conv;
  EngineContext* ctx;
};

void prepareChirp(Transform& t, int64_t p) {
  const int64_t m = powerOfTwoAtLeast(2 * p - 1);
  t.chirpFactor = p;
  t.chirpM = m;
  t.chirp = t.scratch + 4 * p;  // after z and w_p
  t.kernel = t.chirp + 2 * p;
  t.chirpTw = t.kernel + 2 * m;
  t.conv = t.chirpTw + 2 * m;
  fillFftTwiddles(t.chirpTw, m);
  // c_k = exp(-pi i k^2 / p), the angle reduced modulo 2 pi exactly.
  for (int64_t k = 0; k < p; k++)
    computeUnitRoot((k * k) % (2 * p), 2 * p, &t.chirp[k], &t.chirp[p + k]);
  double* kr = t.kernel;
  double* ki = t.kernel + m;
  for (int64_t k = 0; k < m; k++) kr[k] = ki[k] = 0;
  for (int64_t k = 0; k < p; k++) {
    kr[k] = t.chirp[k];
    ki[k] = -t.chirp[p + k];
    if (k > 0) {
      kr[m - k] = kr[k];
      ki[m - k] = ki[k];
    }
  }
  computeRadix2Fft(kr, ki, m, 1, kr, ki, m, 1, false, {t.chirpTw, m});
}

// The forward p-point DFT of z (in place, 2p doubles) by the chirp-z
// convolution; the inverse is the conjugate of the forward transform of the
// conjugate.
void chirpDft(Transform& t, double* zRe, double* zIm, int64_t p) {
  if (t.chirpFactor != p) prepareChirp(t, p);
  const int64_t m = t.chirpM;
  const double* cr = t.chirp;
  const double* ci = t.chirp + p;
  double* ar = t.conv;
  double* ai = t.conv + m;
  const double conj = t.inverse ? -1.0 : 1.0;
  for (int64_t v = 0; v < p; v++) {
    const double zr = zRe[v], zi = conj * zIm[v];
    ar[v] = zr * cr[v] - zi * ci[v];
    ai[v] = zr * ci[v] + zi * cr[v];
  }
  for (int64_t v = p; v < m; v++) ar[v] = ai[v] = 0;
  const Radix2Twiddles tw{t.chirpTw, m};
  computeRadix2Fft(ar, ai, m, 1, ar, ai, m, 1, false, tw);
  const double* kr = t.kernel;
  const double* ki = t.kernel + m;
  for (int64_t k = 0; k < m; k++) {
    const double xr = ar[k] * kr[k] - ai[k] * ki[k];
    ai[k] = ar[k] * ki[k] + ai[k] * kr[k];
    ar[k] = xr;
  }
  computeRadix2Fft(ar, ai, m, 1, ar, ai, m, 1, true, tw);
  for (int64_t r = 0; r < p; r++) {
    zRe[r] = ar[r] * cr[r] - ai[r] * ci[r];
    zIm[r] = conj * (ar[r] * ci[r] + ai[r] * cr[r]);
  }
}

// Combines the p transformed subsequences of the level sequence at offset
// (length N = p L, element stride s) from buffer src into buffer dst:
// X[q + L r] = sum_v (Y_v[q] w_N^(q v)) w_p^(r v).
void combine(Transform& t, int src, int64_t offset, int64_t N, int64_t p, int64_t s) {
  const int64_t L = N / p, step = t.n / N;
  const ComplexArrays from = t.buffer[src], to = t.buffer[1 - src];
  double* zRe = t.scratch;
  double* zIm = zRe + p;
  double* wRe = zIm + p;  // w_p^j
  double* wIm = wRe + p;
  const double sign = t.inverse ? -1.0 : 1.0;
  for (int64_t j = 0; j < p; j++) {
    wRe[j] = t.twRe[j * (t.n / p)];
    wIm[j] = sign * t.twIm[j * (t.n / p)];
  }
  const bool chirp = p > kChirpFactor;
  const double scale = t.inverse ? 1.0 / double(p) : 1.0;
  for (int64_t q = 0; q < L; q++) {
    for (int64_t v = 0, k = 0; v < p; v++) {
      const int64_t at = offset + v * s + q * s * p;
      const double wr = t.twRe[k * step], wi = sign * t.twIm[k * step];
      const double yr = from.re[at], yi = from.im[at];
      zRe[v] = yr * wr - yi * wi;
      zIm[v] = yr * wi + yi * wr;
      k += q;  // q v mod N
      if (k >= N) k -= N;
    }
    if (chirp) {
      chirpDft(t, zRe, zIm, p);
      for (int64_t r = 0; r < p; r++) {
        const int64_t at = offset + (q + L * r) * s;
        to.re[at] = zRe[r] * scale;
        to.im[at] = zIm[r] * scale;
      }
      continue;
    }
    for (int64_t r = 0; r < p; r++) {
      double xr = 0, xi = 0;
      for (int64_t v = 0, k = 0; v < p; v++) {
        xr += zRe[v] * wRe[k] - zIm[v] * wIm[k];
        xi += zRe[v] * wIm[k] + zIm[v] * wRe[k];
        k += r;  // r v mod p
        if (k >= p) k -= p;
      }
      const int64_t at = offset + (q + L * r) * s;
      to.re[at] = xr * scale;
      to.im[at] = xi * scale;
    }
  }
}

// Transforms the sequence of level k at offset with element stride s into
// the buffer of the level's parity.
int transformLevel(Transform& t, int k, int64_t offset, int64_t s) {
  const int own = k & 1;
  const int64_t length = t.plan->length[k], p = t.plan->factor[k];
  const ComplexArrays to = t.buffer[own], from = t.buffer[1 - own];
  if (p == 0) {
    if (length == 1) {
      if (own == 0) {
        to.re[offset] = from.re[offset];
        to.im[offset] = from.im[offset];
      }
    } else if (s == 1) {
      computeRadix2Fft(from.re + offset, from.im + offset, length, s, to.re + offset,
                       to.im + offset, length, s, t.inverse, {t.twRe, t.n});
    } else {
      // A strided leaf is transformed contiguously in the gather area.
      double* gRe = t.gather;
      double* gIm = t.gather + length;
      computeRadix2Fft(from.re + offset, from.im + offset, length, s, gRe, gIm, length, 1,
                       t.inverse, {t.twRe, t.n});
      for (int64_t i = 0; i < length; i++) {
        to.re[offset + i * s] = gRe[i];
        to.im[offset + i * s] = gIm[i];
      }
    }
    return FftDone;
  }
  for (int64_t v = 0; v < p; v++) {
    const int st = transformLevel(t, k + 1, offset + v * s, s * p);
    if (st) return st;
  }
  combine(t, 1 - own, offset, length, p, s);
  if (t.ctx && pollUserInterrupt(t.ctx)) return FftInterrupted;
  return FftDone;
}

// Z = X + iY was transformed: the spectra of the real sequences X (at
// first) and Y (at second), each of length n.
void separatePair(double* re, double* im, int64_t first, int64_t second, int64_t n, int64_t s) {
  re[second] = im[first];
  im[first] = im[second] = 0;
  for (int64_t v = 1; 2 * v <= n; v++) {
    const int64_t a = first + v * s, b = first + (n - v) * s;
    const double zr = re[a], zi = im[a], wr = re[b], wi = -im[b];  // w = conj(Z[n - v])
    const double xr = (zr + wr) / 2, xi = (zi + wi) / 2;
    const double yr = (zi - wi) / 2, yi = -(zr - wr) / 2;
    const int64_t c = second + v * s, d = second + (n - v) * s;
    re[a] = xr, im[a] = xi, re[b] = xr, im[b] = -xi;
    re[c] = yr, im[c] = yi, re[d] = yr, im[d] = -yi;
  }
}

// Doubles of the leaf gather area: none when the leaf is one contiguous
// sequence (stride 1 and no odd factor).
int64_t gatherCells(const Plan& plan, int64_t stride) {
  const int64_t leaf = plan.length[plan.levels - 1];
  return leaf > 1 && (stride != 1 || plan.levels > 1) ? 2 * leaf : 0;
}

// z and w_p, the chirp-z area for a large factor, the leaf gather area.
int64_t scratchCells(const Plan& plan, int64_t stride) {
  const int64_t p = plan.largestFactor;
  return 4 * p + (p > kChirpFactor ? chirpCells(p) : 0) + gatherCells(plan, stride);
}

}  // namespace

int64_t mixedRadixWorkspaceCells(int64_t n, int64_t stride) {
  Plan plan;
  makePlan(n, &plan);
  return 2 * n + levelRecordCells(n) + scratchCells(plan, stride);
}

int computeMixedRadixFft(double* inRe, double* inIm, int64_t n, int64_t stride, int64_t count,
                         int64_t distance, double* outRe, double* outIm, bool inverse, double* work,
                         int64_t workCells, EngineContext* ctx) {
  return computeMixedRadixFftSlices(inRe, inIm, n, stride, count, distance, 1, 0, outRe, outIm,
                                    inverse, work, workCells, ctx);
}

int computeMixedRadixFftSlices(double* inRe, double* inIm, int64_t n, int64_t stride, int64_t count,
                               int64_t distance, int64_t slices, int64_t sliceDistance,
                               double* outRe, double* outIm, bool inverse, double* work,
                               int64_t workCells, EngineContext* ctx) {
  const bool pairs = inIm == nullptr;
  if (pairs) {
    inIm = inRe + distance;
    distance *= 2;
    count /= 2;
  }
  if (workCells < mixedRadixWorkspaceCells(n, stride)) return FftWorkspaceTooSmall;
  Plan plan;
  makePlan(n, &plan);
  // The plan also lives in the level records for the record of the work.
  int32_t* records = reinterpret_cast<int32_t*>(work + 2 * n);
  for (int k = 0; k < plan.levels; k++) {
    records[2 * k] = int32_t(plan.length[k]);
    records[2 * k + 1] = int32_t(plan.factor[k]);
  }
  // The twiddles and the chirp-z tables serve every slice.
  Transform t{};
  t.plan = &plan;
  t.twRe = work;
  t.twIm = work + n;
  t.n = n;
  t.inverse = inverse;
  t.scratch = work + 2 * n + levelRecordCells(n);
  t.ctx = ctx;
  t.gather = t.scratch + scratchCells(plan, stride) - gatherCells(plan, stride);
  fillFftTwiddles(work, n);
  for (int64_t o = 0; o < slices; o++) {
    const int64_t base = o * sliceDistance;
    double *xRe = inRe + base, *xIm = inIm + base, *yRe = outRe + base, *yIm = outIm + base;
    t.buffer[0] = {yRe, yIm};
    t.buffer[1] = {xRe, xIm};
    // Leaves at an odd level read the output arrays: copy the input there.
    if ((plan.levels - 1) % 2 == 1)
      for (int64_t j = 0; j < count; j++)
        for (int64_t i = 0; i < n; i++) {
          const int64_t at = j * distance + i * stride;
          yRe[at] = xRe[at];
          yIm[at] = xIm[at];
        }
    for (int64_t j = 0; j < count; j++) {
      const int st = transformLevel(t, 0, j * distance, stride);
      if (st) return st;
      if (pairs) separatePair(yRe, yIm, j * distance, j * distance + distance / 2, n, stride);
    }
  }
  return FftDone;
}
