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

// ln(|x| + sqrt(x^2 - 1)) for |x| > 1, the magnitude of the imaginary part
// of asin and acos outside [-1, 1]. Written with |x| so that nothing cancels
// for large negative x, and with sqrt(|x| - 1) sqrt(|x| + 1) so that x^2
// does not overflow; equal to the ln|x +- sqrt(x^2 - 1)| of the textbook
// forms up to their sign.
double outsideLog(double x) {
  const double a = std::fabs(x);
  return std::log(a + std::sqrt(a - 1) * std::sqrt(a + 1));
}

// Real elements: asin(x) = +-pi/2 -+ i ln|x + sqrt(x^2 - 1)| and acos(x) =
// 0 or pi + i ... outside [-1, 1] (NaN included, which takes the branch of
// the negative numbers).
Complex asinOfReal(double x) {
  if (x >= -1 && x <= 1) return {std::asin(x), 0};
  const double l = outsideLog(x);
  return x > 0 ? Complex{HalfPi, -l} : Complex{-HalfPi, l};
}

Complex acosOfReal(double x) {
  if (x >= -1 && x <= 1) return {std::acos(x), 0};
  const double l = outsideLog(x);
  return x >= 0 ? Complex{0, l} : Complex{Pi, -l};
}

double sincOfReal(double x) {
  if (x == 0) return 1;
  const double p = Pi * x;
  return std::sin(p) / p;
}

// Complex elements by the library's principal functions. On the real axis
// the cuts of asin and acos are taken as for real elements (asin(2) has the
// imaginary part -1.3169..., asin(-2) +1.3169...) whatever the sign of the
// zero imaginary part: that of the side each real element belongs to.
Complex onRealAxisSide(Complex z) {
  if (z.im == 0) z.im = std::copysign(0.0, -z.re);
  return z;
}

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
  return elementary::viaLibrary([](std::complex<double> w) { return std::asin(w); },
                                onRealAxisSide(z));
}

Complex acosOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::acos(w); },
                                onRealAxisSide(z));
}

// An infinite part gives the limit +-pi/2 (acot of a complex zero needs it);
// on the imaginary axis beyond +-i the sign of the zero real part picks the
// side of the cut, as atan2(2x, 1 - x^2 - y^2) does.
Complex atanOfComplex(Complex z) {
  return elementary::viaLibrary([](std::complex<double> w) { return std::atan(w); }, z);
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
