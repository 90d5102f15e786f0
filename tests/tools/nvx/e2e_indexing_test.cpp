// End-to-end: reading and assigning through indices and fields of variables,
// run by the script runner, with the exact text displayed or the error
// reported.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_indexing_test {

using e2e::Case;
using e2e::Outcome;
using e2e::runSource;

// Shared by the four suites below, so it holds no state of its own. Each Case pairs a script with
// the text it must display, and GetParam hands the test body one pair at a time.
class IndexedReads : public ::testing::TestWithParam<Case> {};

// The comparison covers padding and newlines, so a change in number formatting fails here as well
// as a wrong value. A statement ended by a semicolon displays nothing, which is why the expected
// text holds only the results of the unterminated statements.
TEST_P(IndexedReads, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// A single subscript counts along rows: x(2) of [1 2 3; 4 5 6] is 2, not 4. Inside a subscript,
// end takes the size of its own dimension, so x(2:3, [1 end]) of magic(4) picks columns 1 and 4 of
// rows 2 and 3. A scalar indexed by a row gives a column, a char or int8 source keeps its class,
// and a mask taken from a matrix gives a column.
INSTANTIATE_TEST_SUITE_P(
    Arrays, IndexedReads,
    ::testing::Values(Case{"x = [1 2 3; 4 5 6]; y = x(2, end)", "y =\n         6\n"},
                      Case{"x = [1 2 3; 4 5 6]; y = x(2)", "y =\n         2\n"},
                      Case{"x = magic(4); y = x(2:3, [1 end])",
                           "y =\n         5         8\n         9        12\n"},
                      Case{"x = 5; y = x([1 1 1])", "y =\n         5\n         5\n         5\n"},
                      Case{"x = 'hello'; y = x([1 end])", "y =\nho\n"},
                      Case{"a = 1:5; y = a(a > 2)", "y =\n         3         4         5\n"},
                      Case{"A = magic(3); d = A(matrixrow == matrixcol)",
                           "d =\n         8\n         5\n         2\n"},
                      Case{"x = int8([1 2 3]); y = x(end:-1:1)",
                           "y =\n1x3 int8 array\n    3    2    1\n"}));

INSTANTIATE_TEST_SUITE_P(
    ContainersAndFields, IndexedReads,
    ::testing::Values(Case{"c = {1, 'ab', 3}; y = c{2}", "y =\nab\n"},
                      Case{"c = {1, 2; 3, 4}; y = c{end, 1}", "y =\n         3\n"},
                      Case{"s.a = 5; s.b = [1 2]; y = s.b(2)", "y =\n         2\n"},
                      Case{"z = {1, 2}; z{3} = 7; n = numel(z)", "n =\n         3\n"},
                      Case{"s.f = 1; s(3).f = 2; n = numel(s)", "n =\n         3\n"},
                      Case{"s.a.b = 4; s.a.c = 5; y = s.a.b + s.a.c", "y =\n         9\n"},
                      Case{"global g; g = [1 2 3]; y = g(2)", "y =\n         2\n"},
                      // A new global is []: assignments may still make it a struct.
                      Case{"global h; h.a = 1; h.b = 2; y = h.b", "y =\n         2\n"},
                      Case{"x = {1, {2, 3}}; y = x{2}{1}", "y =\n         2\n"},
                      Case{"c = {}; c{2} = 5; c", "c =\n {[],5}\n"},
                      Case{"s = {}; s{1}.a = 3; y = s{1}.a", "y =\n         3\n"}));

// A(1, :) on a 2x3x4 array keeps the size 1x3x4, so the last colon covers the remaining
// dimensions. Elements are numbered along rows within each page: page 3 of reshape(1:24, 2, 3, 4)
// starts at 13 with rows of three, which makes A(2, 1, 3) equal 16. On a 2x2 cell c(3) gives a
// list, while c([1; 2]) stays a cell.
INSTANTIATE_TEST_SUITE_P(
    ShapesAndOpcodes, IndexedReads,
    ::testing::Values(
        Case{"A = reshape(1:24, 2, 3, 4); n = size(A(1, :))",
             "n =\n         1         3         4\n"},
        Case{"x = 5; a = size(x([1 1 1])), b = size(x([1; 1; 1]))",
             "a =\n         3         1\nb =\n         1         3\n"},
        Case{"y = [1 2; 3 4](:)", "y =\n         1\n         2\n         3\n         4\n"},
        Case{"n = size(zeros(0, 3)(:))", "n =\n         0         0\n"},
        Case{"A = reshape(1:24, 2, 3, 4); a = A(2, 1, 3), b = A(2, [1 3], [2 4]); v = b(:)'",
             "a =\n        16\nv =\n        10        12        22        24\n"},
        Case{"c = {1, 2; 3, 4}; y = c(3), t = islist(c(3))", "y =\n {3}\nt =\ntrue\n"},
        Case{"c = {1, 2; 3, 4}; n = size(c([1; 2])), t = iscell(c([1; 2]))",
             "n =\n         2         1\nt =\ntrue\n"},
        Case{"f = inline('x + 1'); y = f(2)", "y =\n         3\n"}));

// In the long loop m holds the sum each element must have, so stores to c, s and m have to stay in
// step. At k = 6, i is 3 and c{3} becomes [6 6], matching m(3) = 6 * 2; at k = 12 the stored row
// is empty and its sum 0. At k = 5, j is 26 and c{26} ends as {5, [5 5 5]}, whose sum 20 is 4 * k.
// Field b is never stored to, so s(i).b == i + 40 shows up any element that moved.
INSTANTIATE_TEST_SUITE_P(
    References, IndexedReads,
    ::testing::Values(
        Case{"s.f = 1; s", "s =\nf: 1\n"},
        Case{"z = {1, 2}; z{2, 3} = 7; n = size(z), y = z{2, 3}",
             "n =\n         2         3\ny =\n         7\n"},
        Case{"s.f = 1; s(3).f = 2; n = size(s), e = isempty(s(2).f)",
             "n =\n         1         3\ne =\ntrue\n"},
        Case{"z = {1, struct('a', 5)}; z{2}.g = 2; a = z{2}.a, g = z{2}.g",
             "a =\n         5\ng =\n         2\n"},
        Case{"s.a{3}.b(2) = 7; v = s.a{3}.b", "v =\n         0         7\n"},
        // Reads and stores of changing sizes in any order keep every element
        // where it belongs (the walk position follows or forgets the stores).
        Case{"c = num2cell(1:40); m = 1:40; s = structarray('a', num2cell(1:40), 'b', "
             "num2cell(41:80)); ok = true;\n"
             "for k = 1:300\n"
             "  i = mod(k * 7, 40) + 1; j = mod(k * 13, 40) + 1;\n"
             "  if mod(k, 3) == 0, c{i} = k * ones(1, mod(k, 4)); m(i) = k * mod(k, 4); "
             "s(i).a = c{i}; end\n"
             "  if mod(k, 5) == 0, c{j} = {k, [k k]}; c{j}{2} = [k k k]; m(j) = 4 * k; "
             "s(j).a = m(j); end\n"
             "  x = c{j}; if iscell(x), x = x{1} + sum(x{2}); end\n"
             "  ok = ok && sum(x) == m(j) && sum(s(i).a) == m(i) && s(i).b == i + 40;\n"
             "end\n"
             "for k = 1:40\n"
             "  x = c{k}; if iscell(x), x = x{1} + sum(x{2}); end\n"
             "  ok = ok && sum(x) == m(k) && s(k).b == k + 40;\n"
             "end\n"
             "l = {}; for k = 1:30, l{k} = k; ok = ok && l{k} == k && l{1} == 1; end\n"
             "ok",
             "ok =\ntrue\n"},
        // A new field moves every element, a grown cell is rebuilt: reads
        // before and after stay right.
        Case{"s = structarray('a', num2cell(1:5)); t = s(4).a; s(2).b = 9; y = s(4).a, "
             "z = s(2).b, e = isempty(s(5).b)",
             "y =\n         4\nz =\n         9\ne =\ntrue\n"},
        Case{"c = {1, 2, 3}; t = c{3}; c{2, 2} = 9; y = c{2, 2}, z = c{1, 3}",
             "y =\n         9\nz =\n         3\n"},
        // Several containers walked in one loop body, more of them than
        // positions kept.
        Case{"a = num2cell(1:30); b = num2cell(31:60); d = num2cell(zeros(1, 30)); "
             "for k = 1:30, d{k} = a{k} + b{k}; end; t = isequal([d{:}], 32:2:90)",
             "t =\ntrue\n"},
        Case{"a = num2cell(1:20); b = a; c = a; d = a; e = a; f = a; t = 0;\n"
             "for k = 1:20, t = t + a{k} + b{k} + c{k} + d{k} + e{k} + f{k}; end; t",
             "t =\n      1260\n"},
        // Loops over lists and rows of cells: every element once, in order,
        // also with nested loops, a break and indexing inside the body.
        Case{"l = num2list(1:50); s = 0; k = 0; for x = l, k = k + 1; s = s + x * k; end; s",
             "s =\n     42925\n"},
        Case{"c = num2cell(1:50); s = 0; for x = c, s = s + x{1} * c{51 - x{1}}; end; s",
             "s =\n     22100\n"},
        Case{"l = {1, [2 2], 3}; s = 0; for a = l, for b = l, s = s + 10 * sum(a) + sum(b); end; "
             "if sum(a) == 4, break; end, end; for a = l, s = s + sum(a); end; s",
             "s =\n       174\n"},
        Case{"c = num2cell(1:100000); s = 0; for k = 1:100000, s = s + c{k}; end; "
             "t = s == 5000050000",
             "t =\ntrue\n"}));

// Here the second member of a Case is a piece of the error message, not displayed output, so these
// cases can't be moved to IndexedReads.
class IndexErrors : public ::testing::TestWithParam<Case> {};

TEST_P(IndexErrors, ReportTheVariable) {
  const Case& c = GetParam();
  Outcome r = runSource(c.source);
  EXPECT_EQ(r.exit, 1);
  // A search rather than an equality, so text around the message doesn't matter. A shortened
  // expectation therefore also accepts longer messages: "Incompatible size of selection" is the
  // start of the one that goes on to name variable 'A'. On failure the whole error text is
  // printed.
  EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
}

// The value of a bad index decides the message: 0 is out of range, 1.5 is non-integer. A logical
// mask shorter than its array is a size error even when all its true elements are in range.
// Reading s(2) of a single struct fails, although storing to such an element would grow it.
INSTANTIATE_TEST_SUITE_P(
    Codes, IndexErrors,
    ::testing::Values(
        Case{"x = 3; x(2)", "Index out of range for variable 'x'"},
        Case{"x = [1 2 3]; x(0)", "Index out of range for variable 'x'"},
        Case{"x = [1 2 3]; x(1.5)", "Non-integer index for variable 'x'"},
        Case{"v = {1, 2, 3}; v{5}", "Index out of range for variable 'v'"},
        Case{"x = 4; x.f", "Attempt to access field 'f' of non-struct variable 'x'"},
        Case{"a = [1 2 3]; a(logical([1 0]))", "Incompatible size of selection"},
        Case{"A = reshape(1:24, 2, 3, 4); A(:, 1)", "Wrong number of indices for variable 'A'"},
        Case{"A = [1 2 3]; A(logical([1 0]))",
             "Incompatible size of selection array for variable 'A'"},
        Case{"A = [1 2 3]; A(0)", "Index out of range for variable 'A'"},
        Case{"A = [1 2 3]; A(1.5)", "Non-integer index for variable 'A'"},
        Case{"A = 1; A(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)", "Bad dimension"},
        Case{"f = inline('x + 1'); f(:)", "Wrong type for variable 'f'"},
        Case{"x = 5; y = x{2}", "Attempt to access to element 2 of non-list variable 'x'"},
        Case{"s.a = 1; y = s(2)", "Index out of range for variable 's'"}));

}  // namespace e2e_indexing_test
