// End-to-end: step and impulse responses at every time scale. Seeded random
// loops (orders 1 to 6, integrators, zeros on either side, lightly damped
// pairs) with their time scaled, s -> s/a for a = 1e-6 ... 1e6: the default
// horizon covers the settling of the slowest mode to 1%, the picture is the
// same in the loop's own units of time (t scales as 1/a, the step response
// is the same, the impulse response scales as a), and the peaks are within
// 0.2% of the exact ones (from the residues, a fine scan refined by golden
// sections).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e {
namespace e2e_time_horizon_test {

using Complex = std::complex<double>;

struct Loop {
  std::vector<Complex> poles, zeros;
  double gain = 1;
  bool integrator = false;
};

std::vector<double> polynomial(const std::vector<Complex>& roots, double scale) {
  std::vector<Complex> c{1};
  for (const Complex& r : roots) {
    c.push_back(0);
    for (size_t k = c.size() - 1; k >= 1; k--) c[k] -= r * scale * c[k - 1];
  }
  std::vector<double> out;
  for (const Complex& x : c) out.push_back(x.real());
  return out;
}

Loop randomLoop(std::mt19937_64& rng, int index) {
  std::uniform_real_distribution<double> unit(0, 1);
  Loop l;
  const int n = 1 + index % 6;
  while (int(l.poles.size()) < n) {
    const double w = std::pow(10, -1 + 2 * unit(rng));
    if (int(l.poles.size()) + 2 <= n && unit(rng) < 0.6) {
      // A third of the pairs lightly damped.
      const double zeta = unit(rng) < 0.35 ? 0.05 + 0.1 * unit(rng) : 0.2 + 0.7 * unit(rng);
      const Complex p(-zeta * w, w * std::sqrt(1 - zeta * zeta));
      l.poles.push_back(p);
      l.poles.push_back(std::conj(p));
    } else {
      l.poles.push_back(-w);
    }
  }
  if (index % 4 == 3 && l.poles.back().imag() == 0) {
    l.poles.back() = 0;
    l.integrator = true;
  }
  const int m = int(unit(rng) * n);
  for (int k = 0; k < m; k++)
    l.zeros.push_back((unit(rng) < 0.3 ? 1 : -1) * std::pow(10, -1 + 2 * unit(rng)));
  l.gain = std::pow(10, -1 + 2 * unit(rng));
  return l;
}

// num and den of the loop at scale a: G_a(s) = G(s/a), every coefficient
// formed from the scaled roots (so the slow loops carry coefficients down to
// a^6).
std::string rows(const Loop& l, double a) {
  std::vector<double> num = polynomial(l.zeros, a), den = polynomial(l.poles, a);
  const double k = l.gain * std::pow(a, double(l.poles.size() - l.zeros.size()));
  std::string out = "[";
  char buffer[40];
  for (size_t i = 0; i < num.size(); i++) {
    std::snprintf(buffer, sizeof buffer, "%s%.17g", i ? " " : "", k * num[i]);
    out += buffer;
  }
  out += "], [";
  for (size_t i = 0; i < den.size(); i++) {
    std::snprintf(buffer, sizeof buffer, "%s%.17g", i ? " " : "", den[i]);
    out += buffer;
  }
  return out + "]";
}

// The exact response at a = 1: step (G(s)/s) or impulse (G(s)), from the
// residues at distinct poles (loops without an integrator).
struct Exact {
  std::vector<Complex> poles, residues;
  double constant = 0;
  double at(double t) const {
    Complex y = constant;
    for (size_t i = 0; i < poles.size(); i++) y += residues[i] * std::exp(poles[i] * t);
    return y.real();
  }
};

Exact exactResponse(const Loop& l, bool impulse) {
  Exact e;
  e.poles = l.poles;
  for (size_t i = 0; i < l.poles.size(); i++) {
    const Complex p = l.poles[i];
    Complex r = l.gain;
    for (const Complex& z : l.zeros) r *= p - z;
    for (size_t j = 0; j < l.poles.size(); j++)
      if (j != i) r /= p - l.poles[j];
    e.residues.push_back(impulse ? r : r / p);
  }
  if (!impulse) {
    Complex g = l.gain;
    for (const Complex& z : l.zeros) g *= -z;
    for (const Complex& p : l.poles) g /= -p;
    e.constant = g.real();
  }
  return e;
}

// The largest and smallest value over [0, end] (0 included: the curves start
// with two points at 0): a scan at a 50th of the fastest time scale, each
// extreme refined by golden sections.
void exactExtremes(const Exact& e, const Loop& l, double end, double* lo, double* hi) {
  double fastest = 0;
  for (const Complex& p : l.poles) fastest = std::fmax(fastest, std::abs(p));
  const double step = 0.02 / fastest;
  *lo = *hi = 0;
  double bestT[2] = {0, 0};
  for (double t = 0; t <= end; t += step) {
    const double y = e.at(t);
    if (y > *hi) *hi = y, bestT[1] = t;
    if (y < *lo) *lo = y, bestT[0] = t;
  }
  const double last = e.at(end);
  *hi = std::fmax(*hi, last), *lo = std::fmin(*lo, last);
  for (int side = 0; side < 2; side++) {
    const double sign = side ? 1 : -1;
    double a = std::fmax(0, bestT[side] - step), b = std::fmin(end, bestT[side] + step);
    for (int k = 0; k < 80; k++) {
      const double m1 = a + (b - a) * 0.382, m2 = a + (b - a) * 0.618;
      if (sign * e.at(m1) < sign * e.at(m2))
        a = m1;
      else
        b = m2;
    }
    const double y = e.at((a + b) / 2);
    if (side)
      *hi = std::fmax(*hi, y);
    else
      *lo = std::fmin(*lo, y);
  }
}

struct Summary {
  double count = 0, end = 0, max = 0, min = 0;
  std::vector<double> samples;
};

constexpr int Loops = 40;
constexpr double Scales[] = {1e-6, 1e-4, 1e-2, 1, 1e2, 1e4, 1e6};

// One program per scale: for each loop and mode, the count, last instant,
// extremes and the values at eight fixed indices.
std::vector<Summary> run(const std::vector<Loop>& loops, double a, bool impulse) {
  std::string program;
  for (const Loop& l : loops)
    program += std::string("[y, t] = ") + (impulse ? "impulse(" : "step(") + rows(l, a) +
               "); k = unique(max(1, round(numel(t) * (1:8) / 8))); "
               "fprintf('%.17g ', [numel(t) t(end) max(y) min(y) y(k)']); fprintf('\\n');\n";
  const Outcome o = runSource(program.c_str());
  EXPECT_EQ(o.exit, 0) << o.err;
  std::vector<Summary> out;
  for (const std::string& line : lines(o.out)) {
    const std::vector<double> v = numbersIn(line);
    if (v.size() < 4) continue;
    out.push_back({v[0], v[1], v[2], v[3], std::vector<double>(v.begin() + 4, v.end())});
  }
  EXPECT_EQ(out.size(), loops.size());
  return out;
}

TEST(TimeHorizons, SameAtEveryScaleCoverSettlingAndReachPeaks) {
  std::mt19937_64 rng(118);
  std::vector<Loop> loops;
  for (int i = 0; i < Loops; i++) loops.push_back(randomLoop(rng, i));
  for (bool impulse : {false, true}) {
    const std::vector<Summary> base = run(loops, 1, impulse);
    ASSERT_EQ(base.size(), loops.size());
    for (size_t i = 0; i < loops.size(); i++) {
      const Loop& l = loops[i];
      const Summary& b = base[i];
      const std::string what = std::string(impulse ? "impulse" : "step") + " of loop " +
                               std::to_string(i) + " " + rows(l, 1);
      // The slowest decaying mode has settled to 1% by the end.
      double slowest = HUGE_VAL;
      for (const Complex& p : l.poles)
        if (p.real() < 0) slowest = std::fmin(slowest, -p.real());
      EXPECT_GE(b.end, std::log(100.0) / slowest) << what;
      if (l.integrator) continue;
      double lo, hi;
      exactExtremes(exactResponse(l, impulse), l, b.end, &lo, &hi);
      const double size = std::fmax(std::fabs(lo), std::fabs(hi));
      EXPECT_NEAR(b.max, hi, 2e-3 * size) << what << " points " << b.count;
      EXPECT_NEAR(b.min, lo, 2e-3 * size) << what << " points " << b.count;
    }
    for (double a : Scales) {
      if (a == 1) continue;
      const std::vector<Summary> got = run(loops, a, impulse);
      ASSERT_EQ(got.size(), loops.size());
      for (size_t i = 0; i < loops.size(); i++) {
        const Summary &b = base[i], &g = got[i];
        const std::string what = std::string(impulse ? "impulse" : "step") + " of loop " +
                                 std::to_string(i) + " at a=" + std::to_string(a) + " " +
                                 rows(loops[i], a);
        // Impulse responses scale as a; step responses stay, to the rounding
        // of the difference equation (up to 1e-5 of the curve at order 6).
        const double f = impulse ? a : 1;
        const double size = std::fmax(std::fabs(b.max), std::fabs(b.min));
        EXPECT_EQ(g.count, b.count) << what;
        EXPECT_NEAR(g.end * a, b.end, 1e-9 * b.end) << what;
        EXPECT_NEAR(g.max / f, b.max, 1e-4 * size) << what;
        EXPECT_NEAR(g.min / f, b.min, 1e-4 * size) << what;
        ASSERT_EQ(g.samples.size(), b.samples.size()) << what;
        for (size_t k = 0; k < b.samples.size(); k++)
          EXPECT_NEAR(g.samples[k] / f, b.samples[k], 1e-4 * size) << what << " sample " << k;
      }
    }
  }
}

}  // namespace e2e_time_horizon_test
}  // namespace e2e
