// The combination step of an odd factor p <= 64 for many level sequences
// at once: the sequences of one level sit next to each other (one element
// apart when the transform's stride is 1), so the same twiddles serve them
// all and four of them go through a butterfly together in vector
// registers. Factors 3 and 5 have their own butterflies; the others sum
// directly. Compiled for AVX2 and for the baseline, chosen at run time.
#include "numerics/analysis/fft_combine.h"

#include <cstring>

#include "numerics/analysis/fft_pow2.h"

namespace {

using V4 = double __attribute__((vector_size(32)));

constexpr int kMaxFactor = 64;

struct Roots {
  double wr[kMaxFactor], wi[kMaxFactor];  // w_N^(q v) of the column q
  double pr[kMaxFactor], pi[kMaxFactor];  // w_p^j
};

template <class T>
[[gnu::always_inline]] inline void load(T& v, const double* p) {
  std::memcpy(&v, p, sizeof(T));
}
template <class T>
[[gnu::always_inline]] inline void store(double* p, const T& v) {
  std::memcpy(p, &v, sizeof(T));
}

// One group of nodes (a single node for T = double, four adjacent ones for
// V4): reads z_v = Y_v w_N^(q v) at in + v s, writes X_r at out + r L s.
template <class T, int P>
[[gnu::always_inline]] inline void butterfly(const CombineStep& c, const Roots& w, int64_t in,
                                             int64_t out) {
  const int64_t p = P ? P : c.p, s = c.s, ls = c.N / c.p * c.s;
  T zr[P ? P : kMaxFactor], zi[P ? P : kMaxFactor];
  for (int64_t v = 0; v < p; v++) {
    T yr, yi;
    load(yr, c.fromRe + in + v * s);
    load(yi, c.fromIm + in + v * s);
    zr[v] = yr * w.wr[v] - yi * w.wi[v];
    zi[v] = yr * w.wi[v] + yi * w.wr[v];
  }
  const double scale = c.scale;
  if constexpr (P == 3) {
    const T tr = zr[1] + zr[2], ti = zi[1] + zi[2];
    const T dr = zr[1] - zr[2], di = zi[1] - zi[2];
    const T ar = zr[0] + w.pr[1] * tr, ai = zi[0] + w.pr[1] * ti;
    const T br = -w.pi[1] * di, bi = w.pi[1] * dr;  // i Im(w) d
    store(c.toRe + out, (zr[0] + tr) * scale), store(c.toIm + out, (zi[0] + ti) * scale);
    store(c.toRe + out + ls, (ar + br) * scale), store(c.toIm + out + ls, (ai + bi) * scale);
    store(c.toRe + out + 2 * ls, (ar - br) * scale);
    store(c.toIm + out + 2 * ls, (ai - bi) * scale);
    return;
  }
  if constexpr (P == 5) {
    const double c1 = w.pr[1], s1 = w.pi[1], c2 = w.pr[2], s2 = w.pi[2];
    const T t1r = zr[1] + zr[4], t1i = zi[1] + zi[4], t2r = zr[2] + zr[3], t2i = zi[2] + zi[3];
    const T t3r = zr[1] - zr[4], t3i = zi[1] - zi[4], t4r = zr[2] - zr[3], t4i = zi[2] - zi[3];
    const T a1r = zr[0] + c1 * t1r + c2 * t2r, a1i = zi[0] + c1 * t1i + c2 * t2i;
    const T a2r = zr[0] + c2 * t1r + c1 * t2r, a2i = zi[0] + c2 * t1i + c1 * t2i;
    // i b1 and i b2 with b1 = s1 t3 + s2 t4, b2 = s2 t3 - s1 t4.
    const T b1r = -(s1 * t3i + s2 * t4i), b1i = s1 * t3r + s2 * t4r;
    const T b2r = -(s2 * t3i - s1 * t4i), b2i = s2 * t3r - s1 * t4r;
    store(c.toRe + out, (zr[0] + t1r + t2r) * scale);
    store(c.toIm + out, (zi[0] + t1i + t2i) * scale);
    store(c.toRe + out + ls, (a1r + b1r) * scale), store(c.toIm + out + ls, (a1i + b1i) * scale);
    store(c.toRe + out + 2 * ls, (a2r + b2r) * scale);
    store(c.toIm + out + 2 * ls, (a2i + b2i) * scale);
    store(c.toRe + out + 3 * ls, (a2r - b2r) * scale);
    store(c.toIm + out + 3 * ls, (a2i - b2i) * scale);
    store(c.toRe + out + 4 * ls, (a1r - b1r) * scale);
    store(c.toIm + out + 4 * ls, (a1i - b1i) * scale);
    return;
  }
  for (int64_t r = 0; r < p; r++) {
    T xr = zr[0], xi = zi[0];
    for (int64_t v = 1, k = r; v < p; v++) {
      xr += zr[v] * w.pr[k] - zi[v] * w.pi[k];
      xi += zr[v] * w.pi[k] + zi[v] * w.pr[k];
      k += r;  // r v mod p
      if (k >= p) k -= p;
    }
    store(c.toRe + out + r * ls, xr * scale);
    store(c.toIm + out + r * ls, xi * scale);
  }
}

template <int P>
[[gnu::always_inline]] inline void combineAll(const CombineStep& c) {
  Roots w;
  const double sign = c.inverse ? -1.0 : 1.0;
  for (int64_t j = 0; j < c.p; j++) {
    w.pr[j] = c.twRe[j * (c.tableN / c.p)];
    w.pi[j] = sign * c.twIm[j * (c.tableN / c.p)];
  }
  const int64_t L = c.N / c.p, step = c.tableN / c.N;
  for (int64_t q = 0; q < L; q++) {
    for (int64_t v = 0, k = 0; v < c.p; v++) {
      w.wr[v] = c.twRe[k * step];
      w.wi[v] = sign * c.twIm[k * step];
      k += q;  // q v mod N
      if (k >= c.N) k -= c.N;
    }
    const int64_t in = c.base + q * c.s * c.p, out = c.base + q * c.s;
    int64_t j = 0;
    if (c.nodeStep == 1)
      for (; j + 4 <= c.nodes; j += 4) butterfly<V4, P>(c, w, in + j, out + j);
    for (; j < c.nodes; j++) butterfly<double, P>(c, w, in + j * c.nodeStep, out + j * c.nodeStep);
  }
}

[[gnu::always_inline]] inline void combineAny(const CombineStep& c) {
  if (c.p == 3)
    combineAll<3>(c);
  else if (c.p == 5)
    combineAll<5>(c);
  else
    combineAll<0>(c);
}

__attribute__((target("avx2"))) void combineAvx2(const CombineStep& c) { combineAny(c); }

void combineBaseline(const CombineStep& c) { combineAny(c); }

}  // namespace

void combineSmallFactor(const CombineStep& c) {
  if (fftVectorLevel() >= 1)
    combineAvx2(c);
  else
    combineBaseline(c);
}
