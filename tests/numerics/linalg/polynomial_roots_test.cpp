#include "numerics/linalg/polynomial_roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace polynomial_roots_test {

using Vec = std::vector<double>;

TEST(RealLaguerreRoots, LowDegreeOrderAndComplexFlag) {
  struct Case {
    Vec p;
    Vec re, im;
    bool complex;
  };
  const Case cases[] = {
      {{1, -3, 2}, {2, 1}, {0, 0}, false},
      {{1, 0, 1}, {0, 0}, {1, -1}, true},
      {{1, 0, 1e-16}, {0, 0}, {1e-8, -1e-8}, true},               // small, still a pair
      {{1, -2, 1 + 4e-16}, {1, 1}, {0, 0}, true},                 // a double root in rounding
      {{1, -1e6, 1}, {1e6 - 1e-6, 1e-6 + 1e-18}, {0, 0}, false},  // no cancellation
      {{1, 0, -1, 0}, {1, -1, 0}, {0, 0, 0}, false},
      {{2, 4}, {-2}, {0}, false},
      {{2, -6, 4}, {2, 1}, {0, 0}, false},  // made monic first
  };
  for (const Case& c : cases) {
    const int n = int(c.re.size());
    Vec p = c.p, re(n, 9), im(n, 9);
    EXPECT_EQ(findRealPolynomialRootsLaguerre(p.data(), n, re.data(), im.data()), c.complex);
    for (int i = 0; i < n; i++) {
      EXPECT_NEAR(re[i], c.re[i], 1e-14 * std::fabs(c.re[i]) + 1e-22) << i;
      EXPECT_NEAR(im[i], c.im[i], 1e-14 * std::fabs(c.im[i]) + 1e-22) << i;
    }
  }
}

TEST(PolynomialRoots, CompanionPathAndZeroRoots) {
  Vec p = {1, 0, 1}, re(2), im(2), work(6);
  EXPECT_TRUE(findRealPolynomialRoots(p.data(), 2, re.data(), im.data(), work.data()));
  EXPECT_NEAR(re[0], 0, 1e-15);
  EXPECT_NEAR(im[0], 1, 1e-15);
  EXPECT_NEAR(im[1], -1, 1e-15);
  EXPECT_EQ(p, (Vec{1, 0, 1}));                 // untouched without the fallback
  Vec q = {1, -2, 0, 0}, qr(3), qi(3), qw(12);  // x^3 - 2x^2: zeros last
  EXPECT_FALSE(findRealPolynomialRoots(q.data(), 3, qr.data(), qi.data(), qw.data()));
  EXPECT_EQ(qr, (Vec{2, 0, 0}));
  Vec cr = {0, -4}, ci = {2, 0}, r(1), i(1), cw(4);  // 2i x - 4: root -2i
  findComplexPolynomialRoots(cr.data(), ci.data(), 1, r.data(), i.data(), cw.data());
  EXPECT_NEAR(r[0], 0, 1e-15);
  EXPECT_NEAR(i[0], -2, 1e-15);
}

// Backward error |p(r)| / sum |p(k)| |r|^(n-k) of every root.
double backwardError(const Vec& pr, const Vec& pi, std::complex<double> r) {
  const int n = int(pr.size()) - 1;
  std::complex<double> v = 0;
  double scale = 0;
  for (int k = 0; k <= n; k++) {
    const std::complex<double> c(pr[k], pi.empty() ? 0 : pi[k]);
    v = v * r + c;
    scale += std::abs(c) * std::pow(std::abs(r), n - k);
  }
  return std::abs(v) / scale;
}

TEST(PolynomialRoots, RandomPolynomialsHaveSmallBackwardError) {
  std::mt19937 g(8);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n = 1; n <= 20; n++)
    for (int form = 0; form < 4; form++) {  // real, complex, real Laguerre, complex Laguerre
      const bool complex = form % 2 == 1;
      Vec pr(n + 1), pi(complex ? n + 1 : 0);
      for (double& x : pr) x = u(g);
      for (double& x : pi) x = u(g);
      Vec re(n), im(n), work(2 * size_t(n) * n + 2 * n), a = pr, b = pi;
      if (form == 0) findRealPolynomialRoots(a.data(), n, re.data(), im.data(), work.data());
      if (form == 1)
        findComplexPolynomialRoots(a.data(), b.data(), n, re.data(), im.data(), work.data());
      if (form == 2) findRealPolynomialRootsLaguerre(a.data(), n, re.data(), im.data());
      if (form == 3)
        findComplexPolynomialRootsLaguerre(a.data(), b.data(), n, re.data(), im.data());
      // The Laguerre drivers stop at steps below about 1e-9 and deflate without
      // polishing.
      const double bound = form < 2 ? 1e-10 : 1e-6;
      for (int i = 0; i < n; i++)
        EXPECT_LT(backwardError(pr, pi, {re[i], im[i]}), bound)
            << n << " form " << form << " root " << i;
    }
}

