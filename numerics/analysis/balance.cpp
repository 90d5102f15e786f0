// Balancing sweeps: each row and column pair is scaled by a power of two
// until a whole sweep changes nothing. Powers of two keep the similarity
// exact; the bounds (2^-49 .. 2^49 by default) keep scales and sums away
// from overflow.
#include "numerics/analysis/balance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int DefaultLimit = 49;

struct Bounds {
  double big, small;
};

struct Sums {
  double columnSum = 0, columnMax = 0, rowSum = 0, rowMax = 0;
};

void addMagnitudes(const double* a, int n, int i, Sums* s) {
  for (int k = 0; k < n; k++) {
    const double c = std::fabs(a[int64_t(k) * n + i]), r = std::fabs(a[int64_t(i) * n + k]);
    s->columnSum += c;
    s->columnMax = std::max(s->columnMax, c);
    s->rowSum += r;
    s->rowMax = std::max(s->rowMax, r);
  }
}

// The power of two for row and column i: 1 when they need no scaling.
double chooseFactor(Sums s, Bounds b) {
  double g = 1, cs = s.columnSum, rs = s.rowSum;
  if (cs < rs) {
    double rmax = s.rowMax;
    while (2 * cs < rs && g < b.big && cs < b.big && rmax > b.small) {
      g *= 2;
      cs *= 2;
      rs /= 2;
      rmax /= 2;
    }
  } else {
    double cmax = s.columnMax;
    while (2 * rs < cs && g > b.small && cmax > b.small && rs < b.big) {
      g /= 2;
      cs /= 2;
      cmax /= 2;
      rs *= 2;
    }
  }
  return g;
}

void scaleRowAndColumn(double* a, int n, int i, double g) {
  for (int k = 0; k < n; k++) {
    a[int64_t(k) * n + i] *= g;
    a[int64_t(i) * n + k] /= g;
  }
}

}  // namespace

void balanceMatrix(double* aRe, double* aIm, int n, double* scale) {
  balanceMatrixWithin(aRe, aIm, n, scale, DefaultLimit);
}

void balanceMatrixWithin(double* aRe, double* aIm, int n, double* scale, int limit) {
  const Bounds b{std::ldexp(1.0, limit), std::ldexp(1.0, -limit)};
  std::fill(scale, scale + n, 1.0);
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < n; i++) {
      Sums s;
      addMagnitudes(aRe, n, i, &s);
      if (aIm) addMagnitudes(aIm, n, i, &s);
      if (s.columnSum == 0 || s.rowSum == 0) continue;
      const double g = chooseFactor(s, b);
      const double next = g * scale[i];
      if (g == 1 || !(next > b.small && next < b.big)) continue;
      scale[i] = next;
      scaleRowAndColumn(aRe, n, i, g);
      if (aIm) scaleRowAndColumn(aIm, n, i, g);
      changed = true;
    }
  }
}
