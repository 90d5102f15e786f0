// The butterflies of a power-of-two transform: one radix-2 stage first when
// the number of stages is odd, then radix-4 stages, each on four blocks
// held in vector registers four (eight with AVX-512) columns at a time; the
// narrow first stages by transposes of four runs. The small stages run
// block by block while a block stays in the first- or second-level cache.
// Twiddles come from a table shared by every length and call: for each
// quarter size q, the q roots w_4q^k, k < q, contiguous. The kernels are
// compiled for AVX-512, AVX2 and the baseline and chosen at run time.
#include "numerics/analysis/fft_pow2.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/core/vector_instructions.h"
#include "numerics/analysis/fft.h"

// The wide vector helpers are internal to this file, so the ABI of passing
// a wide vector that g++ notes about never crosses a library boundary.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));

// The largest quarter size kept in the table (4 MB); longer stages form
// their twiddles as products of a table entry and a short local table.
constexpr int64_t kTableQuarter = int64_t(1) << 17;

// Twiddles for every quarter size q = 1, 2, 4 .. top: real parts at
// 2 (q - 1), imaginary parts right after them.
struct TwiddleLadder {
  int64_t top = 0;
  std::unique_ptr<double[]> cells;
  const double* re(int64_t q) const { return cells.get() + 2 * (q - 1); }
  const double* im(int64_t q) const { return cells.get() + 2 * (q - 1) + q; }
};

std::shared_ptr<const TwiddleLadder> makeLadder(int64_t top) {
  auto ladder = std::make_shared<TwiddleLadder>();
  ladder->top = top;
  ladder->cells.reset(new double[size_t(2 * (2 * top - 1))]);
  // The roots of the top size from reduced angles, the others subsampled.
  double* topRe = ladder->cells.get() + 2 * (top - 1);
  double* topIm = topRe + top;
  for (int64_t k = 0; k < top; k++) computeUnitRoot(k, 4 * top, &topRe[k], &topIm[k]);
  for (int64_t q = 1; q < top; q *= 2) {
    double* re = ladder->cells.get() + 2 * (q - 1);
    for (int64_t k = 0, step = top / q; k < q; k++) {
      re[k] = topRe[k * step];
      re[q + k] = topIm[k * step];
    }
  }
  return ladder;
}

std::mutex ladderLock;
std::shared_ptr<const TwiddleLadder> sharedLadder;

// The table covering quarter sizes up to q (at most kTableQuarter).
std::shared_ptr<const TwiddleLadder> ladderFor(int64_t q) {
  if (q > kTableQuarter) q = kTableQuarter;
  std::lock_guard<std::mutex> lock(ladderLock);
  if (!sharedLadder || sharedLadder->top < q) {
    int64_t top = sharedLadder ? sharedLadder->top : 256;
    while (top < q) top *= 2;
    sharedLadder = makeLadder(top);
  }
  return sharedLadder;
}

#define NVX_LOAD(v, from) std::memcpy(&(v), (from), sizeof(v))
#define NVX_STORE(to, v) std::memcpy((to), &(v), sizeof(v))

// X[k + jq] from the four quarter blocks A, B, C, D (the transforms of the
// samples 0, 2, 1, 3 mod 4) with w = w_4q^k:
// t0 = A, t1 = w C, t2 = w^2 B, t3 = w^3 D; X0 = t0 + t2 + (t1 + t3),
// X2 = t0 + t2 - (t1 + t3), X1 = t0 - t2 - i (t1 - t3), X3 = t0 - t2 + i (t1 - t3).
template <class T>
[[gnu::always_inline]] inline void radix4(T& ar, T& ai, T& br, T& bi, T& cr, T& ci, T& dr, T& di,
                                          T w1r, T w1i) {
  const T w2r = w1r * w1r - w1i * w1i, w2i = 2 * w1r * w1i;
  const T w3r = w2r * w1r - w2i * w1i, w3i = w2r * w1i + w2i * w1r;
  const T t1r = cr * w1r - ci * w1i, t1i = cr * w1i + ci * w1r;
  const T t2r = br * w2r - bi * w2i, t2i = br * w2i + bi * w2r;
  const T t3r = dr * w3r - di * w3i, t3i = dr * w3i + di * w3r;
  const T sr = ar + t2r, si = ai + t2i, dfr = ar - t2r, dfi = ai - t2i;
  const T ur = t1r + t3r, ui = t1i + t3i, vr = t1r - t3r, vi = t1i - t3i;
  ar = sr + ur, ai = si + ui;
  cr = sr - ur, ci = si - ui;
  br = dfr + vi, bi = dfi - vr;
  dr = dfr - vi, di = dfi + vr;
}

