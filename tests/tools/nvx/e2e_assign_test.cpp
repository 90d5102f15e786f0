// End-to-end: indexed assignment (grow, change and delete elements of
// arrays, lists and cells, subscripts written out or given by comma lists)
// and indexing of values, run by the script runner with the exact text
// displayed or the error reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sstream>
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

// x(a:s:b) = v with every point inside x, for every class, rows, columns
// and matrices (linear), into a variable and a field: a right side one
// element shorter or longer than the range is refused with the size error
// and x is left as it was; one of the range's length writes each point.
// (The range write that skips building the range takes only right sides
// of one element or one per point.)
TEST(RangeAssignment, InBoundsRightSidesOneShortOrLongAreRefused) {
  const char* script =
      "classes = {'double', 'complex', 'single', 'int8', 'uint16', 'int32', 'uint64', 'char', "
      "'logical', 'cell'};\n"
      "shapes = {[1 6], [6 1], [2 3], [3 4]};\n"
      "ranges = [1 1 2; 2 1 4; 1 2 5; 5 -1 3; 6 -2 1; 1 1 6; 2 3 6; 3 1 3];\n"
      "cases = 0;\n"
      "for ci = 1:numel(classes)\n"
      "  for sh = 1:numel(shapes)\n"
      "    x = reshape(1:prod(shapes{sh}), shapes{sh});\n"
      "    switch classes{ci}\n"
      "      case 'complex', x = x + 1i;\n"
      "      case 'char', x = char(x + 96);\n"
      "      case 'logical', x = x > 2;\n"
      "      case 'cell', x = num2cell(x);\n"
      "      case 'double'\n"
      "      otherwise, x = cast(x, classes{ci});\n"
      "    end\n"
      "    for ri = 1:size(ranges, 1)\n"
      "      a = ranges(ri, 1); s = ranges(ri, 2); b = ranges(ri, 3);\n"
      "      count = numel(a:s:b);\n"
      "      for d = [-1 0 1]\n"
      "        if count + d < 2, continue; end\n"
      "        v = 10 + (1:count + d);\n"
      "        if iscell(x), v = num2cell(v); end\n"
      "        tag = sprintf('%s %s (%d:%d:%d) <- %d', classes{ci}, sprintf('%dx', size(x)), a, s, "
      "b, count + d);\n"
      "        y = x;\n"
      "        w.f = x;\n"
      "        try, y(a:s:b) = v; catch, disp([tag ': ' lasterr]); end\n"
      "        try, w.f(a:s:b) = v; catch, disp(['  field: ' lasterr]); end\n"
      "        if d ~= 0 && (~isequal(y, x) || ~isequal(w.f, x)), disp(['changed ' tag]); end\n"
      "        if d == 0\n"
      "          % One per point: written as one element at a time would be.\n"
      "          idx = a:s:b;\n"
      "          z = x;\n"
      "          for j = 1:numel(idx), z(idx(j)) = v(j); end\n"
      "          if ~isequal(y, z) || ~isequal(w.f, z), disp(['wrong ' tag]); end\n"
      "        end\n"
      "        cases = cases + 1;\n"
      "      end\n"
      "    end\n"
      "  end\n"
      "end\n"
      "disp(sprintf('%d cases', cases));\n";
  const Outcome o = runSource(script);
  EXPECT_EQ(o.exit, 0) << o.err;
  std::istringstream lines(o.out);
  std::string line;
  int variable = 0, field = 0, other = 0;
  const std::string refused = "Incompatible size of right-hand side expression in assignment to ";
  while (std::getline(lines, line)) {
    if (line.find(refused + "variable 'y'") != std::string::npos) {
      variable++;
    } else if (line.rfind("  field: " + refused + "variable 'w'", 0) == 0) {
      field++;
    } else if (line != "800 cases") {
      ADD_FAILURE() << line;
      other++;
    }
  }
  EXPECT_EQ(variable, 520);
  EXPECT_EQ(field, 520);
  EXPECT_EQ(other, 0);
}

// Comma lists (c{:}, s.f of a struct array) among subscripts spread into
// them in reads, assignments and deletions, through variables, fields and
// struct array elements, and into the subs that a class's subsref and
// subsasgn receive; an empty list may leave no subscript.
class CommaSubscripts : public ::testing::TestWithParam<Case> {};