// Real roots of multiplicity three to six beside simple ones, through the
// Laguerre driver and the companion matrix: each root lies within the
// rounding spread of a multiple root (eps^(1/k)) of its true value, the
// simple ones are real and accurate, roots off the axis come in exact
// conjugate pairs, and the backward error stays at rounding.
TEST(RealLaguerreRoots, RootsOfHighMultiplicity) {
  const struct {
    std::vector<std::pair<double, int>> roots;  // value, multiplicity
  } cases[] = {
      {{{1, 3}, {-2, 1}}},
      {{{-0.5, 4}, {3, 1}}},
      {{{2, 5}}},
      {{{-1, 3}, {4, 3}}},
      {{{0.25, 3}, {-7, 1}, {1.5, 1}}},
      {{{-3, 6}, {0.5, 1}}},
      // Seeded cases where a multiple root taken for a complex pair (its
      // real part not tested as a root) deflates as a quadratic and leaves
      // the simple roots 1e-11 .. 1e-10 off.
      {{{3.625, 6}, {6.25, 1}, {-5.75, 1}}},
      {{{0.5, 3}, {2.75, 1}, {4.875, 1}}},
      {{{1.5, 3}, {-0.625, 1}}},
  };
  for (const auto& c : cases) {
    Vec p = {1};
    std::vector<std::pair<double, int>> truth;
    for (const auto& [r, k] : c.roots)
      for (int j = 0; j < k; j++) {
        Vec q(p.size() + 1, 0.0);
        for (size_t i = 0; i < p.size(); i++) q[i] += p[i], q[i + 1] -= r * p[i];
        p = q;
        truth.push_back({r, k});
      }
    const int n = int(truth.size());
    for (int form = 0; form < 2; form++) {
      Vec a = p, re(n), im(n), work(size_t(n) * n + n);
      if (form == 0)
        findRealPolynomialRootsLaguerre(a.data(), n, re.data(), im.data());
      else
        findRealPolynomialRoots(a.data(), n, re.data(), im.data(), work.data());
      for (int i = 0; i < n; i++) {
        const std::string where = std::to_string(n) + " form " + std::to_string(form) + " root " +
                                  std::to_string(i) + " " + std::to_string(re[i]);
        double nearest = INFINITY;
        int multiplicity = 0;
        for (const auto& [t, k] : truth) {
          const double d = std::hypot(re[i] - t, im[i]) / std::fmax(1, std::fabs(t));
          if (d < nearest) nearest = d, multiplicity = k;
        }
        // Simple roots to rounding, a k-fold one to a few eps^(1/k).
        EXPECT_LT(nearest,
                  multiplicity == 1 ? 1e-12 : 8 * std::pow(DBL_EPSILON, 1.0 / multiplicity))
            << where;
        if (multiplicity == 1) {
          EXPECT_EQ(im[i], 0) << where;
        }
        if (im[i] != 0) {
          int conjugates = 0;
          for (int j = 0; j < n; j++) conjugates += j != i && re[j] == re[i] && im[j] == -im[i];
          EXPECT_GE(conjugates, 1) << where;
        }
        EXPECT_LT(backwardError(p, {}, {re[i], im[i]}), 1e-13) << where;
      }
    }
  }
}

// 0.01 (x + 1)^20 + 0.99 (x + 3), a root-locus gain polynomial: the plain
// iteration from 1 - i falls into a cycle between -1 and -3, and the driver
// kept such iterates as roots with backward errors up to 0.9.
TEST(LaguerreIteration, BreaksCyclesOfADegree20GainPolynomial) {
  Vec p(21);
  p[0] = 1;
  for (int k = 1; k <= 20; k++) p[k] = p[k - 1] * (21 - k) / k;
  for (double& c : p) c *= 0.01;
  p[19] += 0.99;
  p[20] += 2.97;
  Vec monic = p;
  for (double& c : monic) c /= p[0];
  double zr = 1, zi = -1;
  EXPECT_TRUE(iterateLaguerreRealPolynomial(monic.data(), 20, &zr, &zi, 1e-7));
  Vec a = p, re(20), im(20);
  findRealPolynomialRootsLaguerre(a.data(), 20, re.data(), im.data());
  for (int i = 0; i < 20; i++) EXPECT_LT(backwardError(p, {}, {re[i], im[i]}), 1e-7) << i;
}

