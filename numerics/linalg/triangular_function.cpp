// Parlett recurrence for a function of a triangular matrix.
#include "numerics/linalg/triangular_function.h"

#include <algorithm>
#include <cmath>

#include "numerics/linalg/complex_arith.h"

namespace {

constexpr double Eps = 0x1p-52;

// F(j, h) where T(j, j) = T(h, h) exactly: the square root from
// F(j,j) F(j,h) + F(j,h) F(h,h) = T(j,h) - sum F(j,m) F(m,h); the logarithm
// of a neighbouring pair from the first term of its series. Zero otherwise.
Cx repeatedValueElement(SplitMatrixView t, SplitMatrixView f, int j, int h,
                        TriangularFunctionKind kind) {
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

// The largest column sum of moduli over the upper triangle.
double upperColumnNorm(SplitMatrixView t) {
  double best = 0;
  for (int c = 0; c < t.n; c++) {
    double sum = 0;
    for (int r = 0; r <= c; r++) sum += elementary::magnitude(t.get(r, c).re, t.get(r, c).im);
    best = std::max(best, sum);
  }
  return best;
}

void setSignificantFlag(SplitMatrixView f, uint8_t* significant) {
  double imagNorm = 0, norm = 0;
  for (int c = 0; c < f.n; c++) {
    double si = 0, s = 0;
    for (int r = 0; r < f.n; r++) {
      const Cx x = f.get(r, c);
      si += std::fabs(x.im);
      s += elementary::magnitude(x.re, x.im);
    }
    imagNorm = std::max(imagNorm, si);
    norm = std::max(norm, s);
  }
  *significant = imagNorm > 10 * Eps * norm;
}

}  // namespace

bool evaluateTriangularMatrixFunction(double* tRe, double* tIm, const double* uRe,
                                      const double* uIm, int n, double* fRe, double* fIm,
                                      TriangularFunctionKind kind, uint8_t* significant,
                                      double* estimate) {
  if (n == 0) {
    if (significant) *significant = 0;
    if (estimate) *estimate = 0;
    return true;
  }
  const SplitMatrixView t{tRe, tIm, n}, f{fRe, fIm, n};
  const Cx t00 = t.get(0, 0);
  double dmin2 = t00.re * t00.re + t00.im * t00.im;
  for (int k = 1; k < n; k++) {
    for (int j = 0; j + k < n; j++) {
      const int h = j + k;
      const Cx delta = t.get(h, h) - t.get(j, j);
      dmin2 = std::min(dmin2, delta.re * delta.re + delta.im * delta.im);
      if (delta.re == 0 && delta.im == 0) {
        f.set(j, h, repeatedValueElement(t, f, j, h, kind));
        continue;
      }
      Cx s = t.get(j, h) * (f.get(h, h) - f.get(j, j));
      for (int m = j + 1; m < h; m++)
        s = s + (t.get(j, m) * f.get(m, h) - f.get(j, m) * t.get(m, h));
      f.set(j, h, elementary::divideSmith(s, delta));
    }
  }
  if (estimate) {
    const double norm = upperColumnNorm(t);
    const double d = std::sqrt(dmin2);
    const double e = d > Eps ? norm * Eps / d : norm;
    *estimate = std::clamp(e, Eps, 1.0);
  }
  // T := U F, then F := T U^H.
  for (int i = 0; i < n; i++) {
    for (int c = 0; c < n; c++) t.set(i, c, {0, 0});
    for (int k = 0; k < n; k++) {
      const Cx u{uRe[int64_t(i) * n + k], uIm[int64_t(i) * n + k]};
      for (int c = k; c < n; c++) t.set(i, c, t.get(i, c) + u * f.get(k, c));
    }
  }
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      Cx s{0, 0};
      for (int k = 0; k < n; k++) {
        const Cx u{uRe[int64_t(j) * n + k], -uIm[int64_t(j) * n + k]};
        s = s + t.get(i, k) * u;
      }
      f.set(i, j, s);
    }
  }
  if (significant) setSignificantFlag(f, significant);
  return true;
}
