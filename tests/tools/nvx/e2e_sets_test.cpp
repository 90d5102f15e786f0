// End-to-end: sort, unique and the set operations run by the script runner,
// with the exact text displayed or the error reported.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_sets_test {

using e2e::Case;

// The fixture holds no state: it ties the one test body below to the suites instantiated on it,
// each of which adds its own list of cases. A new case therefore needs only another Case row, with
// the script first and the expected text second, while a new suite needs a prefix not yet used
// with this fixture.
class SortsAndSets : public ::testing::TestWithParam<Case> {};

// The expected text includes the name line, the padding and the last newline, so a change in
// column width breaks these cases even when the values are right: a double takes ten columns here
// and an int8 five. Some expected strings are split in the middle of their padding; the compiler
// joins the adjacent literals, so the spaces on both sides of a split count together.
TEST_P(SortsAndSets, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// Ties keep their input order in both directions: for [2 1 2] the equal 2s are listed as 1 then 3
// ascending and also descending, where reversing the ascending result would give 3 1 2. NaNs come
// last even with 'descend', so [NaN 1 NaN 0] gives 2 4 1 3. Complex values are tied when their
// magnitudes are equal: 3i, -3 and 3 stay as they were. With a dimension of 2 the indices count
// within each row, and a string sorts before a longer one that it begins.
INSTANTIATE_TEST_SUITE_P(
    Sort, SortsAndSets,
    ::testing::Values(
        Case{"[s, i] = sort([2 1 2])",
             "s =\n         1         2         2\ni =\n         2         1         3\n"},
        Case{"[s, i] = sort([2 1 2], 'descend')",
             "s =\n         2         2         1\ni =\n         1         3         2\n"},
        Case{"[s, i] = sort([NaN 1 NaN 0], 'descend'); i",
             "i =\n         2         4         1         3\n"},
        Case{"sort(single([NaN 2 1]), 'descend')",
             "ans =\n1x3 single array\n         2         1       nan\n"},
        Case{"[s, i] = sort([3i -3 3]); i", "i =\n         1         2         3\n"},
        Case{"sort('hello')", "ans =\nehllo\n"},
        // A statement's value becomes ans, also when it is not displayed.
        Case{"sort([3 1 2])", "ans =\n         1         2         3\n"},
        Case{"sort([3 1 2]); ans", "ans =\n         1         2         3\n"},
        Case{"[s, i] = sort([3 1; 2 5], 2)",
             "s =\n         1         3\n         2         5\ni =\n         2         1\n     "
             "    1         2\n"},
        Case{"[s, p] = sort({'b', 'ab', 'a'})",
             "s =\n {'a','ab','b'}\np =\n         3         2         1\n"},
        Case{"[s, p] = sort({'b', 'ab', 'a'}, 'descend')",
             "s =\n {'b','ab','a'}\np =\n         1         2         3\n"}));

// The index outputs satisfy u = x(i) and x = u(j), with i naming the first occurrence: in [3 1 3
// 2] the value 3 is reported at 1, not at 3, which gives i = 2 4 1 and j = 3 1 3 2. No NaN equals
// another, so both stay, after the numbers. The 1x2x2 inputs pin a difference between classes: the
// double result is a column, the int8 one a row.
INSTANTIATE_TEST_SUITE_P(
    Unique, SortsAndSets,
    ::testing::Values(
        Case{"[u, i, j] = unique([3 1 3 2])",
             "u =\n         1         2         3\ni =\n         2         4         1\nj =\n      "
             "   3         1         3         2\n"},
        Case{"unique([NaN 1 NaN])", "ans =\n         1       nan       nan\n"},
        Case{"u = unique(reshape([4 2 3 1], 1, 2, 2))",
             "u =\n         1\n         2\n         3\n         4\n"},
        Case{"u = unique(int8(reshape([4 2 3 1], 1, 2, 2)))",
             "u =\n1x4 int8 array\n    1    2    3    4\n"},
        Case{"[u, i, j] = unique({'b', 'a', 'b'})",
             "u =\n {'a','b'}\ni =\n         2         1\nj =\n         2         1         2\n"}));

// A value found in both inputs of union is credited to the first: for [1 2] and [2 3], ia is 1 2
// and ib holds only the position of 3, which is 2. Repeated values report their first position, so
// 5 in [5 1 5] gives ia = 1. From two rows of numbers, union, intersect and setxor give a column,
// while ismember takes the shape of its first argument.
INSTANTIATE_TEST_SUITE_P(
    SetOperations, SortsAndSets,
    ::testing::Values(
        Case{"[c, ia, ib] = union([1 2], [2 3])",
             "c =\n         1\n         2\n         3\nia =\n         1         2\nib =\n         "
             "2\n"},
        Case{"[c, ia, ib] = intersect([5 1 5], [5 7])",
             "c =\n         5\nia =\n         1\nib =\n         1\n"},
        Case{"[c, ia] = setdiff([4 1 4 2], 2)",
             "c =\n         1         4\nia =\n         2         1\n"},
        Case{"setxor([1 2 3], [3 4])", "ans =\n         1\n         2\n         4\n"},
        Case{"ismember([1 2; 3 4], [4 1])", "ans =\n T F\n F T\n"},
        Case{"union({'x'}, {'y', 'x'})", "ans =\n {'x','y'}\n"}));

// Complex values of equal magnitude: each value once, every occurrence
// found.
INSTANTIATE_TEST_SUITE_P(
    ComplexSets, SortsAndSets,
    ::testing::Values(
        Case{"[u, i, j] = unique([3, 3i, 3])",
             "u =\n       0 +      3j       3         \ni =\n         2         1\nj =\n         "
             "2         1         2\n"},
        Case{"ismember([3 3i 3], 3)", "ans =\n T F T\n"},
        Case{"ismember([3 3i], 3)", "ans =\n T F\n"},
        Case{"[c, ia, ib] = intersect([3 3i 3], [3i 3])",
             "c =\n       0 +      3j\n       3         \nia =\n         2         1\nib =\n      "
             "   1         2\n"},
        Case{"n = numel(union([3 3i], [3 1]))", "n =\n         3\n"},
        Case{"unique(single([3 3i 3]))",
             "ans =\n1x2 complex single array\n   0 +  3j   3     \n"}));

// setdiff, intersect and union of numbers with one output: the shape of c
// (setdiff keeps a row of a plain row; an N-d array, a matrix or a column
// give a column), the zero kept (the first in a, else in b), NaNs (each one
// distinct, kept last), empties and the other classes.
INSTANTIATE_TEST_SUITE_P(
    SetsOfNumbersWithOneOutput, SortsAndSets,
    ::testing::Values(
        Case{"setdiff([4 1 4 2 NaN], [2 7])", "ans =\n         1         4       nan\n"},
        Case{"setdiff([4; 1; 4], 4)", "ans =\n         1\n"},
        Case{"setdiff([4 1; 3 2], 3)", "ans =\n         1\n         2\n         4\n"},
        Case{"setdiff(reshape([5 2 9 2], 1, 2, 2), 9)", "ans =\n         2\n         5\n"},
        Case{"x = setdiff([1 2; 3 4], [])",
             "x =\n         1\n         2\n         3\n         4\n"},
        Case{"1 ./ setdiff([-0 0 1], 1)", "ans =\n      -inf\n"},
        Case{"1 ./ setdiff([0 -0 1], 1)", "ans =\n       inf\n"},
        Case{"1 ./ intersect([-0 3 0], [0 5])", "ans =\n      -inf\n"},
        Case{"1 ./ union([0 2], [-0 1])", "ans =\n       inf\n         1\n       0.5\n"},
        Case{"1 ./ union(2, [-0 0])", "ans =\n      -inf\n       0.5\n"},
        Case{"union([NaN 1], [NaN 2])", "ans =\n         1\n         2\n       nan\n       nan\n"},
        Case{"intersect([NaN 1], [NaN 1])", "ans =\n         1\n"},
        Case{"intersect([3 1 3 2]', [3 2])", "ans =\n         2\n         3\n"},
        Case{"union([3 1], [2; 1])", "ans =\n         1\n         2\n         3\n"},
        Case{"setdiff([], [1 2])", "ans =\n []\n"}, Case{"setdiff(zeros(1, 0), 1)", "ans =\n []\n"},
        Case{"setdiff([1 2], [1 2])", "ans =\n []\n"}, Case{"intersect([1 2], [])", "ans =\n []\n"},
        Case{"union(zeros(1, 0), [])", "ans =\n []\n"},
        Case{"setdiff(int8([3 1 2]), 2)", "ans =\n1x2 int8 array\n    1    3\n"},
        Case{"setdiff([3 1 2], int8(2))", "ans =\n         1         3\n"},
        Case{"c = class(setdiff(single([3 1]), 1))", "c =\nsingle\n"},
        Case{"union(int8([3 1]), 2)", "ans =\n3x1 int8 array\n    1\n    2\n    3\n"},
        // Random sets on both sides of the radix sort's threshold against
        // unique of the members that ismember finds.
        Case{"ok = true;\n"
             "for n = [0 1 5 255 256 257 1000 30000]\n"
             "  rand('seed', n + 1);\n"
             "  x = floor(rand(1, n) * n / 2) / 4 - n / 16; x(rand(1, n) < 0.1) = -0;\n"
             "  s = [x(rand(1, n) < 0.3), floor(rand(1, 5) * n) / 4];\n"
             "  m = ismember(x, s); d = unique(x(~m)); c = unique(x(m)); u = unique([x s]);\n"
             "  ok = ok && isequal(setdiff(x, s), d) && isequal(intersect(x, s), c(:)) && ...\n"
             "       isequal(union(x, s), u(:)) && isequal(setdiff(x', s), d(:));\n"
             "end\n"
             "ok",
             "ok =\ntrue\n"}));

// Failing scripts need a fixture of their own, because a parameterized test body runs on every
// case instantiated for its fixture: added to the suites above, these would be checked as
// displayed output.
class SortErrors : public ::testing::TestWithParam<Case> {};

// The second string of a Case is the expected error message here, not displayed text.
TEST_P(SortErrors, ReportTheMessage) { e2e::expectFailsWith(GetParam()); }

// The quoted 'x' is an option string, unrelated to the variable x set before it, and the message
// repeats it. A cell sorts only if its elements are all strings, so the 1 in {'a', 1} is a type
// error. Dimensions count from 1, which makes 0 the nearest value out of range.
INSTANTIATE_TEST_SUITE_P(Codes, SortErrors,
                         ::testing::Values(Case{"x = 1; sort(x, 'x')",
                                                "Unknown option 'x': sort takes 'ascend' or "
                                                "'descend'"},
                                           Case{"sort({'a', 1})", "Wrong type 'sort'"},
                                           Case{"sort([3 1 2], 0)", "Bad dimension 'sort'"}));

}  // namespace e2e_sets_test
