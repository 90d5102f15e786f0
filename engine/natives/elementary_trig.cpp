// sin, cos, tan, their reciprocals sec, csc, cot, the inverses asin, acos,
// atan, asec, acsc, acot, and sinc, in place on the top value.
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

// Real elements: asin(x) = +-pi/2 -+ i ln|x + sqrt(x^2 - 1)| and acos(x) =
// 0 or pi + i ... outside [-1, 1] (NaN included, which takes the branch of
// the negative numbers). The logarithm is acosh(|x|), which neither
// cancels for large negative x nor overflows in x^2 or x + sqrt(x^2 - 1)
// near the largest doubles.
Complex asinOutside(double x, double l) {
  return x > 0 ? Complex{HalfPi, -l} : Complex{-HalfPi, l};
}
Complex acosOutside(double x, double l) { return x >= 0 ? Complex{0, l} : Complex{Pi, -l}; }

Complex asinOfReal(double x) {
  if (x >= -1 && x <= 1) return {std::asin(x), 0};
  return asinOutside(x, elementary::acoshOfAtLeastOne(std::fabs(x)));
}

Complex acosOfReal(double x) {
  if (x >= -1 && x <= 1) return {std::acos(x), 0};
  return acosOutside(x, elementary::acoshOfAtLeastOne(std::fabs(x)));
}

double sincOfReal(double x) {
  if (x == 0) return 1;
  const double p = Pi * x;
  return std::sin(p) / p;
}

// Complex elements by the library's principal functions, which follow
// C99: on a cut the sign of a zero part picks the side, so asin(2 + 0i) is
// pi/2 + 1.3169...i, the limit from above, and asin(2 - 0i) the conjugate
// (a real 2 takes the real-element rule above, pi/2 - 1.3169...i).
Complex sinOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::sin(w); }, z);
}

Complex cosOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::cos(w); }, z);
}

// tan z tends to +i as y grows and to -i as y falls.
Complex tanOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::tan(w); }, z);
}

Complex sincOfComplex(Complex z) {
  const Complex p = {Pi * z.re, Pi * z.im};
  if (p.re == 0 && p.im == 0) return {1, 0};
  return elementary::divideSmith(sinOfComplex(p), p);
}

Complex asinOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::asin(w); }, z);
}

Complex acosOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::acos(w); }, z);
}

// An infinite part gives the limit +-pi/2 (acot of a complex zero needs it);
// on the imaginary axis beyond +-i the sign of the zero real part picks the
// side of the cut, as atan2(2x, 1 - x^2 - y^2) does.
Complex atanOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::atan(w); }, z);
}

// sec z = 1/cos z and csc z = 1/sin z where |y| > 709: cos z and sin z
// overflow there while their reciprocals are about 2 e^-|y| (subnormal
// from 709.8 on). With e^-2|y| below any rounding, 1/cos z is
// 2 e^-|y| (cos x + i sign(y) sin x) and 1/sin z is 2 e^-|y| (sin x -
// i sign(y) cos x).
constexpr double LargeImaginaryPart = 709;

Complex reciprocalOfLargeCosOrSin(Complex z, bool cosine) {
  const double m = 2 * std::exp(-std::fabs(z.im)), s = z.im > 0 ? 1 : -1;
  const double c = std::cos(z.re), n = std::sin(z.re);
  return cosine ? Complex{m * c, s * m * n} : Complex{m * n, -s * m * c};
}

template <int S>
struct Trig {
  static bool needsComplex(double x) {
    if constexpr (S == ElementaryAsin || S == ElementaryAcos) return !(x >= -1 && x <= 1);
    return false;
  }
  static Complex ofReal(double x) {
    switch (S) {
      case ElementarySin:
        return {std::sin(x), 0};
      case ElementaryCos:
        return {std::cos(x), 0};
      case ElementaryTan:
        return {std::tan(x), 0};
      case ElementaryAtan:
        return {std::atan(x), 0};
      case ElementarySinc:
        return {sincOfReal(x), 0};
      case ElementaryAsin:
        return asinOfReal(x);
      default:  // ElementaryAcos
        return acosOfReal(x);
    }
  }
  // f(1/x): asin and acos where |1/x| > 1 from acosh(1/|x|), which 1/x
  // overflowing for a subnormal x does not reach.
  static Complex ofRealReciprocal(double x) {
    const double a = std::fabs(x);
    if constexpr (S == ElementaryAsin || S == ElementaryAcos) {
      if (a > 0 && a < 1) {
        const double l = elementary::acoshOfReciprocal(a);
        return S == ElementaryAsin ? asinOutside(x, l) : acosOutside(x, l);
      }
    }
    return ofReal(1 / x);
  }
  static Complex reciprocalOfComplex(Complex z) {
    if constexpr (S == ElementarySin || S == ElementaryCos) {
      if (std::fabs(z.im) > LargeImaginaryPart && std::isfinite(z.re))
        return reciprocalOfLargeCosOrSin(z, S == ElementaryCos);
    }
    const Complex r = ofComplex(z);
    return elementary::reciprocal(r.re, r.im);
  }
  static Complex ofComplex(Complex z) {
    switch (S) {
      case ElementarySin:
        return sinOfComplex(z);
      case ElementaryCos:
        return cosOfComplex(z);
      case ElementaryTan:
        return tanOfComplex(z);
      case ElementaryAtan:
        return atanOfComplex(z);
      case ElementarySinc:
        return sincOfComplex(z);
      case ElementaryAsin:
        return asinOfComplex(z);
      default:  // ElementaryAcos
        return acosOfComplex(z);
    }
  }
};

}  // namespace

int natives::computeTrigonometric(EngineContext* ctx, int selector, int reciprocal) {
  return elementary::applySelected<Trig, ElementarySin, ElementaryCos, ElementaryTan,
                                   ElementaryAsin, ElementaryAcos, ElementaryAtan, ElementarySinc>(
      ctx, selector, reciprocal);
}
