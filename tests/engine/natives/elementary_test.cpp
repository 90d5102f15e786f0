/*
 * Drives the elementary math natives through an engine value stack and compares what they leave
 * there with expected numbers. An operand is pushed, the native is called through a uniform
 * callable, and the result is read from the top of the stack with its class, shape, real and
 * imaginary parts. Most tests feed tables of rows through one shared checker; others compare with
 * std::complex at sample points, or snapshot the stack to show that a refused call changed
 * nothing. Two tests deal with a full data stack, and compile-time checks at the end fix the
 * signatures of the natives.
 */
#include "engine/natives/elementary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/value_stack.h"
#include "engine/natives/rounding.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace elementary_test {

using namespace natives;

using Op = std::function<int(EngineContext*)>;
using Cx = std::complex<double>;

constexpr double Pi = 3.141592653589793;
constexpr double HalfPi = 1.5707963267948966;
// ln(2 + sqrt(3)): the imaginary part of asin(2), acos(2), acosh(-2) ...
constexpr double LnTwoPlusRoot3 = 1.3169578969248166;

// These factories bind the selector, so natives with different signatures fit the single Op type
// that the tables store. The selector is a character passed as an int.
Op expLog(int s) {
  return [s](EngineContext* c) { return computeExpLogSqrt(c, s); };
}
Op realLogSqrt(int s) {
  return [s](EngineContext* c) { return computeRealLogSqrt(c, s); };
}
// A nonzero r asks for the reciprocal function. With a lower-case selector the result is inverted,
// so trig('c', 1) is sec; with an upper-case one the argument is, so trig('C', 1) at 2 is
// acos(0.5).
Op trig(int s, int r = 0) {
  return [s, r](EngineContext* c) { return computeTrigonometric(c, s, r); };
}
Op hyp(int s, int r = 0) {
  return [s, r](EngineContext* c) { return computeHyperbolic(c, s, r); };
}
// The parameter type picks the overload: abs also names C library functions, and native(abs)
// resolves to the one that takes an EngineContext*.
Op native(int (*f)(EngineContext*)) { return f; }
Op rounding(int s) {
  return [s](EngineContext* c) { return roundToInteger(c, s); };
}

// Equal within a relative 1e-14 (an absolute 1e-14 near zero); NaN matches
// NaN and infinities must be equal.
bool near(double actual, double expected) {
  if (std::isnan(expected)) return std::isnan(actual);
  // Infinities need their own test because Inf - Inf is NaN, which would fail the comparison below
  // even for a correct result.
  if (std::isinf(expected)) return actual == expected;
  // The bound scales only above 1: an expected 1e200 allows 1e186, while an expected 1e-8 still
  // allows 1e-14. Checks of relative accuracy near zero therefore need their own comparison, and
  // so do checks of the sign of a zero, since -0.0 and 0 pass as equal.
  return std::fabs(actual - expected) <= 1e-14 * std::fmax(1, std::fabs(expected));
}

// GoogleTest builds a new fixture for each test, so every test starts with its own host and values
// left on the stack don't reach the next one.
class Elementary : public ::testing::Test {
 protected:
  Elementary() : host(1 << 16) {}
  EngineContext* ctx() { return host.ctx(); }
  // Pushes a 1 x n double row (complex when im is given), applies op and
  // reads the value left on top.
  Value apply(const Op& op, const Reals& re, const Reals& im = {}) {
    // EXPECT is used because ASSERT needs a function returning void. The result is not popped, so
    // repeated calls in one test pile their results up on the stack.
    EXPECT_EQ(pushRow(ctx(), "double", re, im), 0);
    EXPECT_EQ(op(ctx()), 0);
    return readValue(ctx());
  }
  TestHost host;
};

// One element in, one element out; expectIm empty means a real result.
struct Case {
  const char* name;
  Op op;
  // An empty im pushes a real row, while {0} pushes a complex element with a zero imaginary part.
  // The two can give different results: asin of a real 2 and of 2+0i have imaginary parts of
  // opposite sign.
  Reals re, im;
  // One element that needs a complex result turns the whole row complex, so the others are listed
  // with imaginary part 0: sqrt of [4 -9] expects re {2, 0} and im {0, 3}.
  Reals expectRe, expectIm;
};

// The caller supplies run, which turns a case into a value. A failed ASSERT returns from this
// function and skips the remaining cases, but the calling test goes on.
void checkCases(const std::vector<Case>& cases, const std::function<Value(const Case&)>& run) {
  for (const Case& c : cases) {
    Value v = run(c);
    ASSERT_EQ(v.cls, "double") << c.name;
    // The sizes must agree before the loop, which indexes both vectors by the expected count.
    ASSERT_EQ(v.re.size(), c.expectRe.size()) << c.name;
    EXPECT_EQ(v.complex(), !c.expectIm.empty()) << c.name;
    for (size_t i = 0; i < c.expectRe.size(); i++) {
      EXPECT_TRUE(near(v.re[i], c.expectRe[i])) << c.name << " re[" << i << "] = " << v.re[i];
      // A real/complex mismatch has already been reported above; this guard keeps the loop from
      // indexing an empty imaginary vector after it.
      if (v.complex() && !c.expectIm.empty()) {
        EXPECT_TRUE(near(v.im[i], c.expectIm[i])) << c.name << " im[" << i << "] = " << v.im[i];
      }
    }
  }
}

// ---- abs, angle, sign ----

