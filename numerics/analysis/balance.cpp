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

// The same two steps over a companion matrix's only non-zeros, its first
// row and its subdiagonal, in the same order: the sums and scaled elements
// come out exactly as over whole rows and columns, in O(n) instead of O(n^2).
void addCompanionMagnitudes(const double* a, int n, int i, Sums* s) {
  auto column = [s](double c) {
    s->columnSum += c;
    s->columnMax = std::max(s->columnMax, c);
  };
  auto row = [s](double r) {
    s->rowSum += r;
    s->rowMax = std::max(s->rowMax, r);
  };
  column(std::fabs(a[i]));
  if (i + 1 < n) column(std::fabs(a[int64_t(i + 1) * n + i]));
  if (i > 0) {
    row(std::fabs(a[int64_t(i) * n + i - 1]));
    return;
  }
  for (int k = 0; k < n; k++) row(std::fabs(a[k]));
}

void scaleCompanionRowAndColumn(double* a, int n, int i, double g) {
  a[i] *= g;
  if (i + 1 < n) a[int64_t(i + 1) * n + i] *= g;
  if (i > 0) {
    a[int64_t(i) * n + i - 1] /= g;
    return;
  }
  for (int k = 0; k < n; k++) a[k] /= g;
}

void balance(double* aRe, double* aIm, int n, double* scale, int limit, bool companion) {
  const auto add = companion ? addCompanionMagnitudes : addMagnitudes;
  const auto rescale = companion ? scaleCompanionRowAndColumn : scaleRowAndColumn;
  const Bounds b{std::ldexp(1.0, limit), std::ldexp(1.0, -limit)};
  std::fill(scale, scale + n, 1.0);
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < n; i++) {
      Sums s;
      add(aRe, n, i, &s);
      if (aIm) add(aIm, n, i, &s);
      if (s.columnSum == 0 || s.rowSum == 0) continue;
      const double g = chooseFactor(s, b);
      const double next = g * scale[i];
      if (g == 1 || !(next > b.small && next < b.big)) continue;
      scale[i] = next;
      rescale(aRe, n, i, g);
      if (aIm) rescale(aIm, n, i, g);
      changed = true;
    }
  }
}

}  // namespace

void balanceMatrix(double* aRe, double* aIm, int n, double* scale) {
  balance(aRe, aIm, n, scale, DefaultLimit, false);
}

void balanceCompanionMatrix(double* aRe, double* aIm, int n, double* scale, int limit) {
  balance(aRe, aIm, n, scale, limit, true);
}

void balanceMatrixWithin(double* aRe, double* aIm, int n, double* scale, int limit) {
  balance(aRe, aIm, n, scale, limit, false);
}

double rescaleByPowers(double x, double si, double sj) {
  return std::ldexp(x, std::ilogb(si) - std::ilogb(sj));
}
