// End-to-end: indexed assignment (grow, change and delete elements of
// arrays, lists and cells) and indexing of values, run by the script runner
// with the exact text displayed or the error reported.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_assign_test {

using e2e::Case;
using e2e::Outcome;
using e2e::runSource;

class IndexedAssignment : public ::testing::TestWithParam<Case> {};

TEST_P(IndexedAssignment, DisplaysExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Arrays, IndexedAssignment,
    ::testing::Values(
        Case{"x = [1 2 3]; x(2) = 7", "x =\n         1         7         3\n"},
        Case{"x = [1 2 3]; x(5) = 1", "x =\n         1         2         3         0         1\n"},
        Case{"x = [1 2 3]; x(:) = 0", "x =\n         0         0         0\n"},
        Case{"x = [1 2 3]; x(2) = []", "x =\n         1         3\n"},
        Case{"x = [1 2 3]; x(end+1) = 4", "x =\n         1         2         3         4\n"},
        Case{"A = [1 2; 3 4; 5 6]; A(2,:) = []",
             "A =\n         1         2\n         5         6\n"},
        Case{"x = 1:5; x(x > 3) = 0", "x =\n         1         2         3         0         0\n"},
        Case{"x = 1:5; x([true false true false true]) = []", "x =\n         2         4\n"},
        Case{"v = 1:5; v(:, [true false true false true]) = []", "v =\n         2         4\n"},
        Case{"v = 1:5; v([2 4]) = []", "v =\n         1         3         5\n"},
        Case{"v = 1:5; v(:) = []; s = size(v)", "s =\n         0         0\n"},
        Case{"v = magic(3); v([], 2) = []; n = numel(v)", "n =\n         9\n"},
        Case{"v(2, 3) = 7",
             "v =\n         0         0         0\n         0         0         7\n"},
        Case{"v = [1 2]; v(2) = 1i", "v =\n       1                0 +      1j\n"},
        Case{"A = zeros(2, 4); A(1:2, logical([0 1 0 1])) = 5",
             "A =\n         0         5         0         5\n         0         5         0        "
             " 5\n"},
        Case{"A = magic(3); A(:, 1) = [7; 8; 9]; y = A(:, 1)'",
             "y =\n         7         8         9\n"},
        // Repeated indices: the last value wins.
        Case{"x = 1:3; x([1 1]) = [5 6]", "x =\n         6         2         3\n"},
        Case{"v = [1 2]; v(5) = 1", "v =\n         1         2         0         0         1\n"},
        Case{"v = magic(3); v(2, :) = []",
             "v =\n         8         1         6\n         4         9         2\n"},
        // A trailing colon spans the remaining dimensions.
        Case{"x = zeros(2, 2, 2); x(1, :, :) = []; s = size(x)",
             "s =\n         1         2         2\n"},
        // A variable whose first assignment fails is left as [].
        Case{"try\n  c(0) = {1};\ncatch e\nend\nk = isnumeric(c), n = size(c)",
             "k =\ntrue\nn =\n         0         0\n"}));

INSTANTIATE_TEST_SUITE_P(
    TypeChanges, IndexedAssignment,
    ::testing::Values(
        Case{"v = int8([1 2 3]); v(2) = 300", "v =\n1x3 int8 array\n    1   44    3\n"},
        Case{"v = int8([1 2 3]); v(5) = 1", "v =\n1x5 int8 array\n    1    2    3    0    1\n"},
        Case{"v = int8([1 2 3]); v(2) = -2.7", "v =\n1x3 int8 array\n    1   -2    3\n"},
        Case{"s = 'abc'; s(2) = 65", "s =\naAc\n"},
        Case{"v(2) = int16(4)", "v =\n1x2 int16 array\n      0      4\n"},
        Case{"x = [1 2 3]; x(2) = int8(9)", "x =\n         1         9         3\n"},
        Case{"x = [1 2 3]; x(2) = true; x(3) = 'a'", "x =\n         1         1        97\n"},
        Case{"v(3) = 'c'; y = double(v)", "y =\n         0         0        99\n"},
        Case{"s = 'ab'; s(2:3) = 'yz'", "s =\nayz\n"}));