// (x^2 + 0.2 x + 0.26)^4 (x + 1): p near the fourfold pair is rounding
// noise and the steps never fall below the absolute tolerance; the iteration
// still stops, and the roots are as close as the conditioning allows.
TEST(LaguerreIteration, StopsAtTheRoundingLevelOfMultipleRoots) {
  Vec p = {1, 1};
  for (int k = 0; k < 4; k++) {
    Vec q(p.size() + 2, 0.0);
    for (size_t i = 0; i < p.size(); i++) {
      q[i] += p[i];
      q[i + 1] += 0.2 * p[i];
      q[i + 2] += 0.26 * p[i];
    }
    p = q;
  }
  Vec monic = p;
  double zr = 1, zi = -1;
  EXPECT_TRUE(iterateLaguerreRealPolynomial(monic.data(), 9, &zr, &zi, 1e-7));
  Vec a = p, re(9), im(9);
  findRealPolynomialRootsLaguerre(a.data(), 9, re.data(), im.data());
  for (int i = 0; i < 9; i++) {
    const double dRoot = std::hypot(re[i] + 1, im[i]);
    const double dPair = std::hypot(re[i] + 0.1, std::fabs(im[i]) - 0.5);
    EXPECT_LT(std::min(dRoot, dPair), 1e-3) << i;
    EXPECT_LT(backwardError(p, {}, {re[i], im[i]}), 1e-9) << i;
  }
}

TEST(LaguerreIteration, StopsOnNaNAndWithinTheStepLimit) {
  const double nan = std::nan("");
  const Vec p = {1, nan, 1};
  double zr = 1, zi = -1;
  iterateLaguerreRealPolynomial(p.data(), 2, &zr, &zi, 1e-7);
  const Vec q = {1, 0, 1}, qi = {0, nan, 0};
  zr = 1;
  zi = -1;
  EXPECT_TRUE(iterateLaguerreComplexPolynomial(q.data(), qi.data(), 2, &zr, &zi, 1e-7));
  Vec a = {1, 2, nan, 4}, re(3), im(3);
  findRealPolynomialRootsLaguerre(a.data(), 3, re.data(), im.data());
}

// The roots of a loop at s -> s/a are its roots times a, to rounding, in
// every form: random real and complex roots, lightly damped pairs and
// roots at zero, a = 1e-6 ... 1e6. Each root at scale a must lie within
// 1e-9 of its magnitude from a root at scale 1 times a.
TEST(PolynomialRoots, ScaledLoopsGiveScaledRoots) {
  std::mt19937 g(31);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 24; trial++) {
    std::vector<std::complex<double>> roots;
    const int n = 2 + trial % 6;
    while (int(roots.size()) < n) {
      const double kind = u(g);
      if (kind < -0.3 || int(roots.size()) + 1 == n) {
        roots.push_back(trial % 5 == 0 && roots.empty() ? 0.0 : 3 * u(g));
      } else {
        const double w = 0.2 + 2 * std::fabs(u(g)), damping = kind > 0.5 ? 1e-3 : std::fabs(u(g));
        roots.push_back({-damping * w, w});
        roots.push_back({-damping * w, -w});
      }
    }
    for (int form = 0; form < 3; form++)
      for (double a : {1e-6, 1e-3, 1.0, 1e3, 1e6}) {
        Vec p = {1};
        for (auto r : roots) {  // p *= (x - a r), r real or a pair's member
          if (r.imag() < 0) continue;
          Vec q(p.size() + (r.imag() > 0 ? 2 : 1), 0.0);
          const double t = -2 * a * r.real(), s = a * a * std::norm(r);
          for (size_t i = 0; i < p.size(); i++) {
            q[i] += p[i];
            if (r.imag() > 0) {
              q[i + 1] += t * p[i];
              q[i + 2] += s * p[i];
            } else {
              q[i + 1] -= a * r.real() * p[i];
            }
          }
          p = q;
        }
        Vec re(n), im(n), work(2 * size_t(n) * n + 2 * n), b(n + 1, 0.0), c = p;
        if (form == 0) findRealPolynomialRoots(c.data(), n, re.data(), im.data(), work.data());
        if (form == 1) findRealPolynomialRootsLaguerre(c.data(), n, re.data(), im.data());
        if (form == 2)
          findComplexPolynomialRoots(c.data(), b.data(), n, re.data(), im.data(), work.data());
        for (int i = 0; i < n; i++) {
          const std::complex<double> found(re[i] / a, im[i] / a);
          double nearest = INFINITY;
          for (auto r : roots)
            nearest = std::fmin(nearest, std::abs(found - r) / (std::abs(r) + 1e-300));
          const double bound = std::abs(found) == 0 ? 0 : 1e-9;
          EXPECT_LE(nearest, bound) << trial << " form " << form << " a " << a << " root " << i;
          // A real root of a real form comes out exactly real, a pair as a pair.
          if (form < 2) {
            bool isReal = false;
            for (auto r : roots)
              isReal |= r.imag() == 0 && std::abs(found - r) <= 1e-9 * (std::abs(r) + 1e-300);
            if (isReal) {
              EXPECT_EQ(im[i], 0) << trial << " form " << form << " a " << a;
            }
          }
        }
      }
  }
}

}  // namespace polynomial_roots_test
