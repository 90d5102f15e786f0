// A forward step of factor c on a block of length c L: x[j + v L] (v < c)
// go through a c-point butterfly and the twiddles w_(cL)^(j r) into part r
// at j, so that X[c k + r] = sum_j (sum_v x[j + v L] w_c^(r v)) w_(cL)^(j r)
// w_L^(j k) is the L-point transform of part r. The steps of the odd
// factors run on ever shorter blocks down to the power-of-two ones, which
// the radix-2 kernel transforms. The inverse runs the same steps backwards
// with conjugate roots. The butterfly loops run down contiguous arrays:
// compiled for AVX-512, AVX2 and the baseline, chosen at run time.
#include "numerics/analysis/fft_smooth.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "numerics/analysis/fft.h"
#include "numerics/analysis/fft_pow2.h"

// The wide vector helpers are internal to this file, so the ABI of passing
// a wide vector that g++ notes about never crosses a library boundary.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));

template <class T>
[[gnu::always_inline]] inline T load(const double* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T>
[[gnu::always_inline]] inline void store(double* p, const T& v) {
  std::memcpy(p, &v, sizeof(T));
}

// The butterfly of factor C on column j (four adjacent columns for T =
// V4), with the twiddles applied after it (forward) or before it (inverse,
// conjugate roots).
template <class T, int C, bool Inverse>
[[gnu::always_inline]] inline void radixColumn(double* re, double* im, int64_t j, int64_t M,
                                               const T& w1r, const T& w1i) {
  constexpr double pi = 3.14159265358979323846;
  constexpr double sign = Inverse ? 1.0 : -1.0;
  const double c1 = std::cos(2 * pi / C), s1 = sign * std::sin(2 * pi / C);
  const double c2 = std::cos(4 * pi / C), s2 = sign * std::sin(4 * pi / C);
  // w_m^(j r) for 0 < r < C: w^j from the table, its powers by products.
  T wr[C], wi[C];
  wr[1] = w1r;
  wi[1] = Inverse ? -w1i : w1i;
  for (int r = 2; r < C; r++) {
    const int a = r / 2, b = r - a;
    wr[r] = wr[a] * wr[b] - wi[a] * wi[b];
    wi[r] = wr[a] * wi[b] + wi[a] * wr[b];
  }
  T zr[C], zi[C];
  for (int v = 0; v < C; v++) {
    zr[v] = load<T>(re + j + v * M), zi[v] = load<T>(im + j + v * M);
    if (Inverse && v > 0) {
      const T xr = zr[v] * wr[v] - zi[v] * wi[v];
      zi[v] = zr[v] * wi[v] + zi[v] * wr[v];
      zr[v] = xr;
    }
  }
  T yr[C], yi[C];
  if constexpr (C == 3) {
    const T tr = zr[1] + zr[2], ti = zi[1] + zi[2];
    const T dr = zr[1] - zr[2], di = zi[1] - zi[2];
    const T ar = zr[0] + c1 * tr, ai = zi[0] + c1 * ti;
    const T br = -s1 * di, bi = s1 * dr;  // i s1 d
    yr[0] = zr[0] + tr, yi[0] = zi[0] + ti;
    yr[1] = ar + br, yi[1] = ai + bi;
    yr[2] = ar - br, yi[2] = ai - bi;
  } else {
    const T t1r = zr[1] + zr[4], t1i = zi[1] + zi[4];
    const T t2r = zr[2] + zr[3], t2i = zi[2] + zi[3];
    const T t3r = zr[1] - zr[4], t3i = zi[1] - zi[4];
    const T t4r = zr[2] - zr[3], t4i = zi[2] - zi[3];
    const T a1r = zr[0] + c1 * t1r + c2 * t2r, a1i = zi[0] + c1 * t1i + c2 * t2i;
    const T a2r = zr[0] + c2 * t1r + c1 * t2r, a2i = zi[0] + c2 * t1i + c1 * t2i;
    // i b1 and i b2 with b1 = s1 t3 + s2 t4, b2 = s2 t3 - s1 t4.
    const T b1r = -(s1 * t3i + s2 * t4i), b1i = s1 * t3r + s2 * t4r;
    const T b2r = -(s2 * t3i - s1 * t4i), b2i = s2 * t3r - s1 * t4r;
    yr[0] = zr[0] + t1r + t2r, yi[0] = zi[0] + t1i + t2i;
    yr[1] = a1r + b1r, yi[1] = a1i + b1i;
    yr[2] = a2r + b2r, yi[2] = a2i + b2i;
    yr[3] = a2r - b2r, yi[3] = a2i - b2i;
    yr[4] = a1r - b1r, yi[4] = a1i - b1i;
  }
  store(re + j, yr[0]), store(im + j, yi[0]);
  for (int r = 1; r < C; r++) {
    if (Inverse) {
      store(re + j + r * M, yr[r]), store(im + j + r * M, yi[r]);
    } else {
      store(re + j + r * M, yr[r] * wr[r] - yi[r] * wi[r]);
      store(im + j + r * M, yr[r] * wi[r] + yi[r] * wr[r]);
    }
  }
}

// The step over the M columns of one block of C M (M a multiple of the
// lanes of V), the twiddle of column j at j stride in the table.
template <class V, int C, bool Inverse>
[[gnu::always_inline]] inline void radixStep(double* re, double* im, int64_t M, const double* twRe,
                                             const double* twIm, int64_t stride) {
  constexpr int lanes = sizeof(V) / sizeof(double);
  for (int64_t j = 0; j < M; j += lanes) {
    V wr, wi;
    if (stride == 1) {
      wr = load<V>(twRe + j), wi = load<V>(twIm + j);
    } else {
      for (int l = 0; l < lanes; l++)
        wr[l] = twRe[(j + l) * stride], wi[l] = twIm[(j + l) * stride];
    }
    radixColumn<V, C, Inverse>(re, im, j, M, wr, wi);
  }
}

// Step i of the plan on every block of its length within begin .. end, in
// vectors of V where the columns fill them.
template <bool Inverse, class V = V4>
[[gnu::always_inline]] inline void anyStep(double* re, double* im, const SmoothPlan& plan, int i,
                                           const double* table, int64_t begin, int64_t end) {
  int64_t length = plan.m;
  for (int k = 0; k < i; k++) length /= plan.radix[k];
  const int64_t c = plan.radix[i], M = length / c, stride = plan.m / length;
  const int64_t half = smoothTwiddleCells(plan) / 2;
  for (int64_t o = begin; o < end; o += length) {
    const bool wide = sizeof(V) > sizeof(V4) && M % 8 == 0;
    if (c == 3 && wide)
      radixStep<V, 3, Inverse>(re + o, im + o, M, table, table + half, stride);
    else if (c == 3)
      radixStep<V4, 3, Inverse>(re + o, im + o, M, table, table + half, stride);
    else if (wide)
      radixStep<V, 5, Inverse>(re + o, im + o, M, table, table + half, stride);
    else
      radixStep<V4, 5, Inverse>(re + o, im + o, M, table, table + half, stride);
  }
}

__attribute__((target("avx512f"))) void stepAvx512(double* re, double* im, const SmoothPlan& plan,
                                                   int i, const double* table, bool inverse,
                                                   int64_t begin, int64_t end) {
  if (inverse)
    anyStep<true, V8>(re, im, plan, i, table, begin, end);
  else
    anyStep<false, V8>(re, im, plan, i, table, begin, end);
}

__attribute__((target("avx2"))) void stepAvx2(double* re, double* im, const SmoothPlan& plan, int i,
                                              const double* table, bool inverse, int64_t begin,
                                              int64_t end) {
  if (inverse)
    anyStep<true>(re, im, plan, i, table, begin, end);
  else
    anyStep<false>(re, im, plan, i, table, begin, end);
}

void stepBaseline(double* re, double* im, const SmoothPlan& plan, int i, const double* table,
                  bool inverse, int64_t begin, int64_t end) {
  if (inverse)
    anyStep<true>(re, im, plan, i, table, begin, end);
  else
    anyStep<false>(re, im, plan, i, table, begin, end);
}

void radixStepOf(double* re, double* im, const SmoothPlan& plan, int i, const double* table,
                 bool inverse, int64_t begin = 0, int64_t end = -1) {
  if (end < 0) end = plan.m;
  const int level = fftVectorLevel();
  if (level == 2)
    stepAvx512(re, im, plan, i, table, inverse, begin, end);
  else if (level == 1)
    stepAvx2(re, im, plan, i, table, inverse, begin, end);
  else
    stepBaseline(re, im, plan, i, table, inverse, begin, end);
}

// The convolution of the block of step i at begin (of length m over the
// radices before i), depth first so that each part stays in cache from
// its forward step to its inverse.
void convolveFrom(double* re, double* im, const SmoothPlan& plan, const double* table,
                  const SpectrumProduct& product, int i, int64_t begin, int64_t length) {
  if (i == plan.steps) {
    computePow2Convolution(re + begin, im + begin, plan.M, {product.apply, product.data, begin});
    return;
  }
  radixStepOf(re, im, plan, i, table, false, begin, begin + length);
  const int64_t part = length / plan.radix[i];
  for (int64_t o = begin; o < begin + length; o += part)
    convolveFrom(re, im, plan, table, product, i + 1, o, part);
  radixStepOf(re, im, plan, i, table, true, begin, begin + length);
}

// Forward: natural order in, bit-reversed out; the inverse reads that
// order (the forward butterflies on the conjugate times i) and is not
// scaled. No permutation either way.
void blockTransforms(double* re, double* im, const SmoothPlan& plan, bool inverse) {
  const int64_t M = plan.M;
  for (int64_t o = 0; o < plan.m; o += M)
    if (inverse)
      computePow2Butterflies(im + o, re + o, M);
    else
      computePow2ButterfliesTransposed(re + o, im + o, M);
}

}  // namespace

