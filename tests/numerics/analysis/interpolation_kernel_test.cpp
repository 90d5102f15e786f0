// The interval search of the interpolation kernels: both directions, the
// ends, repeated coordinates and the implicit coordinates 1 .. n.
#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace interpolation_kernel_test
