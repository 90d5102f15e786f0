// sinh, cosh, tanh, their reciprocals sech, csch, coth, and the inverses
// asinh, acosh, atanh, asech, acsch, acoth, in place on the top value.
#include <cmath>
#include <complex>

#include "engine/core/value_stack.h"
#include "engine/natives/elementary.h"
#include "engine/natives/elementary_complex.h"
#include "engine/natives/elementary_internal.h"

using elementary::Complex;
using elementary::HalfPi;
using elementary::Pi;

namespace {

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

// Complex elements by the library's principal functions, which keep small
// parts (sinh(1e-20 + 1e-20i)) and large ones, and give the limits +-1 of
// tanh where exp(x) overflows.
Complex sinhOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::sinh(w); }, z);
}

Complex coshOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::cosh(w); }, z);
}

Complex tanhOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::tanh(w); }, z);
}

// ln(z + sqrt(z^2 + 1)): on the imaginary axis beyond +-i the cut is taken
// from the side of the sign of y, as the square root of the real
// 1 - y^2 < 0 gives it.
Complex asinhOfComplex(Complex z) {
  if (z.re == 0) z.re = std::copysign(0.0, z.im);
  return elementary::viaLibrary([](std::complex<double> w) { return std::asinh(w); }, z);
}

// ln(z + sqrt(z^2 - 1)) with the principal square root of z^2 - 1: the
// principal acosh in the right half-plane and on the imaginary axis above
// 0, and its negative (the other inverse) elsewhere off the real axis,
// where sqrt(z^2 - 1) is -sqrt(z - 1) sqrt(z + 1). On the real axis, the
// value of the real element.
Complex acoshOfComplex(Complex z) {
  if (z.im == 0) return acoshOfReal(z.re);
  const Complex p = elementary::viaLibrary([](std::complex<double> w) { return std::acosh(w); }, z);
  if (z.re > 0 || (z.re == 0 && z.im > 0)) return p;
  return {-p.re, -p.im};
}

// An infinite part gives the limit 0 +- i pi/2 (acoth of a complex zero
// needs it); the sign of a zero imaginary part picks the side of the cuts
// beyond +-1, as atan2(2y, 1 - x^2 - y^2) does.
Complex atanhOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::atanh(w); }, z);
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
      // The library's: small arguments keep their digits (sinh(1e-16)),
      // cosh and sinh hold up to 710.47, tanh tends to +-1.
      case ElementarySin:
        return {std::sinh(x), 0};
      case ElementaryCos:
        return {std::cosh(x), 0};
      case ElementaryTan:
        return {std::tanh(x), 0};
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

int natives::computeHyperbolic(EngineContext* ctx, int selector, int reciprocal) {
  return elementary::applySelected<Hyperbolic, ElementarySin, ElementaryCos, ElementaryTan,
                                   ElementaryAsin, ElementaryAcos, ElementaryAtan>(ctx, selector,
                                                                                   reciprocal);
}
