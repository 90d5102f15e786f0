// Complex helpers of the elementary functions: magnitude, square root,
// logarithm, reciprocal and quotient, each on a pair of doubles so that the
// element loops can work in place on the split real and imaginary parts.
#pragma once

#include <cfloat>
#include <cmath>
#include <complex>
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
// The halves overflow near the largest doubles and lose digits among the
// subnormal ones: there they are formed from x and m scaled by an even
// power of two, whose half scales s or t back.
inline Complex complexSqrt(double x, double y) {
  const double m = magnitude(x, y);
  if (m == 0) return {0, 0};
  int k = 0;
  if ((m > 0x1p1020 || m < 0x1p-1020) && m < Infinity) k = std::ilogb(m) & ~1;
  const double xs = std::scalbn(x, -k), ms = std::scalbn(m, -k);
  if (x > 0) {
    const double s = std::scalbn(std::sqrt((xs + ms) / 2), k / 2);
    return {s, y / (2 * s)};
  }
  double t = std::scalbn(std::sqrt((ms - xs) / 2), k / 2);
  if (y < 0) t = -t;
  return {y / (2 * t), t};
}

// The principal logarithm ln|z| + i arg z.
inline Complex complexLog(double x, double y) { return {logMagnitude(x, y), std::atan2(y, x)}; }

namespace detail {

// (a + ib) / (c + id) for |d| < |c| (or d = 0), the divisor's ratio r = d/c
// and t = 1/(c + d r): Smith's formulas, except that a product with r that
// vanishes is replaced by the order that keeps it, and r = 0 by the
// quotient b/c scaled by d.
inline double smithPart(double a, double b, double c, double d, double r, double t) {
  if (r == 0) return (a + d * (b / c)) * t;
  const double br = b * r;
  return br != 0 ? (a + br) * t : a * t + (b * t) * r;
}

}  // namespace detail

// n/d for a nonzero d by Smith's method (the ratio of the smaller to the
// larger part of the divisor), on operands first scaled by powers of two
// so that no intermediate value overflows or underflows where the quotient
// itself is representable: (1e300 + 1e300i) / (1e300 + 1e300i) is 1 and
// 1 / (1e-300 + 1e-300i) is 5e299 - 5e299i.
inline Complex divideSmith(Complex n, Complex d) {
  constexpr double Large = 0x1p1022;  // about half the largest double
  constexpr double Small = 0x1p-969;  // the smallest normal double over eps
  constexpr double Lift = 0x1p105;    // 2 / eps^2
  double a = n.re, b = n.im, c = d.re, e = d.im, scale = 1;
  const double nm = std::fmax(std::fabs(a), std::fabs(b));
  const double dm = std::fmax(std::fabs(c), std::fabs(e));
  if (nm >= Large) {
    a *= 0.5, b *= 0.5, scale *= 2;
  } else if (nm <= Small) {
    a *= Lift, b *= Lift, scale /= Lift;
  }
  if (dm >= Large) {
    c *= 0.5, e *= 0.5, scale *= 0.5;
  } else if (dm <= Small) {
    c *= Lift, e *= Lift, scale *= Lift;
  }
  Complex q;
  if (std::fabs(e) < std::fabs(c)) {
    const double r = e / c;
    const double t = 1 / (c + e * r);
    q = {detail::smithPart(a, b, c, e, r, t), detail::smithPart(b, -a, c, e, r, t)};
  } else {
    // n/d = (b - ia) / (e - ic): the same with the parts exchanged.
    const double r = c / e;
    const double t = 1 / (e + c * r);
    q = {detail::smithPart(b, a, e, c, r, t), -detail::smithPart(a, -b, e, c, r, t)};
  }
  return {q.re * scale, q.im * scale};
}

// n/d as the element-wise division gives it: Smith's division, and for the
// complex zero NaN in both parts when n has an imaginary part, else
// n.re/0 + 0i.
inline Complex divideByComplex(Complex n, Complex d) {
  if (d.re == 0 && d.im == 0) {
    if (n.im != 0)
      return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return {n.re / d.re, 0};
  }
  return divideSmith(n, d);
}

// 1/(a + ib) by Smith's division; 1/0 is +Inf + 0i.
inline Complex reciprocal(double a, double b) {
  if (a == 0 && b == 0) return {Infinity, 0};
  return divideSmith({1, 0}, {a, b});
}

// f(z) by the platform library's complex function, which keeps every part
// to a few ulps (small parts of tiny arguments, large ones, and products whose
// factors overflow) and returns the limits at infinite parts.
template <class F>
inline Complex viaLibrary(F f, Complex z) {
  const std::complex<double> w = f(std::complex<double>(z.re, z.im));
  return {w.real(), w.imag()};
}

inline Complex multiply(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

}  // namespace elementary
