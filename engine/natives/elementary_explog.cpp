// exp, expm1, log, log10, log1p, log2 and sqrt (computeExpLogSqrt), and
// reallog and realsqrt (computeRealLogSqrt), in place on the top value.
#include <cmath>

#include "engine/core/value_stack.h"
#include "engine/natives/elementary.h"
#include "engine/natives/elementary_complex.h"
#include "engine/natives/elementary_internal.h"
#include "engine/natives/scalar_functions.h"

using elementary::Complex;
using elementary::Infinity;
using elementary::TopArray;

namespace {

double expOf(double x) { return expOfReal(x); }

// e^x - 1 from e = exp(x) corrected by x / ln(e), which keeps the digits
// that e - 1 loses for small x. An exponential that overflows gives +Inf
// (the correction would make Inf/Inf); from about x = 703.8 the product
// (e - 1) x overflows first, and there e - 1 is e to every digit.
double expm1Of(double x) {
  const double e = expOf(x);
  if (e == Infinity) return Infinity;
  if (e - 1 == -1) return -1;
  if (e == 1) return x;
  const double product = (e - 1) * x;
  if (product == Infinity) return e - 1;
  return product / std::log(e);
}

// ln(1 + x) from u = 1 + x, corrected by x / (u - 1); +Inf stays +Inf.
double log1pOf(double x) {
  const double u = 1 + x;
  if (u == 1) return x;
  if (u == Infinity) return Infinity;
  return std::log(u) * x / (u - 1);
}

// True when the real element x has a complex result under selector S.
template <int S>
bool needsComplexResult(double x) {
  if constexpr (S == ExpLogLog || S == ExpLogLog10 || S == ExpLogLog2 || S == ExpLogSqrt)
    return !(x >= 0);  // negative numbers and NaN
  return false;
}

// The function of a real element (an imaginary part only where
// needsComplex holds).
template <int S>
Complex ofRealElement(double x) {
  switch (S) {
    case ExpLogExp:
      return {expOf(x), 0};
    case ExpLogExpm1:
      return {expm1Of(x), 0};
    case ExpLogLog1p:
      return {log1pOf(x), 0};
    case ExpLogLog:
      return x >= 0 ? Complex{std::log(x), 0} : Complex{std::log(-x), elementary::Pi};
    case ExpLogLog10:
      if (x >= 0) return {std::log(x) * elementary::Log10OfE, 0};
      return {std::log(-x) * elementary::Log10OfE, elementary::PiOverLn10};
    case ExpLogLog2:
      if (x >= 0) return {std::log(x) * elementary::InverseLn2, 0};
      return {std::log(-x) * elementary::InverseLn2, elementary::PiOverLn2};
    default:  // ExpLogSqrt
      return x >= 0 ? Complex{std::sqrt(x), 0} : Complex{0, std::sqrt(-x)};
  }
}

// e^x c for a finite c: beyond the overflow of e^x in two halves, so that a
// small c (a cosine near its zero) still gives the finite product.
double expTimes(double x, double c) {
  if (x < 709 || x == Infinity) return expOf(x) * c;
  const double h = std::exp(x / 2);
  return (h * c) * h;
}

// exp(x + iy); an imaginary part of 0 stays 0 even when exp(x) is infinite.
Complex complexExp(Complex z) {
  if (z.im == 0) return {expOf(z.re), z.im};
  return {expTimes(z.re, std::cos(z.im)), expTimes(z.re, std::sin(z.im))};
}

// e^z - 1 = (e^x cos y - 1) + i e^x sin y, the real part as
// expm1(x) cos y - 2 sin^2(y/2) so that small parts keep their digits at
// any y (exp(z) - 1 over log(exp(z)) is z's own expm1 only for |y| < pi).
Complex complexExpm1(Complex z) {
  if (!(z.re < 709)) {
    const Complex w = complexExp(z);
    return {w.re - 1, w.im};
  }
  const double h = std::sin(z.im / 2);
  return {std::expm1(z.re) * std::cos(z.im) - 2 * h * h,
          z.im == 0 ? z.im : expTimes(z.re, std::sin(z.im))};
}

// log(1 + z): near 0 the real part is log1p(2x + x^2 + y^2) / 2, the sum's
// terms formed without the rounding of 1 + x; elsewhere ln |1 + z|.
Complex complexLog1p(Complex z) {
  const double x = z.re, y = z.im;
  const double s = x * (2 + x) + y * y;
  const double re = std::fabs(s) < 0.5 ? 0.5 * std::log1p(s) : elementary::logMagnitude(1 + x, y);
  return {re, std::atan2(y, 1 + x)};
}

template <int S>
Complex ofComplexElement(Complex z) {
  switch (S) {
    case ExpLogExp:
      return complexExp(z);
    case ExpLogExpm1:
      return complexExpm1(z);
    case ExpLogLog1p:
      return complexLog1p(z);
    case ExpLogLog:
      return elementary::complexLog(z.re, z.im);
    case ExpLogLog10:
      return {elementary::Log10OfE * elementary::logMagnitude(z.re, z.im),
              elementary::Log10OfE * std::atan2(z.im, z.re)};
    case ExpLogLog2:
      return {elementary::InverseLn2 * elementary::logMagnitude(z.re, z.im),
              elementary::InverseLn2 * std::atan2(z.im, z.re)};
    default:  // ExpLogSqrt
      return elementary::complexSqrt(z.re, z.im);
  }
}

template <int S>
struct ExpLog {
  static bool needsComplex(double x) { return needsComplexResult<S>(x); }
  static Complex ofReal(double x) { return ofRealElement<S>(x); }
  static Complex ofComplex(Complex z) { return ofComplexElement<S>(z); }
};

template <int S>
int run(EngineContext* ctx) {
  return elementary::applyInPlace<ExpLog<S>>(ctx);
}

}  // namespace

int natives::computeExpLogSqrt(EngineContext* ctx, int selector) {
  switch (selector) {
    case ExpLogExp:
      return run<ExpLogExp>(ctx);
    case ExpLogExpm1:
      return run<ExpLogExpm1>(ctx);
    case ExpLogLog:
      return run<ExpLogLog>(ctx);
    case ExpLogLog10:
      return run<ExpLogLog10>(ctx);
    case ExpLogLog1p:
      return run<ExpLogLog1p>(ctx);
    case ExpLogLog2:
      return run<ExpLogLog2>(ctx);
    case ExpLogSqrt:
      return run<ExpLogSqrt>(ctx);
    default:
      return ErrorIllegal;
  }
}

int natives::computeRealLogSqrt(EngineContext* ctx, int selector) {
  if (selector != ExpLogLog && selector != ExpLogSqrt) return ErrorIllegal;
  TopArray a;
  int st = elementary::readTopArray(ctx, &a);
  if (st) return st;
  if (a.im) {
    st = dropImaginaryPart(ctx);
    if (st) return toNativeStatus(st);
  }
  for (int i = 0; i < a.count; i++)
    a.re[i] = selector == ExpLogLog ? std::log(a.re[i]) : std::sqrt(a.re[i]);
  return StatusOk;
}