TEST_F(Elementary, PartsOfNumbers) {
  // The square of 1e200 overflows a double, so a modulus taken as sqrt(re^2 + im^2) would be Inf.
  // The rows with this magnitude expect finite results, such as 1.414e200 for abs.
  const double big = 1e200;
  // NaN is handled differently by each native: abs keeps it, angle gives 0 and sign gives -1. The
  // second angle row shows that -1+0i gives Pi, as a real -1 does.
  const std::vector<Case> cases = {
      {"abs -3", native(abs), {-3, 2}, {}, {3, 2}, {}},
      {"abs 3+4i", native(abs), {3, -1e200}, {4, 1e200}, {5, 1.4142135623730951e200}, {}},
      {"abs NaN+0i", native(abs), {NaN}, {0}, {NaN}, {}},
      {"abs Inf+Inf i", native(abs), {Inf, -Inf}, {Inf, 1}, {Inf, Inf}, {}},
      {"angle", native(angle), {-1, 0, NaN, 2}, {}, {Pi, 0, Pi, 0}, {}},
      {"angle complex", native(angle), {1, -1}, {1, 0}, {Pi / 4, Pi}, {}},
      {"sign", native(sign), {-0.0, NaN, 5, -2}, {}, {0, -1, 1, -1}, {}},
      {"sign complex",
       native(sign),
       {3, 0, big, 0},
       {4, 0, 0, -big},
       {0.6, 0, 1, 0},
       {0.8, 0, 0, -1}},
  };
  checkCases(cases, [&](const Case& c) { return apply(c.op, c.re, c.im); });
}

// ---- rounding ----

TEST_F(Elementary, Rounding) {
  const double big = 4503599627370497;  // 2^52 + 1: the sum x + 0.5 would round up
  // Halves go up, not away from zero: 2.5 gives 3 but -2.5 gives -2. 0.49999999999999994 is the
  // largest double below 0.5; adding 0.5 to it rounds to 1, so floor(x + 0.5) would return 1 where
  // 0 is expected. Complex values are rounded part by part: floor of 1.5-2.5i is 1-3i.
  const std::vector<Case> cases = {
      {"round",
       rounding('r'),
       {2.5, -2.5, -0.4, 0.49999999999999994, big, -big, Inf},
       {},
       {3, -2, 0, 0, big, -big, Inf},
       {}},
      {"fix", rounding('t'), {-2.7, 2.7, NaN}, {}, {-2, 2, NaN}, {}},
      {"floor", rounding('f'), {1.5, -0.5}, {-2.5, 3}, {1, -1}, {-3, 3}},
      {"ceil", rounding('c'), {1.5, -0.5}, {-2.5, 3.2}, {2, -0.0}, {-2, 4}},
  };
  checkCases(cases, [&](const Case& c) { return apply(c.op, c.re, c.im); });

  // Toward zero keeps the sign of a negative fraction; round gives +0.
  Value v = apply(rounding('t'), {-0.5});
  // The sign bit is read directly because the table comparison accepts -0.0 for 0.
  EXPECT_TRUE(v.re[0] == 0 && std::signbit(v.re[0]));
  v = apply(rounding('r'), {-0.4, -0.0});
  EXPECT_FALSE(std::signbit(v.re[0]));
  EXPECT_FALSE(std::signbit(v.re[1]));
}

// ---- exponentials, logarithms and square roots ----

TEST_F(Elementary, ExpLogSqrtOfReals) {
  // A NaN follows the pattern of a negative element and makes the row complex: sqrt gives 0 + NaN
  // i and log gives NaN + Pi i. For log10 and log2 the imaginary part Pi is divided by ln 10 or ln
  // 2, hence 1.364 and 4.532. log1p differs from log: below -1 a real argument gives a real NaN.
  const std::vector<Case> cases = {
      {"sqrt [4 -9]", expLog('s'), {4, -9}, {}, {2, 0}, {0, 3}},
      {"sqrt NaN", expLog('s'), {NaN}, {}, {0}, {NaN}},
      {"sqrt", expLog('s'), {2, 0, Inf}, {}, {std::sqrt(2.0), 0, Inf}, {}},
      {"log -1", expLog('l'), {-1, 1}, {}, {0, 0}, {Pi, 0}},
      {"log 0", expLog('l'), {0, Inf}, {}, {-Inf, Inf}, {}},
      {"log NaN", expLog('l'), {NaN}, {}, {NaN}, {Pi}},
      {"log10 -100", expLog('1'), {-100, 1000}, {}, {2, 3}, {1.3643763538418412, 0}},
      {"log2 8", expLog('2'), {8, -0.5}, {}, {3, -1}, {0, 4.532360141827194}},
      {"exp", expLog('e'), {0, 1, Inf, -Inf, NaN}, {}, {1, std::exp(1.0), Inf, 0, NaN}, {}},
      {"expm1",
       expLog('E'),
       {1e-20, -800, NaN, 1, Inf, 710},
       {},
       {1e-20, -1, NaN, std::expm1(1.0), Inf, Inf},
       {}},
      {"log1p",
       expLog('L'),
       {1e-20, -2, -1, 1, Inf},
       {},
       {1e-20, NaN, -Inf, std::log(2.0), Inf},
       {}},
  };
  checkCases(cases, [&](const Case& c) { return apply(c.op, c.re, c.im); });
}

