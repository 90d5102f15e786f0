// The Parlett recurrence for a function of an upper triangular matrix,
// over any matrix view with get(row, column) and set(row, column, value),
// so that the engine's kernel (split rows) and the LAPACK built-ins
// (interleaved columns) fill F alike.
#pragma once

#include <algorithm>
#include <cmath>

#include "numerics/linalg/complex_arith.h"
#include "numerics/linalg/triangular_function.h"

namespace parlett {

// F(j, h) where T(j, j) = T(h, h) exactly: the square root from
// F(j,j) F(j,h) + F(j,h) F(h,h) = T(j,h) - sum F(j,m) F(m,h); the logarithm
// of a neighbouring pair from the first term of its series. Zero otherwise.
template <class View>
Cx repeatedValueElement(const View& t, const View& f, int j, int h, TriangularFunctionKind kind) {
  if (kind == TriangularFunctionSquareRoot) {
    const Cx den = f.get(j, j) + f.get(h, h);
    if (den.re == 0 && den.im == 0) return {0, 0};
    Cx num = t.get(j, h);
    for (int m = j + 1; m < h; m++) num = num - f.get(j, m) * f.get(m, h);
    return elementary::divideSmith(num, den);
  }
  if (kind == TriangularFunctionLogarithm && h == j + 1) {
    const Cx d = t.get(j, j);
    if (d.re == 0 && d.im == 0) return {0, 0};
    return elementary::divideSmith(t.get(j, h), d);
  }
  return {0, 0};
}

}  // namespace parlett