TEST_P(CommaSubscripts, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Spread, CommaSubscripts,
    ::testing::Values(
        Case{"k = {2, 1}; m = [1 2; 3 4]; m(k{:}) = 9",
             "m =\n         1         2\n         9         4\n"},
        Case{"k = {2, 1}; c = {1 2; 3 4}; c(k{:}) = {8}; d = c{2, 1}", "d =\n         8\n"},
        Case{"k = {2, 1}; q.m = [1 2; 3 4]; q.m(k{:}) = 5; d = q.m",
             "d =\n         1         2\n         5         4\n"},
        Case{"k = {2, ':'}; m = magic(3); m(k{:}) = []",
             "m =\n         8         1         6\n         4         9         2\n"},
        Case{"k = {3, 1}; m = [1 2; 3 4]; m(k{:}) = 5",
             "m =\n         1         2\n         3         4\n         5         0\n"},
        Case{"k = {2}; c = {1, 2, 3}; c(k{:}) = []; d = [c{:}]", "d =\n         1         3\n"},
        Case{"k = {2}; z = {1, {7, 8}}; z{k{:}}{k{:}} = 9; d = z{2}{2}", "d =\n         9\n"},
        Case{"s(1).f = 4; s(2).f = 5; k = {2}; s(k{:}).f = 1; n = 'f'; s(k{:}).(n) = s(k{:}).(n) "
             "+ 1; d = [s.f]",
             "d =\n         4         2\n"},
        // The list's ':' text is a colon, as in subs.
        Case{"k = {':', 2}; m = [1 2; 3 4]; m(k{:}) = 0",
             "m =\n         1         0\n         3         0\n"},
        // A function value's call takes the text as it is.
        Case{"f = @(a, b) [a b]; w = {':', 'x'}; y = f(w{:})", "y =\n:x\n"},
        // An empty list leaves no subscript: a read takes the whole value
        // (braces: every element), as subsref with no subscripts does.
        Case{"e = {}; m = [1 2; 3 4]; y = m(e{:})",
             "y =\n         1         2\n         3         4\n"},
        Case{"e = {}; m = [1 2; 3 4]; y = m(e{:}, 2)", "y =\n         2\n"},
        Case{"e = {}; l = {5, 6, 7}; y = [l{e{:}}]", "y =\n         5         6         7\n"},
        Case{"e = {}; s(1).f = 4; s(2).f = 5; y = [s(e{:}).f]", "y =\n         4         5\n"},
        Case{"e = {}; f = @() 42; y = f(e{:})", "y =\n        42\n"},
        // `end` counts the subscripts as written (the list is one): 2 of 2
        // here, the columns.
        Case{"x = magic(4); c = {2}; y = x(c{:}, end)", "y =\n         8\n"},
        Case{"x = magic(4); c = {1, 1}; y = x(c{:}, 1, end)", "y =\n        16\n"},
        Case{"x = magic(4); e = {}; y = x(e{:}, end - 1)", "y =\n         3\n"}));

class CommaSubscriptErrors : public ::testing::TestWithParam<Case> {};

TEST_P(CommaSubscriptErrors, ReportThisMessage) {
  const Case& c = GetParam();
  const e2e::Outcome o = e2e::runSource(c.source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find(c.out), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("Illegal error"), std::string::npos) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Spread, CommaSubscriptErrors,
    ::testing::Values(
        Case{"k = {3, 1}; m = [1 2; 3 4]; y = m(k{:})", "Index out of range for variable 'm'"},
        Case{"k = {3, 1}; m = [1 2; 3 4]; m(k{:}) = [1 2]",
             "Incompatible size of right-hand side expression in assignment to variable 'm'"},
        Case{"k = {1.5}; m = [1 2; 3 4]; m(k{:}) = 1", "Non-integer index"},
        Case{"k = {[1 2], 1}; m = magic(3); m(k{:}) = []", "Deleting elements along multiple"},
        // No subscript to assign through (Octave: "missing index").
        Case{"e = {}; m = magic(3); m(e{:}) = 5", "Wrong number of indices (0) for variable 'm'"},
        Case{"e = {}; m = magic(3); m(e{:}) = []", "Wrong number of indices (0) for variable 'm'"},
        Case{"e = {}; z = {1, 2}; z{e{:}} = 5", "Wrong number of indices (0) for variable 'z'"},
        Case{"e = {}; q.m = 1; q.m(e{:}) = 5", "Wrong number of indices (0) for variable 'q'"},
        // `end` is the columns (2 of 2 as written): x(1, 1, 4).
        Case{"x = magic(4); c = {1, 1}; y = x(c{:}, end)", "Index out of range for variable 'x'"}));

