// Eight lanes (element j in lane j mod 8, two vectors of four) each keep
// their first best without a branch, a lane taking an element only when it
// is strictly better, which a NaN never is once the lanes start from a
// number; the line's best is the best of the lanes, the first on a tie.
// Compiled for AVX2 and for the baseline, chosen at run time.
#include "engine/natives/reduce_best_line.h"

#include <cstring>

#include "engine/core/vector_instructions.h"

// The wide vector helpers are internal to this file, so the ABI of passing
// a wide vector that g++ notes about never crosses a library boundary.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

using V4 = double __attribute__((vector_size(32)));

template <bool IsMax>
[[gnu::always_inline]] inline bool better(double a, double b) {
  return IsMax ? a > b : a < b;
}

template <bool IsMax>
[[gnu::always_inline]] inline void lanes(const double* re, int64_t n, double* out, double* index) {
  int64_t at = 0;
  while (at < n && re[at] != re[at]) at++;  // a leading NaN gives way
  if (at == n) at = 0;                      // to none when all are NaN
  const double first = re[at], from = double(at);
  V4 b0 = {first, first, first, first}, b1 = b0;
  V4 w0 = {from, from, from, from}, w1 = w0;  // positions from 0
  int64_t j = at + 1;
  V4 p0 = {double(j), double(j + 1), double(j + 2), double(j + 3)};
  V4 p1 = p0 + 4;
  for (; j + 8 <= n; j += 8) {
    V4 v0, v1;
    std::memcpy(&v0, re + j, sizeof v0);
    std::memcpy(&v1, re + j + 4, sizeof v1);
    const auto t0 = IsMax ? v0 > b0 : v0 < b0;
    const auto t1 = IsMax ? v1 > b1 : v1 < b1;
    b0 = t0 ? v0 : b0, w0 = t0 ? p0 : w0;
    b1 = t1 ? v1 : b1, w1 = t1 ? p1 : w1;
    p0 += 8, p1 += 8;
  }
  double best[8], where[8];
  std::memcpy(best, &b0, sizeof b0), std::memcpy(best + 4, &b1, sizeof b1);
  std::memcpy(where, &w0, sizeof w0), std::memcpy(where + 4, &w1, sizeof w1);
  for (; j < n; j++)
    if (better<IsMax>(re[j], best[0])) best[0] = re[j], where[0] = double(j);
  int w = 0;
  for (int l = 1; l < 8; l++)
    if (better<IsMax>(best[l], best[w]) ||
        (!better<IsMax>(best[w], best[l]) && where[l] < where[w] && best[l] == best[w]))
      w = l;
  *out = best[w];
  if (index) *index = where[w] + 1;
}

// Rows j of width doubles at re + j width: per column, the row's element
// is taken where it is a number and the best so far is NaN or beaten. Up
// to four rows go through the registers per pass over the results.
template <bool IsMax, bool Indexed>
[[gnu::always_inline]] inline void rowPass(const double* re, int64_t width, int64_t j0, int rows,
                                           double* out, double* index) {
  const int64_t wide = width & ~int64_t(3);
  for (int64_t k = 0; k < wide; k += 4) {
    V4 b, i;
    std::memcpy(&b, out + k, sizeof b);
    if (Indexed) std::memcpy(&i, index + k, sizeof i);
    for (int t = 0; t < rows; t++) {
      V4 v;
      std::memcpy(&v, re + (j0 + t) * width + k, sizeof v);
      const auto take = (v == v) & ((b != b) | (IsMax ? v > b : v < b));
      b = take ? v : b;
      if (Indexed) {
        const double position = double(j0 + t + 1);
        i = take ? V4{position, position, position, position} : i;
      }
    }
    std::memcpy(out + k, &b, sizeof b);
    if (Indexed) std::memcpy(index + k, &i, sizeof i);
  }
  for (int64_t k = wide; k < width; k++)
    for (int t = 0; t < rows; t++) {
      const double v = re[(j0 + t) * width + k], b = out[k];
      const bool take = (v == v) & ((b != b) | better<IsMax>(v, b));
      out[k] = take ? v : b;
      if (Indexed) index[k] = take ? double(j0 + t + 1) : index[k];
    }
}

template <bool IsMax, bool Indexed>
[[gnu::always_inline]] inline void rows(const double* re, int64_t width, int64_t n, double* out,
                                        double* index) {
  std::memcpy(out, re, sizeof(double) * size_t(width));
  if (Indexed)
    for (int64_t k = 0; k < width; k++) index[k] = 1;
  int64_t j = 1;
  for (; j + 4 <= n; j += 4) rowPass<IsMax, Indexed>(re, width, j, 4, out, index);
  if (j < n) rowPass<IsMax, Indexed>(re, width, j, int(n - j), out, index);
}

template <bool IsMax>
[[gnu::always_inline]] inline void rowsOf(const double* re, int64_t width, int64_t n, double* out,
                                          double* index) {
  if (index)
    rows<IsMax, true>(re, width, n, out, index);
  else
    rows<IsMax, false>(re, width, n, out, index);
}

__attribute__((target("avx2"))) void rowsAvx2(bool isMax, const double* re, int64_t width,
                                              int64_t n, double* out, double* index) {
  if (isMax)
    rowsOf<true>(re, width, n, out, index);
  else
    rowsOf<false>(re, width, n, out, index);
}

void rowsBaseline(bool isMax, const double* re, int64_t width, int64_t n, double* out,
                  double* index) {
  if (isMax)
    rowsOf<true>(re, width, n, out, index);
  else
    rowsOf<false>(re, width, n, out, index);
}

__attribute__((target("avx2"))) void lineAvx2(bool isMax, const double* re, int64_t n, double* out,
                                              double* index) {
  if (isMax)
    lanes<true>(re, n, out, index);
  else
    lanes<false>(re, n, out, index);
}

void lineBaseline(bool isMax, const double* re, int64_t n, double* out, double* index) {
  if (isMax)
    lanes<true>(re, n, out, index);
  else
    lanes<false>(re, n, out, index);
}

}  // namespace

void reduce::bestOfDoubleLine(bool isMax, const double* re, int64_t n, double* out, double* index) {
  if (vectorInstructions().avx2)
    lineAvx2(isMax, re, n, out, index);
  else
    lineBaseline(isMax, re, n, out, index);
}

void reduce::bestOfDoubleRows(bool isMax, const double* re, int64_t width, int64_t n, double* out,
                              double* index) {
  if (vectorInstructions().avx2)
    rowsAvx2(isMax, re, width, n, out, index);
  else
    rowsBaseline(isMax, re, width, n, out, index);
}
