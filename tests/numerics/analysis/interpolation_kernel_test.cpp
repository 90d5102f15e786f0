// The interval search of the interpolation kernels: both directions, the
// ends, repeated coordinates and the implicit coordinates 1 .. n; the
// shape-preserving cubic on random monotone data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numerics/analysis/interpolation.h"

namespace interpolation_kernel_test {

TEST(InterpolationInterval, BisectionOverATableOfCases) {
  const double up[] = {1, 2, 2, 4, 8};
  const double down[] = {8, 4, 2, 1};
  struct Row {
    const double* x;
    int n;
    double v;
    int interval;
  } rows[] = {
      {up, 5, 1, 0},        {up, 5, 1.5, 0},    {up, 5, 2, 2},         {up, 5, 3, 2},
      {up, 5, 8, 3},        {up, 5, 0.5, -1},   {up, 5, 9, -1},        {up, 5, NAN, -1},
      {up, 1, 1, -1},       {down, 4, 8, 0},    {down, 4, 4, 1},       {down, 4, 1.5, 2},
      {down, 4, 1, 2},      {down, 4, 0.5, -1}, {down, 4, 9, -1},      {nullptr, 4, 1, 0},
      {nullptr, 4, 2.5, 1}, {nullptr, 4, 4, 2}, {nullptr, 4, 0.9, -1}, {nullptr, 4, 4.1, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(findInterpolationInterval(r.x, r.n, r.v), r.interval) << r.n << " " << r.v;
}

TEST(InterpolationInterval, SeriesWithAStride) {
  const double x[] = {0, 1, 2};
  const double y[] = {0, 9, 10, 9, 20, 9};  // every other element
  InterpolationSeries s{x, y, 2, 3};
  EXPECT_DOUBLE_EQ(interpolateSeries(s, InterpolateLinear, 1.5, NAN), 15);
  EXPECT_DOUBLE_EQ(interpolateSeries(s, InterpolatePrevious, 2, NAN), 20);
  EXPECT_DOUBLE_EQ(interpolateSeries(s, InterpolateNext, 0.5, NAN), 10);
  EXPECT_EQ(interpolateSeries(s, InterpolateCubic, -1, -3), -3);
  EXPECT_EQ(interpolationMethodOf('q'), -1);
}

// The shape-preserving piece on interval i with slopes averaged from the
// neighbouring secants and flattened only at a change of direction: the
// values 'p' gave before its slopes were limited.
double averagedSlopePiece(const std::vector<double>& x, const std::vector<double>& y, int i,
                          double q) {
  const int n = int(x.size());
  auto secant = [&](int k) { return (y[k + 1] - y[k]) / (x[k + 1] - x[k]); };
  const double h = x[i + 1] - x[i], s = secant(i), u = q - x[i];
  const bool prev = i > 0, next = i + 2 < n;
  double a = 0, b = 0;
  if (prev && next) {
    a = (secant(i - 1) - s) / 2;
    b = (s - secant(i + 1)) / 2;
  } else if (next) {
    b = (s - secant(i + 1)) / 2;
    a = b / 2;
  } else if (prev) {
    a = (secant(i - 1) - s) / 2;
    b = a / 2;
  }
  if (next && s * secant(i + 1) <= 0) b = s;
  if (prev && s * secant(i - 1) <= 0) a = -s;
  return y[i] + u * (s + a + u * ((b - 2 * a) / h + u * (a - b) / (h * h)));
}

// Random monotone data (rising or falling, steps from 1e-3 to 10 and flat
// ones) interpolated with 'p' at many points of every interval: the values
// are monotone and within each interval's samples, and where the averaged
// slopes already give a monotone piece inside its samples the values are
// exactly those.
TEST(ShapePreservingCubic, MonotoneDataStayMonotoneAndKeepGoodPieces) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> unit(0, 1);
  constexpr int Samples = 64;
  int kept = 0, limited = 0;
  for (int set = 0; set < 200; set++) {
    const int n = 3 + int(unit(random) * 10);
    const double direction = unit(random) < 0.5 ? 1 : -1;
    std::vector<double> x(n), y(n);
    for (int k = 0; k < n; k++) {
      x[k] = k == 0 ? unit(random) : x[k - 1] + 0.05 + 3 * unit(random);
      const double r = unit(random);
      const double step = r < 0.15 ? 0 : r < 0.5 ? 1e-3 * unit(random) : 10 * unit(random);
      y[k] = k == 0 ? 5 * unit(random) : y[k - 1] + direction * step;
    }
    const InterpolationSeries series{x.data(), y.data(), 1, n};
    for (int i = 0; i + 1 < n; i++) {
      const double lo = std::min(y[i], y[i + 1]), hi = std::max(y[i], y[i + 1]);
      const double slack = 4e-16 * std::max(std::fabs(lo), std::fabs(hi));
      std::vector<double> value(Samples + 1), before(Samples + 1);
      for (int j = 0; j <= Samples; j++) {
        const double q = j == Samples ? x[i + 1] : x[i] + (x[i + 1] - x[i]) * j / Samples;
        value[j] = interpolateSeries(series, InterpolateShapePreserving, q, NAN);
        before[j] = averagedSlopePiece(x, y, i, q);
      }
      bool goodBefore = true;
      for (int j = 0; j <= Samples; j++) {
        EXPECT_GE(value[j], lo - slack) << set << " " << i << " " << j;
        EXPECT_LE(value[j], hi + slack) << set << " " << i << " " << j;
        goodBefore = goodBefore && before[j] >= lo && before[j] <= hi;
        if (j == 0) continue;
        EXPECT_GE(direction * (value[j] - value[j - 1]), -slack) << set << " " << i << " " << j;
        goodBefore = goodBefore && direction * (before[j] - before[j - 1]) >= 0;
      }
      if (!goodBefore) {
        limited++;
        continue;
      }
      kept++;
      for (int j = 0; j < Samples; j++)
        EXPECT_EQ(value[j], before[j]) << set << " " << i << " " << j;
    }
  }
  // Both kinds of piece occur in the sample.
  EXPECT_GT(kept, 100);
  EXPECT_GT(limited, 100);
}

TEST(ShapePreservingCubic, OvershootOfAveragedSlopesIsGone) {
  const double x[] = {0, 1, 2, 3, 4}, y[] = {0, 0.01, 1, 1.01, 1.02};
  const InterpolationSeries s{x, y, 1, 5};
  double previous = 0;
  for (int j = 0; j <= 400; j++) {
    const double v = interpolateSeries(s, InterpolateShapePreserving, j / 100.0, NAN);
    EXPECT_GE(v, previous) << j;
    EXPECT_LE(v, 1.02) << j;
    previous = v;
  }
  const double square[] = {0, 1, 4, 9};
  EXPECT_EQ(interpolateSeries({x, square, 1, 4}, InterpolateShapePreserving, 1.5, NAN), 2.25);
}

}  // namespace interpolation_kernel_test
