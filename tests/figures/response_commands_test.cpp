// Control-design commands recording into a list and subplot of their own
// (frequency ranges, traced Nyquist and Nichols curves, automatic limits,
// grids), and the tracer's room rules.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "figures/nyquist_trace.h"
#include "figures/response_builtins.h"
#include "kernel/base/kernel_status.h"
#include "tests/figures/plot_recorder.h"

namespace response_commands_test {

constexpr double Pi = 3.141592653589793;

template <const ResponseCommand& c>
int response(EngineContext* ctx, int nargin, int nargout, void*) {
  return runSystemResponseCommand(ctx, nargin, nargout, &recorder->target, c);
}

// Outputs without a subplot: the generator works in the data stack.
template <const ResponseCommand& c>
int detached(EngineContext* ctx, int nargin, int nargout, void*) {
  return runSystemResponseCommand(ctx, nargin, nargout, nullptr, c);
}

template <const ControlGrid& g>
int grid(EngineContext* ctx, int nargin, int, void*) {
  PlotStyle style;
  initPlotStyle(&style);
  style.lineColor = 0xFFCCCCCC;
  return runControlGridCommand(ctx, nargin, &recorder->target, &style, g);
}

#define ROW(fn, name, minIn, maxIn, maxOut) \
  { reinterpret_cast<void*>(&fn), 0, 0, name, minIn, maxIn, 0, maxOut }
const BuiltinRecord commandTable[] = {
    ROW(response<bodemagCommand>, "bodemag", 2, 65, 2),
    ROW(response<bodephaseCommand>, "bodephase", 2, 65, 2),
    ROW(response<nyquistCommand>, "nyquist", 2, 65, 3),
    ROW(response<nicholsCommand>, "nichols", 2, 65, 3),
    ROW(response<dbodemagCommand>, "dbodemag", 3, 65, 2),
    ROW(response<dnyquistCommand>, "dnyquist", 2, 65, 3),
    ROW(response<sigmaCommand>, "sigma", 4, 65, 2),
    ROW(detached<bodemagCommand>, "bodemagd", 2, 65, 2),
    ROW(detached<nyquistCommand>, "nyquistd", 2, 65, 3),
    ROW(grid<zgridGrid>, "zgrid", 0, 3, 0),
    ROW(grid<sgridGrid>, "sgrid", 0, 3, 0),
    ROW(grid<ngridGrid>, "ngrid", 0, 1, 0),
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};
#undef ROW

template <typename Prepare>
Recorded run(const std::string& text, Prepare prepare) {
  return recordWith(commandTable, text, 1 << 20, EngineMinimumAreaBytes, prepare);
}
Recorded run(const std::string& text) {
  return run(text, [](SubplotRecord*) {});
}

// The x values of the curve on line `index` of the list (header, count,
// x, y as `values` reads them).
std::vector<double> curveX(const Recorded& r, size_t index) {
  std::vector<double> v = values(lines(r.list).at(index));
  size_t n = size_t(v.at(4));
  return std::vector<double>(v.begin() + 5, v.begin() + 5 + long(n));
}

TEST(FrequencyRanges, EstimatedGridsAndVisibleRanges) {
  // A logarithmic x axis: 200 frequencies spaced geometrically over the
  // estimated range of 1/(s+1), the last exactly its end.
  Recorded r = run("bodemag(1, [1 1])", [](SubplotRecord* s) { s->scaleFlags |= ScaleLogX; });
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<double> x = curveX(r, 2);
  ASSERT_EQ(x.size(), size_t(200));
  EXPECT_DOUBLE_EQ(x.front(), 0.1);
  EXPECT_EQ(x.back(), 10.0);
  for (size_t k = 2; k < x.size(); k++) EXPECT_NEAR(x[k] / x[k - 1], x[1] / x[0], 1e-12);

  // Discrete time on a linear axis: 0 to pi/T.
  r = run("dbodemag(1, [1 -0.5], 0.1)");
  ASSERT_EQ(r.status, 0) << r.err;
  x = curveX(r, 2);
  EXPECT_EQ(x.front(), 0.0);
  EXPECT_EQ(x.back(), Pi / 0.1);
  EXPECT_NEAR(x[1] - x[0], x[199] - x[198], 1e-12);

  // A locked x range: [-1, 100] starts at 0, [-20, 100] stays.
  for (double low : {-1.0, -20.0}) {
    r = run("bodemag(1, [1 1])", [low](SubplotRecord* s) {
      // Pixels 0 to 10 (100 - low) show low to 100.
      s->axisModes[AxisX] = SubplotAxisLocked;
      s->limitMin[AxisX] = low;
      s->limitMax[AxisX] = 100;
      s->plotLeft = 0;
      s->plotRight = 10 * (100 - low);
      s->xScale = 10;
      s->xOffset = -10 * low;
    });
    ASSERT_EQ(r.status, 0) << r.err;
    x = curveX(r, 2);
    EXPECT_EQ(x.front(), low == -1 ? 0.0 : -20.0);
    EXPECT_EQ(x.back(), 100.0);
  }

  // An explicit range holds over everything else.
  r = run("bodemag(1, [1 1], Range=[2 3])", [](SubplotRecord* s) { s->scaleFlags |= ScaleLogX; });
  ASSERT_EQ(r.status, 0) << r.err;
  x = curveX(r, 2);
  EXPECT_EQ(x.front(), 2.0);
  EXPECT_EQ(x.back(), 3.0);
}

// Every traced point is the transfer function at its stored frequency; the
// frequencies increase and the curve ends at infinity.
void expectTracedPoints(const std::string& line, std::complex<double> (*g)(double)) {
  std::vector<double> v = values(line);
  size_t n = size_t(v.at(4));
  ASSERT_EQ(v.size(), 5 + 3 * n);
  ASSERT_GE(n, size_t(5));
  const double* x = &v[5];
  const double* y = x + n;
  const double* w = y + n;
  for (size_t k = 0; k < n; k++) {
    if (k > 0) {
      EXPECT_GT(w[k], w[k - 1]) << k;
    }
    std::complex<double> expected = std::isinf(w[k]) ? std::complex<double>(0, 0) : g(w[k]);
    EXPECT_NEAR(x[k], expected.real(), 1e-9) << k;
    EXPECT_NEAR(y[k], expected.imag(), 1e-9) << k;
  }
  EXPECT_EQ(w[n - 1], std::numeric_limits<double>::infinity());
}

TEST(NyquistTrace, CurvesInTheDefaultRectangle) {
  Recorded r = run("nyquist(1, [1 1])");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> l = lines(r.list);
  ASSERT_EQ(l.size(), size_t(3));
  EXPECT_EQ(l[1], "23 -1 1 5 0 1 1 1 1");
  std::vector<double> v = values(l[2]);
  size_t n = size_t(v.at(4));
  EXPECT_EQ(v[5], 1.0);
  EXPECT_EQ(v[5 + n], 0.0);
  EXPECT_EQ(v[5 + 2 * n], 0.0);
  EXPECT_NEAR(v[5 + n - 1], 0.0, 1e-15);
  expectTracedPoints(l[2], [](double w) { return 1.0 / std::complex<double>(1, w); });

  // A curve that starts far outside (1/(s+0.001) at 1000) and enters.
  r = run("nyquist(1, [1 0.001])");
  ASSERT_EQ(r.status, 0) << r.err;
  l = lines(r.list);
  expectTracedPoints(l[2], [](double w) { return 1.0 / std::complex<double>(0.001, w); });
  // One point kept just outside where the curve enters; the excursion
  // before costs nothing.
  v = values(l[2]);
  n = size_t(v.at(4));
  double outside = std::max(std::fabs(v[5]), std::fabs(v[5 + n])) - 50;
  EXPECT_GT(outside, 0.0);
  EXPECT_LT(outside, 1.0);
  EXPECT_LT(n, size_t(400));

  // A denominator of degree 0 leaves no room: an empty curve.
  r = run("nyquist(1, 2)");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(withoutStyles(lines(r.list).at(2)), "2 -1 1 9 0");
}

// Negative frequencies trace the mirror image, from 0 down to -infinity.
TEST(NyquistTrace, NegativeFrequencies) {
  Recorded r = run("nyquist(1, [1 0.5 1], NegFreq=true)");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<double> v = values(lines(r.list).at(2));
  size_t n = size_t(v.at(4));
  ASSERT_GE(n, size_t(5));
  const double* x = &v[5];
  const double* y = x + n;
  const double* w = y + n;
  for (size_t k = 1; k < n; k++) {
    EXPECT_LT(w[k], w[k - 1]) << k;
    if (std::isinf(w[k])) continue;
    std::complex<double> g = 1.0 / std::complex<double>(1 - w[k] * w[k], 0.5 * w[k]);
    EXPECT_NEAR(x[k], g.real(), 1e-9) << k;
    EXPECT_NEAR(y[k], g.imag(), 1e-9) << k;
  }
  EXPECT_EQ(w[n - 1], -std::numeric_limits<double>::infinity());
}

TEST(NyquistTrace, RoomAndLimit) {
  const double num[] = {1}, den[] = {1, 1};
  std::vector<double> out(200, -1);
  UnitCircleTrace t;
  t.num = num, t.den = den, t.denDegree = 1;
  t.wantFrequencies = false;
  t.out = out.data();
  t.limit = 400;
  t.room = 41;
  EXPECT_EQ(traceUnitCircleNyquistCurve(t), 1);
  EXPECT_EQ(out[0], 0.0);
  t.room = 42;
  int64_t size = traceUnitCircleNyquistCurve(t);
  EXPECT_GE(out[0], 3.0);
  EXPECT_LE(out[0], 5.0);
  EXPECT_EQ(size, 2 * int64_t(out[0]) + 1);
  // The limit caps the points whatever the room.
  t.room = 200;
  t.limit = 4;
  EXPECT_EQ(traceUnitCircleNyquistCurve(t), 1);
}

TEST(NicholsTrace, IntegratorLimitsStopAtFive) {
  Recorded r = run("nichols(1, [1 0])");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.subplot.limitMax[AxisY], 5.0);
  std::vector<double> v = values(lines(r.list).at(2));
  size_t n = size_t(v.at(4));
  ASSERT_GE(n, size_t(5));
  // The phase of 1/s stays -pi/2 (the first point at w = 0 excepted).
  for (size_t k = 1; k + 1 < n; k++) EXPECT_NEAR(v[5 + k], -Pi / 2, 1e-9) << k;
  // Without an integrator the curve itself widens the limits.
  r = run("nichols(1, [1 1])");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.subplot.limitMax[AxisY], 1.0);
}

