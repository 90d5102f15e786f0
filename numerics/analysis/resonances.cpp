#include "numerics/analysis/resonances.h"

#include <algorithm>
#include <cmath>

#include "numerics/linalg/polynomial_roots.h"

int64_t resonanceWorkCells(int d) { return int64_t(d + 1) * (d + 4); }

int findResonances(const double* p, int d, bool unitCircle, double maxWidth, bool atEnds,
                   Resonance* out, double* work) {
  while (d > 0 && p[0] == 0) {
    p++;
    d--;
  }
  if (d <= 0) return 0;
  double* copy = work;
  double* re = copy + d + 1;
  double* im = re + d;
  std::copy(p, p + d + 1, copy);
  findRealPolynomialRoots(copy, d, re, im, im + d);
  return selectResonances(re, im, d, unitCircle, maxWidth, atEnds, out);
}

int selectResonances(const double* re, const double* im, int n, bool unitCircle, double maxWidth,
                     bool atEnds, Resonance* out) {
  constexpr double Pi = 3.14159265358979323846;
  int count = 0;
  for (int i = 0; i < n; i++) {
    Resonance r;
    if (unitCircle) {
      r.center = std::fabs(std::atan2(im[i], re[i]));
      r.width = std::fabs(std::hypot(re[i], im[i]) - 1);
      if (!atEnds && !(r.width < std::min(r.center, Pi - r.center))) continue;
    } else {
      r.center = std::fabs(im[i]);
      r.width = std::fabs(re[i]);
      if (!atEnds && !(r.width < r.center)) continue;
    }
    if (r.width > 0 && r.width < maxWidth) out[count++] = r;
  }
  return count;
}

int appendResonanceLadder(const Resonance& r, double reach, double lo, double hi, double* out,
                          int count) {
  auto add = [&](double w) {
    if (w > lo && w < hi) out[count++] = w;
  };
  add(r.center);
  double step = r.width / 8;
  for (int k = 0; k < 44 && step <= reach; k++, step *= 2) {
    add(r.center - step);
    add(r.center + step);
  }
  return count;
}
