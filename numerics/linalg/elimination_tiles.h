// Register tiles of the elimination updates: a few destination rows keep a
// strip of their elements in vector registers while the multiples of many
// source rows are subtracted in order. Each element receives exactly the
// sequence of the plain loops, d = d - m s per source in the given order,
// the product rounded before the difference (no fused multiply-add), so the
// tiles change only where the values wait between two steps.
//
// Included by the elimination kernels only, and compiled inside their
// instruction-set variants (every function is inlined into them).
#pragma once

#include <cstdint>
#include <cstring>

namespace elimination_tiles {

// W doubles a vector: 4 (AVX2) or 8 (AVX-512), with its mask type.
template <int W>
struct Lanes;
template <>
struct Lanes<4> {
  using V = double __attribute__((vector_size(32)));
  using L = long long __attribute__((vector_size(32)));
};
template <>
struct Lanes<8> {
  using V = double __attribute__((vector_size(64)));
  using L = long long __attribute__((vector_size(64)));
};

constexpr int kRows = 4;  // destination rows of a tile

#define ELIM_TILE_INLINE [[gnu::always_inline]] inline

// Vectors move through memcpy and are built lane by lane inside the tiles,
// never passed by value.
#define ELIM_LOAD(v, from) std::memcpy(&(v), (from), sizeof(v))
#define ELIM_STORE(to, v) std::memcpy((to), &(v), sizeof(v))

// Rows d[0..R) at columns [t, t + NV vectors): every source g in order
// with the multipliers m[g * R + r]. Masked leaves an element alone
// where the source element is zero (of either sign): its product becomes
// +0, and subtracting +0 leaves every value as it is, -0 and NaN included.
template <int W, int NV, bool Masked, int R>
ELIM_TILE_INLINE void subtractStrip(double* const* d, const double* const* s, const double* m,
                                    int sources, int64_t t) {
  using V = typename Lanes<W>::V;
  using L = typename Lanes<W>::L;
  V acc[R][NV];
#pragma GCC unroll 4
  for (int r = 0; r < R; r++)
#pragma GCC unroll 2
    for (int v = 0; v < NV; v++) ELIM_LOAD(acc[r][v], d[r] + t + v * W);
  for (int g = 0; g < sources; g++) {
    V x[NV];
#pragma GCC unroll 2
    for (int v = 0; v < NV; v++) ELIM_LOAD(x[v], s[g] + t + v * W);
    L keep[NV];
    if constexpr (Masked)
#pragma GCC unroll 2
      for (int v = 0; v < NV; v++) keep[v] = x[v] != 0;
    const double* mg = m + g * R;
#pragma GCC unroll 4
    for (int r = 0; r < R; r++) {
      const double f = mg[r];
#pragma GCC unroll 2
      for (int v = 0; v < NV; v++) {
        if constexpr (Masked) {
          const V p = f * x[v];
          acc[r][v] = acc[r][v] - V(L(p) & keep[v]);
        } else {
          acc[r][v] = acc[r][v] - f * x[v];
        }
      }
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < R; r++)
#pragma GCC unroll 2
    for (int v = 0; v < NV; v++) ELIM_STORE(d[r] + t + v * W, acc[r][v]);
}

// d[r][t] -= m[g * R + r] s[g][t] for g = 0 .. sources-1 in order, over
// rows d[0..R) and columns [0, count); Masked skips the zero source
// elements, else nothing is skipped.
template <int W, bool Masked, int R>
ELIM_TILE_INLINE void subtractSourcesFromRows(double* const* d, const double* const* s,
                                              const double* m, int sources, int64_t count) {
  int64_t t = 0;
  for (; t + 2 * W <= count; t += 2 * W) subtractStrip<W, 2, Masked, R>(d, s, m, sources, t);
  for (; t + W <= count; t += W) subtractStrip<W, 1, Masked, R>(d, s, m, sources, t);
  for (; t < count; t++)
    for (int r = 0; r < R; r++) {
      double x = d[r][t];
      for (int g = 0; g < sources; g++)
        if (!Masked || s[g][t] != 0) x = x - m[g * R + r] * s[g][t];
      d[r][t] = x;
    }
}

// The same for 1 to kRows rows.
template <int W, bool Masked>
ELIM_TILE_INLINE void subtractSourcesFromSomeRows(int rows, double* const* d,
                                                  const double* const* s, const double* m,
                                                  int sources, int64_t count) {
  switch (rows) {
    case 1:
      return subtractSourcesFromRows<W, Masked, 1>(d, s, m, sources, count);
    case 2:
      return subtractSourcesFromRows<W, Masked, 2>(d, s, m, sources, count);
    case 3:
      return subtractSourcesFromRows<W, Masked, 3>(d, s, m, sources, count);
    default:
      return subtractSourcesFromRows<W, Masked, 4>(d, s, m, sources, count);
  }
}

// Complex: rows (dr, di)[0..R) at columns [t, t + NV vectors) -= the
// complex multiplier (mr, mi)[g * R + r] times source g, (sr, si)[g], in
// order: the real part takes mr x - mi y and the imaginary part mr y + mi x
// for a source element x + yi. Masked leaves an element alone where both
// parts of the source element are zero.
template <int W, int NV, bool Masked, int R>
ELIM_TILE_INLINE void subtractComplexStrip(double* const* dr, double* const* di,
                                           const double* const* sr, const double* const* si,
                                           const double* mr, const double* mi, int sources,
                                           int64_t t) {
  using V = typename Lanes<W>::V;
  using L = typename Lanes<W>::L;
  V re[R][NV], im[R][NV];
#pragma GCC unroll 4
  for (int r = 0; r < R; r++)
#pragma GCC unroll 2
    for (int v = 0; v < NV; v++) {
      ELIM_LOAD(re[r][v], dr[r] + t + v * W);
      ELIM_LOAD(im[r][v], di[r] + t + v * W);
    }
  for (int g = 0; g < sources; g++) {
    V x[NV], y[NV];
    L keep[NV];
#pragma GCC unroll 2
    for (int v = 0; v < NV; v++) {
      ELIM_LOAD(x[v], sr[g] + t + v * W);
      ELIM_LOAD(y[v], si[g] + t + v * W);
      if constexpr (Masked) keep[v] = (x[v] != 0) | (y[v] != 0);
    }
#pragma GCC unroll 4
    for (int r = 0; r < R; r++) {
      const double fa = mr[g * R + r], fb = mi[g * R + r];
#pragma GCC unroll 2
      for (int v = 0; v < NV; v++) {
        V pr = fa * x[v] - fb * y[v];
        V pi = fa * y[v] + fb * x[v];
        if constexpr (Masked) {
          pr = V(L(pr) & keep[v]);
          pi = V(L(pi) & keep[v]);
        }
        re[r][v] = re[r][v] - pr;
        im[r][v] = im[r][v] - pi;
      }
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < R; r++)
#pragma GCC unroll 2
    for (int v = 0; v < NV; v++) {
      ELIM_STORE(dr[r] + t + v * W, re[r][v]);
      ELIM_STORE(di[r] + t + v * W, im[r][v]);
    }
}

// The complex form of subtractSourcesFromRows, two rows a tile.
template <int W, bool Masked, int R>
ELIM_TILE_INLINE void subtractComplexSourcesFromRows(double* const* dr, double* const* di,
                                                     const double* const* sr,
                                                     const double* const* si, const double* mr,
                                                     const double* mi, int sources, int64_t count) {
  int64_t t = 0;
  for (; t + 2 * W <= count; t += 2 * W)
    subtractComplexStrip<W, 2, Masked, R>(dr, di, sr, si, mr, mi, sources, t);
  for (; t + W <= count; t += W)
    subtractComplexStrip<W, 1, Masked, R>(dr, di, sr, si, mr, mi, sources, t);
  for (; t < count; t++)
    for (int r = 0; r < R; r++) {
      double u = dr[r][t], w = di[r][t];
      for (int g = 0; g < sources; g++) {
        const double x = sr[g][t], y = si[g][t];
        if (Masked && x == 0 && y == 0) continue;
        const double a = mr[g * R + r], b = mi[g * R + r];
        u = u - (a * x - b * y);
        w = w - (a * y + b * x);
      }
      dr[r][t] = u;
      di[r][t] = w;
    }
}

constexpr int kComplexRows = 2;  // destination rows of a complex tile

template <int W, bool Masked>
ELIM_TILE_INLINE void subtractComplexSourcesFromSomeRows(int rows, double* const* dr,
                                                         double* const* di, const double* const* sr,
                                                         const double* const* si, const double* mr,
                                                         const double* mi, int sources,
                                                         int64_t count) {
  if (rows == 1)
    subtractComplexSourcesFromRows<W, Masked, 1>(dr, di, sr, si, mr, mi, sources, count);
  else
    subtractComplexSourcesFromRows<W, Masked, 2>(dr, di, sr, si, mr, mi, sources, count);
}

#undef ELIM_LOAD
#undef ELIM_STORE

}  // namespace elimination_tiles
