// End-to-end: binomial coefficients, factors and primes, gcd and lcm, the
// dilogarithm and the elliptic functions. Reference values were computed
// independently (mpmath at 30 digits).
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_integer_elliptic_test {

using e2e::Case;
using e2e::Near;

// Both strings of a Near are script expressions, so a reference can be written as 2 * ones(1, 31)
// or [sin(u); cos(u); 1 1 1]. The number after them is the tolerance. Cases that need several
// statements, or more than one result of a function, begin with 0; and leave their value in v.
class IntegerElliptic : public ::testing::TestWithParam<Near> {};
TEST_P(IntegerElliptic, MatchReference) { e2e::expectNear(GetParam()); }

// Several values sit just beyond a word size: 2333606220 is above 2^31, 137846528820 above 2^32,
// and 4294967291 is the largest prime below 2^32. The result for (1000, 500) still fits a double,
// while that for (2000, 1000) overflows to Inf. A scalar pairs with each element of the other
// argument, so nchoosek([5 6], 2) gives [10 15]. gcd drops the sign of its arguments, but lcm(-4,
// 6) keeps it.
INSTANTIATE_TEST_SUITE_P(
    Integers, IntegerElliptic,
    ::testing::Values(
        Near{"nchoosek(5, 2)", "10", 0, false}, Near{"nchoosek(33, 16)", "1166803110", 0, false},
        // Exact below 2^53, where rounding a log-gamma quotient is not.
        Near{"nchoosek(40, 20)", "137846528820", 0, false},
        Near{"nchoosek(34, 17)", "2333606220", 0, false},
        // Past 2^53: the exact value rounded once.
        Near{"nchoosek([60 100], [30 50])", "[118264581564861424 1.008913445455642e29]", 0, false},
        Near{"nchoosek([5 6], 2)", "[10 15]", 0, false},
        Near{"nchoosek(7, [0 7 3])", "[1 1 35]", 0, false},
        Near{"nchoosek(1000, 500)", "2.7028824094543655e299", 1e-15, true},
        Near{"nchoosek(2000, 1000)", "Inf", 0, false},
        Near{"factor(360)", "[2 2 2 3 3 5]", 0, false}, Near{"factor(97)", "97", 0, false},
        Near{"factor(1)", "[]", 0, false}, Near{"factor(4294967291)", "4294967291", 0, false},
        Near{"factor(4294967295)", "[3 5 17 257 65537]", 0, false},
        Near{"factor(2^31)", "2 * ones(1, 31)", 0, false},
        Near{"factor(uint8(12))", "[2 2 3]", 0, false},
        Near{"isprime([0 1 2 9 97])", "[0 0 1 0 1]", 0, false},
        Near{"isprime(4294967291)", "1", 0, false},
        Near{"class(isprime([2; 3]))", "'logical'", 0, false}, Near{"gcd(12, -18)", "6", 0, false},
        Near{"gcd(0, 5)", "0", 0, false}, Near{"gcd([12 7], 8)", "[4 1]", 0, false},
        Near{"gcd(2^40, 6)", "2", 0, false}, Near{"gcd(2^62, 2^61 * 3)", "2^61", 0, false},
        Near{"lcm(4, 6)", "12", 0, false}, Near{"lcm(-4, 6)", "-12", 0, false},
        Near{"lcm(0, 3)", "NaN", 0, false}));

// Most references are known limits or identities. diln(1) is 0 and diln(2) is pi^2/12; with
// parameter 0 ellipj reduces to sin, cos and 1, with parameter 1 to tanh and 1/cosh. Since sn is
// the sine of the amplitude, ellipam is checked against asin of the sn value used for ellipj. A
// real -1 gives NaN in diln, whereas complex(-1, 0) has a value, and the sign of its zero
// imaginary part picks the side of the cut.
INSTANTIATE_TEST_SUITE_P(
    Elliptic, IntegerElliptic,
    ::testing::Values(
        Near{"diln(2)", "0.8224670334241132", 1e-6, false},
        Near{"diln([0.3 0.7 1 5])", "[-0.8893776242860388 -0.3261295100754761 0 2.369939796998366]",
             1e-6, false},
        Near{"diln(-1)", "NaN", 0, false},
        Near{"diln([0 1e-300 0.3 0.7 2 5])",
             "[-1.6449340668482264 -1.6449340668482264 -0.8893776242860387 -0.3261295100754761 "
             "0.8224670334241132 2.369939796998366]",
             1e-15, true},
        // Complex arguments: -Li2(1 - z) on the principal branch, in every
        // region the evaluation uses (near 1, inside and outside the unit
        // circles about 0 and 1, far out), the cut from either side.
        Near{"diln([1+2i 0.5i -2+0.3i 0.3-0.2i 1.2+0.1i 3-4i 0.1+1e-3i])",
             "[0.59248494924959146+1.5760154034463234i -1.0529488418508786+0.98385492662295564i "
             "-2.0110209206167011+3.3970721052370877i -0.84701719841495829-0.33310926288994219i "
             "0.19275352874521061+0.091087381161046755i 2.047511602326406-1.8482724371429919i "
             "-1.2997105888779352+0.0025584124254460109i]",
             1e-14, true},
        Near{"diln([1e6+1e6i -1e8+1i 1+1e-9i 1-2e-12+3e-12i])",
             "[101.61881466654832+11.122882068257805i 166.37087162723502+57.870275146532839i "
             "2.5000000000000003e-19+1.0000000000000001e-9i "
             "-1.9999557565585069e-12+3.0000000000030001e-12i]",
             1e-14, true},
        Near{"diln([complex(-1, 0) complex(-1, -0) complex(-3, 0)])",
             "[-pi^2/4+pi*log(2)*1i -pi^2/4-pi*log(2)*1i -2.0613094667773174+4.3551721806072043i]",
             1e-14, true},
        // Over random points of every size: conjugates give conjugates, and
        // diln(z) + diln(1 - z) = log(z) log(1 - z) - pi^2/6 across the
        // regions' borders.
        Near{"0; rand('seed', 3); z = (rand(1, 400) - 0.5 + 1i * (rand(1, 400) - 0.5)) .* "
             "10 .^ (8 * rand(1, 400) - 4); "
             "v = [diln(conj(z)) - conj(diln(z)), "
             "(diln(z) + diln(1 - z) - (log(z) .* log(1 - z) - pi^2/6)) ./ (1 + abs(log(z)).^2)]",
             "zeros(1, 800)", 1e-13, false},
        Near{"0; [K, E] = ellipke(0.5); v = [K E]", "[1.854074677301372 1.350643881047676]", 1e-14,
             false},
        Near{"0; [K, E] = ellipke([0 1]); v = [K; E]", "[pi/2 Inf; pi/2 1]", 0, false},
        Near{"ellipke([0.2 0.9])", "[1.659623598610528 2.578092113348173]", 1e-14, false},
        Near{"0; [sn, cn, dn] = ellipj(0.5, 0.3); v = [sn cn dn]",
             "[0.4742156227118206 0.8804087364264624 0.9656789647459512]", 1e-14, false},
        Near{"0; u = [-2 0.5 7]; [sn, cn, dn] = ellipj(u, 0); v = [sn; cn; dn]",
             "[sin(u); cos(u); 1 1 1]", 1e-14, false},
        Near{"0; [sn, cn, dn] = ellipj(0.8, 1); v = [sn cn dn]",
             "[tanh(0.8) 1/cosh(0.8) 1/cosh(0.8)]", 1e-15, false},
        Near{"ellipj(0.5, [0.3 0.3])", "[0.4742156227118206 0.4742156227118206]", 1e-14, false},
        Near{"ellipam(0, 1)", "0", 0, false},
        Near{"ellipam(0.5, 0.3)", "asin(0.4742156227118206)", 1e-14, false},
        Near{"ellipam(0.5, 0.3, 1e-3)", "asin(0.4742156227118206)", 1e-6, false},
        Near{"ellipf(pi/4, 0.5)", "0.8260178762492452", 1e-14, false},
        Near{"ellipe(pi/4, 0.5)", "0.7481865041776614", 1e-14, false},
        Near{"0; phi = [-1 0.3 2]; v = [ellipf(phi, 0); ellipe(phi, 0)]", "[phi; phi]", 1e-14,
             false},
        Near{"ellipe(0.7, 2)", "0.575566002242029", 1e-13, false},
        Near{"ellipe(0.7, -1)", "0.7489118117056819", 1e-13, false},
        Near{"ellipf(0.7, 2)", "0.8975524799915574", 1e-13, false},
        Near{"ellipf(0.7, -1)", "0.6561994835736941", 1e-13, false},
        Near{"ellipf(pi/2, 0.5)", "1.854074677301372", 1e-12, false},
        Near{"ellipe(pi/2, 0.5)", "1.350643881047676", 1e-12, false}));

// Failures have their own fixture because a Case carries a message where a Near carries a
// reference value and a tolerance.
class IntegerEllipticErrors : public ::testing::TestWithParam<Case> {};
TEST_P(IntegerEllipticErrors, FailWithMessage) { e2e::expectFailsWith(GetParam()); }

// Several cases mark the edge of an accepted range: isprime takes 4294967291 but not 2^32, and gcd
// takes 2^62 but not 2^63. ellipke rejects a parameter above 1 and ellipj one below 0, with the
// same message as for a negative tolerance, while ellipf and ellipe accept both 2 and -1 at the
// angle 0.7. Vectors of different lengths don't combine in nchoosek; only a scalar is spread over
// the other argument.
INSTANTIATE_TEST_SUITE_P(
    Arguments, IntegerEllipticErrors,
    ::testing::Values(
        Case{"nchoosek(3, 4)", "Bad argument"}, Case{"nchoosek(2.5, 1)", "Bad argument"},
        Case{"nchoosek(Inf, 1)", "Bad argument"},
        Case{"nchoosek([1 2], [1 2 3])", "Incompatible size"}, Case{"factor(0)", "Bad argument"},
        Case{"factor({2})", "Wrong type"}, Case{"isprime(2.5)", "Non-integer argument"},
        Case{"isprime(-3)", "Argument out of range"},
        Case{"isprime(2^32)", "Argument out of range"}, Case{"gcd(1.5, 2)", "Bad argument"},
        Case{"gcd(2^63, 2)", "Argument out of range"}, Case{"lcm(NaN, 2)", "Bad argument"},
        Case{"ellipke(2)", "Algorithm does not converge"},
        Case{"ellipke(0.5, -1)", "Algorithm does not converge"},
        Case{"ellipj(0.5, -0.1)", "Algorithm does not converge"},
        Case{"ellipj(0.5, 0.3, -1)", "Algorithm does not converge"},
        Case{"diln({1})", "Wrong type"}, Case{"ellipf('a', {1})", "Wrong type"}));

// ellipj's three new results and ellipke's two are pushed from the smallest
// block, growing it at every size on the way.
TEST(IntegerEllipticGrowth, ResultsPushedAtEverySize) {
  // Steps of 7 from 1 give the lengths 1, 8, 15 and so on up to 295, each run as a script of its
  // own.
  for (int n = 1; n <= 300; n += 7) {
    const std::string count = std::to_string(n);
    // The checks need no reference table: sn^2 + cn^2 is 1 for any argument, and K is at least E
    // for parameters from 0 up to 1. u stays below 3, so u / 4 stays below 0.75 and ellipke
    // converges; for n = 8 the largest parameter is 2.625 / 4 = 0.65625. The first parameter is 0,
    // where K and E are both pi/2, so the comparison has to be >= and not >.
    const std::string source =
        "u = (0:" + count + " - 1) * 3 / " + count +
        "; [s, c, d] = ellipj(u, 0.4, 1e-15); [k, e] = ellipke(u / 4, 1e-15); " +
        "disp(max(abs(s.^2 + c.^2 - 1)) < 1e-14 && numel(d) == " + count + " && all(k >= e))\n";
    e2e::Outcome o = e2e::runSource(source.c_str());
    // Growth is expected in this test, so its messages are taken out before the error text is
    // required to be empty. An assertion rather than an expectation ends the loop at the first
    // length that fails.
    ASSERT_EQ(e2e::withoutGrowthMessages(o.err), "") << "n = " << n;
    ASSERT_EQ(o.out, "true\n") << "n = " << n;
  }
}

}  // namespace e2e_integer_elliptic_test
