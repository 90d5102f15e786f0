// The Parlett recurrence for a function of an upper triangular matrix,
// over any matrix view with get(row, column) and set(row, column, value),
// so that the engine's kernel (split rows) and the LAPACK built-ins
// (interleaved columns) fill F alike.
#pragma once

#include <algorithm>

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

// Fills the strict upper triangle of F (f(T(i,i)) on its diagonal) from T,
// superdiagonal by superdiagonal. Returns the smallest squared distance
// between diagonal values of T, and |T(0,0)|^2, for the error estimates.
template <class View>
double fillParlettRecurrence(const View& t, const View& f, int n, TriangularFunctionKind kind) {
  if (n == 0) return 0;
  const Cx t00 = t.get(0, 0);
  double dmin2 = t00.re * t00.re + t00.im * t00.im;
  for (int k = 1; k < n; k++) {
    for (int j = 0; j + k < n; j++) {
      const int h = j + k;
      const Cx delta = t.get(h, h) - t.get(j, j);
      dmin2 = std::min(dmin2, delta.re * delta.re + delta.im * delta.im);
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
