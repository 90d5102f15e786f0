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

using V4 = double __attribute__((vector_size(32)));
using L4 = long long __attribute__((vector_size(32)));

constexpr int kLanes = 4;
constexpr int kRows = 4;  // destination rows of a tile

#define ELIM_TILE_INLINE [[gnu::always_inline]] inline

// Vectors move through memcpy and are built lane by lane inside the tiles,
// never passed by value.
#define ELIM_LOAD(v, from) std::memcpy(&(v), (from), sizeof(V4))
#define ELIM_STORE(to, v) std::memcpy((to), &(v), sizeof(V4))

// Rows d[0..R) at columns [t, t + NV vectors): every source g in order
// with the multipliers m[g * R + r]. Masked leaves an element alone
// where the source element is zero (of either sign): its product becomes
// +0, and subtracting +0 leaves every value as it is, -0 and NaN included.
template <int NV, bool Masked, int R>
ELIM_TILE_INLINE void subtractStrip(double* const* d, const double* const* s, const double* m,
                                    int sources, int64_t t) {
  V4 acc[R][NV];
#pragma GCC unroll 4
  for (int r = 0; r < R; r++)
#pragma GCC unroll 2
    for (int v = 0; v < NV; v++) ELIM_LOAD(acc[r][v], d[r] + t + v * kLanes);
  for (int g = 0; g < sources; g++) {
    V4 x[NV];
#pragma GCC unroll 2
    for (int v = 0; v < NV; v++) ELIM_LOAD(x[v], s[g] + t + v * kLanes);
    L4 keep[NV];
    if constexpr (Masked)
#pragma GCC unroll 2
      for (int v = 0; v < NV; v++) keep[v] = x[v] != 0;
    const double* mg = m + g * R;
#pragma GCC unroll 4
    for (int r = 0; r < R; r++) {
      const double y = mg[r];
      const V4 f = {y, y, y, y};
#pragma GCC unroll 2
      for (int v = 0; v < NV; v++) {
        if constexpr (Masked) {
          const V4 p = f * x[v];
          acc[r][v] = acc[r][v] - V4(L4(p) & keep[v]);
        } else {
          acc[r][v] = acc[r][v] - f * x[v];
        }
      }
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < R; r++)
#pragma GCC unroll 2
    for (int v = 0; v < NV; v++) ELIM_STORE(d[r] + t + v * kLanes, acc[r][v]);
}

// d[r][t] -= m[g * R + r] s[g][t] for g = 0 .. sources-1 in order, over
// rows d[0..R) and columns [0, count); Masked skips the zero source
// elements, else nothing is skipped.
template <bool Masked = false, int R = kRows>
ELIM_TILE_INLINE void subtractSourcesFromRows(double* const* d, const double* const* s,
                                              const double* m, int sources, int64_t count) {
  int64_t t = 0;
  for (; t + 2 * kLanes <= count; t += 2 * kLanes) subtractStrip<2, Masked, R>(d, s, m, sources, t);
  for (; t + kLanes <= count; t += kLanes) subtractStrip<1, Masked, R>(d, s, m, sources, t);
  for (; t < count; t++)
    for (int r = 0; r < R; r++) {
      double x = d[r][t];
      for (int g = 0; g < sources; g++)
        if (!Masked || s[g][t] != 0) x = x - m[g * R + r] * s[g][t];
      d[r][t] = x;
    }
}

// The same for 1 to kRows rows.
template <bool Masked>
ELIM_TILE_INLINE void subtractSourcesFromSomeRows(int rows, double* const* d,
                                                  const double* const* s, const double* m,
                                                  int sources, int64_t count) {
  switch (rows) {
    case 1:
      return subtractSourcesFromRows<Masked, 1>(d, s, m, sources, count);
    case 2:
      return subtractSourcesFromRows<Masked, 2>(d, s, m, sources, count);
    case 3:
      return subtractSourcesFromRows<Masked, 3>(d, s, m, sources, count);
    default:
      return subtractSourcesFromRows<Masked, 4>(d, s, m, sources, count);
  }
}

#undef ELIM_LOAD
#undef ELIM_STORE

}  // namespace elimination_tiles
