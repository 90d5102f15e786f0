// Gain margins against the stability interval of the gain: for seeded
// random loops (continuous and discrete, orders 1 to 6, integrators, biproper
// loops, lightly damped poles) the interval of k about 1 for which den + k
// num is stable is found from the closed-loop roots, by a scan of k outwards
// from 1 refined by bisection, and the margins must bound exactly it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "numerics/analysis/frequency_response.h"
#include "numerics/analysis/stability_margins.h"
#include "numerics/linalg/polynomial_roots.h"
#include "tests/numerics/analysis/gain_references.h"

namespace gain_margins_test {

using Vec = std::vector<double>;

struct Loop {
  Vec num, den;
  bool discrete;
};

using gain_references::multiply;

// The closed loop den + k num, leading zeros dropped.
Vec closedLoop(const Loop& l, double k) {
  Vec p = l.den;
  const size_t offset = l.den.size() - l.num.size();
  for (size_t i = 0; i < l.num.size(); i++) p[offset + i] += k * l.num[i];
  size_t first = 0;
  while (first + 1 < p.size() && p[first] == 0) first++;
  return Vec(p.begin() + first, p.end());
}

// Every root strictly inside the stability region.
bool stableAt(const Loop& l, double k) {
  Vec p = closedLoop(l, k);
  const int n = int(p.size()) - 1;
  if (n == 0) return true;
  Vec re(n), im(n), work(size_t(n) * n + n);
  findRealPolynomialRoots(p.data(), n, re.data(), im.data(), work.data());
  for (int i = 0; i < n; i++) {
    if (std::isnan(re[i]) || std::isnan(im[i])) return false;
    if (l.discrete ? std::hypot(re[i], im[i]) >= 1 : re[i] >= 0) return false;
  }
  return true;
}

// The bound of the stable interval about 1 on one side (direction -1 or
// +1): the first unstable gain of a scan 1 + direction t, t from 1e-6 to
// 1e13 by factors of 1.06, bisected against the last stable one.
double referenceBound(const Loop& l, int direction) {
  return gain_references::referenceBound([&](double k) { return stableAt(l, k); }, direction, 1.06,
                                         1e-14);
}

// Random loops: poles from real ones, complex pairs (some lightly damped)
// and integrators; zeros real or complex, as many as the poles for a
// biproper loop.
struct Generator {
  std::mt19937_64 random{20261215};
  double uniform(double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  }
  double scale() { return std::pow(10.0, uniform(-1, 1)); }

  // A factor with roots of the given kind: (s - r) or (z - r), or a pair.
  Vec pair(double magnitude, double angle) {
    return {1, -2 * magnitude * std::cos(angle), magnitude * magnitude};
  }

