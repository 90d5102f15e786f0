// Threshold Jacobi: rotations annihilate the off-diagonal elements above a
// threshold in row order; the diagonal updates are accumulated per sweep to
// limit rounding.
#include "numerics/analysis/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int MaxSweeps = 50;
// Sweeps with a non-zero threshold, and the first sweep from which
// elements negligible against both diagonal values are dropped.
constexpr int ThresholdSweeps = 4;
constexpr int DropFromSweep = 5;

// (x, y) -> (x - s (y + tau x), y + s (x - tau y)).
void rotatePair(double& x, double& y, double s, double tau) {
  const double g = x, h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}

}  // namespace

void computeSymmetricEigenJacobi(double* a, int n, double* eigenvalues, double* v, double* work) {
  auto A = [&](int r, int t) -> double& { return a[int64_t(r) * n + t]; };
  double* d = eigenvalues;
  double* b = work;
  double* z = work + n;
  if (v) {
    std::fill(v, v + int64_t(n) * n, 0.0);
    for (int i = 0; i < n; i++) v[int64_t(i) * n + i] = 1;
  }
  for (int i = 0; i < n; i++) {
    d[i] = b[i] = A(i, i);
    z[i] = 0;
  }
  for (int sweep = 0; sweep < MaxSweeps; sweep++) {
    double sum = 0;
    for (int j = 0; j < n; j++)
      for (int k = j + 1; k < n; k++) sum += std::fabs(A(j, k));
    if (sum == 0) return;
    const double threshold = sweep < ThresholdSweeps ? 0.2 * sum / (double(n) * n) : 0.0;
    for (int j = 0; j < n; j++) {
      for (int k = j + 1; k < n; k++) {
        const double g = 100 * std::fabs(A(j, k));
        if (sweep >= DropFromSweep && std::fabs(d[j]) + g == std::fabs(d[j]) &&
            std::fabs(d[k]) + g == std::fabs(d[k])) {
          A(j, k) = 0;
          continue;
        }
        if (!(std::fabs(A(j, k)) > threshold)) continue;
        double h = d[k] - d[j];
        double t;
        if (std::fabs(h) + g == std::fabs(h)) {
          t = A(j, k) / h;
        } else {
          const double theta = h / (2 * A(j, k));
          t = 1 / (std::fabs(theta) + std::sqrt(theta * theta + 1));
          if (theta < 0) t = -t;
        }
        const double co = 1 / std::sqrt(t * t + 1), si = t * co, tau = si / (1 + co);
        h = t * A(j, k);
        z[j] -= h;
        z[k] += h;
        d[j] -= h;
        d[k] += h;
        A(j, k) = 0;
        for (int l = 0; l < j; l++) rotatePair(A(l, j), A(l, k), si, tau);
        for (int l = j + 1; l < k; l++) rotatePair(A(j, l), A(l, k), si, tau);
        for (int l = k + 1; l < n; l++) rotatePair(A(j, l), A(k, l), si, tau);
        if (v)
          for (int l = 0; l < n; l++)
            rotatePair(v[int64_t(l) * n + j], v[int64_t(l) * n + k], si, tau);
      }
    }
    for (int i = 0; i < n; i++) {
      b[i] += z[i];
      d[i] = b[i];
      z[i] = 0;
    }
  }
}
