// Sums, products, means and central moments of one line, accumulated in
// double in storage order along the line.
#include "engine/natives/reduce_moments.h"

#include <cmath>

#include "engine/natives/elementary_complex.h"

namespace reduce {

namespace {

using elementary::Complex;

// The quotient of the skewness and kurtosis: the element-wise division's
// own (a zero divisor gives re/0 and im/0, or 0 for a zero im).
LineResult divideMoments(Complex n, Complex d) {
  const Complex q = elementary::divideByComplex(n, d);
  return {q.re, q.im};
}

}  // namespace

LineResult lineSum(const Line& x) {
  double re = 0, im = 0;
  for (int64_t j = 0; j < x.n; j++) {
    re += x.re[j * x.stride];
    if (x.im) im += x.im[j * x.stride];
  }
  return {re, im};
}

LineResult lineMean(const Line& x) {
  const LineResult s = lineSum(x);
  return {s.re / double(x.n), s.im / double(x.n)};
}

namespace {

// The power of two of the largest distance from the mean: the moments are
// summed over distances divided by it (exactly), so that their powers
// neither overflow nor underflow whatever the scale of the data. 0 where
// there is no finite non-zero distance.
int momentScale(const Line& x, LineResult m) {
  double largest = 0;
  for (int64_t j = 0; j < x.n; j++) {
    largest = std::fmax(largest, std::fabs(x.re[j * x.stride] - m.re));
    if (x.im) largest = std::fmax(largest, std::fabs(x.im[j * x.stride] - m.im));
  }
  return largest > 0 && std::isfinite(largest) ? std::ilogb(largest) : 0;
}

// The central moment of order k >= 2 of the distances times 2^-scale.
LineResult scaledMoment(const Line& x, LineResult m, int32_t k, int scale) {
  double re = 0, im = 0;
  for (int64_t j = 0; j < x.n; j++) {
    const double dr = std::ldexp(x.re[j * x.stride] - m.re, -scale);
    if (!x.im) {
      const double t = std::pow(std::fabs(dr), double(k));
      re += (k % 2 == 1 && dr < 0) ? -t : t;
      continue;
    }
    // Polar form: |d|^k (cos kt + i sin kt).
    const double di = std::ldexp(x.im[j * x.stride] - m.im, -scale);
    const double r = std::exp(double(k) / 2 * std::log(dr * dr + di * di));
    const double t = std::atan2(di, dr);
    re += r * std::cos(double(k) * t);
    im += r * std::sin(double(k) * t);
  }
  return {re / double(x.n), im / double(x.n)};
}

// The variance times 4^-scale: the distances are divided by 2^scale, the
// power of two of the largest, before they are squared (exactly, so the
// sum is that of the plain squares wherever those neither overflow nor
// underflow).
double scaledVariance(const Line& x, bool byN, int* scale) {
  const LineResult m = lineMean(x);
  *scale = momentScale(x, m);
  double sum = 0;
  for (int64_t j = 0; j < x.n; j++) {
    const double dr = std::ldexp(x.re[j * x.stride] - m.re, -*scale);
    sum += dr * dr;
    if (x.im) {
      const double di = std::ldexp(x.im[j * x.stride] - m.im, -*scale);
      sum += di * di;
    }
  }
  return sum / (byN ? double(x.n) : double(x.n - 1));
}

}  // namespace

double lineVariance(const Line& x, bool byN) {
  int scale = 0;
  const double v = scaledVariance(x, byN, &scale);
  return std::ldexp(v, 2 * scale);
}

// The root is taken before the scale is put back: the deviation of data
// near the ends of the range of doubles is finite where its square is not.
double lineStandardDeviation(const Line& x, bool byN) {
  int scale = 0;
  const double v = scaledVariance(x, byN, &scale);
  return std::ldexp(std::sqrt(v), scale);
}

LineResult lineMoment(const Line& x, int32_t k) {
  if (k == 0) return {1, 0};
  if (k == 1) return {0, 0};
  // Unscaled: a moment of high order of distances below 1 underflows to
  // its true rounding where scaled distances near 1 would overflow.
  return scaledMoment(x, lineMean(x), k, 0);
}

// Skewness and kurtosis are ratios of moments of equal degree: both are
// formed from the scaled distances, free of the data's scale.
LineResult lineSkewness(const Line& x) {
  const LineResult mean = lineMean(x);
  const int scale = momentScale(x, mean);
  const LineResult m2 = scaledMoment(x, mean, 2, scale);
  const LineResult m3 = scaledMoment(x, mean, 3, scale);
  if (!x.im) return {m3.re / std::sqrt(m2.re * m2.re * m2.re), 0};
  const Complex s = elementary::complexSqrt(m2.re, m2.im);
  const Complex cube = elementary::multiply(elementary::multiply(s, s), s);
  return divideMoments({m3.re, m3.im}, cube);
}

LineResult lineKurtosis(const Line& x) {
  const LineResult mean = lineMean(x);
  const int scale = momentScale(x, mean);
  const LineResult m2 = scaledMoment(x, mean, 2, scale);
  const LineResult m4 = scaledMoment(x, mean, 4, scale);
  if (!x.im) return {m4.re / (m2.re * m2.re), 0};
  const Complex square = elementary::multiply({m2.re, m2.im}, {m2.re, m2.im});
  return divideMoments({m4.re, m4.im}, square);
}

}  // namespace reduce
