/*
 * Copies the matrix into the workspace, reduces that copy to real Schur form and reads the
 * eigenvalues off its diagonal blocks; two folds condense such lists into the largest real part or
 * modulus.
 */
#include "numerics/linalg/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "numerics/linalg/schur.h"

int64_t getRealEigenvalueWorkspaceSize(int n) { return int64_t(n) * n + n; }

bool computeRealEigenvalues(const double* a, int n, double* re, double* im, double* work) {
  double* t = work;
  std::memcpy(t, a, size_t(n) * size_t(n) * 8);
  if (!computeRealSchurForm(t, n, nullptr, nullptr, work + int64_t(n) * n)) return false;
  auto at = [&](int i, int j) { return t[int64_t(i) * n + j]; };
  for (int k = 0; k < n; k++) {
    if (k + 1 < n && at(k + 1, k) != 0) {
      // A standardised 2 x 2 block holds a complex pair.
      const double p = at(k, k), b = at(k, k + 1), c = at(k + 1, k), d = at(k + 1, k + 1);
      const double e = (p - d) / 2;
      // With p = d = 1, b = 4 and c = -1, e is 0 and w is 2: the pair 1 + 2i, 1 - 2i.
      const double w = std::sqrt(std::fabs(e * e + b * c));
      re[k] = re[k + 1] = (p + d) / 2;
      im[k] = w;
      im[k + 1] = -w;
      k++;
      continue;
    }
    re[k] = at(k, k);
    im[k] = 0;
  }
  return true;
}

double spectralAbscissa(const double* re, const double*, int n) {
  double most = -HUGE_VAL;
  // A NaN sticks: std::max returns its first argument when the comparison fails, so most must come
  // first.
  for (int k = 0; k < n; k++) most = std::isnan(re[k]) ? re[k] : std::max(most, re[k]);
  return most;
}

double spectralRadius(const double* re, const double* im, int n) {
  double most = 0;
  for (int k = 0; k < n; k++) {
    const double r = std::hypot(re[k], im[k]);
    most = std::isnan(r) ? r : std::max(most, r);
  }
  return most;
}