// A fresh variable whose assignment through an empty list fails is the
// empty matrix, as after any failed first assignment.
TEST(CommaSubscripts, FreshVariableRefusedIsEmpty) {
  e2e::expectWritesExactly(
      Case{"e = {}; try, zz(e{:}) = 5; catch, end, d = [class(zz) sprintf(' %d', size(zz))]",
           "d =\ndouble 0 0\n"});
}

// A class with the usual bodies: subsref r = o.v(s.subs{:}), subsasgn
// o.v(s.subs{:}) = x, end from the size. It receives the list's elements
// in subs, and indexes and assigns like the matrix it holds.
const std::string matClass =
    "function o = mat(v)\n  s.v = v;\n  o = class(s, 'mat');\nendfunction\n"
    "function r = mat::subsref(o, s)\n  r = o.v(s.subs{:});\nendfunction\n"
    "function o = mat::subsasgn(o, s, x)\n  o.v(s.subs{:}) = x;\nendfunction\n"
    "function r = mat::end(o, k, n)\n  sz = size(o.v);\n  if k < n\n    r = sz(k);\n"
    "  else\n    r = prod(sz(k:end));\n  end\nendfunction\n"
    "function r = mat::value(o)\n  r = o.v;\nendfunction\n";

TEST(CommaSubscripts, ClassWithUsualBodiesIndexesLikeAMatrix) {
  e2e::expectWritesExactly(
      Case{("a = mat(magic(4)); c2 = {2, 3}; c1 = {2}; e = {};\n"
            "disp([a(c2{:}), a(2, 3), a(c1{:}, end), a(e{:}, 5)])\n"
            "disp(a(:, c1{:})')\n"
            "a(c2{:}) = 50; a(c1{:}, :) = []; a(end, end) = -1; a(e{:}, 1) = 7;\n"
            "disp(value(a))\n" +
            matClass)
               .c_str(),
           "        10        10         8         5\n"
           "         2        11         7        14\n"
           "         7         2         3        13\n"
           "         9         7         6        12\n"
           "         4        14        15        -1\n"});
}

// subs holds the list's elements, as if written out; an empty list gives
// no subscript.
TEST(CommaSubscripts, SubsOfObjectMethodsHoldTheElements) {
  e2e::expectWritesExactly(Case{
      ("a = mat(1); c2 = {2, 1}; e = {};\n"
       "r = a(c2{:}); disp(size(r)), disp([r{:}])\n"
       "r = a(2, 1); disp(size(r)), disp([r{:}])\n"
       "r = a(e{:}); disp(size(r))\n"
       "r = a(:, c2{:}); disp(size(r)), disp(r{1})\n"
       "a(c2{:}) = 3;\n" +
       std::string("function o = mat(v)\n  s.v = v;\n  o = class(s, 'mat');\nendfunction\n"
                   "function r = mat::subsref(o, s)\n  r = s.subs;\nendfunction\n"
                   "function o = mat::subsasgn(o, s, x)\n  disp(size(s.subs)), disp([s.subs{:}])\n"
                   "endfunction\n"))
          .c_str(),
      "         1         2\n         2         1\n"
      "         1         2\n         2         1\n"
      "         0         0\n"
      "         1         3\n:\n"
      "         1         2\n         2         1\n"});
}

// Seeded random programs (data/comma_subscripts.nvx): reads, assignments
// and deletions whose subscripts are written out and the same through
// comma lists of 0 to 3 elements, next to end, ':' and ranges, on a
// variable, a field and an object, give the same results and messages.
TEST(CommaSubscripts, RandomProgramsAgreeWithWrittenOutSubscripts) {
  const std::string script =
      std::string(NVX_SOURCE_DIR) + "/tests/tools/nvx/data/comma_subscripts.nvx";
  const e2e::Outcome o = e2e::runTool({script.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out.find("DIFFER"), std::string::npos) << o.out;
  int programs = 0, objects = 0, results = 0, errors = 0, differ = -1;
  ASSERT_EQ(
      std::sscanf(o.out.c_str(), "%d programs (%d on objects): %d results, %d errors, %d differ",
                  &programs, &objects, &results, &errors, &differ),
      5)
      << o.out;
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(programs, 1500);
  // Both outcomes are common: the programs reach the errors and the stores.
  EXPECT_GT(results, 1000);
  EXPECT_GT(errors, 800);
  EXPECT_GT(objects, 1000);
}

}  // namespace e2e_assign_test