TEST_F(Elementary, ExpLogSqrtOfComplexValues) {
  // These rows sit where plain formulas break down. For exp(Inf+0i), Inf * sin(0) would be NaN,
  // yet the imaginary part must be 0. For log of 1e300+1e300i the squared modulus overflows, yet
  // the logarithm is finite.
  const std::vector<Case> cases = {
      {"sqrt -4+0i", expLog('s'), {-4, 0}, {0, 0}, {0, 0}, {2, 0}},
      {"sqrt 3+4i", expLog('s'), {3, 3}, {4, -4}, {2, 2}, {1, -1}},
      {"log -1+0i",
       expLog('l'),
       {-1, 1e300},
       {0, 1e300},
       {0, std::log(1e300 * std::sqrt(2.0))},
       {Pi, Pi / 4}},
      {"exp Inf+0i", expLog('e'), {Inf, 0}, {0, Pi}, {Inf, -1}, {0, std::sin(Pi)}},
      {"expm1 tiny", expLog('E'), {1e-20, 0, -800}, {0, 1e-20, 0}, {1e-20, 0, -1}, {0, 1e-20, 0}},
      {"log1p tiny", expLog('L'), {1e-20, 0}, {0, 1e-20}, {1e-20, 0}, {0, 1e-20}},
  };
  checkCases(cases, [&](const Case& c) { return apply(c.op, c.re, c.im); });

  // Away from special points the complex functions agree with std::complex.
  const std::vector<Cx> points = {{0.5, 0.3}, {-1.2, 0.7}, {2, -1.5}, {-0.3, -2.2}, {3, 0.01}};
  struct Reference {
    int selector;
    Cx (*f)(Cx);
  };
  // The references for 'E' and 'L' lose digits for tiny z through the subtraction of, or addition
  // to, 1. They serve here because the sample points have a modulus above 0.5; tiny arguments
  // belong in the table above.
  const Reference refs[] = {
      {'e', [](Cx z) { return std::exp(z); }},
      {'E', [](Cx z) { return std::exp(z) - 1.0; }},
      {'l', [](Cx z) { return std::log(z); }},
      {'1', [](Cx z) { return std::log10(z); }},
      {'2', [](Cx z) { return std::log(z) / std::log(2.0); }},
      {'L', [](Cx z) { return std::log(1.0 + z); }},
      {'s', [](Cx z) { return std::sqrt(z); }},
  };
  for (const Reference& r : refs) {
    for (const Cx& z : points) {
      Value v = apply(expLog(r.selector), {z.real()}, {z.imag()});
      const Cx want = r.f(z);
      // The tolerance uses the modulus of the whole result, so a part much smaller than the other,
      // as at 3+0.01i, is not held to its own relative error.
      EXPECT_NEAR(v.re[0], want.real(), 1e-13 * std::abs(want)) << char(r.selector) << z;
      EXPECT_NEAR(v.im[0], want.imag(), 1e-13 * std::abs(want)) << char(r.selector) << z;
    }
  }
}

TEST_F(Elementary, RealLogAndSqrtStayReal) {
  // Unlike log and sqrt, these keep the result real: a negative element gives NaN rather than an
  // imaginary part. The imaginary part of the input is ignored, so realsqrt of 4+3i is 2 and
  // reallog of 1-7i is 0.
  const std::vector<Case> cases = {
      {"reallog", realLogSqrt('l'), {-1, 0, std::exp(2.0)}, {}, {NaN, -Inf, 2}, {}},
      {"realsqrt", realLogSqrt('s'), {-4, 9}, {}, {NaN, 3}, {}},
      {"realsqrt complex", realLogSqrt('s'), {4, -1}, {3, 5}, {2, NaN}, {}},
      {"reallog complex", realLogSqrt('l'), {1}, {-7}, {0}, {}},
  };
  checkCases(cases, [&](const Case& c) { return apply(c.op, c.re, c.im); });
}

// ---- trigonometric functions ----

TEST_F(Elementary, TrigonometricOfReals) {
  const double x = 0.7;
  // Real asin and acos turn complex outside [-1, 1], and asin does so for NaN too. The reciprocal
  // forms reverse the range: asec of 2 is acos(0.5) and real, while asec of 0.5 is acos(2), which
  // is 1.317i. sinc is sin(pi x) / (pi x), so 0.5 gives 1 / (Pi / 2) = 2 / Pi, and 0 gives the
  // limit 1.
  const std::vector<Case> cases = {
      {"sin cos tan", trig('s'), {x, 0}, {}, {std::sin(x), 0}, {}},
      {"cos", trig('c'), {x}, {}, {std::cos(x)}, {}},
      {"tan", trig('t'), {x}, {}, {std::tan(x)}, {}},
      {"sec 0", trig('c', 1), {0, x}, {}, {1, 1 / std::cos(x)}, {}},
      {"csc", trig('s', 1), {x}, {}, {1 / std::sin(x)}, {}},
      {"cot 0", trig('t', 1), {0, x}, {}, {Inf, 1 / std::tan(x)}, {}},
      {"acot 0", trig('T', 1), {0, 2}, {}, {HalfPi, std::atan(0.5)}, {}},
      {"atan", trig('T'), {1, -Inf}, {}, {Pi / 4, -HalfPi}, {}},
      {"asin 0.5 real", trig('S'), {0.5, -1}, {}, {std::asin(0.5), -HalfPi}, {}},
      {"asin 2", trig('S'), {2, 0.5}, {}, {HalfPi, std::asin(0.5)}, {-LnTwoPlusRoot3, 0}},
      {"asin -2", trig('S'), {-2}, {}, {-HalfPi}, {LnTwoPlusRoot3}},
      {"asin NaN", trig('S'), {NaN}, {}, {-HalfPi}, {NaN}},
      {"acos 2", trig('C'), {2}, {}, {0}, {LnTwoPlusRoot3}},
      {"acos -2", trig('C'), {-2, 0}, {}, {Pi, HalfPi}, {-LnTwoPlusRoot3, 0}},
      {"acos large", trig('C'), {-1e200}, {}, {Pi}, {-std::log(2e200)}},
      {"asec 2", trig('C', 1), {2, 0.5}, {}, {std::acos(0.5), 0}, {0, LnTwoPlusRoot3}},
      {"acsc 2", trig('S', 1), {2}, {}, {std::asin(0.5)}, {}},
      {"sinc", trig('n'), {0, 0.5, -Inf}, {}, {1, 2 / Pi, NaN}, {}},
  };
  checkCases(cases, [&](const Case& c) { return apply(c.op, c.re, c.im); });

  Value v = apply(trig('n'), {1});
  EXPECT_LT(std::fabs(v.re[0]), 1e-16);  // sin(pi)/pi, about 3.9e-17
}