namespace parlett {

// The square root of an upper triangular T, element by element from
// R(j,h) (R(j,j) + R(h,h)) = T(j,h) - sum R(j,m) R(m,h), by superdiagonals:
// sound for repeated and close eigenvalues alike. r holds the square roots
// on its diagonal; r may be t itself (the recurrence reads only elements
// already replaced, and T(j,h) before it is replaced). False when there is
// no square root: two zero eigenvalues (R(j,j) + R(h,h) = 0) whose element
// must be more than rounding (a defective zero eigenvalue, as in [0 1; 0 0]);
// such elements are left 0.
template <class View>
bool fillSquareRoot(const View& t, const View& r, int n) {
  constexpr double Rounding = 8 * 0x1p-52;
  bool exists = true;
  for (int k = 1; k < n; k++)
    for (int j = 0; j + k < n; j++) {
      const int h = j + k;
      Cx num = t.get(j, h);
      double size = elementary::abs1(num);
      for (int m = j + 1; m < h; m++) {
        const Cx p = r.get(j, m) * r.get(m, h);
        num = num - p;
        size += elementary::abs1(p);
      }
      const Cx den = r.get(j, j) + r.get(h, h);
      if (elementary::isZero(den)) {
        exists = exists && elementary::abs1(num) <= Rounding * size;
        r.set(j, h, {0, 0});
      } else {
        r.set(j, h, elementary::divideSmith(num, den));
      }
    }
  return exists;
}

// Rounding splits a repeated or defective eigenvalue on the negative real
// axis into values on both sides of the branch cut; principal values then
// put them on different sheets (square roots near i and -i) and the
// recurrence divides by their near-zero sum. A value below the cut with a
// value on or above it within 1e-4 of its modulus takes the branch
// continued from above: the square root negated, the logarithm plus 2 pi i.
template <class View>
bool continuedFromAbove(const View& t, int n, int i) {
  constexpr double Reach = 1e-4;
  const Cx d = t.get(i, i);
  if (!(d.re < 0) || !std::signbit(d.im)) return false;
  const double reach = Reach * std::hypot(d.re, d.im);
  for (int j = 0; j < n; j++) {
    const Cx e = t.get(j, j);
    if (j != i && e.re < 0 && !std::signbit(e.im) && std::hypot(e.re - d.re, e.im - d.im) <= reach)
      return true;
  }
  return false;
}

// F's diagonal (principal values) made consistent across the cut.
template <class View>
void continueAcrossCut(const View& t, const View& f, int n, TriangularFunctionKind kind) {
  if (kind != TriangularFunctionSquareRoot && kind != TriangularFunctionLogarithm) return;
  for (int i = 0; i < n; i++) {
    if (!continuedFromAbove(t, n, i)) continue;
    Cx v = f.get(i, i);
    if (kind == TriangularFunctionSquareRoot)
      v = {-v.re, -v.im};
    else
      v.im += 2 * M_PI;
    f.set(i, i, v);
  }
}

// exp(z) - 1 without cancellation for small z.
inline Cx expMinusOne(Cx z) {
  const double s = std::sin(z.im / 2);
  return {std::expm1(z.re) * std::cos(z.im) - 2 * s * s, std::exp(z.re) * std::sin(z.im)};
}

// The largest column sum of moduli of T - I over the upper triangle.
template <class View>
double distanceFromIdentity(const View& t, int n) {
  double best = 0;
  for (int c = 0; c < n; c++) {
    double sum = 0;
    for (int r = 0; r <= c; r++) {
      Cx x = t.get(r, c);
      if (r == c) x.re -= 1;
      sum += std::hypot(x.re, x.im);
    }
    best = std::max(best, sum);
  }
  return best;
}

// Element k of a scratch vector of n values kept in the strict lower
// triangles of T and then F (n(n-1) places, enough for n >= 2).
template <class View>
struct LowerScratch {
  const View& t;
  const View& f;
  int n;
  void place(int k, const View** v, int* r, int* c) const {
    const int half = n * (n - 1) / 2;
    *v = k < half ? &t : &f;
    if (k >= half) k -= half;
    int row = 1;
    while (k >= row) k -= row++;
    *r = row;
    *c = k;
  }
  Cx get(int k) const {
    const View* v;
    int r, c;
    place(k, &v, &r, &c);
    return v->get(r, c);
  }
  void set(int k, Cx x) const {
    const View* v;
    int r, c;
    place(k, &v, &r, &c);
    v->set(r, c, x);
  }
};

// The logarithm of an upper triangular T by inverse scaling and squaring:
// s square roots bring T near I, log(I + X) comes from the Gauss-Legendre
// form of integral_0^1 X (I + x X)^-1 dx (a Pade approximant), and F's
// strict upper triangle is 2^s times it. F holds log T(i,i) on its diagonal,
// which is kept; T is destroyed, the strict lower triangles of T and F lend
// scratch room and are left zero.
template <class View>
void fillLogarithm(const View& t, const View& f, int n) {
  static constexpr double Nodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                      0.9602898564975363};
  static constexpr double Weights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                        0.1012285362903763};
  constexpr double Near = 0.25;
  constexpr int MaxRoots = 100;
  if (n < 2) return;
  int roots = 0;
  while (roots < MaxRoots && !(distanceFromIdentity(t, n) <= Near)) {
    for (int i = 0; i < n; i++) {
      const Cx d = t.get(i, i);
      Cx r = elementary::complexSqrt(d.re, d.im);
      // The first root on the logarithm's sheet (continued across the cut).
      if (roots == 0 && f.get(i, i).im > M_PI) r = {-r.re, -r.im};
      t.set(i, i, r);
    }
    fillSquareRoot(t, t, n);
    roots++;
  }
  // X = T - I, its diagonal from the logarithms without cancellation.
  const double power = std::ldexp(1.0, roots);
  for (int i = 0; i < n; i++) {
    const Cx l = f.get(i, i);
    t.set(i, i, expMinusOne({std::ldexp(l.re, -roots), std::ldexp(l.im, -roots)}));
  }
  for (int j = 0; j < n; j++)
    for (int h = j + 1; h < n; h++) f.set(j, h, {0, 0});
  const LowerScratch<View> y{t, f, n};
  for (int c = 1; c < n; c++)
    for (int q = 0; q < 8; q++) {
      const double x = q < 4 ? (1 - Nodes[q]) / 2 : (1 + Nodes[q - 4]) / 2;
      const double w = Weights[q < 4 ? q : q - 4] / 2;
      // (I + x X) y = X(:, c) by back substitution over rows c..0.
      for (int i = c; i >= 0; i--) {
        Cx s = t.get(i, c);
        for (int m = i + 1; m <= c; m++) s = s - x * (t.get(i, m) * y.get(m));
        const Cx d = Cx{1, 0} + x * t.get(i, i);
        y.set(i, elementary::divideSmith(s, d));
      }
      for (int i = 0; i < c; i++) f.set(i, c, f.get(i, c) + (w * power) * y.get(i));
    }
  for (int r = 1; r < n; r++)
    for (int c = 0; c < r; c++) {
      t.set(r, c, {0, 0});
      f.set(r, c, {0, 0});
    }
}

}  // namespace parlett

