// Parlett recurrence for a function of a triangular matrix.
#include "numerics/linalg/triangular_function.h"

#include <algorithm>
#include <cmath>

#include "numerics/linalg/complex_arith.h"
#include "numerics/linalg/parlett_recurrence.h"

namespace {

constexpr double Eps = 0x1p-52;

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

// Both norms are largest column sums, so the flag weighs the whole matrix and not single elements.
// The test is strict: a zero matrix compares 0 with 0 and gives 0.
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
                                      double* estimate, const int32_t* cluster) {
  if (n == 0) {
    if (significant) *significant = 0;
    if (estimate) *estimate = 0;
    return true;
  }
  const SplitMatrixView t{tRe, tIm, n}, f{fRe, fIm, n};
  const double norm = upperColumnNorm(t);  // before the recurrence, which may destroy T
  bool exists = true;
  const double dmin2 = fillParlettRecurrence(t, f, n, kind, &exists, cluster);
  if (estimate) {
    // The recurrence hands back a squared distance, hence the root. With norm 4 and d 0.5 the
    // estimate is 8 * 2^-52. At d of Eps or less the quotient is dropped, which also avoids
    // dividing by 0, and the norm itself goes into the clamp.
    const double d = std::sqrt(dmin2);
    const double e = d > Eps ? norm * Eps / d : norm;
    *estimate = exists ? std::clamp(e, Eps, 1.0) : 1.0;
  }
  // What is taken out here is added back to the diagonal after the change of basis: U is unitary,
  // so U (G + s I) U^H = U G U^H + s I.
  const double scale = takeOutLogarithmScale(f, n, kind);
  // T := U F, then F := T U^H.
  for (int i = 0; i < n; i++) {
    for (int c = 0; c < n; c++) t.set(i, c, {0, 0});
    for (int k = 0; k < n; k++) {
      const Cx u{uRe[int64_t(i) * n + k], uIm[int64_t(i) * n + k]};
      // f(T) is upper triangular, so row k of F adds nothing left of column k.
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
      // The product reads only T and U, so F can be overwritten as it goes.
      f.set(i, j, s);
    }
    f.set(i, i, f.get(i, i) + Cx{scale, 0});
  }
  if (significant) setSignificantFlag(f, significant);
  return exists;
}