TEST_F(Elementary, TrigonometricOfComplexValues) {
  // The points keep off both axes, so no reference value depends on the sign of a zero. Large
  // imaginary parts are left to the table below: cosh(800) overflows, yet tan(1+800i) must come
  // out as i rather than NaN.
  const std::vector<Cx> points = {{0.5, 0.3}, {-1.2, 0.7}, {2, -1.5}, {-0.3, -2.2}, {0.1, 0.05}};
  struct Reference {
    int selector, reciprocal;
    Cx (*f)(Cx);
  };
  const Reference refs[] = {
      {'s', 0, [](Cx z) { return std::sin(z); }},
      {'c', 0, [](Cx z) { return std::cos(z); }},
      {'t', 0, [](Cx z) { return std::tan(z); }},
      {'c', 1, [](Cx z) { return 1.0 / std::cos(z); }},
      {'s', 1, [](Cx z) { return 1.0 / std::sin(z); }},
      {'t', 1, [](Cx z) { return 1.0 / std::tan(z); }},
      {'S', 0, [](Cx z) { return std::asin(z); }},
      {'C', 0, [](Cx z) { return std::acos(z); }},
      {'T', 0, [](Cx z) { return std::atan(z); }},
      {'C', 1, [](Cx z) { return std::acos(1.0 / z); }},
      {'S', 1, [](Cx z) { return std::asin(1.0 / z); }},
      {'T', 1, [](Cx z) { return std::atan(1.0 / z); }},
      {'n', 0, [](Cx z) { return std::sin(Pi * z) / (Pi * z); }},
  };
  for (const Reference& r : refs) {
    for (const Cx& z : points) {
      Value v = apply(trig(r.selector, r.reciprocal), {z.real()}, {z.imag()});
      // Stops the test before v.im[0] is read from a result that has no imaginary parts.
      ASSERT_TRUE(v.complex());
      const Cx want = r.f(z);
      const double tol = 1e-12 * std::abs(want);
      EXPECT_NEAR(v.re[0], want.real(), tol) << char(r.selector) << r.reciprocal << z;
      EXPECT_NEAR(v.im[0], want.imag(), tol) << char(r.selector) << r.reciprocal << z;
    }
  }

  // Special points: a complex zero, the limits of tan for a large imaginary
  // part, sinc at 0 and the reciprocal of 0.
  const std::vector<Case> cases = {
      {"sinc 0+0i", trig('n'), {0}, {0}, {1}, {0}},
      {"tan large imag", trig('t'), {1, 1}, {800, -800}, {0, 0}, {1, -1}},
      {"acot 0+0i", trig('T', 1), {0}, {0}, {HalfPi}, {0}},
      // On the cut the sign of the zero imaginary part picks the side (the
      // limit from above for +0); a real 2 takes the real-element rule.
      {"asin 2+0i",
       trig('S'),
       {2, 2},
       {0, -0.0},
       {HalfPi, HalfPi},
       {LnTwoPlusRoot3, -LnTwoPlusRoot3}},
  };
  checkCases(cases, [&](const Case& c) { return apply(c.op, c.re, c.im); });
}

// ---- hyperbolic functions ----

TEST_F(Elementary, HyperbolicOfReals) {
  const double x = 0.7;
  // Real acosh turns complex below 1 and atanh outside [-1, 1]; atanh at exactly 1 and -1 stays
  // real and infinite. For acosh of -2 the expected real part is negative, -1.317 + Pi i, where
  // the principal value has +1.317. The 1e200 rows expect ln(2e200), although x^2 overflows.
  const std::vector<Case> cases = {
      {"sinh", hyp('s'), {x, Inf}, {}, {std::sinh(x), Inf}, {}},
      {"cosh", hyp('c'), {x, -1000}, {}, {std::cosh(x), Inf}, {}},
      {"tanh", hyp('t'), {x, 1000, -1000, Inf}, {}, {std::tanh(x), 1, -1, 1}, {}},
      {"sech csch coth", hyp('c', 1), {x}, {}, {1 / std::cosh(x)}, {}},
      {"csch", hyp('s', 1), {x}, {}, {1 / std::sinh(x)}, {}},
      {"coth 0", hyp('t', 1), {0, x}, {}, {Inf, 1 / std::tanh(x)}, {}},
      {"asinh",
       hyp('S'),
       {2, -2, 1e200},
       {},
       {std::asinh(2.0), -std::asinh(2.0), std::log(2e200)},
       {}},
      {"acosh", hyp('C'), {2, 1, 1e200}, {}, {std::acosh(2.0), 0, std::log(2e200)}, {}},
      {"acosh 0", hyp('C'), {0, 2}, {}, {0, std::acosh(2.0)}, {HalfPi, 0}},
      {"acosh -2", hyp('C'), {-2, -1}, {}, {-LnTwoPlusRoot3, 0}, {Pi, Pi}},
      {"atanh", hyp('T'), {1, -1, 0.5}, {}, {Inf, -Inf, std::atanh(0.5)}, {}},
      {"atanh 2",
       hyp('T'),
       {2, -2},
       {},
       {0.5493061443340549, -0.5493061443340549},
       {HalfPi, HalfPi}},
      {"asech", hyp('C', 1), {0.5, 2}, {}, {std::acosh(2.0), 0}, {0, std::acos(0.5)}},
      {"acsch", hyp('S', 1), {0.5}, {}, {std::asinh(2.0)}, {}},
      {"acoth 2", hyp('T', 1), {2}, {}, {std::atanh(0.5)}, {}},
  };
  checkCases(cases, [&](const Case& c) { return apply(c.op, c.re, c.im); });

  Value v = apply(hyp('S'), {-1e-10});
  // A tighter bound than the tables use: 1e-16 against 1e-10 still checks about six digits, where
  // 1e-14 would check only four.
  EXPECT_NEAR(v.re[0], -1e-10, 1e-16);
}