// The same with a unit twiddle (k = 0).
template <class T>
[[gnu::always_inline]] inline void radix4Unit(T& ar, T& ai, T& br, T& bi, T& cr, T& ci, T& dr,
                                              T& di) {
  const T sr = ar + br, si = ai + bi, dfr = ar - br, dfi = ai - bi;
  const T ur = cr + dr, ui = ci + di, vr = cr - dr, vi = ci - di;
  ar = sr + ur, ai = si + ui;
  cr = sr - ur, ci = si - ui;
  br = dfr + vi, bi = dfi - vr;
  dr = dfr - vi, di = dfi + vr;
}

// The transpose of radix4 (not its conjugate): the decimation-in-frequency
// butterfly, sums first and the twiddles after them.
template <class T>
[[gnu::always_inline]] inline void radix4Transposed(T& ar, T& ai, T& br, T& bi, T& cr, T& ci, T& dr,
                                                    T& di, T w1r, T w1i) {
  const T w2r = w1r * w1r - w1i * w1i, w2i = 2 * w1r * w1i;
  const T w3r = w2r * w1r - w2i * w1i, w3i = w2r * w1i + w2i * w1r;
  const T sr = ar + cr, si = ai + ci, dfr = ar - cr, dfi = ai - ci;
  const T ur = br + dr, ui = bi + di, vr = br - dr, vi = bi - di;
  // a + b + c + d, (a - b + c - d) w^2, (a - i b - c + i d) w, (a + i b - c - i d) w^3.
  const T xr = sr - ur, xi = si - ui;
  const T yr = dfr + vi, yi = dfi - vr;
  const T zr = dfr - vi, zi = dfi + vr;
  ar = sr + ur, ai = si + ui;
  br = xr * w2r - xi * w2i, bi = xr * w2i + xi * w2r;
  cr = yr * w1r - yi * w1i, ci = yr * w1i + yi * w1r;
  dr = zr * w3r - zi * w3i, di = zr * w3i + zi * w3r;
}

template <class T>
[[gnu::always_inline]] inline void radix4UnitTransposed(T& ar, T& ai, T& br, T& bi, T& cr, T& ci,
                                                        T& dr, T& di) {
  const T sr = ar + cr, si = ai + ci, dfr = ar - cr, dfi = ai - ci;
  const T ur = br + dr, ui = bi + di, vr = br - dr, vi = bi - di;
  const T b2r = sr - ur, b2i = si - ui;
  const T c2r = dfr + vi, c2i = dfi - vr;
  const T d2r = dfr - vi, d2i = dfi + vr;
  ar = sr + ur, ai = si + ui;
  br = b2r, bi = b2i, cr = c2r, ci = c2i, dr = d2r, di = d2i;
}

template <bool Transposed, class T>
[[gnu::always_inline]] inline void radix4Of(T& ar, T& ai, T& br, T& bi, T& cr, T& ci, T& dr, T& di,
                                            T w1r, T w1i) {
  if constexpr (Transposed)
    radix4Transposed(ar, ai, br, bi, cr, ci, dr, di, w1r, w1i);
  else
    radix4(ar, ai, br, bi, cr, ci, dr, di, w1r, w1i);
}

template <bool Transposed, class T>
[[gnu::always_inline]] inline void radix4UnitOf(T& ar, T& ai, T& br, T& bi, T& cr, T& ci, T& dr,
                                                T& di) {
  if constexpr (Transposed)
    radix4UnitTransposed(ar, ai, br, bi, cr, ci, dr, di);
  else
    radix4Unit(ar, ai, br, bi, cr, ci, dr, di);
}

struct Stage {
  int radix;  // 2 (only the first stage) or 4
  int64_t q;  // quarter size (half size for radix 2)
};

