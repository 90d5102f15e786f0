// End-to-end: array rearrangement, reductions and statistics run by the
// script runner, with the exact text displayed or the error reported.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_reduce_test {

using e2e::Case;

// Runs short scripts and checks either the text they display or the error they stop with. Each
// Case pairs a script with its expected text and becomes a test of its own. The two empty fixtures
// serve only to route a Case: ReshapeAndReduce hands it to the check for exact output,
// ReduceErrors to the check for failure. Output is matched to the last space, so the column
// padding in the expected strings is part of the contract.
class ReshapeAndReduce : public ::testing::TestWithParam<Case> {};

// The four instantiations below share this body, so a new case needs only an entry in one of their
// lists.
TEST_P(ReshapeAndReduce, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// Elements are numbered row by row, which the index cases depend on: in a 2 x 3 array, row 2,
// column 1 is (2 - 1) * 3 + 1 = 4, and ind2sub takes 4 back to 2 and 1. A second-order diff
// applies the difference twice: 1 4 9 16 gives 3 5 7, then 2 2.
INSTANTIATE_TEST_SUITE_P(
    Rearrangement, ReshapeAndReduce,
    ::testing::Values(
        Case{"reshape([1 2; 3 4], 1, 4)", "ans =\n         1         2         3         4\n"},
        Case{"size(reshape(1:6, [], 2))", "ans =\n         3         2\n"},
        Case{"sub2ind([2 3], 2, 1)", "ans =\n         4\n"},
        Case{"[i, j] = ind2sub([2 3], 4)", "i =\n         2\nj =\n         1\n"},
        Case{"size(permute(ones(2, 3, 4), [3 1 2]))", "ans =\n         4         2         3\n"},
        Case{"rot90([1 2; 3 4], -1)", "ans =\n         3         1\n         4         2\n"},
        Case{"diag([1 2], 1)",
             "ans =\n         0         1         0\n         0         0         2\n         0    "
             "     0         0\n"},
        Case{"repmat([1 2], 2)",
             "ans =\n         1         2         1         2\n         1         2         1    "
             "     2\n"},
        Case{"[X, Y] = meshgrid(1:3, 1:2)",
             "X =\n         1         2         3\n         1         2         3\nY =\n         1 "
             "        1         1\n         2         2         2\n"},
        Case{"fliplr({1, 2, 3})", "ans =\n {3,2,1}\n"},
        Case{"c = flipdim(fliplr({1, 2, 3}), 2)", "c =\n1x3 cell array\n"},
        Case{"diff([1 4 9 16], 2)", "ans =\n         2         2\n"},
        Case{"kron([1 2], [1; 1])", "ans =\n         1         2\n         1         2\n"}));

// The empty cases pin the neutral values: sum 0, prod 1, any false, all true. For [1 2 3 4] the
// mean is 2.5 and the squared deviations add up to 5, so var is 5 / 3, or 5 / 4 with the true
// flag. Kurtosis is (10.25 / 4) / 1.25^2 = 1.64.
INSTANTIATE_TEST_SUITE_P(
    Statistics, ReshapeAndReduce,
    ::testing::Values(Case{"[sum([]) prod([]) mean([]) median([])]",
                           "ans =\n         0         1       nan       nan\n"},
                      Case{"[any([]) all([])]", "ans =\n F T\n"},
                      Case{"sum([1 2; 3 4], 2)", "ans =\n         3\n         7\n"},
                      Case{"size(sum(ones(2, 3, 4), 3))", "ans =\n         2         3\n"},
                      Case{"sprintf('%.10f %.10f', var([1 2 3 4]), var([1 2 3 4], true))",
                           "ans =\n1.6666666667 1.2500000000\n"},
                      Case{"kurtosis([1 2 3 4])", "ans =\n      1.64\n"},
                      Case{"cumprod([1 2; 3 4])",
                           "ans =\n         1         2\n         3         8\n"}));

// NaN is skipped but still counts in positions, so 3 is found at 3; a line of NaN alone answers
// nan at 1. In the mixed integer case -2 becomes 254 as uint8 and so beats 200, while 1 loses to
// it.
INSTANTIATE_TEST_SUITE_P(
    MinMaxFindAndProducts, ReshapeAndReduce,
    ::testing::Values(Case{"[m, i] = max([1 NaN 3])", "m =\n         3\ni =\n         3\n"},
                      Case{"[m, i] = min([NaN NaN])", "m =\n       nan\ni =\n         1\n"},
                      Case{"max(int8([1 -2]), uint8(200))", "ans =\n1x2 uint8 array\n 200 254\n"},
                      Case{"[r, c] = find([0 3; 5 0])",
                           "r =\n         1\n         2\nc =\n         2\n         1\n"},
                      Case{"find([1 1 1 1], 2, 'last')", "ans =\n         4         3\n"},
                      // Fixed by the language, though other systems differ:
                      // no element found is 0 x 0 also for a row, the
                      // running sums of a single array are double, and a
                      // double array with a zero dimension is [].
                      Case{"disp(size(find(zeros(1, 5)))); [r, c] = find(zeros(1, 4)); "
                           "disp([size(r) size(c)])",
                           "         0         0\n         0         0         0         0\n"},
                      Case{"disp(class(cumsum(single([1 2])))); disp(cumprod(single([2 3])))",
                           "double\n         2         6\n"},
                      Case{"size(cumsum(zeros(0, 3)))", "ans =\n         0         0\n"},
                      Case{"cov([1 2; 3 4; 5 6])",
                           "ans =\n         4         4\n         4         4\n"},
                      Case{"dot([1 2; 3 4], [1 2; 3 4])", "ans =\n        10        20\n"}));

// Sorted, reverse-sorted and constant lines of a million elements, which a
// last-element pivot would take quadratic time over; a line holding NaN.
INSTANTIATE_TEST_SUITE_P(Median, ReshapeAndReduce,
                         ::testing::Values(Case{"median(1:1000000)", "ans =\n  500000.5\n"},
                                           Case{"median(1000000:-1:1)", "ans =\n  500000.5\n"},
                                           Case{"median(ones(1, 1000000))", "ans =\n         1\n"},
                                           Case{"median([4 1 3 2])", "ans =\n       2.5\n"},
                                           Case{"median([1 NaN 3])", "ans =\n       nan\n"},
                                           Case{"median([3 NaN -1 2 NaN 2 -Inf 7; 1:8]')",
                                                "ans =\n       nan       4.5\n"},
                                           Case{"median([1 2; 3 4; 5 0])",
                                                "ans =\n         3         2\n"}));

// Here the second string of a Case is the error message expected, not displayed text.
class ReduceErrors : public ::testing::TestWithParam<Case> {};

TEST_P(ReduceErrors, ReportTheMessage) { e2e::expectFailsWith(GetParam()); }

// Each script breaks one rule: 6 elements do not fill rows of 4, [1 1] repeats a dimension, min
// gets both a second operand and a dimension, and a 2 x 2 array has no dimension of length 3 for
// cross. The message ends with the quoted name of the function that failed.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReduceErrors,
    ::testing::Values(Case{"reshape(1:6, 4, [])", "Bad size 'reshape'"},
                      Case{"permute(ones(2, 3, 4), [1 1])",
                           "Not a permutation of consecutive integers 'permute'"},
                      Case{"min([1 2], 5, 2)", "Bad size 'min'"},
                      Case{"cross(ones(2, 2), ones(2, 2))", "Bad size 'cross'"}));

}  // namespace e2e_reduce_test