// Near 0 the log formulas lose every digit (1 + 1e-17 is 1); the results
// stay within a few ulps of values computed in higher precision.
TEST_F(Elementary, InverseHyperbolicKeepTheirDigitsNearZero) {
  // For arguments up to 1e-8 the expected result is x itself: the next term of asinh, x^3 / 6, is
  // about 1.7e-25 at 1e-8, which is less than half an ulp.
  const struct {
    double x, asinh, atanh;
  } cases[] = {
      {0, 0, 0},
      {1e-300, 1e-300, 1e-300},
      {1e-17, 1e-17, 1e-17},
      {1e-15, 1e-15, 1e-15},
      {1e-8, 1e-8, 1e-8},
      {0.5, 0.48121182505960347, 0.5493061443340549},
  };
  // Hides the namespace-level near, whose absolute bound would accept 0 for 1e-17. Here the bound
  // is four ulps of the wanted value; for a wanted 0 the ulp is the smallest subnormal, so in
  // effect the result must be 0.
  auto near = [](double got, double want) {
    const double ulp = std::nextafter(std::fabs(want), Inf) - std::fabs(want);
    return std::fabs(got - want) <= 4 * ulp;
  };
  for (const auto& c : cases) {
    // Both functions are odd, so the negative argument expects the negated value. The negative
    // side is also where x + sqrt(x^2 + 1) subtracts nearly equal numbers once |x| is large.
    for (double sign : {1.0, -1.0}) {
      const double x = sign * c.x;
      Value s = apply(hyp('S'), {x});
      Value t = apply(hyp('T'), {x});
      EXPECT_TRUE(near(s.re[0], sign * c.asinh)) << "asinh " << x << " " << s.re[0];
      EXPECT_TRUE(near(t.re[0], sign * c.atanh)) << "atanh " << x << " " << t.re[0];
      EXPECT_FALSE(t.complex()) << x;
    }
  }
}

TEST_F(Elementary, HyperbolicOfComplexValues) {
  // All real parts are positive because acosh may differ from std::acosh in the left half-plane.
  // 1/z keeps the sign of the real part, so the reciprocal rows stay in the right half-plane too.
  const std::vector<Cx> points = {{0.5, 0.3}, {1.2, 0.7}, {2, -1.5}, {0.3, -2.2}, {0.1, 0.05}};
  struct Reference {
    int selector, reciprocal;
    Cx (*f)(Cx);
  };
  const Reference refs[] = {
      {'s', 0, [](Cx z) { return std::sinh(z); }},
      {'c', 0, [](Cx z) { return std::cosh(z); }},
      {'t', 0, [](Cx z) { return std::tanh(z); }},
      {'c', 1, [](Cx z) { return 1.0 / std::cosh(z); }},
      {'s', 1, [](Cx z) { return 1.0 / std::sinh(z); }},
      {'t', 1, [](Cx z) { return 1.0 / std::tanh(z); }},
      {'S', 0, [](Cx z) { return std::asinh(z); }},
      {'C', 0, [](Cx z) { return std::acosh(z); }},
      {'T', 0, [](Cx z) { return std::atanh(z); }},
      {'S', 1, [](Cx z) { return std::asinh(1.0 / z); }},
      {'C', 1, [](Cx z) { return std::acosh(1.0 / z); }},
      {'T', 1, [](Cx z) { return std::atanh(1.0 / z); }},
  };
  for (const Reference& r : refs) {
    for (const Cx& z : points) {
      Value v = apply(hyp(r.selector, r.reciprocal), {z.real()}, {z.imag()});
      ASSERT_TRUE(v.complex());
      const Cx want = r.f(z);
      const double tol = 1e-12 * std::abs(want);
      EXPECT_NEAR(v.re[0], want.real(), tol) << char(r.selector) << r.reciprocal << z;
      EXPECT_NEAR(v.im[0], want.imag(), tol) << char(r.selector) << r.reciprocal << z;
    }
  }

  // acosh takes sqrt(z^2 - 1), not the principal sqrt(z - 1) sqrt(z + 1), so
  // in the left half-plane it may give the other inverse: check cosh(result).
  for (const Cx& z : std::vector<Cx>{{-1.2, 0.7}, {-2, -1.5}, {-0.3, 0.2}}) {
    Value v = apply(hyp('C'), {z.real()}, {z.imag()});
    // cosh is even and has period 2 pi i, so w, -w and their shifts by that period all map back to
    // z. The check accepts whichever inverse was chosen.
    const Cx back = std::cosh(Cx(v.re[0], v.im[0]));
    EXPECT_NEAR(back.real(), z.real(), 1e-12) << z;
    EXPECT_NEAR(back.imag(), z.imag(), 1e-12) << z;
  }

  // tanh(800+i) must reach 1 although sinh and cosh overflow there. acoth(0+0i) is atanh at
  // infinity, which has real part 0 and imaginary part Pi / 2.
  const std::vector<Case> cases = {
      {"tanh large real", hyp('t'), {800, -800}, {1, 1}, {1, -1}, {0, 0}},
      {"atanh 0.5+0i", hyp('T'), {0.5}, {0}, {std::atanh(0.5)}, {0}},
      {"acoth 0+0i", hyp('T', 1), {0}, {0}, {0}, {HalfPi}},
  };
  checkCases(cases, [&](const Case& c) { return apply(c.op, c.re, c.im); });
}

