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
using elementary::Infinity;
using elementary::Pi;

namespace {

// ln(sqrt(x^2 + 1) + x) loses every digit near 0 (1 + 1e-17 is 1): the
// library's asinh keeps a few ulps everywhere, odd in x as the formula is.
double asinhOfReal(double x) { return std::asinh(x); }

// acosh: ln(sqrt(x^2 - 1) + x) from x >= 1; below, v = x + s with s the
// square root of w = x^2 - 1 (imaginary for w < 0) and the result ln|v| +
// i atan2(Im s, Re v). For x < -1 that is -ln(|x| + s) + i pi, computed so
// that x + s does not cancel; on [-1, 1) |v| is 1 and arg v is acos(x), so
// the result is i acos(x) exactly (ln|v| would leave a rounding of 1).
Complex acoshOfReal(double x) {
  if (x >= 1) return {elementary::acoshOfAtLeastOne(x), 0};
  if (x < -1) return {-elementary::acoshOfAtLeastOne(-x), Pi};
  if (x >= -1) return {0, std::acos(x)};
  return {x, x};  // NaN
}

// asinh(1/a) for a > 0: ln 2 - ln a where 1/a overflows or 1 + sqrt(1 + a^2)
// is 2, else the library's asinh of 1/a.
double asinhOfReciprocal(double a) {
  if (a < 1e-8) return elementary::Ln2 - std::log(a);
  return std::asinh(1 / a);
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

// ln(z + sqrt(z^2 + 1)), the library's principal asinh: on the cuts of the
// imaginary axis beyond +-i the sign of a zero real part picks the side
// (C99's rule, as for every cut).
Complex asinhOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::asinh(w); }, z);
}

// ln(z + sqrt(z^2 - 1)) with the principal square root of z^2 - 1: that is
// the principal acosh p where sqrt(z^2 - 1) = sqrt(z - 1) sqrt(z + 1), which
// holds for Re z > 0 and on the imaginary axis with a real part of +0, and
// -p (the other inverse) for Re z < 0 or -0. Zero parts keep their signs
// throughout, so on the cuts the sign of a zero part picks the side
// (acosh(-2 + 0i) is -1.3169... - pi i, the limit from above; a real -2
// takes the real-element rule, -1.3169... + pi i, the limit from below).
Complex acoshOfComplex(Complex z) {
  const Complex p = elementary::viaLibrary([](std::complex<double> w) { return std::acosh(w); }, z);
  if (!std::signbit(z.re)) return p;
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
  // f(1/x) where 1/x may overflow: asinh and acosh of 1/x from ln 2 - ln|x|
  // for tiny x.
  static Complex ofRealReciprocal(double x) {
    const double a = std::fabs(x);
    if constexpr (S == ElementaryAsin) {
      if (a > 0 && a < Infinity) return {std::copysign(asinhOfReciprocal(a), x), 0};
    }
    if constexpr (S == ElementaryAcos) {
      if (a > 0 && a < 1) {
        const double l = elementary::acoshOfReciprocal(a);
        return x > 0 ? Complex{l, 0} : Complex{-l, Pi};
      }
    }
    return ofReal(1 / x);
  }
  // sech z = 1/cosh z and csch z = 1/sinh z where |x| > 709: cosh z and
  // sinh z overflow while their reciprocals are about 2 e^-|x|, namely
  // 2 e^-|x| (cos y - i sign(x) sin y) and 2 e^-|x| (sign(x) cos y - i sin y).
  static Complex reciprocalOfComplex(Complex z) {
    if constexpr (S == ElementarySin || S == ElementaryCos) {
      if (std::fabs(z.re) > 709 && std::isfinite(z.im)) {
        const double m = 2 * std::exp(-std::fabs(z.re)), s = z.re > 0 ? 1 : -1;
        const double c = std::cos(z.im), n = std::sin(z.im);
        return S == ElementaryCos ? Complex{m * c, -s * m * n} : Complex{s * m * c, -m * n};
      }
    }
    const Complex r = ofComplex(z);
    return elementary::reciprocal(r.re, r.im);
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
