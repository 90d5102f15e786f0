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
constexpr double Ln2 = 0.6931471805599453;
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

namespace detail {

// x^2 + y^2 - 1 to nearly full relative precision, however close |x + iy|
// is to 1: each square split exactly into its rounded value and its
// remainder (fma), and the rounded parts added to -1 with their rounding
// errors kept (two-sum), so that nothing is lost in the cancellation.
inline double twoSum(double a, double b, double* error) {
  const double s = a + b;
  const double bv = s - a;
  *error = (a - (s - bv)) + (b - bv);
  return s;
}

inline double sumOfSquaresMinusOne(double x, double y) {
  const double hx = x * x, lx = std::fma(x, x, -hx);
  const double hy = y * y, ly = std::fma(y, y, -hy);
  double e1, e2;
  double s = twoSum(-1.0, hx, &e1);
  s = twoSum(s, hy, &e2);
  return s + (((e1 + e2) + lx) + ly);
}

}  // namespace detail

// ln |x + iy|: near |z| = 1 half of log1p(x^2 + y^2 - 1), the argument formed
// without cancellation (0.5 ln(x^2 + y^2) keeps no digit of a |z| within
// 1e-10 of 1); elsewhere half the logarithm of x^2 + y^2 while that sum is
// a normal finite number, else the logarithm of the overflow-free magnitude
// (parts beyond about 1e154 or below 1e-154).
inline double logMagnitude(double x, double y) {
  const double r2 = x * x + y * y;
  if (r2 > 0.5 && r2 < 2) return 0.5 * std::log1p(detail::sumOfSquaresMinusOne(x, y));
  if (r2 >= DBL_MIN && r2 <= DBL_MAX) return 0.5 * std::log(r2);
  return std::log(magnitude(x, y));
}

// The principal square root: s + i y/(2s) with s = sqrt((x + m)/2) for
// x > 0, else y/(2t) + i t with t = sqrt((m - x)/2) taking the sign of y.
// On the cut (y = +-0, x < 0) the sign of the zero picks the side, as for
// the logarithm: sqrt(-4 - 0i) is -2i (C99's rule for every cut). The
// halves overflow near the largest doubles and lose digits among the
// subnormal ones: there they are formed from x and m scaled by an even
// power of two, whose half scales s or t back.
inline Complex complexSqrt(double x, double y) {
  const double m = magnitude(x, y);
  if (m == 0) return {0, y};
  int k = 0;
  if ((m > 0x1p1020 || m < 0x1p-1020) && m < Infinity) k = std::ilogb(m) & ~1;
  const double xs = std::scalbn(x, -k), ms = std::scalbn(m, -k);
  if (x > 0) {
    const double s = std::scalbn(std::sqrt((xs + ms) / 2), k / 2);
    return {s, y / (2 * s)};
  }
  double t = std::scalbn(std::sqrt((ms - xs) / 2), k / 2);
  if (std::signbit(y)) t = -t;
  return {y / (2 * t), t};
}

// acosh(a) for a >= 1, also the magnitude of the imaginary part of asin and
// acos beyond +-1: near 1 through log1p of t = a - 1 (exact there), since
// a + sqrt(a^2 - 1) rounds away most of t; for huge a, ln 2a = ln a + ln 2,
// as a + sqrt(a^2 - 1) overflows; between, sqrt(a - 1) sqrt(a + 1) keeps
// a^2 from overflowing.
inline double acoshOfAtLeastOne(double a) {
  if (a < 2) {
    const double t = a - 1;
    return std::log1p(t + std::sqrt(t * (t + 2)));
  }
  if (a > 1e8) return std::log(a) + Ln2;
  return std::log(a + std::sqrt(a - 1) * std::sqrt(a + 1));
}

// acosh(1/a) for 0 < a <= 1 (asec, acsc, asech, acsch of small arguments):
// ln 2 - ln a where 1/a overflows or is so large that 1 + sqrt(1 - a^2)
// is 2, else from 1/a.
inline double acoshOfReciprocal(double a) {
  if (a < 1e-8) return Ln2 - std::log(a);
  return acoshOfAtLeastOne(1 / a);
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

// A quotient that came out NaN + NaN i only through infinite operands
// (Inf/Inf or 0 Inf inside the formulas), by C99's recovery rules: a finite
// dividend over an infinite divisor is a zero, an infinite dividend over a
// finite divisor an infinity, each with the signs of the exact limit. A NaN
// operand keeps the NaN result q.
inline Complex infiniteQuotient(Complex n, Complex d, Complex q) {
  const auto unit = [](double v) { return std::copysign(std::isinf(v) ? 1.0 : 0.0, v); };
  const bool nInfinite = std::isinf(n.re) || std::isinf(n.im);
  const bool dInfinite = std::isinf(d.re) || std::isinf(d.im);
  const bool nFinite = std::isfinite(n.re) && std::isfinite(n.im);
  const bool dFinite = std::isfinite(d.re) && std::isfinite(d.im);
  if (nInfinite && dFinite) {
    const double a = unit(n.re), b = unit(n.im);
    return {Infinity * (a * d.re + b * d.im), Infinity * (b * d.re - a * d.im)};
  }
  if (dInfinite && nFinite) {
    const double c = unit(d.re), e = unit(d.im);
    return {0.0 * (n.re * c + n.im * e), 0.0 * (n.im * c - n.re * e)};
  }
  return q;
}

}  // namespace detail

// n/d for a nonzero d by Smith's method (the ratio of the smaller to the
// larger part of the divisor), on operands first scaled by powers of two
// so that no intermediate value overflows or underflows where the quotient
// itself is representable: (1e300 + 1e300i) / (1e300 + 1e300i) is 1 and
// 1 / (1e-300 + 1e-300i) is 5e299 - 5e299i; 1 / (Inf + Inf i) is 0.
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
  q = {q.re * scale, q.im * scale};
  if (std::isnan(q.re) && std::isnan(q.im)) q = detail::infiniteQuotient(n, d, q);
  return q;
}

// n/d as the element-wise division gives it: Smith's division, and for the
// complex zero each part over the zero's real part, as for a real zero divisor
// and C99's infinity: (1 + 1i)/(0 + 0i) is Inf + Inf i, 0 over it NaN; a zero
// imaginary part of n stays 0 (1/(0 + 0i) is Inf + 0i).
inline Complex divideByComplex(Complex n, Complex d) {
  if (d.re == 0 && d.im == 0) return {n.re / d.re, n.im == 0 ? 0 : n.im / d.re};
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