// Nichols charts of loops with integrators and delays, on linear and
// decibel axes: the automatic y limits reach down to the curve's smallest
// magnitude at a finite frequency or to 1e-5 (-100 dB), whichever is
// higher, never to the 0 or rounding-level magnitude at infinite frequency;
// the x limits hold every finite phase.
TEST(NicholsTrace, LimitsHoldTheCurveDownToMinus100Decibels) {
  const char* loops[] = {"nichols(1, [1 1 0], Delay=0.2)",        "nichols(1, [1 3 2 0])",
                         "nichols(4, [1 3 3 0], Delay=0.05)",     "nichols(10, [1 0 0], Delay=1)",
                         "nichols([1 1], [1 2 0], Delay=0.5)",    "nichols(0.01, [1 0.1 0])",
                         "nichols(100, [1 11 10 0], Delay=0.01)", "nichols([2 1], [1 0.5 0 0])",
                         "nichols(1e4, [1 100 0], Delay=1e-3)",   "nichols(0.5, [1 0], Delay=3)"};
  for (const char* loop : loops) {
    for (bool decibel : {false, true}) {
      Recorded r = run(loop, [decibel](SubplotRecord* s) {
        if (decibel) s->scaleFlags |= ScaleDbY;
      });
      ASSERT_EQ(r.status, 0) << loop << r.err;
      std::vector<double> v = values(lines(r.list).at(2));
      size_t n = size_t(v.at(4));
      ASSERT_GE(n, size_t(5)) << loop;
      const double* phase = &v[5];
      const double* magnitude = phase + n;
      const double* w = magnitude + n;
      double smallest = INFINITY, lowestPhase = INFINITY, highestPhase = -INFINITY;
      for (size_t k = 0; k < n; k++) {
        if (std::isinf(w[k])) continue;
        smallest = std::min(smallest, magnitude[k]);
        lowestPhase = std::min(lowestPhase, phase[k]);
        highestPhase = std::max(highestPhase, phase[k]);
      }
      const double bottom = r.subplot.limitMin[AxisY];
      EXPECT_LE(bottom, std::max(smallest, 1e-5) * (1 + 1e-12)) << loop << decibel;
      EXPECT_GE(bottom, 1e-9) << loop << decibel;
      EXPECT_EQ(r.subplot.limitMax[AxisY], 5.0) << loop;
      EXPECT_LE(r.subplot.limitMin[AxisX], lowestPhase) << loop;
      EXPECT_GE(r.subplot.limitMax[AxisX], highestPhase) << loop;
    }
  }
}