  Loop make(bool discrete, int order) {
    Vec den{1};
    int degree = 0;
    const int integrators = uniform(0, 1) < 0.3 ? 1 + (uniform(0, 1) < 0.3) : 0;
    for (int i = 0; i < integrators && degree < order; i++, degree++)
      den = multiply(den, Vec{1, discrete ? -1.0 : 0.0});
    while (degree < order) {
      if (order - degree >= 2 && uniform(0, 1) < 0.5) {
        const double damping =
            uniform(0, 1) < 0.4 ? std::pow(10.0, uniform(-3, -2)) : uniform(0.05, 0.9);
        if (discrete) {
          const double angle = uniform(0.1, 3.0);
          den = multiply(den, pair(std::exp(-damping * angle), angle));
        } else {
          const double w = scale();
          den = multiply(den, Vec{1, 2 * damping * w, w * w});
        }
        degree += 2;
      } else {
        den = multiply(den, Vec{1, discrete ? -uniform(-0.95, 0.95) : scale()});
        degree++;
      }
    }
    const int zeros = uniform(0, 1) < 0.25 ? order : int(uniform(0, order));
    Vec num{1};
    for (int i = 0; i < zeros; i++)
      num = multiply(num, Vec{1, discrete ? uniform(-1.5, 1.5) : uniform(-1, 1) * scale()});
    const double gain = (uniform(0, 1) < 0.8 ? 1 : -1) * scale() * 0.2;
    for (double& c : num) c *= gain;
    return Loop{num, den, discrete};
  }
};

struct Result {
  bool stable;
  double gm[2], wg[2];
};

Result margins(const Loop& l) {
  const int dd = int(l.den.size()) - 1, nd = int(l.num.size()) - 1;
  Vec work(size_t(stabilityMarginWorkCells(dd, !l.discrete)));
  double pm, wp;
  Result r{};
  r.stable = l.discrete ? computeDiscreteStabilityMargins(l.den.data(), dd, l.num.data(), nd, &pm,
                                                          &wp, r.gm, r.wg, work.data())
                        : computeContinuousStabilityMargins(l.den.data(), dd, l.num.data(), nd, &pm,
                                                            &wp, r.gm, r.wg, work.data());
  return r;
}

// The closed loop at the bound's frequency vanishes to rounding.
double closedLoopResidual(const Loop& l, double k, double w) {
  std::complex<double> z = l.discrete ? std::polar(1.0, w) : std::complex<double>(0, w);
  std::complex<double> d = 0, n = 0;
  double size = 0;
  for (double c : l.den) d = d * z + c;
  for (double c : l.num) n = n * z + c;
  const double r = std::max(std::abs(z), 1.0);
  for (double c : l.den) size = size * r + std::fabs(c);
  double numSize = 0;
  for (double c : l.num) numSize = numSize * r + std::fabs(c);
  return std::abs(d + k * n) / (size + std::fabs(k) * numSize);
}

void expectBound(double gm, double reference, const char* side, int index) {
  if (std::isinf(reference)) {
    EXPECT_EQ(gm, reference) << side << " of loop " << index;
  } else if (std::fabs(reference) < 1e-8) {
    EXPECT_NEAR(gm, reference, 1e-8) << side << " of loop " << index;
  } else {
    EXPECT_NEAR(gm, reference, 1e-8 * std::fabs(reference)) << side << " of loop " << index;
  }
}

TEST(GainMargins, BoundTheStabilityIntervalOfRandomLoops) {
  Generator g;
  int stableLoops = 0, unstableLoops = 0, integrators = 0;
  for (int i = 0; i < 120; i++) {
    const bool discrete = i % 2 == 1;
    const Loop l = g.make(discrete, 1 + i / 2 % 6);
    const Result r = margins(l);
    if (!stableAt(l, 1)) {
      EXPECT_FALSE(r.stable) << "loop " << i;
      unstableLoops++;
      continue;
    }
    ASSERT_TRUE(r.stable) << "loop " << i;
    stableLoops++;
    integrators += r.gm[0] == 0;
    expectBound(r.gm[0], referenceBound(l, -1), "lower", i);
    expectBound(r.gm[1], referenceBound(l, 1), "upper", i);
    for (int side = 0; side < 2; side++) {
      if (std::isinf(r.gm[side])) continue;
      const double w = discrete ? r.wg[side] : r.wg[side];
      if (!discrete && std::isinf(w)) {
        // Reached at s = infinity: the leading coefficients cancel.
        EXPECT_EQ(l.num.size(), l.den.size()) << "loop " << i;
        EXPECT_NEAR(l.den[0] + r.gm[side] * l.num[0], 0, 1e-12 * std::fabs(l.den[0]));
      } else {
        EXPECT_LT(closedLoopResidual(l, r.gm[side], w), 1e-9)
            << "loop " << i << " side " << side << " k " << r.gm[side] << " w " << w;
      }
    }
  }
  EXPECT_GE(stableLoops, 60);
  EXPECT_GE(unstableLoops, 3);
  EXPECT_GE(integrators, 5);
}

// High-degree continuous loops from known roots (degree 10 to 40, real
// poles and complex pairs evenly spread from 0.1 to 10 rad/s, some
// lightly damped): the
// closed-loop stability is decided on the loop in s, so a loop stable at
// k = 1 is never reported unstable, and the margins bound the interval found
// from the closed-loop roots.
TEST(GainMargins, HighDegreeLoopsFromKnownRoots) {
  Generator g;
  int stableLoops = 0;
  for (int i = 0; i < 24; i++) {
    const int order = 10 + (i * 7) % 31;
    Vec den{1};
    int degree = 0;
    while (degree < order) {
      const double w = g.uniform(0.1, 10);
      if (order - degree >= 2 && g.uniform(0, 1) < 0.3) {
        const double damping = g.uniform(0, 1) < 0.2 ? 0.01 : g.uniform(0.1, 0.9);
        den = multiply(den, Vec{1, 2 * damping * w, w * w});
        degree += 2;
      } else {
        den = multiply(den, Vec{1, w});
        degree++;
      }
    }
    Vec num{1};
    for (int z = int(g.uniform(0, 3)); z > 0; z--)
      num = multiply(num, Vec{1, std::pow(10.0, g.uniform(-1, 1))});
    const double gain = g.uniform(0.05, 0.5) * den.back() / num.back();
    for (double& c : num) c *= gain;
    const Loop l{num, den, false};
    const Result r = margins(l);
    ASSERT_EQ(r.stable, stableAt(l, 1)) << "loop " << i << " of degree " << order;
    if (!r.stable) continue;
    stableLoops++;
    expectBound(r.gm[0], referenceBound(l, -1), "lower", i);
    expectBound(r.gm[1], referenceBound(l, 1), "upper", i);
  }
  EXPECT_GE(stableLoops, 15);
}

}  // namespace gain_margins_test
