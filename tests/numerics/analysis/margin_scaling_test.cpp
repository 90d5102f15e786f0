// Margins that do not depend on the units of time: seeded random loops
// (orders 1 to 8, integrators, lightly damped pairs, non-minimum-phase
// zeros, biproper loops, unstable open loops) with their time scaled,
// s -> s / a for a = 1e-4 ... 1e4, and sampled at T = 1e-5 ... 10 (poles and
// zeros mapped by e^(s T)). Each answer is checked against references of its
// own: the gain margins against the stable interval of the gain from
// closed-loop roots, the phase margin and its frequency against the
// crossings of |G| = 1 found by a fine scan bisected on |G|. A continuous
// loop must give the same margins at every scale. A discrete loop near
// z = 1 is judged through its polynomials shifted to y = z - 1 in
// double-double, which keeps the digits that crowded poles leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "numerics/analysis/double_double.h"
#include "numerics/analysis/stability_margins.h"
#include "numerics/linalg/polynomial_roots.h"
#include "tests/numerics/analysis/gain_references.h"

namespace margin_scaling_test {

using Vec = std::vector<double>;
using Complex = std::complex<double>;
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Pi = 3.14159265358979323846;

using gain_references::multiply;

// A loop from its roots: poles and zeros (conjugate pairs as one entry with
// a positive imaginary part), a gain K.
struct Roots {
  std::vector<Complex> poles, zeros;
  double gain;
};

Vec fromRoots(const std::vector<Complex>& roots, bool discrete, double scale) {
  Vec p{1};
  for (Complex r : roots) {
    const Complex m = discrete ? std::exp(r * scale) : r * scale;
    if (r.imag() == 0)
      p = multiply(p, Vec{1, -m.real()});
    else
      p = multiply(p, Vec{1, -2 * m.real(), std::norm(m)});
  }
  return p;
}

struct Loop {
  Vec num, den;
  bool discrete;
  Vec shiftedNum, shiftedDen;  // discrete: in y = z - 1
};

// p(1 + y) by repeated synthetic division in double-double, rounded.
Vec shifted(const Vec& p) {
  std::vector<DoubleDouble> c(p.size());
  for (size_t i = 0; i < p.size(); i++) c[i] = ddFromDouble(p[i]);
  const size_t n = p.size() - 1;
  for (size_t k = 0; k < n; k++)
    for (size_t i = 1; i + k <= n; i++) c[i] = ddAdd(c[i], c[i - 1]);
  Vec r(p.size());
  for (size_t i = 0; i < p.size(); i++) r[i] = c[i].hi;
  return r;
}

Complex horner(const Vec& p, Complex x) {
  Complex r = 0;
  for (double c : p) r = r * x + c;
  return r;
}

// G at frequency w (continuous) or angle w (discrete).
Complex value(const Loop& l, double w) {
  if (!l.discrete) return horner(l.num, Complex(0, w)) / horner(l.den, Complex(0, w));
  const double s = std::sin(w / 2);
  const Complex y(-2 * s * s, std::sin(w));
  return horner(l.shiftedNum, y) / horner(l.shiftedDen, y);
}

// The loop made from the roots at time scale a (continuous: G(s / a)) or
// sampling time t (discrete: roots e^(r t), gain matched at the angle t).
Loop makeLoop(const Roots& r, bool discrete, double scale) {
  Loop l{
      fromRoots(r.zeros, discrete, scale), fromRoots(r.poles, discrete, scale), discrete, {}, {}};
  double gain = r.gain;
  if (discrete) {
    l.shiftedNum = shifted(l.num);
    l.shiftedDen = shifted(l.den);
    // |G(e^(j t))| = |G0(j)|, G0 the loop at time scale 1.
    const Loop base{fromRoots(r.zeros, false, 1), fromRoots(r.poles, false, 1), false, {}, {}};
    gain *= std::abs(value(base, 1)) / std::abs(value(l, scale));
  } else {
    // G0(s / a) = K a^(poles - zeros) num(s) / den(s).
    gain *= std::pow(scale, double(l.den.size()) - double(l.num.size()));
  }
  for (double& c : l.num) c *= gain;
  if (discrete) l.shiftedNum = shifted(l.num);
  return l;
}

// Every closed-loop root of den + k num inside the stability region.
bool stableAt(const Loop& l, double k) {
  const Vec& den = l.discrete ? l.shiftedDen : l.den;
  const Vec& num = l.discrete ? l.shiftedNum : l.num;
  Vec p = den;
  const size_t offset = den.size() - num.size();
  for (size_t i = 0; i < num.size(); i++) p[offset + i] += k * num[i];
  size_t first = 0;
  while (first + 1 < p.size() && p[first] == 0) first++;
  p.erase(p.begin(), p.begin() + long(first));
  const int n = int(p.size()) - 1;
  if (n == 0) return true;
  Vec re(n), im(n), work(size_t(n) * n + n);
  findRealPolynomialRoots(p.data(), n, re.data(), im.data(), work.data());
  for (int i = 0; i < n; i++) {
    if (std::isnan(re[i]) || std::isnan(im[i])) return false;
    // |1 + y| < 1 is 2 Re y + |y|^2 < 0.
    if (l.discrete ? 2 * re[i] + re[i] * re[i] + im[i] * im[i] >= 0 : re[i] >= 0) return false;
  }
  return true;
}

// The bound of the stable interval about 1 on one side: the first unstable
// gain of a scan outwards, bisected against the last stable one.
double referenceBound(const Loop& l, int direction) {
  return gain_references::referenceBound([&](double k) { return stableAt(l, k); }, direction, 1.2,
                                         1e-13);
}

// The phase margin and its frequency from the crossings of |G| = 1 on a
// fine geometric scan with ladders about the lightly damped poles and
// zeros, each bisected on |G|; second: the next smallest phase (a near tie
// leaves the frequency open).
struct PhaseReference {
  double phase = 10, at = 0, second = 10;
};

PhaseReference referencePhase(const Loop& l, const Roots& r, double scale) {
  std::vector<double> grid;
  double lo = Inf, hi = 0;
  for (const auto* set : {&r.poles, &r.zeros})
    for (Complex root : *set) {
      const double m = std::abs(root) * scale;
      if (m == 0) continue;
      lo = std::min(lo, m);
      hi = std::max(hi, m);
      const double w = root.imag() * scale, sigma = std::fabs(root.real()) * scale;
      if (w > 0 && sigma < 0.1 * w)
        for (int k = -60; k <= 60; k++) grid.push_back(w + k * sigma / 6);
    }
  if (hi == 0) lo = hi = scale;
  lo *= 1e-5;
  hi *= 1e5;
  if (l.discrete) hi = std::min(hi, Pi);
  for (int i = 0; i <= 12000; i++) grid.push_back(lo * std::pow(hi / lo, i / 12000.0));
  std::sort(grid.begin(), grid.end());
  grid.erase(std::remove_if(grid.begin(), grid.end(),
                            [&](double w) { return !(w > 0) || (l.discrete && w > Pi); }),
             grid.end());
  PhaseReference p;
  auto inside = [&](double w) { return std::abs(value(l, w)) < 1; };
  for (size_t i = 1; i < grid.size(); i++) {
    double a = grid[i - 1], b = grid[i];
    const bool ia = inside(a);
    if (ia == inside(b)) continue;
    for (int k = 0; k < 200 && b - a > 1e-16 * b; k++) {
      const double m = a + (b - a) / 2;
      (inside(m) == ia ? a : b) = m;
    }
    const Complex g = value(l, a);
    const double phase = std::fabs(std::atan2(-g.imag(), -g.real()));
    if (phase < p.phase) {
      p.second = p.phase;
      p.phase = phase;
      p.at = a;
    } else {
      p.second = std::min(p.second, phase);
    }
  }
  return p;
}

struct Result {
  bool stable;
  double gm[2], wg[2], pm, wp;
};

Result margins(const Loop& l) {
  const int dd = int(l.den.size()) - 1, nd = int(l.num.size()) - 1;
  Vec work(size_t(stabilityMarginWorkCells(dd, !l.discrete)));
  Result r{};
  r.stable = l.discrete ? computeDiscreteStabilityMargins(l.den.data(), dd, l.num.data(), nd, &r.pm,
                                                          &r.wp, r.gm, r.wg, work.data())
                        : computeContinuousStabilityMargins(l.den.data(), dd, l.num.data(), nd,
                                                            &r.pm, &r.wp, r.gm, r.wg, work.data());
  return r;
}

bool closeTo(double v, double reference, double tolerance) {
  if (std::isinf(reference) || std::isinf(v)) return v == reference;
  return std::fabs(v - reference) <= tolerance * std::max(std::fabs(reference), 1e-3);
}

struct Generator {
  std::mt19937_64 random{20261216};
  double uniform(double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  }
  double magnitude() { return std::pow(10.0, uniform(-1, 1)); }

