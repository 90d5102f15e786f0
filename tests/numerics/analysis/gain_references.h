// References for gain margins: polynomial products and the bound of the
// stable interval of the gain about 1 found from closed-loop stability
// alone (a scan of k outwards refined by bisection).
#pragma once

#include <cmath>
#include <limits>
#include <vector>

namespace gain_references {

inline std::vector<double> multiply(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r(a.size() + b.size() - 1, 0.0);
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < b.size(); j++) r[i + j] += a[i] * b[j];
  return r;
}

// The bound on one side (direction -1 or +1): the first unstable gain of the
// scan 1 + direction t, t from 1e-6 to 1e13 by the given factor, bisected
// against the last stable one to the given relative width.
template <class Stable>
double referenceBound(const Stable& stableAt, int direction, double factor, double width) {
  double stable = 1;
  for (double t = 1e-6; t < 1e13; t *= factor) {
    const double k = 1 + direction * t;
    if (stableAt(k)) {
      stable = k;
      continue;
    }
    double unstable = k;
    while (std::fabs(unstable - stable) > width * std::fabs(stable) + 1e-16) {
      const double mid = stable + (unstable - stable) / 2;
      (stableAt(mid) ? stable : unstable) = mid;
    }
    return stable + (unstable - stable) / 2;
  }
  return direction * std::numeric_limits<double>::infinity();
}

}  // namespace gain_references
