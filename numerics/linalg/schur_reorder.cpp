// Exchange of two neighbouring diagonal elements of a triangular Schur form
// by one plane rotation, and the bubble ordering built on it.
#include "numerics/linalg/schur_reorder.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "numerics/linalg/complex_arith.h"

namespace {

// The rotation G = [cs, -conj(sn); sn, cs] whose first column is the unit
// eigenvector of t2 in the block [t1 x; 0 t2].
void exchangeRotation(Cx t1, Cx t2, Cx x, double* cs, Cx* sn) {
  if (elementary::isZero(x)) {
    // Decoupled elements: the exchange is the exact quarter turn (the
    // general formula would divide by zero).
    *cs = 0;
    *sn = {1, 0};
    return;
  }
  const Cx z = elementary::divideSmith(t2 - t1, x);
  const double z2 = elementary::norm2(z);
  if (std::isinf(z2) && std::isfinite(z.re) && std::isfinite(z.im)) {
    // |z|^2 overflows while z does not: 1/sqrt(|z|^2 + 1) is 1/|z| there.
    const double a = elementary::magnitude(z.re, z.im);
    *cs = 1 / a;
    *sn = {z.re / a, z.im / a};
    return;
  }
  *cs = 1 / std::sqrt(z2 + 1);
  *sn = *cs * z;
}

struct Form {
  SplitMatrixView t, u;
  bool complex;
  Cx get(const SplitMatrixView& v, int r, int c) const {
    if (complex) return v.get(r, c);
    return {v.re[int64_t(r) * v.n + c], 0};
  }
  void set(const SplitMatrixView& v, int r, int c, Cx x) const {
    if (complex)
      v.set(r, c, x);
    else
      v.re[int64_t(r) * v.n + c] = x.re;
  }
};

// Columns k and k+1 of rows 0..rows-1 times G from the right.
void rotateColumns(const Form& f, const SplitMatrixView& v, int rows, int k, double cs, Cx sn) {
  const Cx snc = elementary::conj(sn);
  for (int r = 0; r < rows; r++) {
    const Cx a = f.get(v, r, k), b = f.get(v, r, k + 1);
    f.set(v, r, k, cs * a + sn * b);
    f.set(v, r, k + 1, cs * b - snc * a);
  }
}

void exchange(const Form& f, int n, int k) {
  double cs = 0;
  Cx sn{0, 0};
  exchangeRotation(f.get(f.t, k, k), f.get(f.t, k + 1, k + 1), f.get(f.t, k, k + 1), &cs, &sn);
  rotateColumns(f, f.u, n, k, cs, sn);
  rotateColumns(f, f.t, k + 2, k, cs, sn);
  const Cx snc = elementary::conj(sn);
  for (int c = k; c < n; c++) {
    const Cx a = f.get(f.t, k, c), b = f.get(f.t, k + 1, c);
    f.set(f.t, k, c, cs * a + snc * b);
    f.set(f.t, k + 1, c, cs * b - sn * a);
  }
  f.set(f.t, k + 1, k, {0, 0});
}

}  // namespace

void orderSchurFormByMeasure(double* tRe, double* tIm, double* uRe, double* uIm, int n,
                             double* measure) {
  const Form f{{tRe, tIm, n}, {uRe, uIm, n}, tIm != nullptr};
  // The first pair with a positive measure before a non-positive one is
  // exchanged; pairs before k - 1 stay in order after an exchange at k, so
  // the search resumes there.
  int k = 0;
  while (k + 1 < n) {
    if (measure[k] > 0 && !(measure[k + 1] > 0)) {
      exchange(f, n, k);
      std::swap(measure[k], measure[k + 1]);
      k = k > 0 ? k - 1 : 0;
    } else {
      k++;
    }
  }
}