// ---- branch cuts ----

// On every cut a point whose zero part carries a sign takes the value of
// the side it names: f(x + 0i) is the limit of f(x + iy) as y falls to 0
// from above and f(x - 0i) the limit from below (the conjugate, for the
// cuts of the real axis); on the cuts of the imaginary axis the sign of a
// zero real part does the same.
TEST_F(Elementary, ZeroSignsPickTheSideOfEveryCut) {
  struct Cut {
    const char* name;
    Op op;
    // Tells which part holds the signed zero: the real part when true, the imaginary part when
    // false. The entries in points fill the other part.
    bool imaginaryAxis;
    std::vector<double> points;  // the other part of the points on the cut
  };
  // The points lie strictly inside each cut. log1p needs values below -1, where 1 + z is negative;
  // asin, acos and atanh are cut beyond 1 and -1, atan and asinh beyond i and -i, and acosh
  // everywhere below 1 on the real axis, hence its point at 0.5.
  const Cut cuts[] = {
      {"sqrt", expLog('s'), false, {-0.5, -2, -1e300}},
      {"log", expLog('l'), false, {-0.5, -2, -1e300}},
      {"log10", expLog('1'), false, {-0.5, -2}},
      {"log1p", expLog('L'), false, {-1.5, -3}},
      {"asin", trig('S'), false, {2, -2, 1e300}},
      {"acos", trig('C'), false, {2, -2, -1e300}},
      {"atan", trig('T'), true, {2, -2, 1e300}},
      {"asinh", hyp('S'), true, {2, -2, 1e300}},
      {"acosh", hyp('C'), false, {0.5, -0.5, -2, -1e300}},
      {"atanh", hyp('T'), false, {2, -2, 1e300}},
  };
  for (const Cut& c : cuts) {
    for (double p : c.points) {
      for (double side : {1.0, -1.0}) {
        // The point on the cut, and one just off it on the side named.
        const double zero = std::copysign(0.0, side), off = side * 1e-300;
        Value on = c.imaginaryAxis ? apply(c.op, {zero}, {p}) : apply(c.op, {p}, {zero});
        Value near = c.imaginaryAxis ? apply(c.op, {off}, {p}) : apply(c.op, {p}, {off});
        ASSERT_TRUE(on.complex() && near.complex()) << c.name;
        // The 1e-280 covers parts whose limit is 0, where a relative bound is useless: for sqrt at
        // -0.5 the neighbour's real part is about 7e-301 and the value on the cut has 0.
        EXPECT_NEAR(on.re[0], near.re[0], 1e-14 * std::fabs(near.re[0]) + 1e-280)
            << c.name << " at " << p << " side " << side;
        EXPECT_NEAR(on.im[0], near.im[0], 1e-14 * std::fabs(near.im[0]) + 1e-280)
            << c.name << " at " << p << " side " << side;
      }
    }
  }
}

// ---- atan2 ----

TEST_F(Elementary, Atan2) {
  ASSERT_EQ(pushRow(ctx(), "double", {1, -1}), 0);
  ASSERT_EQ(pushScalar(ctx(), "double", -1), 0);
  const int32_t depth = ctx()->descTop;
  ASSERT_EQ(atan2(ctx()), 0);
  // A value takes three descriptor words, so two operands replaced by one result lower the top by
  // 3. The order is y first, then x.
  EXPECT_EQ(ctx()->descTop, depth - 3);
  Value v = readValue(ctx());
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  EXPECT_FALSE(v.complex());
  // The scalar x = -1 is used for both elements of y: atan2(1, -1) is 3 Pi / 4, and atan2(-1, -1)
  // is its negative.
  EXPECT_TRUE(near(v.re[0], 2.356194490192345));
  EXPECT_TRUE(near(v.re[1], -2.356194490192345));

  // Imaginary parts are ignored; an N-d shape is kept; zeros keep IEEE signs.
  ASSERT_EQ(pushArray(ctx(), "double", {1, 2, 2}, {0, -0.0, 1, 1}, {5, 5, 5, 5}), 0);
  ASSERT_EQ(pushArray(ctx(), "double", {1, 2, 2}, {-1, -1, 0, Inf}), 0);
  ASSERT_EQ(atan2(ctx()), 0);
  v = readValue(ctx());
  EXPECT_EQ(v.dims, (Dims{1, 2, 2}));
  EXPECT_FALSE(v.complex());
  // Compared exactly, element by element: atan2(0, -1) is Pi, atan2(-0, -1) is -Pi, atan2(1, 0) is
  // Pi / 2 and atan2(1, Inf) is 0.
  EXPECT_EQ(v.re, (Reals{Pi, -Pi, HalfPi, 0}));

  // A scalar with an empty value gives an empty value.
  ASSERT_EQ(pushScalar(ctx(), "double", 1), 0);
  ASSERT_EQ(pushArray(ctx(), "double", {0, 3}, {}), 0);
  ASSERT_EQ(atan2(ctx()), 0);
  v = readValue(ctx());
  EXPECT_TRUE(v.re.empty());
  EXPECT_EQ(v.cls, "double");
}

