// Discrete Nyquist and Nichols traces wherever the loop's dynamics lie on
// the unit circle: seeded random loops with poles exp(s_k) of continuous
// loops at 1e-5 to 1 rad per sample. Each point must lie on G(e^(j w)) and
// the polyline must follow the curve between its points. G is evaluated in
// quadruple precision: the loops' poles crowd at z = 1, where doubles lose
// most digits of the denominator.
#include "figures/nyquist_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace nyquist_trace_test {

using Quad = __float128;

struct QuadComplex {
  Quad re = 0, im = 0;
};

QuadComplex horner(const std::vector<double>& p, Quad zr, Quad zi) {
  QuadComplex a;
  for (double c : p) {
    const Quad r = a.re * zr - a.im * zi + Quad(c);
    a.im = a.re * zi + a.im * zr;
    a.re = r;
  }
  return a;
}

struct Loop {
  std::vector<double> num, den;
};

// G(e^(j theta)).
std::complex<double> response(const Loop& l, double theta) {
  const Quad zr = Quad(std::cos(static_cast<long double>(theta)));
  const Quad zi = Quad(std::sin(static_cast<long double>(theta)));
  const QuadComplex n = horner(l.num, zr, zi), d = horner(l.den, zr, zi);
  const Quad q = d.re * d.re + d.im * d.im;
  return {double((n.re * d.re + n.im * d.im) / q), double((n.im * d.re - n.re * d.im) / q)};
}

std::vector<double> times(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> c(a.size() + b.size() - 1, 0.0);
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < b.size(); j++) c[i + j] += a[i] * b[j];
  return c;
}

// A continuous loop of the given order with its poles (real, or pairs of
// damping 0.01 to 1) about `scale` rad per time unit, sometimes a zero,
// sampled at 1: poles and zeros exp(s_k), sometimes a zero at z = -1, unit
// gain at z = 1.
Loop randomLoop(std::mt19937& rng, int order, double scale) {
  std::uniform_real_distribution<double> u(0, 1);
  Loop l{{1}, {1}};
  int left = order;
  while (left > 0) {
    const double w = scale * std::pow(10, u(rng) - 0.5);
    if (left >= 2 && u(rng) < 0.6) {
      const double z = std::pow(10, -2 * u(rng));
      const double r = std::exp(-z * w), a = w * std::sqrt(std::max(0.0, 1 - z * z));
      l.den = times(l.den, {1, -2 * r * std::cos(a), r * r});
      left -= 2;
    } else {
      l.den = times(l.den, {1, -std::exp(-w)});
      left -= 1;
    }
  }
  const double c = u(rng);
  if (c < 0.3) l.num = times(l.num, {1, -std::exp(-scale * std::pow(10, 2 * u(rng) - 1))});
  if (c > 0.7 && int(l.num.size()) <= order) l.num = times(l.num, {1, 1});
  // Unit gain at z = 1, from sums in quadruple precision.
  Quad n = 0, d = 0;
  for (double v : l.num) n += Quad(v);
  for (double v : l.den) d += Quad(v);
  const double k = double(d / n);
  for (double& v : l.num) v *= k;
  return l;
}

struct Curve {
  std::vector<double> x, y, w;
};

// Nyquist: both tolerances `tolerance`; Nichols: 0.01 rad of phase and
// `tolerance` of magnitude. The whole curve visible.
Curve trace(const Loop& l, bool nichols, double tolerance) {
  std::vector<double> room(400000);
  UnitCircleTrace t;
  t.num = l.num.data(), t.numDegree = int(l.num.size()) - 1;
  t.den = l.den.data(), t.denDegree = int(l.den.size()) - 1;
  t.xTolerance = nichols ? 0.01 : tolerance;
  t.yTolerance = tolerance;
  t.xMin = t.yMin = -1e18, t.xMax = t.yMax = 1e18;
  t.out = room.data();
  t.room = int64_t(room.size());
  t.limit = int64_t(nichols ? 100 : 400) * t.denDegree;
  if (nichols)
    traceNicholsCurveDiscrete(t);
  else
    traceNyquistCurveDiscrete(t);
  const auto n = size_t(room[0]);
  Curve c;
  c.x.assign(room.begin() + 1, room.begin() + 1 + n);
  c.y.assign(room.begin() + 1 + n, room.begin() + 1 + 2 * n);
  c.w.assign(room.begin() + 1 + 2 * n, room.begin() + 1 + 3 * n);
  return c;
}

double distanceToSegment(std::complex<double> p, std::complex<double> a, std::complex<double> b) {
  const std::complex<double> d = b - a;
  const double l = std::norm(d);
  const double s = l > 0 ? std::clamp(((p - a) * std::conj(d)).real() / l, 0.0, 1.0) : 0;
  return std::abs(p - (a + s * d));
}

// The largest |G| on a fine grid of angles from 1e-7 to pi.
double peakOf(const Loop& l) {
  double peak = 0;
  for (double e = -7; e <= std::log10(3.14159); e += 0.002)
    peak = std::max(peak, std::abs(response(l, std::pow(10, e))));
  return peak;
}

struct Check {
  double pointError = 0, midpointError = 0;
  size_t points = 0;
};

