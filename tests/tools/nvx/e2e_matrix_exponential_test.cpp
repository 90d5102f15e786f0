// End-to-end: expm and a scalar raised to a matrix power. Reference values of
// expm([1 2; 3 4]) were computed independently at 30 digits.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_matrix_exponential_test {

using e2e::Case;
using e2e::Near;

class ExponentialValues : public ::testing::TestWithParam<Near> {};
TEST_P(ExponentialValues, MatchReference) { e2e::expectNear(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Expm, ExponentialValues,
    ::testing::Values(
        Near{"expm(zeros(2))", "eye(2)", 0, false}, Near{"size(expm([]))", "[0 0]", 0, false},
        Near{"expm([1 2; 3 4])",
             "[51.968956198705 74.736564567003; 112.104846850505 164.07380304921]", 1e-12, true},
        Near{"expm([0 1; -1 0])", "[cos(1) sin(1); -sin(1) cos(1)]", 1e-15, false},
        Near{"expm([0 1i; 1i 0])", "[cos(1) 1i*sin(1); 1i*sin(1) cos(1)]", 1e-15, false},
        Near{"expm(-3)", "exp(-3)", 1e-15, true},
        Near{"expm(diag([1 -2 30]))", "diag(exp([1 -2 30]))", 1e-13, true},
        // Large norms are scaled down and squared back.
        Near{"expm([0 200; -200 0])", "[cos(200) sin(200); -sin(200) cos(200)]", 1e-11, false},
        Near{"expm([1 2 0; -1 0 3; 2 1 1] / 3) * expm([-1 -2 0; 1 0 -3; -2 -1 -1] / 3)", "eye(3)",
             1e-14, false},
        Near{"all(all(isnan(expm([1 NaN; 0 1]))))", "true", 0, false}));

INSTANTIATE_TEST_SUITE_P(
    ScalarToMatrix, ExponentialValues,
    ::testing::Values(Near{"2^[1 0; 0 1]", "[2 0; 0 2]", 1e-15, false},
                      Near{"2^[0 1; 0 0]", "[1 log(2); 0 1]", 1e-15, false},
                      Near{"(-2)^eye(2)", "[NaN NaN; NaN NaN]", 0, false},
                      Near{"1i^eye(2)", "1i*eye(2)", 1e-15, false},
                      Near{"2^(1i*eye(2))", "exp(1i*log(2))*eye(2)", 1e-15, false},
                      Near{"3^[1 2; 3 4]", "expm(log(3)*[1 2; 3 4])", 0, false},
                      Near{"size(3^zeros(0, 0))", "[0 0]", 0, false},
                      // Not plain: element by element.
                      Near{"2^int8([1 2; 3 4])", "int8([2 4; 8 16])", 0, false}));

class ExponentialErrors : public ::testing::TestWithParam<Case> {};
TEST_P(ExponentialErrors, Fail) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Errors, ExponentialErrors,
                         ::testing::Values(Case{"expm(ones(2, 3))", "Non-square matrix"},
                                           Case{"2^ones(2, 3)", "Non-square matrix"},
                                           Case{"expm({1})", "Wrong type"}));

}  // namespace e2e_matrix_exponential_test