TEST(ControlGrids, RecordsLimitsAndGridStyle) {
  Recorded r = run("zgrid()");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(withoutStyles(r.list), "76 -1 -1 1 0\n49 -1 -1 4\n");
  EXPECT_EQ(r.subplot.optionFlags & OptionGridStyleMask, OptionGridNormal);

  r = run("zgrid([0.5 0.7], 1)");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(withoutStyles(r.list), "76 -1 -1 1 0\n53 -1 -1 5 1\n54 -1 -1 5 0.5\n54 -1 -1 5 0.7\n");

  r = run("sgrid()");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.subplot.limitMin[AxisX], -0.001);
  EXPECT_EQ(r.subplot.limitMax[AxisY], 0.001);

  r = run("ngrid('r')");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.subplot.limitMin[AxisX], -2 * Pi);
  EXPECT_EQ(r.subplot.limitMax[AxisX], 0.0);
  EXPECT_EQ(r.subplot.limitMin[AxisY], 0.1);
  EXPECT_EQ(r.subplot.limitMax[AxisY], 2.0);

  // Options set before keep their grid style.
  r = run("sgrid()", [](SubplotRecord* s) {
    s->optionsSet = 1;
    s->optionFlags = (s->optionFlags & ~OptionGridStyleMask) | OptionGridFull;
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.subplot.optionFlags & OptionGridStyleMask, OptionGridFull);
}

// Outputs without a subplot are computed in the data stack's free space:
// the same values from the smallest block, grown as often as needed.
TEST(DetachedOutputs, SameValuesFromTheSmallestBlock) {
  Recorded r =
      run("w = (1:3000) / 100;\n"
          "[m1, w1] = bodemagd(1, [1 2 1], w); [m2, w2] = bodemag(1, [1 2 1], w);\n"
          "[a1, b1, c1] = nyquistd(1, [1 2 1]); [a2, b2, c2] = nyquist(1, [1 2 1]);\n"
          "fprintf('%d %d %d %d %d\\n', isequal(m1, m2), isequal(w1, w2), isequal(w1, w(:)),\n"
          "       isequal([a1 b1 c1], [a2 b2 c2]), max(abs(m1 - 1 ./ (1 + w(:).^2))) < 1e-12)");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 1 1 1 1\n");
  EXPECT_EQ(r.list, "");
}

}  // namespace response_commands_test