INSTANTIATE_TEST_SUITE_P(
    Containers, IndexedAssignment,
    ::testing::Values(Case{"c = {1, 2}; c{3} = 'a'; n = numel(c)", "n =\n         3\n"},
                      Case{"s.a = 1; s.b(2) = 5; y = s.b", "y =\n         0         5\n"},
                      Case{"l = {1, 2}; l{2} = 'z'; y = l{2}", "y =\nz\n"},
                      Case{"l = {1, 2, 3}; l(2) = []; y = [l{:}]", "y =\n         1         3\n"},
                      Case{"l = {1, 2, 3}; l([1 3]) = {7, 8}; y = [l{:}]",
                           "y =\n         7         2         8\n"},
                      Case{"l = {1, 2, 3}; l(5) = {9}; n = size(l), e = isempty(l{4})",
                           "n =\n         1         5\ne =\ntrue\n"},
                      Case{"c = {1, 2; 3, 4}; c(1, :) = []; y = c{2}", "y =\n         4\n"},
                      Case{
                          "s(1).a = 1; s(2).a = 2; s(3).a = 3; s(2) = []; n = numel(s), y = s(2).a",
                          "n =\n         2\ny =\n         3\n"},
                      Case{"c = {1, 2; 3, 4}; c(2, 2) = {9}; y = [c{:}]",
                           "y =\n         1         2         3         9\n"}));

// Deletions change the variable's block in place: every other variable,
// allocated before or after it, keeps its value, and the room given up is
// taken by later allocations.
#define OK "ok =\ntrue\n"
INSTANTIATE_TEST_SUITE_P(
    DeletionsKeepOtherVariables, IndexedAssignment,
    ::testing::Values(
        Case{"a = 1:4; x = 1:6; b = [9 8]; x(end) = []; x(1) = []; c = 7:9;\n"
             "ok = isequal(a, 1:4) && isequal(x, 2:5) && isequal(b, [9 8]) && isequal(c, 7:9)",
             OK},
        Case{"z = 1:5; R = {7}; z(end) = []; ok = isequal(R, {7}) && isequal(z, 1:4)", OK},
        Case{"a = 'abc'; x = (1:5)'; s = 'hello'; x(end) = []; s(end) = []; t = 'xyz';\n"
             "ok = isequal(a, 'abc') && isequal(s, 'hell') && isequal(t, 'xyz') && "
             "isequal(x, (1:4)')",
             OK},
        Case{"m = [true false true]; x = 1:4; k = int16([5 6 7]); x([1 3]) = []; m(2) = [];\n"
             "k(end) = []; y = uint8(3);\n"
             "ok = isequal(m, [true true]) && isequal(k, int16([5 6])) && isequal(x, [2 4]) && "
             "y == 3",
             OK},
        Case{
            "z = [1+2i 3 4-1i 5]; w = 2i; z(end) = []; z(1) = []; v = [1 2];\n"
            "ok = isequal(z, [3 4-1i]) && w == 2i && isequal(v, [1 2]) && isequal(imag(z), [0 -1])",
            OK},
        Case{"z = [1 2i]; z(2) = []; u = 1; ok = z == 1 && u == 1", OK},
        Case{"S(1).a = 1; S(2).a = 'two'; S(3).a = [3 4]; x = 1:8; c = {1, 'b', {2}};\n"
             "x([1 end]) = []; S(2) = []; c(end) = []; y = 1:3;\n"
             "ok = isequal(x, 2:7) && numel(S) == 2 && isequal(S(2).a, [3 4]) && "
             "isequal(c, {1, 'b'}) && isequal(y, 1:3)",
             OK},
        Case{"A = magic(4); B = A; A(:, 2) = []; A(1, :) = []; C = ones(2);\n"
             "ok = isequal(A, B(2:4, [1 3 4])) && isequal(B, magic(4)) && isequal(C, ones(2))",
             OK},
        Case{"c = {1, 'ab', {2, 3}, [4 5]}; a = {9}; c(end) = []; b = 'x'; c{end + 1} = 'new';\n"
             "c(end - 1:end) = []; ok = isequal(c, {1, 'ab'}) && isequal(a, {9}) && b == 'x'",
             OK},
        Case{
            "c = {1, 2; 3, 4}; c(:, end) = []; k = {5}; ok = isequal(c, {1; 3}) && isequal(k, {5})",
            OK},
        Case{"c = {1, 2, 3}'; c(end) = []; s = size(c)", "s =\n         2         1\n"},
        Case{"x = int32(reshape(1:24, 2, 3, 4)); y = single([1 2 3]); x(:, :, end) = [];\n"
             "y(2) = []; x(:, 2, :) = []; s = 'abc'; x(1, :) = [];\n"
             "ok = isequal(size(x), [1 2 3]) && x(1, 2, 3) == 18 && isequal(y, single([1 3])) && "
             "isequal(s, 'abc')",
             OK},
        // The freed room is reused, and the shrunk variable grows again past
        // the variable that took it.
        Case{"x = 1:1000; w = 5; x(11:end) = []; y = 1:500; z = {1, 'a'}; x(end + 1) = 11;\n"
             "q = 1:300;\n"
             "ok = isequal(x, 1:11) && w == 5 && isequal(y, 1:500) && isequal(z, {1, 'a'}) && "
             "isequal(q, 1:300)",
             OK},
        Case{"x = 1:60; t = {}; for k = 1:20, x(end) = []; t{k} = k * ones(1, k); "
             "x(1) = []; end\n"
             "ok = isequal(x, 21:40) && isequal(t{20}, 20 * ones(1, 20)) && isequal(t{1}, 1)",
             OK},
        Case{"x = 1:3; x(:) = []; y = 4; x(end + 1) = 2; ok = isequal(x, 2) && y == 4", OK}));
