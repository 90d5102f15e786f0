// End-to-end: the error function and gamma families, the incomplete gamma and
// beta functions, hypot and nthroot. Reference values were computed
// independently (mpmath at 30 digits); tolerances are those the kernels meet.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_special_functions_test {

using e2e::Case;
using e2e::Near;

class SpecialValues : public ::testing::TestWithParam<Near> {};
TEST_P(SpecialValues, MatchReference) { e2e::expectNear(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    ErrorFunction, SpecialValues,
    ::testing::Values(
        Near{"erf([0 Inf -Inf NaN])", "[0 1 -1 NaN]", 0, false},
        Near{"erf(0.5)", "0.5204998778130465", 1e-9, true},
        Near{"erf(-2.5)", "-0.999593047982555", 1e-9, true},
        Near{"erfc(2)", "0.004677734981047266", 1e-8, true},
        Near{"erfc([-Inf 0.3])", "[2 0.6713732405408726]", 1e-9, true},
        Near{"erfcx(10)", "0.05614099274382259", 1e-10, false},
        Near{"erfcx(-1)", "5.00898008076228", 1e-8, true},
        Near{"erfinv([1 -1 1.5 NaN])", "[Inf -Inf NaN NaN]", 0, false},
        Near{"erfinv(erf(0.3))", "0.3", 1e-15, false},
        Near{"erfinv([-0.9 0.99])", "[-1.163087153676674 1.821386367718449]", 1e-8, true},
        Near{"erfcinv(0.05)", "1.385903824349678", 1e-9, true},
        Near{"erf(1 + 2i)", "erf(1)", 0, false},
        Near{"erf([0.1 0.2; 0.3 0.4])", "[erf(0.1) erf(0.2); erf(0.3) erf(0.4)]", 0, false}));

INSTANTIATE_TEST_SUITE_P(
    Gamma, SpecialValues,
    ::testing::Values(Near{"gamma(5)", "24", 0, false}, Near{"gamma(0.5)", "sqrt(pi)", 1e-15, true},
                      Near{"gamma(-1.5)", "2.363271801207355", 1e-14, true},
                      Near{"gamma([0 -1 -2 Inf NaN])", "[-Inf Inf -Inf Inf NaN]", 0, false},
                      Near{"gamma([1e-5 30.5])", "[99999.42279422554 4.8226969334909086e31]", 1e-13,
                           true},
                      Near{"factorial([0 10 171 2.5 -1])", "[1 3628800 Inf NaN NaN]", 0, false},
                      Near{"factorial(20)", "2432902008176640000", 1e-14, true},
                      Near{"gammaln(10)", "12.801827480081469", 1e-9, false},
                      Near{"gammaln([-1 0 Inf])", "[NaN Inf Inf]", 0, false},
                      Near{"gammaln([1 2])", "[0 0]", 1e-12, false}));

INSTANTIATE_TEST_SUITE_P(
    IncompleteAndBeta, SpecialValues,
    ::testing::Values(
        Near{"gammainc(1, 2)", "1 - 2/exp(1)", 1e-13, false},
        Near{"gammainc([0 5 30], 2)", "[0 0.9595723180054873 1 - 31 * exp(-30)]", 1e-13, false},
        Near{"gammainc(3, [0.5 10])", "[0.9856941215645704 0.00110248813011548]", 1e-12, true},
        Near{"gammainc([NaN Inf], 2)", "[NaN 1]", 0, false},
        Near{"beta(2, 3)", "1/12", 1e-12, false}, Near{"beta(-1, 2)", "NaN", 0, false},
        Near{"beta(0.5, [2 3])", "[4/3 16/15]", 1e-12, true},
        Near{"betaln(20, 30)", "-33.96882079197738", 1e-9, false},
        Near{"betainc(0.5, 2, 3)", "0.6875", 1e-12, false},
        Near{"betainc([0 1 1.5], 2, 3)", "[0 1 NaN]", 0, false},
        Near{"betainc(0.9, [2 5], 3)", "[0.9963 0.9743085]", 1e-12, false},
        Near{"betainc(0.2, 0.5, [0.5; 3])", "[0.2951672353008666; 0.7334302966199310]", 1e-12,
             false}));

INSTANTIATE_TEST_SUITE_P(
    HypotAndRoots, SpecialValues,
    ::testing::Values(Near{"hypot([3 3i 0], 4)", "[5 5 4]", 0, false},
                      Near{"hypot(0, 0)", "0", 0, false},
                      Near{"hypot(3 + 4i, 12i)", "13", 1e-15, true},
                      Near{"hypot(1e300, 1e300)", "1.4142135623730951e300", 1e-15, true},
                      Near{"hypot([Inf NaN], NaN)", "[Inf NaN]", 0, false},
                      Near{"nthroot(-27, 3)", "-3", 1e-15, false},
                      Near{"nthroot([8 27], 3)", "[2 3]", 1e-15, false},
                      Near{"nthroot(16, [4 2])", "[2 4]", 1e-15, false},
                      Near{"nthroot([-8 -8], [2 2.5])", "[NaN NaN]", 0, false}));

class SpecialErrors : public ::testing::TestWithParam<Case> {};
TEST_P(SpecialErrors, FailWithMessage) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Arguments, SpecialErrors,
    ::testing::Values(Case{"erf({1})", "Wrong type"}, Case{"gamma(struct())", "Wrong type"},
                      Case{"nthroot([1 2], [1 2 3])", "Incompatible size"},
                      Case{"hypot([1 2], [1; 2])", "Incompatible size"},
                      Case{"betainc([0.1 0.2], [1 2 3], 2)", "Incompatible size"},
                      Case{"beta({1}, 2)", "Wrong type"},
                      Case{"gammainc(1e6, 1e6)", "Algorithm does not converge"}));

}  // namespace e2e_special_functions_test