// The worst point and midpoint errors of a loop's Nyquist curve (Nichols:
// as magnitude e^(j phase)), relative to the curve's peak. Midpoints are
// taken halfway in the traced (warped) angle.
Check check(const Loop& l, bool nichols, double peak) {
  const double c =
      discreteAngleScale(l.num.data(), int(l.num.size()) - 1, l.den.data(), int(l.den.size()) - 1);
  const Curve curve = trace(l, nichols, peak / 250);
  Check r;
  r.points = curve.w.size();
  std::vector<std::complex<double>> p(r.points);
  for (size_t k = 0; k < r.points; k++) {
    p[k] =
        nichols ? std::polar(curve.y[k], curve.x[k]) : std::complex<double>(curve.x[k], curve.y[k]);
    peak = std::max(peak, std::abs(p[k]));
  }
  for (size_t k = 0; k < r.points; k++)
    r.pointError = std::max(r.pointError, std::abs(p[k] - response(l, curve.w[k])) / peak);
  for (size_t k = 0; k + 1 < r.points; k++) {
    const double a = 2 * std::atan(std::tan(curve.w[k] / 2) / c);
    const double b = curve.w[k + 1] >= 3.141592653589793
                         ? 3.141592653589793
                         : 2 * std::atan(std::tan(curve.w[k + 1] / 2) / c);
    const double mid = 2 * std::atan(c * std::tan((a + b) / 4));
    r.midpointError =
        std::max(r.midpointError, distanceToSegment(response(l, mid), p[k], p[k + 1]) / peak);
  }
  return r;
}

// Orders 1 to 4, the loop's dynamics swept from 1e-5 to 1 rad per sample
// (from 1e-4 at order 3 and 1e-3 at order 4: below, the rounding of the
// coefficients moves the crowded poles by about their own distance from 1).
TEST(DiscreteTraces, RandomLoopsFromOneToHundredThousandSamples) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> u(0, 1);
  const double floors[] = {-5, -5, -4, -3};
  for (int k = 0; k < 48; k++) {
    const int order = 1 + k % 4;
    const double scale = std::pow(10, floors[order - 1] * u(rng));
    const Loop l = randomLoop(rng, order, scale);
    const double peak = peakOf(l);
    for (bool nichols : {false, true}) {
      const Check r = check(l, nichols, peak);
      EXPECT_LT(r.pointError, 1e-9) << k << " order " << order << " at " << scale << " " << nichols;
      EXPECT_LT(r.midpointError, 0.01)
          << k << " order " << order << " at " << scale << " " << nichols;
    }
  }
}

// The lag of a fast-sampled first-order loop: a semicircle, not a line.
TEST(DiscreteTraces, FastSampledLagFollowsItsSemicircle) {
  const double p = std::exp(-1e-5);
  const Loop l{{1 - p}, {1, -p}};
  const Check r = check(l, false, 1);
  EXPECT_LT(r.pointError, 1e-9);
  EXPECT_LT(r.midpointError, 0.01);
  const Curve curve = trace(l, false, 0.05);
  EXPECT_GT(std::count_if(curve.w.begin(), curve.w.end(), [](double w) { return w < 1e-4; }), 20);
}

// A range of angles keeps its ends exactly; a pole at z = 1 gives an
// infinite magnitude there at the phase of the limit from above, -pi/2 (not
// 0), and no NaN, as unwarped; the curve goes on from it continuously.
TEST(DiscreteTraces, RangeEndsAndPoleOnTheCircle) {
  const double p = std::exp(-1e-5);
  const double gain1[] = {1 - p}, lag[] = {1, -p};
  std::vector<double> room(20000);
  UnitCircleTrace t;
  t.num = gain1, t.den = lag, t.denDegree = 1;
  t.out = room.data(), t.room = int64_t(room.size()), t.limit = 400;
  t.thetaLow = 3e-7, t.thetaHigh = 0.3;
  traceNyquistCurveDiscrete(t);
  auto n = size_t(room[0]);
  ASSERT_GT(n, size_t(20));
  EXPECT_EQ(room[1 + 2 * n], 3e-7);
  EXPECT_EQ(room[3 * n], 0.3);
  const double gain[] = {1e-4}, integrator[] = {1, -1};
  t.num = gain, t.den = integrator;
  t.thetaLow = 0, t.thetaHigh = 3.141592653589793;
  traceNicholsCurveDiscrete(t);
  n = size_t(room[0]);
  ASSERT_GT(n, size_t(2));
  EXPECT_EQ(room[1], -3.141592653589793 / 2);
  EXPECT_TRUE(std::isinf(room[1 + n]));
  // 1e-4 / (e^(j theta) - 1) has the phase -(pi + theta) / 2.
  for (size_t k = 2; k <= n; k++)
    EXPECT_NEAR(room[k], -(3.141592653589793 + room[2 * n + k]) / 2, 1e-9) << k;
  for (size_t k = 1; k <= 3 * n; k++) EXPECT_FALSE(std::isnan(room[k])) << k;
}

// The angle scale: that of the loop's poles in the bilinear plane, 1 for
// loops at about 1 rad per sample or with no dynamics, unmoved by poles at
// z = 0 and zeros at z = -1.
TEST(DiscreteTraces, AngleScale) {
  const double p = std::exp(-1e-4);
  const double lag[] = {1, -p};
  const double one[] = {1};
  EXPECT_NEAR(discreteAngleScale(one, 0, lag, 1), (1 - p) / (1 + p), 1e-15);
  const double delayed[] = {1, -p, 0, 0};
  const double withZero[] = {1, 1};
  EXPECT_NEAR(discreteAngleScale(withZero, 1, delayed, 3), (1 - p) / (1 + p), 1e-15);
  const double slow[] = {1, -0.5};
  EXPECT_EQ(discreteAngleScale(one, 0, slow, 1), 1);
  EXPECT_EQ(discreteAngleScale(one, 0, one, 0), 1);
}

}  // namespace nyquist_trace_test
