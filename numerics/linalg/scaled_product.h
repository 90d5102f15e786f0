// A product of many factors kept as a mantissa and a separate power of two,
// so that a determinant whose pivots are huge and tiny in turn (1e200, then
// 1e-200) neither overflows nor underflows midway. Scaling by powers of two
// is exact, so products that stay in range are unchanged bit for bit.
#pragma once

#include <cmath>
#include <cstdint>

struct ScaledProduct {
  double re = 1, im = 0;
  int64_t exponent = 0;

  // Moves the magnitude of (re, im) into the exponent; infinite and NaN
  // parts stay as they are and carry through to the value.
  // Scales x (and y) by the power of two that brings the larger near 1,
  // and returns its exponent.
  static int takeExponent(double* x, double* y) {
    int e = 0;
    const double m = std::fmax(std::fabs(*x), y ? std::fabs(*y) : 0.0);
    if (m == 0 || !std::isfinite(m)) return 0;
    std::frexp(m, &e);
    *x = std::ldexp(*x, -e);
    if (y) *y = std::ldexp(*y, -e);
    return e;
  }
  void normalise() {
    const double m = std::fmax(std::fabs(re), std::fabs(im));
    if (m == 0 || !std::isfinite(m)) return;
    int e = 0;
    std::frexp(m, &e);
    re = std::ldexp(re, -e);
    im = std::ldexp(im, -e);
    exponent += e;
  }
  // Multiplies a real product by x 2^shift.
  void multiply(double x, int shift = 0) {
    const int e = takeExponent(&x, nullptr);
    re *= x;
    exponent += int64_t(e) + shift;
    normalise();
  }
  // Multiplies by (x + iy) 2^shift; the factor is scaled first so the
  // complex product cannot overflow before it is normalised.
  void multiplyComplex(double x, double y, int shift = 0) {
    const int e = takeExponent(&x, &y);
    const double r = re * x - im * y;
    im = re * y + im * x;
    re = r;
    exponent += int64_t(e) + shift;
    normalise();
  }
  void negate() {
    re = -re;
    im = -im;
  }
  double scale(double part) const {
    if (part == 0 || !std::isfinite(part)) return part;
    const int64_t e = exponent < -4000 ? -4000 : exponent > 4000 ? 4000 : exponent;
    return std::ldexp(part, int(e));
  }
  double realValue() const { return scale(re); }
  double imagValue() const { return scale(im); }
};
