// End-to-end: cdf, pdf and icdf of the named distributions, their default
// parameters and their argument errors. Reference values were computed
// independently (mpmath at 30 digits).
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_distributions_test {

using e2e::Case;
using e2e::Near;

// Evaluates script expressions with cdf, pdf and icdf, plus a few direct gammainc and betainc
// calls, and compares each result with a reference that is itself script text, so "1/sqrt(2*pi)"
// or a whole matrix can stand on the right. A row holds the expression, the reference, the bound
// and a flag. The flag is set where references are tiny, such as 4.6e-308 under a bound of 1e-14,
// where an absolute difference would accept zero. The value suites share one parameterized body
// and differ only in their rows; a second fixture takes calls that must fail and the message each
// must give. Rows share no state, so their order is free.
class DistributionValues : public ::testing::TestWithParam<Near> {};
// The one body behind the value suites; a new family needs only another instantiation with its own
// prefix, since googletest requires prefixes to be unique within a fixture. Rows are named by
// their index, so a row inserted in the middle renames the ones after it in test filters.
TEST_P(DistributionValues, MatchReference) { e2e::expectNear(GetParam()); }

// These rows fix the meaning and the defaults of the parameters. A lone parameter is the mean,
// with deviation 1: cdf('norm', [0 1 2], 1) standardizes to -1, 0 and 1. The next parameter is the
// deviation, not the variance, and scalars expand: x = 3, mean 1 and [2 4] give z = 1 and 0.5,
// hence 0.841 and 0.691. Probabilities 0 and 1 map to the infinities, those outside [0, 1] to NaN.
// With one degree of freedom t is the Cauchy law, so cdf at 1 is 0.5 + atan(1)/pi = 0.75.
INSTANTIATE_TEST_SUITE_P(
    NormalAndT, DistributionValues,
    ::testing::Values(
        Near{"cdf('norm', 0)", "0.5", 0, false},
        Near{"cdf('norm', 1.96)", "0.9750021048517795", 1e-9, false},
        Near{"icdf('norm', 0.975)", "1.959963984540054", 1e-9, true},
        Near{"icdf('norm', [0 1; 1.5 -0.5])", "[-Inf Inf; NaN NaN]", 0, false},
        Near{"pdf('normal', 0)", "1/sqrt(2*pi)", 1e-15, true},
        Near{"cdf('norm', [0 1 2], 1)", "[0.15865525393145705 0.5 0.84134474606854295]", 1e-15,
             false},
        Near{"cdf('norm', 3, 1, [2 4])", "[0.84134474606854295 0.6914624612740131]", 1e-15, false},
        Near{"cdf('t', [1 0 -1.5], [1 5 3])", "[0.75 0.5 0.1152919326224115]", 1e-12, false},
        Near{"cdf('t', 2, 5)", "0.9490302605850709", 1e-12, false},
        // Infinitely many degrees of freedom: the normal law.
        Near{"[cdf('t', 1.96, Inf) icdf('t', 0.975, Inf) pdf('t', 0, Inf)]",
             "[0.9750021048517795 1.959963984540054 0.3989422804014327]", 1e-15, true},
        // Real degrees of freedom are valid; a negative number is not.
        Near{"cdf('t', 1, 2.5)", "0.797969486360863266819", 1e-14, false},
        Near{"pdf('student', 0, -1)", "NaN", 0, false},
        Near{"icdf('t', 0.975, 10)", "2.2281388519649385", 1e-9, false},
        Near{"icdf('t', [0.975 0.1], [1 4])", "[12.706204736174693 -1.533206274058944]", 1e-9,
             true}));

// The second gamma parameter is a scale, not a rate: the median for shape 2 and scale 1 is about
// 1.678, and scale 3 stretches it to 5.035. Chi-square with 4 degrees of freedom is gamma with
// shape 2 and scale 2, so cdf('chi2', 4, 4) and cdf('gamma', 2, 2, 1) must agree at 1 - 3*exp(-2)
// = 0.594. Outside the support cdf gives 0 or 1 rather than NaN, while icdf outside [0, 1] gives
// NaN. The beta density at 0.3 is 30 * 0.3 * 0.7^4 = 2.1609.
INSTANTIATE_TEST_SUITE_P(
    GammaBetaFamilies, DistributionValues,
    ::testing::Values(
        Near{"icdf('chi2', 0.95, 1)", "3.841458820694124", 1e-10, false},
        Near{"[cdf('chi2', [0 -1], 3) pdf('chisquare', 3, 4)]", "[0 0 0.16734762011132237]", 1e-12,
             false},
        Near{"cdf('f', 2, 3, 4)", "0.743612802471824", 1e-10, false},
        Near{"icdf('f', 0.95, 3, 4)", "6.591382116425582", 1e-10, false},
        Near{"cdf('chi2', 4, 4)", "0.59399415029016192", 1e-15, false},
        Near{"cdf('gamma', 2, 2, 1)", "0.5939941502901619", 1e-12, false},
        Near{"icdf('gamma', [1 0], 2, 3)", "[Inf 0]", 0, false},
        Near{"icdf('gamma', 0.5, 2, 3)", "5.035040970049982", 1e-9, true},
        Near{"icdf('beta', [0.5 0.3], [2 2], [2 5])", "[0.5 0.18180347131894917]", 1e-12, false},
        Near{"[icdf('beta', [0 1], 2, 3) icdf('beta', 1.5, 2, 3)]", "[0 1 NaN]", 0, false},
        Near{"[cdf('beta', 1.5, 2, 3) pdf('beta', 1, 2, 3) pdf('beta', 0.3, 2, 5)]", "[1 0 2.1609]",
             1e-12, false},
        Near{"cdf('chi', 1.5, 3)", "0.4778328104646087", 1e-12, false}));

// Several rows tell apart conventions that are easy to swap. Weibull takes shape, then scale: with
// 2 and 1 the cdf at 1 is 1 - exp(-1), while the reverse order would give 1 - exp(-0.5). The
// exponential parameter is the mean, so the density at 2 with 3 is exp(-2/3)/3 = 0.171. The
// half-normal parameter multiplies x, giving erf(2/sqrt(pi)) = 0.889 at 1. The uniform density is
// already 0 at the upper bound 1, where its cdf is 1. The last two rows accept integer, logical
// and single arguments.
INSTANTIATE_TEST_SUITE_P(
    OtherDistributions, DistributionValues,
    ::testing::Values(
        Near{"cdf('weib', 1, 2, 1)", "1 - exp(-1)", 1e-15, false},
        Near{"pdf('weibull', 1, 1, 1)", "exp(-1)", 1e-15, false},
        Near{"[pdf('unif', [1 0.25]) cdf('uniform', [1 0.25 -1])]", "[0 1 1 0.25 0]", 0, false},
        Near{"icdf('unif', [0 1 0.5 2], 2, 4)", "[2 4 3 NaN]", 0, false},
        Near{"[icdf('logn', 0) icdf('logn', 1)]", "[0 Inf]", 0, false},
        Near{"icdf('lognormal', 0.3)", "0.5919101006095541", 1e-9, true},
        Near{"cdf('logn', 2)", "0.7558914042144173", 1e-9, false},
        Near{"[pdf('exp', [-1 2], 3) cdf('exponential', 2, 3)]",
             "[0 0.17113903967753068 1 - exp(-2/3)]", 1e-15, false},
        Near{"cdf('rayl', 0.5, 1)", "0.11750309741540460", 1e-15, false},
        Near{"cdf('cauchy', 1, 0, 2)", "0.6475836176504333", 1e-15, false},
        Near{"[cdf('laplace', 1, 0, 2) pdf('laplace', 1, 0, 1) cdf('laplace', -1, 0, 2)]",
             "[0.6967346701436833 0.18393972058572117 0.5 * exp(-0.5)]", 1e-15, false},
        Near{"cdf('half-normal', 1, 2)", "0.8894596502772642", 1e-9, false},
        Near{"cdf('norm', int8(0))", "0.5", 0, false},
        Near{"cdf('norm', true, single(1))", "0.5", 0, false}));

// Full precision in the tails and for large parameters: the reference values
// are mpmath's at 50 digits, rounded to double.
INSTANTIATE_TEST_SUITE_P(
    FullPrecision, DistributionValues,
    ::testing::Values(
        Near{"cdf('norm', [-37.5 -10 -1 -0.5 0.3 2 8])",
             "[4.605353009581955e-308 7.619853024160525e-24 0.15865525393145705 0.3085375387259869 "
             "0.6179114221889527 0.9772498680518208 0.9999999999999993]",
             1e-14, true},
        Near{"icdf('norm', [1e-300 1e-20 0.025 0.3 0.5000001 0.975 0.999999])",
             "[-37.0470962993612 -9.262340089798407 -1.9599639845400543 -0.5244005127080408 "
             "2.506628273311648e-07 1.9599639845400538 4.753424308817087]",
             1e-13, true},
        Near{"pdf('norm', [30 -2])", "[1.4736461348785476e-196 0.05399096651318805]", 1e-14, true},
        Near{"cdf('chi2', [243 1000 3 0.01], [243 1000 10 4])",
             "[0.5120648010409039 0.5059471461707603 0.018575936222140675 1.2458411354275082e-05]",
             1e-13, true},
        Near{"icdf('chi2', [0.5 0.95 0.5 0.95 1e-10 0.999999 0.3], [1000 250 245 1 3 5 0.5])",
             "[999.333412403381 287.8815005218308 244.3336567945279 3.8414588206941245 "
             "5.20939762143448e-07 35.88818687961042 0.010982604948550967]",
             1e-13, true},
        Near{"icdf('gamma', [0.5 0.5 0.5 1e-8 0.9], [150 160 2 0.1 1e5], [2 3 3 1 0.5])",
             "[299.33359734921805 479.0003712159338 5.035040970049982 6.073048362407946e-81 "
             "50202.737855122614]",
             1e-13, true},
        Near{"cdf('t', [-1e10 -3 0.001 2 -40], [1 5 7 5 3])",
             "[3.1830988618379065e-11 0.015049623948731286 0.5003849913775006 0.9490302605850708 "
             "1.7190340394579263e-05]",
             1e-14, true},
        Near{"icdf('t', [1e-10 0.975 0.5000001 0.1 0.999], [4 10 3 4 30])",
             "[-416.1751403296041 2.2281388519862744 2.720699044919316e-07 -1.5332062740589438 "
             "3.385184866829305]",
             1e-13, true},
        Near{"cdf('beta', [0.3 0.001 0.7], [2 0.5 40], [5 3 15])",
             "[0.5798249999999999 0.059253189515946235 0.3123611043110303]", 1e-13, true},
        Near{"icdf('beta', [0.3 1e-12 0.999 0.2], [2 0.5 4 200], [5 3 0.7 20])",
             "[0.18180347131894917 2.8444444444444443e-25 0.9999882840935701 0.8932366822561775]",
             1e-13, true}));

// Regimes where a formula's complement, power product or start loses every
// digit: exact complements, densities in logarithms, incomplete functions
// with x far below the parameter, inverses whose tail underflows. References
// are mpmath's at 60 digits of the double arguments; a looser bound follows
// the condition number (about a eps for x^a with a = 3438.2).
INSTANTIATE_TEST_SUITE_P(
    ExtremeRegimes, DistributionValues,
    ::testing::Values(
        Near{"[cdf('t', -2e-5, 1e8) "
             "cdf('f', 3.0757602270992285e-8, 0.0032943800664802605, 1147083621.6631439)]",
             "[0.49999202115441245 0.96261722797918162]", 1e-13, true},
        Near{"[gammainc(1e-16, 10) gammainc(1e-8, 20)]",
             "[2.7557319223985882e-167 4.1103175841662846e-179]", 1e-13, true},
        Near{"icdf('gamma', 1e-280, 11, 1)", "1.7237278624165108e-25", 1e-13, true},
        Near{"[betainc(1e-12, 15, 40) betainc(0.99974, 3438.2, 1.35e-10)]",
             "[8.6543276548035735e-168 3.5498126008393507e-11]", 1e-12, true},
        Near{"cdf('beta', 9.78e-17, 10.566, 265.33)", "2.4489873296866457e-151", 1e-13, true},
        Near{"[cdf('exp', 1e-20, 1) cdf('rayl', 1e-10, 1) cdf('weib', 1e-10, 2, 1)]",
             "[1e-20 5e-21 1e-20]", 1e-15, true},
        Near{"[cdf('laplace', -50, 0, 1) cdf('cauchy', -1e17, 0, 1)]",
             "[9.6437492398195889e-23 3.1830988618379067e-18]", 1e-15, true},
        Near{"[pdf('f', 0.368097, 442739355.4, 289.47) pdf('beta', 0.0010387, 8013.3, 7260567)]",
             "[1.0700146897038028e-44 0.029908462472567118]", 1e-13, true},
        Near{"[pdf('chi', 1364, 1791548) pdf('weib', 1000, 200, 1000)]",
             "[6.7696332896177702e-282 0.073575888234288464]", 1e-13, true},
        Near{"[icdf('gamma', 1e-300, 0.001, 1) icdf('chi2', 1e-300, 0.002) "
             "icdf('f', 1e-300, 0.002, 5)]",
             "[0 0 0]", 0, false},
        Near{"icdf('t', [1e-200 1e-300], [1 40])", "[-3.1830988618379067e199 -186620412.89710914]",
             1e-13, true}));

// Inverses with both parameters large: the quantile's distribution function
// gives back p, and the beta median is near a / (a + b).
INSTANTIATE_TEST_SUITE_P(
    LargeParameterInverses, DistributionValues,
    ::testing::Values(Near{"cdf('beta', icdf('beta', [0.5 1e-9 0.99], 5000, 1e8), 5000, 1e8)",
                           "[0.5 1e-9 0.99]", 1e-10, true},
                      Near{"icdf('beta', 0.5, 5000, 1e8)", "4.9994e-5", 1e-4, true},
                      Near{"cdf('f', icdf('f', 0.342, 4.7e6, 5.9e9), 4.7e6, 5.9e9)", "0.342", 1e-9,
                           true},
                      Near{"icdf('f', 0.342, 4.7e6, 5.9e9)", "0.99974", 1e-4, true}));

// A separate fixture because googletest ties a fixture to one parameter type, and a failing call
// has an expected message instead of a reference and a bound.
class DistributionErrors : public ::testing::TestWithParam<Case> {};
// A row passes only if the call fails, so an argument check that is loosened to return NaN or an
// empty result shows up here.
TEST_P(DistributionErrors, FailWithMessage) { e2e::expectFailsWith(GetParam()); }

// Names are case sensitive, and an overlong one gets the same message as a misspelt one.
// Chi-square and F have no default parameters, so each one left out is an error. The two
// icdf('exp') rows fix the order of checks: with its parameter missing the count is reported, and
// only a complete call reaches "Not supported", although cdf and pdf do accept 'exp'. Reversed
// uniform bounds, 1 then 0, are reported as an algorithm failure and not as NaN. Arrays of 2 and 3
// elements do not expand against each other.
INSTANTIATE_TEST_SUITE_P(
    Arguments, DistributionErrors,
    ::testing::Values(Case{"cdf('Norm', 0)", "Unknown option"},
                      Case{"cdf('a-name-longer-than-any-distribution', 0)", "Unknown option"},
                      Case{"cdf(1, 0)", "Wrong type"}, Case{"cdf('norm', {1})", "Wrong type"},
                      Case{"cdf('chi2', 1)", "Too few input arguments"},
                      Case{"cdf('f', 1, 2)", "Too few input arguments"},
                      Case{"cdf('chi2', 1, 2, 1)", "Too many input arguments"},
                      Case{"icdf('exp', 0.5, 1)", "Not supported"},
                      Case{"icdf('exp', 0.5)", "Too few input arguments"},
                      Case{"cdf('unif', 0.5, 1, 0)", "Algorithm does not converge"},
                      Case{"pdf('norm', [1 2], [1 2 3])", "Incompatible size"}));

}  // namespace e2e_distributions_test