  Roots make(int order) {
    Roots r;
    int degree = 0;
    if (uniform(0, 1) < 0.3)
      for (int i = uniform(0, 1) < 0.3 ? 2 : 1; i > 0 && degree < order; i--, degree++)
        r.poles.push_back(0);
    while (degree < order) {
      if (order - degree >= 2 && uniform(0, 1) < 0.5) {
        const double damping =
            uniform(0, 1) < 0.4 ? std::pow(10.0, uniform(-3, -2)) : uniform(0.05, 0.9);
        const double w = magnitude();
        r.poles.push_back(std::polar(w, Pi - std::acos(damping)));
        degree += 2;
      } else {
        // Now and then an unstable pole.
        r.poles.push_back(magnitude() * (uniform(0, 1) < 0.15 ? 1 : -1));
        degree++;
      }
    }
    const int zeros = uniform(0, 1) < 0.25 ? order : int(uniform(0, order));
    for (int i = 0; i < zeros; i++) r.zeros.push_back(magnitude() * (uniform(0, 1) < 0.3 ? 1 : -1));
    r.gain = (uniform(0, 1) < 0.85 ? 1 : -1) * std::pow(10.0, uniform(-1.5, 0.7));
    // The gain as a factor on |G0(j)|.
    const Loop base = makeLoop(Roots{r.poles, r.zeros, 1}, false, 1);
    r.gain /= std::abs(value(base, 1));
    return r;
  }
};

// 30 continuous loops, each at five time scales, and 30 discrete loops,
// each sampled at five sampling times (those where the poles keep at least
// 1e-10 of their distance from 1 in the coefficients).
TEST(MarginScaling, SameMarginsAtEveryTimeScaleAndSamplingTime) {
  Generator g;
  int stableCount = 0, phaseCount = 0, boundCount = 0;
  for (int i = 0; i < 60; i++) {
    const bool discrete = i % 2 == 1;
    const int order = 1 + i / 2 % 8;
    const Roots roots = g.make(order);
    Result first{};
    bool haveFirst = false;
    for (double scale : discrete ? Vec{1e-5, 1e-3, 0.1, 1, 10} : Vec{1e-4, 1e-2, 1, 1e2, 1e4}) {
      if (discrete && std::pow(scale, order) < 1e-10) continue;
      const Loop l = makeLoop(roots, discrete, scale);
      const Result r = margins(l);
      const bool stable = stableAt(l, 1);
      ASSERT_EQ(r.stable, stable) << "loop " << i << " at " << scale;
      if (!stable) continue;
      stableCount++;
      const double lower = referenceBound(l, -1), upper = referenceBound(l, 1);
      EXPECT_TRUE(closeTo(r.gm[0], lower, 1e-6))
          << "loop " << i << " at " << scale << ": lower " << r.gm[0] << " against " << lower;
      EXPECT_TRUE(closeTo(r.gm[1], upper, 1e-6))
          << "loop " << i << " at " << scale << ": upper " << r.gm[1] << " against " << upper;
      boundCount += std::isfinite(lower) + std::isfinite(upper);
      const PhaseReference p = referencePhase(l, roots, scale);
      // wp in units of time: an angle per sampling time, a frequency.
      const double wp = r.wp / scale, reference = p.at / scale;
      if (p.phase >= 5) {
        EXPECT_GE(r.pm, 5) << "loop " << i << " at " << scale << ": pm " << r.pm << " at " << wp;
      } else {
        phaseCount++;
        EXPECT_NEAR(r.pm, p.phase, 1e-6) << "loop " << i << " at " << scale;
        if (p.second - p.phase > 1e-4) {
          EXPECT_TRUE(closeTo(wp, reference, 1e-6))
              << "loop " << i << " at " << scale << ": wp " << wp << " against " << reference;
        }
      }
      if (discrete) continue;
      // The same loop in other units of time.
      if (!haveFirst) {
        first = r;
        first.wp /= scale;
        haveFirst = true;
        continue;
      }
      for (int side = 0; side < 2; side++)
        EXPECT_TRUE(closeTo(r.gm[side], first.gm[side], 1e-6)) << "loop " << i << " at " << scale;
      EXPECT_NEAR(r.pm, first.pm, 1e-6) << "loop " << i << " at " << scale;
    }
  }
  EXPECT_GE(stableCount, 90);
  EXPECT_GE(phaseCount, 55);
  EXPECT_GE(boundCount, 120);
}

}  // namespace margin_scaling_test
