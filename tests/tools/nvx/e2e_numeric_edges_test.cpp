// End-to-end: special, elementary and distribution functions where plausible
// wrong values once hid (huge shapes, tiny and huge parts, overflowing
// intermediates, subnormal quantiles, the edges of each law), each run
// through nvx with and without the LAPACK section. References: mpmath at
// 50 digits of the double arguments.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_engine_check.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e {
namespace e2e_numeric_edges_test {

class NumericEdges : public ::testing::TestWithParam<Near> {};

TEST_P(NumericEdges, MatchReferenceInBothModes) {
  const std::string program = nearProgram(GetParam());
  for (bool lapack : {true, false}) {
    const Outcome o = lapack ? runSource(program.c_str()) : runEngineOnly(program);
    EXPECT_EQ(withoutGrowthMessages(o.err), "") << (lapack ? "LAPACK" : "engine");
    EXPECT_EQ(o.out, "ok\n") << (lapack ? "LAPACK" : "engine");
  }
}

// The incomplete gamma function about x = a for shapes up to 1e17, where
// a + 1 rounds to a, and the chi-square law through it.
INSTANTIATE_TEST_SUITE_P(
    IncompleteGammaOfHugeShapes, NumericEdges,
    ::testing::Values(Near{"gammainc([1e16 1e15 1e17], [1e16 1e15 1e17])",
                           "[0.50000000132980760134 0.50000000420522087003 0.500000000420522087]",
                           1e-13, true},
                      Near{"cdf('chi2', 2e16, 2e16)", "0.50000000132980760134", 1e-13, true},
                      Near{"gammainc(1e14 + 1e7, 1e14)", "0.84134474606854335187", 1e-13, true}));

// Complex quotients by Smith's method: / and ./, \ and inv agree and stay in
// range where the quotient is; expm1 beyond |Im z| = pi.
INSTANTIATE_TEST_SUITE_P(
    ComplexQuotientsAndExpm1, NumericEdges,
    ::testing::Values(
        Near{"[(1e300+1e300i)/(1e300+1e300i), (1e300+1e300i)./(1e300+1e300i), 1e-200i/1e-200i]",
             "[1 1 1]", 0, false},
        Near{"[1/(1e-300+1e-300i), 1./(1e-300+1e-300i), (1e-300+1e-300i)\\1, "
             "inv(1e-300+1e-300i)]",
             "(5e299 - 5e299i) * [1 1 1 1]", 1e-15, true},
        Near{"[(2+3i)/(4-5i), (2+3i)./(4-5i)]", "(-7 + 22i) / 41 * [1 1]", 1e-15, true},
        Near{"[expm1(4i), expm1(1e-10 + 10i)]",
             "[-1.6536436208636119146 - 0.75680249530792825137i, "
             "-1.8390715291603596052 - 0.5440211109437719245i]",
             1e-15, true},
        Near{"expm1(-1e-20 + 7i)", "-0.24609774565669536187 + 0.65698659871878909039i", 1e-15,
             true}));

// Over the complex zero each part divides as over a real zero (the sign of
// the zero's real part gives the infinity's): / and ./, \ and inv, matrices
// over a scalar and singles agree with (1 + 1i)/0; a zero imaginary part of
// the dividend stays 0. Each row is [real parts; imaginary parts].
#define PARTS(q) "[real(" q "); imag(" q ")]"
INSTANTIATE_TEST_SUITE_P(
    QuotientsByTheComplexZero, NumericEdges,
    ::testing::Values(
        Near{PARTS("[(1+1i)/complex(0,0), (1+1i)./complex(0,0), "
                   "complex(0,0)\\(1+1i), complex(0,0).\\(1+1i), (1+1i)/0, "
                   "(1+1i)/complex(-0,0), (-2+3i)/complex(0,-0), (-2+3i)/complex(-0,-0)]"),
             "[Inf Inf Inf Inf Inf -Inf -Inf Inf; Inf Inf Inf Inf Inf -Inf Inf -Inf]", 0, false},
        Near{PARTS("[complex(0,0)/complex(0,0), (0+1i)/complex(0,0), "
                   "(0-1i)/complex(-0,0), (0+1i)/0, complex(-0,0)/complex(-0,0)]"),
             "[NaN NaN NaN NaN NaN; 0 Inf Inf Inf 0]", 0, false},
        Near{PARTS("[complex(Inf,1)/complex(0,0), complex(Inf,0)/complex(-0,0), "
                   "complex(-Inf,-Inf)/complex(0,0), complex(1,0)/complex(0,0), 1/complex(-0,0), "
                   "inv(complex(0,0))]"),
             "[Inf -Inf -Inf Inf -Inf Inf; Inf 0 -Inf 0 0 0]", 0, false},
        Near{PARTS("double([[1+1i -2]/complex(0,0), [1+1i -2]./complex(0,0), "
                   "complex(0,0)\\[1+1i -2], single(1+1i)/single(complex(0,0))])"),
             "[Inf -Inf Inf -Inf Inf -Inf Inf; Inf 0 Inf 0 Inf 0 Inf]", 0, false}));
#undef PARTS

// Small arguments keep their value; cosh and gamma past the overflow of an
// intermediate; gamma's signed zeros; mod of doubles by a correct formula;
// nthroot within an ulp or two.
INSTANTIATE_TEST_SUITE_P(
    SmallAndLargeArguments, NumericEdges,
    ::testing::Values(
        Near{"[sinh(1e-16) csch(1e-16) tanh(1e-10) sinh(1e-10) tanh(-3e-11)]",
             "[1e-16 1e16 1e-10 1.0000000000000000364e-10 -3e-11]", 1e-15, true},
        Near{"[sin(1e-20i) tan(1e-20i) asin(1e-20i) atan(1e-20i)]", "1e-20i * [1 1 1 1]", 1e-15,
             true},
        Near{"[sinh(1e-20+1e-20i) tanh(1e-20+1e-20i) asinh(1e-20+1e-20i) atanh(1e-20+1e-20i)]",
             "(1e-20 + 1e-20i) * [1 1 1 1]", 1e-15, true},
        Near{"cosh([710.3 -710.3])", "1.5077887555909710044e+308 * [1 1]", 1e-15, true},
        Near{"[gamma(0) gamma(-0) 1/gamma(Inf)]", "[Inf -Inf 0]", 0, false},
        Near{"gamma([-170.9999999 -171.0000001])",
             "[-8.0579050202822759128e-303 8.057896729372084188e-303]", 1e-14, true},
        Near{"[mod(1e-20, 3) mod(5, Inf) mod(0.1, 1e10) mod(-5, Inf) mod(5, -Inf) mod(-1e-20, 3)]",
             "[1e-20 5 0.1 Inf -Inf 3]", 0, false},
        Near{"[mod(5, -3) mod(-6, 3) mod(5.5, 2) mod(-5.5, 2) mod(5, 0) mod(5, NaN)]",
             "[-1 0 1.5 0.5 5 NaN]", 0, false},
        Near{"[mod(single(1e-20), single(3)) mod(single(0.1), single(1e10))]",
             "single([1e-20 0.1])", 0, false},
        Near{"[nthroot(1e-300, 3) nthroot(1e300, 3) nthroot(-1e-300, 3) nthroot(27, 3)]",
             "[1e-100 1e100 -1e-100 3]", 4.5e-16, true}));

// Distribution edges by their limits and in logarithms, and an inverse that
// reaches a subnormal quantile.
INSTANTIATE_TEST_SUITE_P(
    DistributionEdges, NumericEdges,
    ::testing::Values(
        Near{"[pdf('weib', 1e-310, 1, 2) pdf('weib', 1e-310, 1.5, 2) pdf('weib', 1e-300, 1.5, 2)]",
             "[0.5 5.303300858899098332e-156 5.3033008588991064995e-151]", 1e-13, true},
        Near{"[cdf('rayl', 2e160, 1e160) cdf('rayl', 2e-170, 1e-170) cdf('rayl', Inf, 1)]",
             "[0.86466471676338730811 0.86466471676338730811 1]", 1e-15, true},
        Near{"[cdf('half-normal', -1, 0.7) pdf('half-normal', -1, 0.7) pdf('rayl', Inf, 1)]",
             "[0 0 0]", 0, false},
        Near{"[pdf('norm', 0.5, 0, -1) cdf('norm', 0.5, 0, -1) pdf('f', NaN, 3, 7) "
             "cdf('exp', 1, -2) pdf('gamma', 1, -0.5, 1) icdf('norm', NaN)]",
             "NaN(1, 6)", 0, false},
        Near{"icdf('gamma', 2.949013689437667e-165, 0.5211711807273549, 0.8078560242187771)",
             "1.3003556300536058987e-316", 1e-323, false}));

// Densities whose prefactor underflowed before the division by x, the lognormal
// law where sigma x underflows, expm1 where its correction's product
// overflows, quotients by infinite divisors and the reciprocal functions
// beyond them, the logarithm near the unit circle, inverse functions at the
// ends of the range, and gamma at poles where Gamma(1 - x) overflows.
INSTANTIATE_TEST_SUITE_P(
    EndsOfTheRange, NumericEdges,
    ::testing::Values(
        Near{"[pdf('chi', 1e-200, 1) pdf('chi', 1e-200, 0.5) pdf('gamma', 1e-250, 1.5, 1) "
             "pdf('beta', 1e-200, 2, 3) pdf('chi2', 1e-300, 2.5) pdf('f', 1e-200, 4, 5) "
             "cdf('chi', 1e-200, 1)]",
             "[0.79788456080286535588 4.6386480428950042615e+99 1.1283791670955126044e-125 "
             "1.1999999999999999785e-199 4.6386480428950042491e-76 5.5999999999999998998e-200 "
             "7.978845608028653416e-201]",
             1e-13, true},
        Near{"[pdf('logn', 1e-320, 0, 1e-5) pdf('chi', 1e200, 3) pdf('gamma', 5e-324, 2, 3)]",
             "[0 0 0]", 0, false},
        Near{"[expm1(705) expm1(709.78) expm1(703.8)]",
             "[1.5052538330631940638e+306 1.7928227943945156209e+308 4.5337374197726953465e+305]",
             1e-14, true},
        Near{"[1/complex(Inf, Inf), complex(1, 2)./complex(-Inf, Inf), 3/complex(Inf, 0)]",
             "[0 0 0]", 0, false},
        Near{"[sec(complex(1, 720)) csc(complex(1, -720)) sech(complex(720, 1)) "
             "csch(complex(-720, 1))]",
             "2 * exp(-720) * [exp(1i) 1i * exp(-1i) exp(-1i) -exp(1i)]", 1e-322, false},
        Near{"[sech(720) csch(-720) sech(-750)]", "[2 * exp(-720), -2 * exp(-720), 0]", 1e-322,
             false},
        Near{"[sec(complex(1, 705)) csch(complex(705, 1))]", "2 * exp(-705) * [exp(1i) exp(-1i)]",
             1e-14, true},
        Near{"log(complex(1, 1e-10))", "5.0000000000000003643e-21 + 1.0000000000000000364e-10i",
             1e-15, true},
        Near{"[log(1.000000007825434 - 5.775197989512062e-09i), "
             "log2(1.000000007825434 - 5.775197989512062e-09i) * log(2)]",
             "(7.8254340645699632782e-9 - 5.7751979443186310182e-9i) * [1 1]", 1e-14, true},
        Near{"[acos(1e308) acsc(1e-310) asin(-1e308) asech(1e-310) acsch(-1e-310)]",
             "[709.889355822726016i, 1.5707963267948966192 - 714.49452600871411041i, "
             "-1.5707963267948966192 + 709.889355822726016i, 714.49452600871411041, "
             "-714.49452600871411041]",
             1e-15, true},
        Near{"[gamma(-1000) gamma(-999) gamma(-171) gamma(-170)]", "[-Inf Inf Inf -Inf]", 0, false},
        // Between the poles far out: zeros of the interval's sign, not NaN.
        Near{"1 ./ [gamma(-1000.5) gamma(-1e6 - 0.5) gamma(-1001.5) gamma(-2^51 - 0.5)]",
             "[-Inf -Inf Inf -Inf]", 0, false}));

// One rule on every cut: the sign of a zero part picks the side (C99's), for
// complex values; real arguments keep their own rules (asin(2) is
// pi/2 - 1.3169578969248166i, acosh(-2) and asech(-0.5) -1.3169578969248166
// + pi i).
INSTANTIATE_TEST_SUITE_P(
    SignedZerosOnTheCuts, NumericEdges,
    ::testing::Values(
        Near{
            "[sqrt(complex(-4, 0)) sqrt(complex(-4, -0)) log(complex(-1, 0)) log(complex(-1, -0))]",
            "[2i -2i pi*1i -pi*1i]", 1e-15, false},
        Near{"[asin(complex(2, 0)) asin(complex(2, -0)) acos(complex(2, 0)) acos(complex(2, -0))]",
             "[pi/2 + 1.3169578969248166i, pi/2 - 1.3169578969248166i, "
             "-1.3169578969248166i, 1.3169578969248166i]",
             1e-15, false},
        Near{"[atanh(complex(2, 0)) atanh(complex(2, -0)) asinh(complex(0, 2)) "
             "asinh(complex(-0, 2))]",
             "[0.5493061443340549 + pi/2*1i, 0.5493061443340549 - pi/2*1i, "
             "1.3169578969248166 + pi/2*1i, -1.3169578969248166 + pi/2*1i]",
             1e-15, false},
        Near{"[acosh(complex(-2, 0)) acosh(complex(-2, -0)) acosh(-2) asech(-0.5) asin(2)]",
             "[-1.3169578969248166 - pi*1i, -1.3169578969248166 + pi*1i, "
             "-1.3169578969248166 + pi*1i, -1.3169578969248166 + pi*1i, "
             "pi/2 - 1.3169578969248166i]",
             1e-15, false}));

}  // namespace e2e_numeric_edges_test
}  // namespace e2e