void makeSmoothPlan(int64_t m, SmoothPlan* plan) {
  *plan = SmoothPlan{};
  plan->m = m;
  int64_t rest = m;
  for (int r : {3, 5})
    while (rest % r == 0) {
      plan->radix[plan->steps++] = r;
      rest /= r;
      plan->c *= r;
    }
  plan->M = rest;
}

int64_t smoothTwiddleCells(const SmoothPlan& plan) {
  return plan.c > 1 ? 2 * (plan.m / plan.radix[0]) : 0;
}

void fillSmoothTwiddles(double* table, const SmoothPlan& plan) {
  const int64_t half = smoothTwiddleCells(plan) / 2;
  for (int64_t j = 0; j < half; j++) computeUnitRoot(j, plan.m, &table[j], &table[half + j]);
}

void computeSmoothForward(double* re, double* im, const SmoothPlan& plan, const double* table) {
  for (int i = 0; i < plan.steps; i++) radixStepOf(re, im, plan, i, table, false);
  blockTransforms(re, im, plan, false);
}

void computeSmoothInverse(double* re, double* im, const SmoothPlan& plan, const double* table) {
  blockTransforms(re, im, plan, true);
  for (int i = plan.steps - 1; i >= 0; i--) radixStepOf(re, im, plan, i, table, true);
}

void computeSmoothConvolution(double* re, double* im, const SmoothPlan& plan, const double* table,
                              const SpectrumProduct& product) {
  convolveFrom(re, im, plan, table, product, 0, 0, plan.m);
}

// Block b holds X[K] for K = r_1 + c_1 (r_2 + c_2 (.. + c_L k)), where b
// = r_1 c / c_1 + r_2 c / (c_1 c_2) + .. + r_L (each step leaves its
// blocks at r times its block length). -K mod m has the digits c_i - r_i at
// the lowest nonzero one, c_i - 1 - r_i above it, and M - 1 - k.
int64_t smoothMirrorBlock(const SmoothPlan& plan, int64_t b) {
  int64_t digits[16];
  int64_t rest = b;
  for (int i = plan.steps - 1; i >= 0; i--) {
    digits[i] = rest % plan.radix[i];
    rest /= plan.radix[i];
  }
  bool borrow = false;
  int64_t mirror = 0;
  for (int i = 0; i < plan.steps; i++) {
    const int64_t r = digits[i];
    const int64_t image = borrow ? plan.radix[i] - 1 - r : (r ? plan.radix[i] - r : 0);
    if (r) borrow = true;
    mirror = mirror * plan.radix[i] + image;
  }
  return mirror;
}
