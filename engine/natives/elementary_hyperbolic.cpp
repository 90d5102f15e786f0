// sinh, cosh, tanh, their reciprocals sech, csch, coth, and the inverses
// asinh, acosh, atanh, asech, acsch, acoth, in place on the top value.
#include <cmath>

#include "engine/core/value_stack.h"
#include "engine/natives/elementary.h"
#include "engine/natives/elementary_complex.h"
#include "engine/natives/elementary_internal.h"

using elementary::Complex;
using elementary::HalfPi;
using elementary::Infinity;
using elementary::Pi;

namespace {

double expOf(double x) { return x == Infinity ? Infinity : std::exp(x); }

// tanh from e = exp(x); an exponential that overflows or underflows gives
// the limit +-1 rather than Inf/Inf.
double tanhOfReal(double x) {
  const double e = expOf(x);
  if (e == Infinity) return 1;
  if (e == 0) return -1;
  return (e - 1 / e) / (e + 1 / e);
}

// ln(sqrt(x^2 + 1) + x) loses every digit near 0 (1 + 1e-17 is 1): the
// library's asinh keeps a few ulps everywhere, odd in x as the formula is.
double asinhOfReal(double x) { return std::asinh(x); }

// sqrt(x^2 - 1) for |x| >= 1 without overflow in x^2.
double sqrtSquareMinusOne(double a) { return std::sqrt(a - 1) * std::sqrt(a + 1); }

// acosh(a) for a >= 1: near 1 through log1p of t = a - 1 (exact there), since
// a + sqrt(a^2 - 1) rounds away most of t; for huge a, ln 2a = ln a + ln 2,
// as a + sqrt(a^2 - 1) overflows.
double acoshOfAtLeastOne(double a) {
  if (a < 2) {
    const double t = a - 1;
    return std::log1p(t + std::sqrt(t * (t + 2)));
  }
  if (a > 1e8) return std::log(a) + 0.6931471805599453;
  return std::log(a + sqrtSquareMinusOne(a));
}

// acosh: ln(x + sqrt(x^2 - 1)) from x >= 1; below, v = x + s with s the
// square root of w = x^2 - 1 (imaginary for w < 0) and the result ln|v| +
// i atan2(Im s, Re v). For x < -1 that is -ln(|x| + s) + i pi, computed so
// that x + s does not cancel.
Complex acoshOfReal(double x) {
  if (x >= 1) return {acoshOfAtLeastOne(x), 0};
  if (x < -1) return {-acoshOfAtLeastOne(-x), Pi};
  const double w = x * x - 1;
  if (w < 0) {
    const double s = std::sqrt(-w);
    return {std::log(elementary::magnitude(x, s)), std::atan2(s, x)};
  }
  return {std::log(std::fabs(x)), std::atan2(0.0, x)};  // x = -1, or NaN
}

// ln((x + 1)/(1 - x))/2, through the library's atanh so that small x keeps
// its digits; outside [-1, 1] the real part ln((x + 1)/(x - 1))/2 is
// atanh(1/x), which keeps them for large x too.
Complex atanhOfReal(double x) {
  if (x >= -1 && x <= 1) return {std::atanh(x), 0};
  return {std::atanh(1 / x), HalfPi};  // outside, and NaN
}

// Complex elements z = x + iy, with e = exp(x).
Complex sinhOfComplex(Complex z) {
  const double e = expOf(z.re);
  return {std::cos(z.im) * (e - 1 / e) / 2, std::sin(z.im) * (e + 1 / e) / 2};
}

Complex coshOfComplex(Complex z) {
  const double e = expOf(z.re);
  return {std::cos(z.im) * (e + 1 / e) / 2, std::sin(z.im) * (e - 1 / e) / 2};
}

// tanh z tends to +-1 as x grows or falls; as for real elements, an
// exponential that overflows or underflows gives that limit.
Complex tanhOfComplex(Complex z) {
  const double e = expOf(z.re);
  if (e == Infinity) return {1, 0};
  if (e == 0) return {-1, 0};
  const double s = e - 1 / e;
  const double c = e + 1 / e;
  const double cy = std::cos(z.im);
  const double sy = std::sin(z.im);
  return elementary::divideSmith({s * cy, c * sy}, {c * cy, s * sy});
}

// ln(z + sqrt(w)) as ln|v| + i arg(v).
Complex logOfSumWithSqrt(Complex z, Complex w) {
  const Complex s = elementary::complexSqrt(w.re, w.im);
  const Complex v = {z.re + s.re, z.im + s.im};
  return {std::log(elementary::magnitude(v.re, v.im)), std::atan2(v.im, v.re)};
}

Complex asinhOfComplex(Complex z) {
  const double x = z.re;
  const double y = z.im;
  return logOfSumWithSqrt(z, {x * x + 1 - y * y, 2 * x * y});
}

Complex acoshOfComplex(Complex z) {
  const double x = z.re;
  const double y = z.im;
  return logOfSumWithSqrt(z, {x * x - y * y - 1, 2 * x * y});
}

// An infinite part gives the limit 0 +- i pi/2 (the formula would give NaN
// from Inf - Inf), as acoth of a complex zero needs.
Complex atanhOfComplex(Complex z) {
  const double x = z.re;
  const double y = z.im;
  if (std::isinf(x) || std::isinf(y)) return {std::copysign(0.0, x), std::copysign(HalfPi, y)};
  const double q = 1 - x * x - y * y;
  const double re = (std::log(q * q + 4 * y * y) / 2 - std::log((1 - x) * (1 - x) + y * y)) / 2;
  return {re, std::atan2(2 * y, q) / 2};
}

template <int S>
struct Hyperbolic {
  static bool needsComplex(double x) {
    if constexpr (S == ElementaryAcos) return !(x >= 1);
    if constexpr (S == ElementaryAtan) return !(x >= -1 && x <= 1);
    return false;
  }
  static Complex ofReal(double x) {
    switch (S) {
      case ElementarySin: {
        const double e = expOf(x);
        return {(e - 1 / e) / 2, 0};
      }
      case ElementaryCos: {
        const double e = expOf(x);
        return {(e + 1 / e) / 2, 0};
      }
      case ElementaryTan:
        return {tanhOfReal(x), 0};
      case ElementaryAsin:
        return {asinhOfReal(x), 0};
      case ElementaryAcos:
        return acoshOfReal(x);
      default:  // ElementaryAtan
        return atanhOfReal(x);
    }
  }
  static Complex ofComplex(Complex z) {
    switch (S) {
      case ElementarySin:
        return sinhOfComplex(z);
      case ElementaryCos:
        return coshOfComplex(z);
      case ElementaryTan:
        return tanhOfComplex(z);
      case ElementaryAsin:
        return asinhOfComplex(z);
      case ElementaryAcos:
        return acoshOfComplex(z);
      default:  // ElementaryAtan
        return atanhOfComplex(z);
    }
  }
};

}  // namespace

int computeHyperbolic(EngineContext* ctx, int selector, int reciprocal) {
  return elementary::applySelected<Hyperbolic, ElementarySin, ElementaryCos, ElementaryTan,
                                   ElementaryAsin, ElementaryAcos, ElementaryAtan>(ctx, selector,
                                                                                   reciprocal);
}