TEST_F(Elementary, Atan2Errors) {
  struct ErrorCase {
    const char* yClass;
    Dims yDims;
    const char* xClass;
    Dims xDims;
    int status;
  };
  // Status 46 rejects an operand that is not double, even when both have the same class; 20
  // rejects shapes that differ when neither is a scalar. That includes a 1 x 2 row with an empty 0
  // x 0 value.
  const ErrorCase cases[] = {
      {"int8", {1, 1}, "int8", {1, 1}, 46},     {"double", {1, 2}, "single", {1, 1}, 46},
      {"char", {1, 1}, "double", {1, 1}, 46},   {"double", {1, 3}, "double", {3, 1}, 20},
      {"double", {1, 2}, "double", {0, 0}, 20},
  };
  for (const ErrorCase& c : cases) {
    const int32_t base = ctx()->descTop;
    Reals y(size_t(c.yDims[0] * c.yDims[1]), 1.0), x(size_t(c.xDims[0] * c.xDims[1]), 2.0);
    ASSERT_EQ(pushArray(ctx(), c.yClass, c.yDims, y), 0);
    ASSERT_EQ(pushArray(ctx(), c.xClass, c.xDims, x), 0);
    const std::vector<uint64_t> before = snapshotTop(ctx(), 2);
    EXPECT_EQ(atan2(ctx()), c.status) << c.yClass << " " << c.xClass;
    // A refused call must leave both operands as they were, so the snapshot covers two values.
    EXPECT_EQ(snapshotTop(ctx(), 2), before);
    // The count comes from the descriptor depth, three words per value, so the stack returns to
    // base even if the call left an unexpected number of values.
    popValues(ctx(), (ctx()->descTop - base) / 3);
  }
}

// ---- shapes, errors and overflow common to every one-argument native ----

struct Native {
  const char* name;
  Op op;
};

// A native added here is covered by both tests that loop over this list. The trigonometric and
// hyperbolic families are represented by a selection of selectors.
std::vector<Native> allOneArgumentNatives() {
  return {{"abs", native(abs)},
          {"angle", native(angle)},
          {"sign", native(sign)},
          {"fix", rounding('t')},
          {"floor", rounding('f')},
          {"ceil", rounding('c')},
          {"round", rounding('r')},
          {"exp", expLog('e')},
          {"expm1", expLog('E')},
          {"log", expLog('l')},
          {"log10", expLog('1')},
          {"log1p", expLog('L')},
          {"log2", expLog('2')},
          {"sqrt", expLog('s')},
          {"reallog", realLogSqrt('l')},
          {"realsqrt", realLogSqrt('s')},
          {"sin", trig('s')},
          {"sec", trig('c', 1)},
          {"asin", trig('S')},
          {"acot", trig('T', 1)},
          {"sinc", trig('n')},
          {"sinh", hyp('s')},
          {"coth", hyp('t', 1)},
          {"acosh", hyp('C')},
          {"asech", hyp('C', 1)},
          {"atanh", hyp('T')}};
}

TEST_F(Elementary, OtherClassesGiveWrongTypeUnchanged) {
  const char* classes[] = {"single", "int8", "uint16", "int64", "char", "logical"};
  for (const Native& n : allOneArgumentNatives()) {
    for (const char* cls : classes) {
      ASSERT_EQ(pushRow(ctx(), cls, {1, 0}), 0);
      // The snapshot must precede the call, since the test requires the rejected argument to be
      // unchanged and not merely the status to be 46.
      const std::vector<uint64_t> before = snapshotTop(ctx(), 1);
      EXPECT_EQ(n.op(ctx()), 46) << n.name << " " << cls;
      EXPECT_EQ(snapshotTop(ctx(), 1), before) << n.name << " " << cls;
      popValues(ctx(), 1);
    }
    ASSERT_EQ(pushCell(ctx(), {1, 1}, {2}), 0);
    EXPECT_EQ(n.op(ctx()), 46) << n.name << " cell";
    popValues(ctx(), 1);
    ASSERT_EQ(pushStruct(ctx(), {"a"}, {2}), 0);
    EXPECT_EQ(n.op(ctx()), 46) << n.name << " struct";
    popValues(ctx(), 1);
  }
}

