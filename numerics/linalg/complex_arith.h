// Complex arithmetic for the linear-algebra kernels: operators on the
// elementary functions' complex pair, and a view of a split complex matrix
// (real parts and imaginary parts in two row-stored arrays).
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/natives/elementary_complex.h"

namespace elementary {

inline Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex operator*(Complex a, Complex b) { return multiply(a, b); }
inline Complex operator*(double s, Complex a) { return {s * a.re, s * a.im}; }
inline Complex conj(Complex a) { return {a.re, -a.im}; }
// |re| + |im|, the magnitude of the subdiagonal tests.
inline double abs1(Complex a) { return std::fabs(a.re) + std::fabs(a.im); }
inline double norm2(Complex a) { return a.re * a.re + a.im * a.im; }
inline bool isZero(Complex a) { return a.re == 0 && a.im == 0; }

}  // namespace elementary

using Cx = elementary::Complex;

// sqrt(re^2 + im^2) where the sum of squares stays in the normal range (bit
// for bit the plain formula), else the scaled hypot: 1e200 and 1e-170
// elements keep their size.
inline double scaledModulus(double re, double im) {
  const double q = re * re + im * im;
  if (q >= 0x1p-1022 && q <= 0x1.fffffffffffffp+1023) return std::sqrt(q);
  return std::hypot(re, im);
}

struct SplitMatrixView {
  double* re;
  double* im;
  int n;  // columns
  Cx get(int r, int t) const { return {re[int64_t(r) * n + t], im[int64_t(r) * n + t]}; }
  void set(int r, int t, Cx v) const {
    re[int64_t(r) * n + t] = v.re;
    im[int64_t(r) * n + t] = v.im;
  }
};
