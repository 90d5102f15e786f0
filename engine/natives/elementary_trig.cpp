// sin, cos, tan, their reciprocals sec, csc, cot, the inverses asin, acos,
// atan, asec, acsc, acot, and sinc, in place on the top value.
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

// Complex elements z = x + iy, with e = exp(y).
Complex sinOfComplex(Complex z) {
  const double e = std::exp(z.im);
  return {std::sin(z.re) * (e + 1 / e) / 2, std::cos(z.re) * (e - 1 / e) / 2};
}

Complex cosOfComplex(Complex z) {
  const double e = std::exp(z.im);
  return {std::cos(z.re) * (e + 1 / e) / 2, std::sin(z.re) * (1 / e - e) / 2};
}

// tan z tends to +i as y grows and to -i as y falls: an exponential that
// overflows or underflows gives that limit rather than Inf/Inf.
Complex tanOfComplex(Complex z) {
  const double e = std::exp(z.im);
  if (e == Infinity) return {0, 1};
  if (e == 0) return {0, -1};
  const double c = e + 1 / e;
  const double s = e - 1 / e;
  const double sx = std::sin(z.re);
  const double cx = std::cos(z.re);
  return elementary::divideSmith({sx * c, cx * s}, {cx * c, -sx * s});
}

Complex sincOfComplex(Complex z) {
  const Complex p = {Pi * z.re, Pi * z.im};
  const double m2 = p.re * p.re + p.im * p.im;
  if (m2 == 0) return {1, 0};
  return elementary::multiply(sinOfComplex(p), {p.re / m2, -p.im / m2});
}

// arg(v) - i ln|v|: the -i ln(v) that ends asin and acos.
Complex minusILog(Complex v) {
  return {std::atan2(v.im, v.re), -std::log(elementary::magnitude(v.re, v.im))};
}

// sqrt(1 - z^2).
Complex sqrtOneMinusSquare(Complex z) {
  return elementary::complexSqrt(1 - z.re * z.re + z.im * z.im, -2 * z.re * z.im);
}

// -i ln(iz + sqrt(1 - z^2)).
Complex asinOfComplex(Complex z) {
  const Complex s = sqrtOneMinusSquare(z);
  return minusILog({-z.im + s.re, z.re + s.im});
}

// -i ln(z + i sqrt(1 - z^2)).
Complex acosOfComplex(Complex z) {
  const Complex s = sqrtOneMinusSquare(z);
  return minusILog({z.re - s.im, z.im + s.re});
}

// An infinite part gives the limit +-pi/2 (the formula would give NaN from
// Inf - Inf), as acot of a complex zero needs.
Complex atanOfComplex(Complex z) {
  const double x = z.re;
  const double y = z.im;
  if (std::isinf(x) || std::isinf(y)) return {std::copysign(HalfPi, x), std::copysign(0.0, y)};
  const double q = 1 - x * x - y * y;
  const double im = (std::log((1 + y) * (1 + y) + x * x) - std::log(q * q + 4 * x * x) / 2) / 2;
  return {std::atan2(2 * x, q) / 2, im};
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

int computeTrigonometric(EngineContext* ctx, int selector, int reciprocal) {
  return elementary::applySelected<Trig, ElementarySin, ElementaryCos, ElementaryTan,
                                   ElementaryAsin, ElementaryAcos, ElementaryAtan, ElementarySinc>(
      ctx, selector, reciprocal);
}
