// End-to-end: the engine's singular-value built-ins (svd, rank, cond, pinv,
// orth, null) and norm. The programs check their results themselves and
// print "ok", or fail with the error asked for.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_engine_check.h"

namespace e2e_svd_test {

using e2e::Case;
using e2e::Check;

// Runs small numeric programs against the singular-value functions and norm. A Check holds setup
// statements, which may be empty, and a condition that must be true after them; a Case holds a
// failing program and its message. Singular vectors are not unique, as their signs can flip, so
// the conditions test sizes, products and orthogonality instead of the entries of U, S and V.
// Rounded results are held to a small tolerance, and exact comparison is kept for results expected
// without rounding error.
class EngineSvd : public ::testing::TestWithParam<Check> {};
TEST_P(EngineSvd, Holds) { e2e::expectHolds(GetParam()); }

// Singular values come as a column, largest first. For a 3 x 2 matrix the full form gives a 3 x 3
// U and a 3 x 2 S; a second argument of 0 or false cuts them to 3 x 2 and 2 x 2. For a 2 x 3
// matrix the same argument trims V to 3 x 2 instead. The nested max reduces a matrix of errors to
// its largest entry.
INSTANTIATE_TEST_SUITE_P(
    Svd, EngineSvd,
    ::testing::Values(
        Check{"", "isequal(svd([3 0; 0 4]), [4; 3])"},
        Check{"",
              "max(abs(svd([1 2; 3 4; 5 6]) - [9.525518091565107; 0.5143005806586443])) < 1e-14"},
        Check{"", "max(abs(svd([1+1i 2; 0 3i]) - [3.69927809693006; 1.1468834123717675])) < 1e-14"},
        Check{"", "isempty(svd([]))"},
        Check{"A = [1 2; 3 4; 5 6]; [U, S, V] = svd(A);",
              "isequal(size(U), [3 3]) && isequal(size(S), [3 2]) && isequal(size(V), [2 2]) && "
              "max(max(abs(U * S * V' - A))) < 1e-13 && max(max(abs(U' * U - eye(3)))) < 1e-14"},
        Check{"A = [1 2; 3 4; 5 6]; [U, S, V] = svd(A, 0);",
              "isequal(size(U), [3 2]) && isequal(size(S), [2 2]) && isequal(size(V), [2 2]) && "
              "max(max(abs(U * S * V' - A))) < 1e-13"},
        Check{"A = [1 2 3; 4 5 6]; [U, S, V] = svd(A);",
              "isequal(size(U), [2 2]) && isequal(size(S), [2 3]) && isequal(size(V), [3 3]) && "
              "max(max(abs(U * S * V' - A))) < 1e-13 && max(max(abs(V' * V - eye(3)))) < 1e-14"},
        Check{"A = [1 2 3; 4 5 6]; [U, S, V] = svd(A, false);",
              "isequal(size(U), [2 2]) && isequal(size(S), [2 2]) && isequal(size(V), [3 2]) && "
              "max(max(abs(U * S * V' - A))) < 1e-13"},
        Check{"A = [1+1i 2; 3 4i; 5 -6]; [U, S, V] = svd(A);",
              "isequal(size(U), [3 3]) && isequal(size(S), [3 2]) && max(max(abs(U * S * V' - A))) "
              "< 1e-13 && max(max(abs(U' * U - eye(3)))) < 1e-14"},
        Check{"A = [1+1i 2 3; 4i 5 -6]; [U, S, V] = svd(A, 0);",
              "isequal(size(U), [2 2]) && isequal(size(S), [2 2]) && isequal(size(V), [3 2]) && "
              "max(max(abs(U * S * V' - A))) < 1e-13"}));

// Rank counts the singular values above a tolerance. Those of [1 2; 2 4] are 5 and 0, so a
// tolerance of 10 leaves none; with -5 the answer is still 1, so a negative value is not used as
// the cut, which would count the 0 too. cond is Inf for the row [1 2 3], with fewer rows than
// columns, but 1 for a column. In pinv, a cut of 1e-12 drops 1e-13, whose inverse would otherwise
// be 1e13.
INSTANTIATE_TEST_SUITE_P(
    RankCondPinv, EngineSvd,
    ::testing::Values(
        Check{"", "rank([1 2; 2 4]) == 1"}, Check{"", "rank([1 2; 2 4], 10) == 0"},
        Check{"", "rank([1 2; 2 4], tol=10) == 0"}, Check{"", "rank([1 2; 2 4], -5) == 1"},
        Check{"", "rank([1 1e-13; 0 1e-13]) == 1 && rank([1 1e-13; 0 1e-13], 0) == 2"},
        Check{"", "rank([1 2; 3 4] * 1i) == 2 && rank([]) == 0"},
        Check{"", "cond([1 0; 0 0]) == Inf && cond([1 2 3]) == Inf && cond([]) == Inf"},
        Check{"", "abs(cond([1 2; 3 4]) - 14.933034373659268) < 1e-12"},
        Check{"", "abs(cond([1; 2]) - 1) < 1e-15"},
        Check{"", "isequal(pinv([1 0; 0 0]), [1 0; 0 0])"}, Check{"", "pinv(2) == 0.5"},
        Check{"", "max(abs(pinv([1 2]) - [0.2; 0.4])) < 1e-15"},
        Check{"", "isequal(pinv([1 0; 0 1e-13], 1e-12), [1 0; 0 0])"},
        Check{"A = [1 2; 3 4; 5 6];", "max(max(abs(pinv(A) - inv(A' * A) * A'))) < 1e-13"},
        Check{"A = [1+2i 3; 4 5i; 6 7]; X = pinv(A);",
              "isequal(size(X), [2 3]) && max(max(abs(A * X * A - A))) < 1e-13 && max(max(abs(X * "
              "A - eye(2)))) < 1e-13"}));

// The basis from orth has as many columns as the rank, and null supplies the remaining directions:
// [1 1 1] has rank 1, which leaves two. Unlike in rank, a negative tol is taken literally here:
// with -2 even the singular value 0 counts, giving a 2 x 2 result.
INSTANTIATE_TEST_SUITE_P(
    OrthNull, EngineSvd,
    ::testing::Values(
        Check{"Q = orth([1 1; 1 1]);", "isequal(size(Q), [2 1]) && abs(norm(Q) - 1) < 1e-15"},
        Check{"Z = null([1 1; 1 1]);",
              "isequal(size(Z), [2 1]) && abs([1 1] * Z) < 1e-15 && abs(norm(Z) - 1) < 1e-15"},
        Check{"", "isequal(size(orth([1 0; 0 0])), [2 1])"},
        Check{"", "isequal(size(orth([1 0; 0 0], tol=-2)), [2 2])"},
        Check{"", "isequal(size(orth([1 0; 0 1e-13], tol=0)), [2 2])"},
        Check{"", "isempty(null([1 0; 0 1]))"},
        Check{"Z = null([1 1 1]);", "isequal(size(Z), [3 2]) && max(abs([1 1 1] * Z)) < 1e-15"},
        Check{"Z = null([1 1i; 1 1i]);", "isequal(size(Z), [2 1]) && abs([1 1i] * Z) < 1e-15"}));

// For [1 2; 3 4] the 1-norm is the largest column sum, 2 + 4 = 6, and the Inf norm the largest row
// sum, 3 + 4 = 7. -Inf picks the smallest magnitude of a vector but gives 7 for this matrix, just
// as Inf does. Squaring 1e200 overflows and squaring 3e-200 underflows to 0, so these cases need
// scaling inside norm; they compare a ratio with 1 because an absolute tolerance means nothing at
// such sizes.
INSTANTIATE_TEST_SUITE_P(
    Norm, EngineSvd,
    ::testing::Values(
        Check{"", "norm([3 4]) == 5 && norm([3; 4]) == 5 && norm([3 4], 'fro') == 5"},
        Check{"", "norm([3 4], 1) == 7"}, Check{"", "norm([3 4], Inf) == 4"},
        Check{"", "norm([3 4], 'inf') == 4"}, Check{"", "norm([3 4], -Inf) == 3"},
        Check{"", "abs(norm([3 4], 3) - 4.497941445275415) < 1e-15"},
        Check{"", "abs(norm([1 2; 3 4]) - 5.464985704219043) < 1e-14"},
        Check{"", "norm([1 2; 3 4], 1) == 6 && norm([1 2; 3 4], 'inf') == 7"},
        Check{"", "norm([1 2; 3 4], Inf) == 7 && norm([1 2; 3 4], -Inf) == 7"},
        Check{"", "abs(norm([1 2; 3 4], 'fro') - 5.477225575051661) < 1e-15"},
        Check{"", "norm([3+4i 0]) == 5 && norm([3+4i; 1], 1) == 6 && norm([1 2i; 3 4], 1) == 6"},
        Check{"", "isnan(norm([])) && isnan(norm([], 1))"},
        Check{"", "abs(norm([1e200 1e200]) / 1.4142135623730951e200 - 1) < 1e-15"},
        Check{"", "abs(norm([1e200 1e200; 0 0], 'fro') / 1.4142135623730951e200 - 1) < 1e-15"},
        Check{"", "abs(norm([3e-200 4e-200]) / 5e-200 - 1) < 1e-15"},
        Check{"", "abs(norm([1e300 1e300], 3) / (2^(1/3) * 1e300) - 1) < 1e-15"},
        Check{"", "norm([Inf 1]) == Inf && isnan(norm([NaN 1]))"},
        // A NaN or Inf element of a matrix decides without the SVD.
        Check{"", "isnan(norm([NaN 1; 2 3])) && norm([Inf 1; 2 3]) == Inf"},
        Check{"", "isnan(norm([NaN 1; 2 3], 1)) && isnan(norm([NaN 1 3], Inf))"},
        Check{"", "abs(norm([1e200 1e200; 1 2]) / 1.4142135623730951e200 - 1) < 1e-15"}));

class EngineSvdErrors : public ::testing::TestWithParam<Case> {};

TEST_P(EngineSvdErrors, FailWithTheMessage) { e2e::expectEngineFailsWith(GetParam()); }

// The economy argument of svd needs all three outputs. orth takes its tolerance by name only, so a
// second positional argument is one too many, while rank accepts either way. A power of 3 is valid
// for a vector but not for a matrix, and 'inf' must be lower case.
INSTANTIATE_TEST_SUITE_P(
    Errors, EngineSvdErrors,
    ::testing::Values(Case{"[U, S] = svd([1 2; 3 4])", "Too few output arguments"},
                      Case{"s = svd([1 2; 3 4], 0)", "Too few output arguments"},
                      Case{"svd({1})", "Wrong type"},
                      Case{"rank(ones(2), 1, 2)", "Too many input arguments"},
                      Case{"rank(ones(2), [1 2])", "Wrong type"},
                      Case{"pinv(ones(2), 1, 2)", "Too many input arguments"},
                      Case{"orth(ones(2), 1)", "Too many input arguments"},
                      Case{"null(ones(2), 1)", "Too many input arguments"},
                      Case{"rank(ones(2), other=1)", "Unknown named argument"},
                      Case{"norm([1 2; 3 4], 3)", "Unknown option"},
                      Case{"norm([3 4], 'Inf')", "Unknown option"},
                      Case{"norm([3 4], [1 2])", "Non-scalar argument"},
                      // A matrix with a NaN has no decomposition: bases, whose
                      // size would be its rank, are refused (values are NaN).
                      Case{"orth([NaN 1; 2 3])", "Matrix with NaN or Inf elements"},
                      Case{"null([NaN 1; 2 3i])", "Matrix with NaN or Inf elements"}));

}  // namespace e2e_svd_test
