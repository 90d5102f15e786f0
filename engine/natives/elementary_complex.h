// Complex helpers of the elementary functions: magnitude, square root,
// logarithm, reciprocal and quotient, each on a pair of doubles so that the
// element loops can work in place on the split real and imaginary parts.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

namespace elementary {

constexpr double Pi = 3.141592653589793;
constexpr double HalfPi = 1.5707963267948966;
constexpr double Log10OfE = 0.4342944819032518;
constexpr double InverseLn2 = 1.4426950408889634;
constexpr double PiOverLn10 = 1.3643763538418412;
constexpr double PiOverLn2 = 4.532360141827194;
constexpr double Infinity = std::numeric_limits<double>::infinity();

struct Complex {
  double re;
  double im;
};

// |x + iy| without overflow in the squares: the larger part times
// sqrt(1 + (smaller / larger)^2). Two infinite parts give +Inf (their ratio
// would be NaN).
inline double magnitude(double x, double y) {
  const double a = std::fabs(x);
  const double b = std::fabs(y);
  if (a == 0 && b == 0) return 0;
  if (a == Infinity || b == Infinity) return Infinity;
  if (a < b) {
    const double r = x / y;
    return b * std::sqrt(r * r + 1);
  }
  const double r = y / x;
  return a * std::sqrt(r * r + 1);
}

// ln |x + iy|: half the logarithm of x^2 + y^2 while that sum is a normal
// finite number, else the logarithm of the overflow-free magnitude (parts
// beyond about 1e154 or below 1e-154).
inline double logMagnitude(double x, double y) {
  const double r2 = x * x + y * y;
  if (r2 >= DBL_MIN && r2 <= DBL_MAX) return 0.5 * std::log(r2);
  return std::log(magnitude(x, y));
}

// The principal square root: s + i y/(2s) with s = sqrt((x + m)/2) for
// x > 0, else y/(2t) + i t with t = sqrt((m - x)/2) taking the sign of y.
inline Complex complexSqrt(double x, double y) {
  const double m = magnitude(x, y);
  if (m == 0) return {0, 0};
  if (x > 0) {
    const double s = std::sqrt((x + m) / 2);
    return {s, y / (2 * s)};
  }
  double t = std::sqrt((m - x) / 2);
  if (y < 0) t = -t;
  return {y / (2 * t), t};
}

// The principal logarithm ln|z| + i arg z.
inline Complex complexLog(double x, double y) { return {logMagnitude(x, y), std::atan2(y, x)}; }

// 1/(a + ib) by Smith's method; 1/0 is +Inf + 0i.
inline Complex reciprocal(double a, double b) {
  if (b != 0 && std::fabs(b) >= std::fabs(a)) {
    const double q = a / b;
    const double d = 1 / (b + a * q);
    return {q * d, -d};
  }
  if (a == 0 && b == 0) return {Infinity, 0};
  const double q = b / a;
  const double d = 1 / (a + b * q);
  return {d, -q * d};
}

// n/d by Smith's method (the quotient of the smaller by the larger part of
// the divisor keeps the intermediate values in range).
inline Complex divideSmith(Complex n, Complex d) {
  if (std::fabs(d.im) < std::fabs(d.re)) {
    const double r = d.im / d.re;
    const double k = 1 / (d.re + d.im * r);
    return {(n.re + n.im * r) * k, (n.im - n.re * r) * k};
  }
  const double r = d.re / d.im;
  const double k = 1 / (d.im + d.re * r);
  return {(n.re * r + n.im) * k, (n.im * r - n.re) * k};
}

inline Complex multiply(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// n/d as n times the conjugate of d over |d|^2 (the quotients of expm1 and
// log1p, whose divisors are moderate).
inline Complex divideByConjugate(Complex n, Complex d) {
  const double m2 = d.re * d.re + d.im * d.im;
  return multiply(n, {d.re / m2, -d.im / m2});
}

}  // namespace elementary