[[gnu::always_inline]] inline void radix2First(double* re, double* im, int64_t begin, int64_t end) {
  for (int64_t i = begin; i < end; i += 2) {
    const double ar = re[i], ai = im[i], br = re[i + 1], bi = im[i + 1];
    re[i] = ar + br, im[i] = ai + bi;
    re[i + 1] = ar - br, im[i + 1] = ai - bi;
  }
}

// A radix-4 stage with q < 4: scalar.
template <bool Transposed>
[[gnu::always_inline]] inline void radix4Narrow(double* re, double* im, int64_t begin, int64_t end,
                                                int64_t q, const TwiddleLadder& tw) {
  const double* wr = tw.re(q);
  const double* wi = tw.im(q);
  for (int64_t s = begin; s < end; s += 4 * q)
    for (int64_t k = 0; k < q; k++) {
      double* a = re + s + k;
      double* b = im + s + k;
      double ar = a[0], ai = b[0], br = a[q], bi = b[q], cr = a[2 * q], ci = b[2 * q],
             dr = a[3 * q], di = b[3 * q];
      if (k == 0)
        radix4UnitOf<Transposed>(ar, ai, br, bi, cr, ci, dr, di);
      else
        radix4Of<Transposed>(ar, ai, br, bi, cr, ci, dr, di, wr[k], wi[k]);
      a[0] = ar, b[0] = ai, a[q] = br, b[q] = bi, a[2 * q] = cr, b[2 * q] = ci;
      a[3 * q] = dr, b[3 * q] = di;
    }
}

