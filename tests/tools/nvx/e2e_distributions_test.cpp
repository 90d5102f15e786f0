// End-to-end: cdf, pdf and icdf of the named distributions, their default
// parameters and their argument errors. Reference values were computed
// independently (mpmath at 30 digits).
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_distributions_test {

using e2e::Case;
using e2e::Near;

class DistributionValues : public ::testing::TestWithParam<Near> {};
TEST_P(DistributionValues, MatchReference) { e2e::expectNear(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    NormalAndT, DistributionValues,
    ::testing::Values(Near{"cdf('norm', 0)", "0.5", 0, false},
                      Near{"cdf('norm', 1.96)", "0.9750021048517795", 1e-9, false},
                      Near{"icdf('norm', 0.975)", "1.959963984540054", 1e-9, true},
                      Near{"icdf('norm', [0 1; 1.5 -0.5])", "[-Inf Inf; NaN NaN]", 0, false},
                      Near{"pdf('normal', 0)", "1/sqrt(2*pi)", 1e-15, true},
                      Near{"cdf('norm', [0 1 2], 1)", "cdf('norm', [-1 0 1])", 0, false},
                      Near{"cdf('norm', 3, 1, [2 4])", "cdf('norm', [1 0.5])", 1e-15, false},
                      Near{"cdf('t', [1 0 -1.5], [1 5 3])", "[0.75 0.5 0.1152919326224115]", 1e-12,
                           false},
                      Near{"cdf('t', 2, 5)", "0.9490302605850709", 1e-12, false},
                      Near{"[cdf('t', 1, 2.5) pdf('student', 0, -1)]", "[NaN NaN]", 0, false},
                      Near{"icdf('t', 0.975, 10)", "2.2281388519649385", 1e-9, false},
                      Near{"icdf('t', [0.975 0.1], [1 4])",
                           "[12.706204736174693 -1.533206274058944]", 1e-9, true}));

INSTANTIATE_TEST_SUITE_P(
    GammaBetaFamilies, DistributionValues,
    ::testing::Values(
        Near{"icdf('chi2', 0.95, 1)", "3.841458820694124", 1e-10, false},
        Near{"[cdf('chi2', [0 -1], 3) pdf('chisquare', 3, 4)]", "[0 0 0.16734762011132237]", 1e-12,
             false},
        Near{"cdf('f', 2, 3, 4)", "0.743612802471824", 1e-10, false},
        Near{"icdf('f', 0.95, 3, 4)", "6.591382116425582", 1e-10, false},
        Near{"cdf('gamma', 2, 2, 1)", "cdf('chi2', 4, 4)", 0, false},
        Near{"cdf('gamma', 2, 2, 1)", "0.5939941502901619", 1e-12, false},
        Near{"icdf('gamma', [1 0], 2, 3)", "[Inf 0]", 0, false},
        Near{"icdf('gamma', 0.5, 2, 3)", "5.035040970049982", 1e-9, true},
        Near{"icdf('beta', [0.5 0.3], [2 2], [2 5])", "[0.5 0.18180347131894917]", 1e-12, false},
        Near{"[icdf('beta', [0 1], 2, 3) icdf('beta', 1.5, 2, 3)]", "[0 1 NaN]", 0, false},
        Near{"[cdf('beta', 1.5, 2, 3) pdf('beta', 1, 2, 3) pdf('beta', 0.3, 2, 5)]", "[1 0 2.1609]",
             1e-12, false},
        Near{"cdf('chi', 1.5, 3)", "0.4778328104646087", 1e-12, false}));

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

class DistributionErrors : public ::testing::TestWithParam<Case> {};
TEST_P(DistributionErrors, FailWithMessage) { e2e::expectFailsWith(GetParam()); }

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