TEST_F(Elementary, EmptyAndNdValuesKeepTheirShape) {
  for (const Native& n : allOneArgumentNatives()) {
    ASSERT_EQ(pushArray(ctx(), "double", {0, 3}, {}), 0);
    EXPECT_EQ(n.op(ctx()), 0) << n.name;
    Value v = readValue(ctx());
    EXPECT_EQ(v.cls, "double") << n.name;
    EXPECT_TRUE(v.re.empty()) << n.name;
    popValues(ctx(), 1);
  }
  // An N-d real value that needs complex results becomes an N-d complex one.
  ASSERT_EQ(pushArray(ctx(), "double", {1, 2, 2}, {4, -9, 0, -1}), 0);
  ASSERT_EQ(computeExpLogSqrt(ctx(), 's'), 0);
  Value v = readValue(ctx());
  EXPECT_EQ(v.dims, (Dims{1, 2, 2}));
  EXPECT_EQ(v.re, (Reals{2, 0, 0, 0}));
  EXPECT_EQ(v.im, (Reals{0, 3, 0, 1}));
  // abs of an N-d complex value becomes real and keeps its shape.
  ASSERT_EQ(computeExpLogSqrt(ctx(), 'e'), 0);
  // Reading a value does not pop it, so the calls chain on one value. The second element went from
  // -9 to 3i and then to exp(3i), whose modulus is 1; the first went from 4 to 2 and then to
  // exp(2).
  ASSERT_EQ(abs(ctx()), 0);
  v = readValue(ctx());
  EXPECT_EQ(v.dims, (Dims{1, 2, 2}));
  EXPECT_FALSE(v.complex());
  EXPECT_TRUE(near(v.re[0], std::exp(2.0)));
  EXPECT_TRUE(near(v.re[1], 1));
}

TEST_F(Elementary, UnknownSelectorIsIllegal) {
  ASSERT_EQ(pushScalar(ctx(), "double", 1), 0);
  // All five calls share one argument, and the final read shows that none of them altered it.
  // Selectors belong to their family: 'e' is valid for computeExpLogSqrt but not for
  // computeRealLogSqrt, and 'n' for the trigonometric native but not for the hyperbolic one.
  EXPECT_EQ(computeExpLogSqrt(ctx(), 'x'), 12);
  EXPECT_EQ(computeRealLogSqrt(ctx(), 'e'), 12);
  EXPECT_EQ(computeTrigonometric(ctx(), 'x', 0), 12);
  EXPECT_EQ(computeHyperbolic(ctx(), 'n', 0), 12);
  EXPECT_EQ(roundToInteger(ctx(), 'x'), 12);
  EXPECT_EQ(readValue(ctx()).re, (Reals{1}));
}

// A real value that turns complex needs room for its imaginary parts: when
// the data stack is full, nothing has changed yet, so the retry after growth
// computes from the original elements.
TEST_F(Elementary, OverflowLeavesTheArgumentForTheRetry) {
  // Each of these needs a complex result for the row below: sqrt and log because of -9, asin and
  // atanh because of 4, asec because 1/0.25 is 4, and acosh because 0.25 is below 1.
  const Op ops[] = {expLog('s'), expLog('l'), trig('S'), trig('C', 1), hyp('C'), hyp('T')};
  for (const Op& op : ops) {
    ASSERT_EQ(pushRow(ctx(), "double", {0.25, 4, -9, 0.5}), 0);
    const int32_t capacity = ctx()->dataCapacity;
    // Leaves a single unit of free data space, too little for four imaginary parts, so the call
    // must report overflow with status 3.
    ctx()->dataCapacity = ctx()->dataUsed + 1;
    const std::vector<uint64_t> before = snapshotTop(ctx(), 1);
    EXPECT_EQ(op(ctx()), 3);
    EXPECT_EQ(snapshotTop(ctx(), 1), before);
    // The real capacity has to be back before the next push, which would otherwise run out of room
    // itself.
    ctx()->dataCapacity = capacity;
    popValues(ctx(), 1);
  }
}

TEST(ElementaryGrowth, SqrtUnderTheGrowDriverMatchesOneRun) {
  TestHost host;  // the smallest block
  const int n = 400;
  Reals x(n);
  // Even i gives i^2 and odd i gives -(i^2), so the roots are exactly i or i times the imaginary
  // unit, and the check at the end can use equality.
  for (int i = 0; i < n; i++) x[size_t(i)] = i % 2 ? -double(i * i) : double(i * i);
  const int32_t base = host.ctx()->descTop;
  int status = host.run([&](EngineContext* c) {
    // The driver may call this again after growing the block, so anything left by an earlier
    // attempt is removed first. A failed push is returned as its status, which lets the driver
    // grow for that as well.
    popValues(c, (c->descTop - base) / 3);
    int st = pushRow(c, "double", x);
    return st ? st : computeExpLogSqrt(c, 's');
  });
  ASSERT_EQ(status, 0);
  // Shows that the block really grew; without this the test could pass without a retry having
  // taken place.
  EXPECT_GT(host.size(), EngineHeaderSize + EngineMinimumAreaBytes);
  Value v = readValue(host.ctx());
  ASSERT_TRUE(v.complex());
  for (int i = 0; i < n; i++) {
    EXPECT_EQ(v.re[size_t(i)], i % 2 ? 0 : i);
    EXPECT_EQ(v.im[size_t(i)], i % 2 ? i : 0);
  }
}

// The natives keep the plain signatures that the opcode table calls: each
// call below converts a native to the table's pointer type and does not
// compile when the signature differs.
template <typename Shape>
constexpr bool hasShape(Shape) {
  return true;
}
using Plain = int (*)(EngineContext*);
using Selected = int (*)(EngineContext*, int);
using WithFlag = int (*)(EngineContext*, int, int);
// The qualified names keep C library functions such as abs and atan2 out of the overload set.
static_assert(hasShape<Plain>(natives::abs) && hasShape<Plain>(natives::angle) &&
              hasShape<Plain>(natives::sign) && hasShape<Plain>(natives::atan2));
static_assert(hasShape<Selected>(natives::roundToInteger) &&
              hasShape<Selected>(natives::computeExpLogSqrt) &&
              hasShape<Selected>(natives::computeRealLogSqrt));
static_assert(hasShape<WithFlag>(natives::computeTrigonometric) &&
              hasShape<WithFlag>(natives::computeHyperbolic));

}  // namespace elementary_test