// The logarithm of a matrix of large or tiny scale is c I plus a matrix of
// moderate size, c the mean real part of its diagonal: c is taken out of
// F's diagonal here (and returned) so that the change of basis rounds
// relative to the moderate part only; the caller adds c back to the
// diagonal of the result. 0 (nothing changed) for other functions.
template <class View>
double takeOutLogarithmScale(const View& f, int n, TriangularFunctionKind kind) {
  if (kind != TriangularFunctionLogarithm || n == 0) return 0;
  double c = 0;
  for (int i = 0; i < n; i++) c += f.get(i, i).re;
  c /= n;
  if (!std::isfinite(c)) return 0;
  for (int i = 0; i < n; i++) {
    Cx d = f.get(i, i);
    d.re -= c;
    f.set(i, i, d);
  }
  return c;
}

// Fills the strict upper triangle of F (f(T(i,i)) on its diagonal) from T:
// the square root by its own recurrence, the logarithm by inverse scaling
// and squaring (both destroy T), other functions by the Parlett recurrence,
// superdiagonal by superdiagonal. Returns the smallest squared distance
// between diagonal values of T, and |T(0,0)|^2, for the error estimates.
// *exists (when given) is cleared when the square root does not exist.
// With cluster ids (contiguous clusters whose diagonal blocks of F are
// already filled) the recurrence fills only elements between clusters, and
// the distance is the smallest between clusters (infinite for one).
template <class View>
double fillParlettRecurrence(const View& t, const View& f, int n, TriangularFunctionKind kind,
                             bool* exists = nullptr, const int32_t* cluster = nullptr) {
  if (n == 0) return 0;
  const Cx t00 = t.get(0, 0);
  double dmin2 = cluster ? HUGE_VAL : t00.re * t00.re + t00.im * t00.im;
  for (int k = 1; k < n; k++)
    for (int j = 0; j + k < n; j++) {
      if (cluster && cluster[j] == cluster[j + k]) continue;
      const Cx delta = t.get(j + k, j + k) - t.get(j, j);
      dmin2 = std::min(dmin2, delta.re * delta.re + delta.im * delta.im);
    }
  parlett::continueAcrossCut(t, f, n, kind);
  if (kind == TriangularFunctionSquareRoot) {
    const bool found = parlett::fillSquareRoot(t, f, n);
    if (exists) *exists = found;
    return dmin2;
  }
  if (kind == TriangularFunctionLogarithm) {
    parlett::fillLogarithm(t, f, n);
    return dmin2;
  }
  for (int k = 1; k < n; k++) {
    for (int j = 0; j + k < n; j++) {
      const int h = j + k;
      if (cluster && cluster[j] == cluster[h]) continue;
      const Cx delta = t.get(h, h) - t.get(j, j);
      if (delta.re == 0 && delta.im == 0) {
        f.set(j, h, parlett::repeatedValueElement(t, f, j, h, kind));
        continue;
      }
      Cx s = t.get(j, h) * (f.get(h, h) - f.get(j, j));
      for (int m = j + 1; m < h; m++)
        s = s + (t.get(j, m) * f.get(m, h) - f.get(j, m) * t.get(m, h));
      f.set(j, h, elementary::divideSmith(s, delta));
    }
  }
  return dmin2;
}