#undef OK

INSTANTIATE_TEST_SUITE_P(
    SubsrefSubsasgn, IndexedAssignment,
    ::testing::Values(
        Case{"x = [10 20 30]; s.type = '()'; s.subs = {2}; y = subsref(x, s)", "y =\n        20\n"},
        Case{"x = magic(3); s.type = '()'; s.subs = {':', 2}; y = subsref(x, s)'",
             "y =\n         1         5         9\n"},
        Case{"c = {1, 'ab', 3}; s.type = '{}'; s.subs = {2}; y = subsref(c, s)", "y =\nab\n"},
        Case{"t.a = 5; s.type = '.'; s.subs = 'a'; y = subsref(t, s)", "y =\n         5\n"},
        Case{"x = [1 2 3]; s.type = '()'; s.subs = {2}; x = subsasgn(x, s, 9)",
             "x =\n         1         9         3\n"},
        Case{"x = [1 2 3]; s.type = '()'; s.subs = {':'}; x = subsasgn(x, s, 0)",
             "x =\n         0         0         0\n"},
        Case{"c = {1, 2}; s.type = '{}'; s.subs = {3}; c = subsasgn(c, s, 7); y = c{3}",
             "y =\n         7\n"},
        Case{"x = [1 2; 3 4]; s.type = '()'; s.subs = {1, 2}; x = subsasgn(x, s, 9)",
             "x =\n         1         9\n         3         4\n"},
        Case{"t.a = 1; s.type = '.'; s.subs = 'b'; t = subsasgn(t, s, 2)", "t =\na: 1\nb: 2\n"}));

class AssignmentErrors : public ::testing::TestWithParam<Case> {};

TEST_P(AssignmentErrors, ReportThisMessage) {
  const Case& c = GetParam();
  Outcome r = runSource(c.source);
  EXPECT_NE(r.exit, 0);
  EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, AssignmentErrors,
    ::testing::Values(
        Case{"v = [1 2 3]; v([1 2]) = [1 2 3]",
             "Incompatible size of right-hand side expression in assignment to variable 'v'"},
        Case{"v = magic(3); v([1 2], [1 2]) = []", "Deleting elements along multiple dimensions"},
        Case{"v = [1 2 3]; v(0) = 1", "Index out of range for variable 'v'"},
        Case{"v = [1 2 3]; v(1.5) = 1", "Non-integer index for variable 'v'"},
        Case{"c = {1, 2}; c(2) = 5", "Wrong type"},
        Case{"c = {1, 2}; c(1:2) = {1, 2, 3}",
             "Incompatible size of right-hand side expression in assignment to variable 'c'"},
        Case{"A = magic(3); A(10) = 1", "Index out of range for variable 'A'"},
        Case{"x = 1; s.type = 'x'; s.subs = {1}; y = subsref(x, s)", "Unknown option"},
        Case{"x = 1; s.type = '()'; s.subs = {'a'}; y = subsref(x, s)", "Bad index type"}));

}  // namespace e2e_assign_test