// The narrow stages in vector registers, four sequences at a time: four
// runs of four contiguous elements become four vectors of one element from
// each (a 4 x 4 transpose, its own inverse).
[[gnu::always_inline]] inline void transpose4(V4& a, V4& b, V4& c, V4& d) {
  const V4 t0 = __builtin_shufflevector(a, b, 0, 4, 2, 6),
           t1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const V4 t2 = __builtin_shufflevector(c, d, 0, 4, 2, 6),
           t3 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  c = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  b = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The radix-4 stage of q = 1 on blocks of 16 elements.
template <bool Transposed>
[[gnu::always_inline]] inline void quarterOneVectors(double* re, double* im, int64_t begin,
                                                     int64_t end) {
  for (int64_t s = begin; s < end; s += 16) {
    V4 x[4], y[4];
    for (int j = 0; j < 4; j++) NVX_LOAD(x[j], re + s + 4 * j), NVX_LOAD(y[j], im + s + 4 * j);
    transpose4(x[0], x[1], x[2], x[3]);
    transpose4(y[0], y[1], y[2], y[3]);
    radix4UnitOf<Transposed>(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
    transpose4(x[0], x[1], x[2], x[3]);
    transpose4(y[0], y[1], y[2], y[3]);
    for (int j = 0; j < 4; j++) NVX_STORE(re + s + 4 * j, x[j]), NVX_STORE(im + s + 4 * j, y[j]);
  }
}

// The radix-2 stage and the radix-4 stage of q = 2 (transposed: in the
// reverse order) on blocks of 32 elements, the twiddle w_8 of the latter
// from the table.
template <bool Transposed>
[[gnu::always_inline]] inline void halfAndQuarterTwoVectors(double* re, double* im, int64_t begin,
                                                            int64_t end, const TwiddleLadder& tw) {
  const V4 w1r = V4{} + tw.re(2)[1], w1i = V4{} + tw.im(2)[1];
  for (int64_t s = begin; s < end; s += 32) {
    V4 x[8], y[8];  // x[t]: element t of each run of 8
    for (int j = 0; j < 4; j++) {
      NVX_LOAD(x[j], re + s + 8 * j), NVX_LOAD(x[4 + j], re + s + 8 * j + 4);
      NVX_LOAD(y[j], im + s + 8 * j), NVX_LOAD(y[4 + j], im + s + 8 * j + 4);
    }
    for (int h = 0; h < 8; h += 4) {
      transpose4(x[h], x[h + 1], x[h + 2], x[h + 3]);
      transpose4(y[h], y[h + 1], y[h + 2], y[h + 3]);
    }
    const auto half = [&] {
      for (int t = 0; t < 8; t += 2) {
        const V4 ar = x[t], ai = y[t], br = x[t + 1], bi = y[t + 1];
        x[t] = ar + br, y[t] = ai + bi, x[t + 1] = ar - br, y[t + 1] = ai - bi;
      }
    };
    if (!Transposed) half();
    radix4UnitOf<Transposed>(x[0], y[0], x[2], y[2], x[4], y[4], x[6], y[6]);
    radix4Of<Transposed>(x[1], y[1], x[3], y[3], x[5], y[5], x[7], y[7], w1r, w1i);
    if (Transposed) half();
    for (int h = 0; h < 8; h += 4) {
      transpose4(x[h], x[h + 1], x[h + 2], x[h + 3]);
      transpose4(y[h], y[h + 1], y[h + 2], y[h + 3]);
    }
    for (int j = 0; j < 4; j++) {
      NVX_STORE(re + s + 8 * j, x[j]), NVX_STORE(re + s + 8 * j + 4, x[4 + j]);
      NVX_STORE(im + s + 8 * j, y[j]), NVX_STORE(im + s + 8 * j + 4, y[4 + j]);
    }
  }
}

// Columns k .. k + lanes - 1 of the block at s (lanes: those of V).
template <bool Transposed, class V>
[[gnu::always_inline]] inline void radix4Columns(double* re, double* im, int64_t s, int64_t k,
                                                 int64_t q, V w1r, V w1i) {
  double* a = re + s + k;
  double* b = im + s + k;
  V ar, ai, br, bi, cr, ci, dr, di;
  NVX_LOAD(ar, a), NVX_LOAD(ai, b), NVX_LOAD(br, a + q), NVX_LOAD(bi, b + q);
  NVX_LOAD(cr, a + 2 * q), NVX_LOAD(ci, b + 2 * q), NVX_LOAD(dr, a + 3 * q);
  NVX_LOAD(di, b + 3 * q);
  radix4Of<Transposed>(ar, ai, br, bi, cr, ci, dr, di, w1r, w1i);
  NVX_STORE(a, ar), NVX_STORE(b, ai), NVX_STORE(a + q, br), NVX_STORE(b + q, bi);
  NVX_STORE(a + 2 * q, cr), NVX_STORE(b + 2 * q, ci), NVX_STORE(a + 3 * q, dr);
  NVX_STORE(b + 3 * q, di);
}

// A radix-4 stage with q at least the lanes of V, that many columns at a
// time. Beyond the table, w_4q^k = w_4q^(hi 2^shift) w_4q^lo = table(top)[hi]
// local[lo].
template <bool Transposed, class V>
[[gnu::always_inline]] inline void radix4Wide(double* re, double* im, int64_t begin, int64_t end,
                                              int64_t q, const TwiddleLadder& tw) {
  constexpr int64_t lanes = sizeof(V) / sizeof(double);
  if (q <= tw.top) {
    const double* wr = tw.re(q);
    const double* wi = tw.im(q);
    for (int64_t s = begin; s < end; s += 4 * q)
      for (int64_t k = 0; k < q; k += lanes) {
        V w1r, w1i;
        NVX_LOAD(w1r, wr + k), NVX_LOAD(w1i, wi + k);
        radix4Columns<Transposed>(re, im, s, k, q, w1r, w1i);
      }
    return;
  }
  // k = h lows + l: w_4q^k = w_4(q / lows)^h w_4q^l, the first factor from
  // the table, the second from a local one of lows >= 8 entries (the same
  // products for every width of vector).
  const int64_t lows = q / tw.top < 8 ? 8 : q / tw.top;
  constexpr int64_t kMaxLows = int64_t(1) << 13;
  double lowRe[kMaxLows], lowIm[kMaxLows];
  for (int64_t j = 0; j < lows; j++) computeUnitRoot(j, 4 * q, &lowRe[j], &lowIm[j]);
  const double* hr = tw.re(q / lows);
  const double* hi = tw.im(q / lows);
  for (int64_t s = begin; s < end; s += 4 * q)
    for (int64_t k = 0; k < q; k += lanes) {
      V lr, li;
      const int64_t h = k / lows, l = k % lows;
      NVX_LOAD(lr, lowRe + l), NVX_LOAD(li, lowIm + l);
      const V w1r = hr[h] * lr - hi[h] * li;
      const V w1i = hr[h] * li + hi[h] * lr;
      radix4Columns<Transposed>(re, im, s, k, q, w1r, w1i);
    }
}

// V: the widest vector the stages may use (V4 or V8). Blocks of 32 and more
// run the narrow stages in vectors: q = 1 alone, the radix-2 stage and q =
// 2 together (at the first of them in the order they run, the second
// doing nothing).
template <bool Transposed, class V>
[[gnu::always_inline]] inline void runStage(double* re, double* im, int64_t begin, int64_t end,
                                            const Stage& st, const TwiddleLadder& tw) {
  const bool vectors = end - begin >= 32;
  if (vectors && (st.radix == 2 || st.q == 2)) {
    if ((st.radix == 2) != Transposed) halfAndQuarterTwoVectors<Transposed>(re, im, begin, end, tw);
  } else if (vectors && st.q == 1) {
    quarterOneVectors<Transposed>(re, im, begin, end);
  } else if (st.radix == 2)
    radix2First(re, im, begin, end);
  else if (st.q < 4)
    radix4Narrow<Transposed>(re, im, begin, end, st.q, tw);
  else if (sizeof(V) > sizeof(V4) && st.q >= 8)
    radix4Wide<Transposed, V>(re, im, begin, end, st.q, tw);
  else
    radix4Wide<Transposed, V4>(re, im, begin, end, st.q, tw);
}

constexpr int64_t kInnerBlock = 2048, kOuterBlock = 65536;

// The stages of length n: one radix-2 stage first when the number of
// stages is odd, then radix-4 stages; returns their count.
int pow2Stages(int64_t n, Stage* stages) {
  int count = 0;
  int logN = 0;
  while ((int64_t(1) << logN) < n) logN++;
  int64_t size = 1;
  if (logN % 2 == 1) {
    stages[count++] = {2, 1};
    size = 2;
  }
  for (; size < n; size *= 4) stages[count++] = {4, size};
  return count;
}

template <class V>
[[gnu::always_inline]] inline void butterflies(double* re, double* im, int64_t n,
                                               const TwiddleLadder& tw) {
  Stage stages[40];
  const int count = pow2Stages(n, stages);
  // Stages whose blocks fit a cache level run block by block.
  int j = 0;
  for (const int64_t limit : {kInnerBlock, kOuterBlock}) {
    const int64_t block = n < limit ? n : limit;
    int last = j;
    while (last < count && stages[last].radix * stages[last].q <= block) last++;
    for (int64_t begin = 0; begin < n && last > j; begin += block)
      for (int i = j; i < last; i++)
        runStage<false, V>(re, im, begin, begin + block, stages[i], tw);
    j = last;
  }
  for (; j < count; j++) runStage<false, V>(re, im, 0, n, stages[j], tw);
}

// The transpose of the above: the same stages transposed in reverse order,
// the long ones over the whole sequence first, then the cached blocks.
template <class V>
[[gnu::always_inline]] inline void butterfliesTransposed(double* re, double* im, int64_t n,
                                                         const TwiddleLadder& tw) {
  Stage stages[40];
  const int count = pow2Stages(n, stages);
  int bounds[3] = {0, 0, 0};  // the stages below bounds[1] fit the inner block, below [2] the outer
  const int64_t limits[2] = {kInnerBlock, kOuterBlock};
  for (int level = 0, j = 0; level < 2; level++) {
    const int64_t block = n < limits[level] ? n : limits[level];
    while (j < count && stages[j].radix * stages[j].q <= block) j++;
    bounds[level + 1] = j;
  }
  for (int i = count - 1; i >= bounds[2]; i--) runStage<true, V>(re, im, 0, n, stages[i], tw);
  for (int level = 1; level >= 0; level--) {
    const int64_t block = n < limits[level] ? n : limits[level];
    const int first = bounds[level], last = bounds[level + 1];
    for (int64_t begin = 0; begin < n && last > first; begin += block)
      for (int i = last - 1; i >= first; i--)
        runStage<true, V>(re, im, begin, begin + block, stages[i], tw);
  }
}

// Forward (transposed) stages, the product and the inverse stages nested:
// the stages longer than the outer block over the whole sequence, then per
// outer block its own stages around those of its inner blocks, each inner
// block transformed, multiplied and transformed back at once. The inverse
// is the forward butterflies with the parts exchanged.
template <class V>
[[gnu::always_inline]] inline void convolution(double* re, double* im, int64_t n,
                                               const TwiddleLadder& tw,
                                               const SpectrumProduct& product) {
  Stage stages[40];
  const int count = pow2Stages(n, stages);
  int bounds[3] = {0, 0, 0};  // as in butterfliesTransposed
  const int64_t blocks[2] = {n < kInnerBlock ? n : kInnerBlock, n < kOuterBlock ? n : kOuterBlock};
  for (int level = 0, j = 0; level < 2; level++) {
    while (j < count && stages[j].radix * stages[j].q <= blocks[level]) j++;
    bounds[level + 1] = j;
  }
  for (int i = count - 1; i >= bounds[2]; i--) runStage<true, V>(re, im, 0, n, stages[i], tw);
  for (int64_t outer = 0; outer < n; outer += blocks[1]) {
    const int64_t outerEnd = outer + blocks[1];
    for (int i = bounds[2] - 1; i >= bounds[1]; i--)
      runStage<true, V>(re, im, outer, outerEnd, stages[i], tw);
    for (int64_t b = outer; b < outerEnd; b += blocks[0]) {
      const int64_t e = b + blocks[0];
      for (int i = bounds[1] - 1; i >= 0; i--) runStage<true, V>(re, im, b, e, stages[i], tw);
      product.apply(product.data, product.base + b, e - b, re + b, im + b);
      for (int i = 0; i < bounds[1]; i++) runStage<false, V>(im, re, b, e, stages[i], tw);
    }
    for (int i = bounds[1]; i < bounds[2]; i++)
      runStage<false, V>(im, re, outer, outerEnd, stages[i], tw);
  }
  for (int i = bounds[2]; i < count; i++) runStage<false, V>(im, re, 0, n, stages[i], tw);
}

__attribute__((target("avx512f"))) void convolutionAvx512(double* re, double* im, int64_t n,
                                                          const TwiddleLadder& tw,
                                                          const SpectrumProduct& product) {
  convolution<V8>(re, im, n, tw, product);
}

__attribute__((target("avx2"))) void convolutionAvx2(double* re, double* im, int64_t n,
                                                     const TwiddleLadder& tw,
                                                     const SpectrumProduct& product) {
  convolution<V4>(re, im, n, tw, product);
}

void convolutionBaseline(double* re, double* im, int64_t n, const TwiddleLadder& tw,
                         const SpectrumProduct& product) {
  convolution<V4>(re, im, n, tw, product);
}

template <bool Transposed, class V>
[[gnu::always_inline]] inline void butterfliesOf(double* re, double* im, int64_t n,
                                                 const TwiddleLadder& tw) {
  if constexpr (Transposed)
    butterfliesTransposed<V>(re, im, n, tw);
  else
    butterflies<V>(re, im, n, tw);
}

template <bool Transposed>
__attribute__((target("avx512f"))) void butterfliesAvx512(double* re, double* im, int64_t n,
                                                          const TwiddleLadder& tw) {
  butterfliesOf<Transposed, V8>(re, im, n, tw);
}

template <bool Transposed>
__attribute__((target("avx2"))) void butterfliesAvx2(double* re, double* im, int64_t n,
                                                     const TwiddleLadder& tw) {
  butterfliesOf<Transposed, V4>(re, im, n, tw);
}

template <bool Transposed>
void butterfliesBaseline(double* re, double* im, int64_t n, const TwiddleLadder& tw) {
  butterfliesOf<Transposed, V4>(re, im, n, tw);
}

// Side by side: `width` sequences (a multiple of 4) with element i of
// sequence c at i width + c, so a butterfly's four operands are rows and
// every column shares its twiddle. Rows of a block are 4 q apart.
[[gnu::always_inline]] inline void radix4Rows(double* re, double* im, int64_t a, int64_t rowStep,
                                              int64_t width, double wr, double wi, bool unit) {
  double* p[4] = {re + a, re + a + rowStep, re + a + 2 * rowStep, re + a + 3 * rowStep};
  double* q[4] = {im + a, im + a + rowStep, im + a + 2 * rowStep, im + a + 3 * rowStep};
  const V4 w1r = {wr, wr, wr, wr}, w1i = {wi, wi, wi, wi};
  for (int64_t c = 0; c < width; c += 4) {
    V4 ar, ai, br, bi, cr, ci, dr, di;
    NVX_LOAD(ar, p[0] + c), NVX_LOAD(ai, q[0] + c), NVX_LOAD(br, p[1] + c), NVX_LOAD(bi, q[1] + c);
    NVX_LOAD(cr, p[2] + c), NVX_LOAD(ci, q[2] + c), NVX_LOAD(dr, p[3] + c), NVX_LOAD(di, q[3] + c);
    if (unit)
      radix4Unit(ar, ai, br, bi, cr, ci, dr, di);
    else
      radix4(ar, ai, br, bi, cr, ci, dr, di, w1r, w1i);
    NVX_STORE(p[0] + c, ar), NVX_STORE(q[0] + c, ai), NVX_STORE(p[1] + c, br);
    NVX_STORE(q[1] + c, bi), NVX_STORE(p[2] + c, cr), NVX_STORE(q[2] + c, ci);
    NVX_STORE(p[3] + c, dr), NVX_STORE(q[3] + c, di);
  }
}

// The stage of quarter size q (radix 2 when half) over rows begin .. end.
[[gnu::always_inline]] inline void rowStage(double* re, double* im, int64_t width, int64_t begin,
                                            int64_t end, const Stage& st, const TwiddleLadder& tw) {
  if (st.radix == 2) {
    for (int64_t r = begin; r < end; r += 2) {
      double *ar = re + r * width, *ai = im + r * width;
      double *br = ar + width, *bi = ai + width;
      for (int64_t c = 0; c < width; c += 4) {
        V4 xr, xi, yr, yi;
        NVX_LOAD(xr, ar + c), NVX_LOAD(xi, ai + c), NVX_LOAD(yr, br + c), NVX_LOAD(yi, bi + c);
        const V4 sr = xr + yr, si = xi + yi, dr = xr - yr, di = xi - yi;
        NVX_STORE(ar + c, sr), NVX_STORE(ai + c, si), NVX_STORE(br + c, dr), NVX_STORE(bi + c, di);
      }
    }
    return;
  }
  const int64_t q = st.q;
  // Twiddles w_4q^k in chunks; a chunk serves every block of the range.
  constexpr int64_t kChunk = 256;
  double wr[kChunk], wi[kChunk];
  for (int64_t k0 = 0; k0 < q; k0 += kChunk) {
    const int64_t count = q - k0 < kChunk ? q - k0 : kChunk;
    if (q == 1) {
      wr[0] = 1, wi[0] = 0;
    } else if (q <= tw.top) {
      for (int64_t i = 0; i < count; i++) wr[i] = tw.re(q)[k0 + i], wi[i] = tw.im(q)[k0 + i];
    } else {
      computePow2QuarterRoots(4 * q, k0, count, wr, wi);
    }
    for (int64_t s = begin; s < end; s += 4 * q)
      for (int64_t i = 0; i < count; i++)
        radix4Rows(re, im, (s + k0 + i) * width, q * width, width, wr[i], wi[i], k0 + i == 0);
  }
}

[[gnu::always_inline]] inline void rowButterflies(double* re, double* im, int64_t n, int64_t width,
                                                  const TwiddleLadder& tw) {
  Stage stages[40];
  const int count = pow2Stages(n, stages);
  // The small stages run block by block while a block stays in cache.
  const int64_t rows = kOuterBlock / 2 / width < 4 ? 4 : kOuterBlock / 2 / width;
  int64_t block = 4;
  while (block * 2 <= rows && block < n) block *= 2;
  if (block > n) block = n;
  int j = 0;
  while (j < count && stages[j].radix * stages[j].q <= block) j++;
  for (int64_t begin = 0; begin < n && j > 0; begin += block)
    for (int i = 0; i < j; i++) rowStage(re, im, width, begin, begin + block, stages[i], tw);
  for (; j < count; j++) rowStage(re, im, width, 0, n, stages[j], tw);
}

__attribute__((target("avx2"))) void rowButterfliesAvx2(double* re, double* im, int64_t n,
                                                        int64_t width, const TwiddleLadder& tw) {
  rowButterflies(re, im, n, width, tw);
}

void rowButterfliesBaseline(double* re, double* im, int64_t n, int64_t width,
                            const TwiddleLadder& tw) {
  rowButterflies(re, im, n, width, tw);
}

}  // namespace

void computePow2ButterfliesSideBySide(double* re, double* im, int64_t n, int64_t width) {
  if (n < 2) return;
  const std::shared_ptr<const TwiddleLadder> tw = ladderFor(n / 4 > 1 ? n / 4 : 1);
  if (fftVectorLevel() >= 1)
    rowButterfliesAvx2(re, im, n, width, *tw);
  else
    rowButterfliesBaseline(re, im, n, width, *tw);
}

void computePow2Butterflies(double* re, double* im, int64_t n) {
  if (n < 2) return;
  const std::shared_ptr<const TwiddleLadder> tw = ladderFor(n / 4 > 1 ? n / 4 : 1);
  const int level = fftVectorLevel();
  if (level == 2)
    butterfliesAvx512<false>(re, im, n, *tw);
  else if (level == 1)
    butterfliesAvx2<false>(re, im, n, *tw);
  else
    butterfliesBaseline<false>(re, im, n, *tw);
}

void computePow2ButterfliesTransposed(double* re, double* im, int64_t n) {
  if (n < 2) return;
  const std::shared_ptr<const TwiddleLadder> tw = ladderFor(n / 4 > 1 ? n / 4 : 1);
  const int level = fftVectorLevel();
  if (level == 2)
    butterfliesAvx512<true>(re, im, n, *tw);
  else if (level == 1)
    butterfliesAvx2<true>(re, im, n, *tw);
  else
    butterfliesBaseline<true>(re, im, n, *tw);
}

namespace {
std::atomic<int> testVectorLevel{-1};
}  // namespace

int fftVectorLevel() {
  const VectorInstructions& v = vectorInstructions();
  const int best = v.avx512 ? 2 : v.avx2 ? 1 : 0;
  const int most = testVectorLevel.load(std::memory_order_relaxed);
  return most >= 0 && most < best ? most : best;
}

void setFftTestVectorLevel(int most) { testVectorLevel.store(most, std::memory_order_relaxed); }

void computePow2Convolution(double* re, double* im, int64_t n, const SpectrumProduct& product) {
  if (n < 2) {
    if (n == 1) product.apply(product.data, product.base, 1, re, im);
    return;
  }
  const std::shared_ptr<const TwiddleLadder> tw = ladderFor(n / 4 > 1 ? n / 4 : 1);
  const int level = fftVectorLevel();
  if (level == 2)
    convolutionAvx512(re, im, n, *tw, product);
  else if (level == 1)
    convolutionAvx2(re, im, n, *tw, product);
  else
    convolutionBaseline(re, im, n, *tw, product);
}

void computePow2QuarterRoots(int64_t n, int64_t k0, int64_t count, double* re, double* im) {
  const int64_t q = n / 4;
  const std::shared_ptr<const TwiddleLadder> tw = ladderFor(q);
  const int64_t lows = q <= tw->top ? 1 : q / tw->top;
  constexpr int64_t kMaxLows = int64_t(1) << 13;
  double lowRe[kMaxLows], lowIm[kMaxLows];
  for (int64_t j = 0; j < lows; j++) computeUnitRoot(j, n, &lowRe[j], &lowIm[j]);
  // k = h lows + l: w_n^k = w_(n / lows)^h w_n^l.
  const double* hr = tw->re(q / lows);
  const double* hi = tw->im(q / lows);
  for (int64_t i = 0; i < count; i++) {
    const int64_t k = k0 + i;
    if (k == q) {
      re[i] = 0, im[i] = -1;
      continue;
    }
    const int64_t h = k / lows, l = k % lows;
    if (lows == 1) {
      re[i] = hr[h], im[i] = hi[h];
      continue;
    }
    re[i] = hr[h] * lowRe[l] - hi[h] * lowIm[l];
    im[i] = hr[h] * lowIm[l] + hi[h] * lowRe[l];
  }
}
