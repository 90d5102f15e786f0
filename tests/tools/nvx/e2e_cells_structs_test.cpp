// End-to-end: converting arrays to cells and lists, building and taking
// apart structs and struct arrays, run by the script runner.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_cells_structs_test {

using e2e::Case;
using e2e::Outcome;
using e2e::runSource;

// Runs short scripts through the end-to-end harness and checks what they display or the error they
// stop with. Each Case pairs a script with a text, and the fixture it is handed to decides what
// that text means: here it is the exact output, in CellAndStructErrors it is a piece of the error
// report. The INSTANTIATE_TEST_SUITE_P tables supply the cases, and GetParam() passes them one at
// a time to the matching TEST_P body. Both fixtures are empty, so the cases share no C++ state and
// need no order among themselves.
class CellsAndStructs : public ::testing::TestWithParam<Case> {};

// The expected text has to match down to spaces and newlines, so a change in display format breaks
// cases even when the values are right. Statements ended by a semicolon show nothing; those ended
// by a comma, or last in the script without a semicolon, do. In "n = size(c), y = c{2}" both are
// therefore expected, in that order. Plain numbers fill ten columns, so 2 is nine spaces and a
// digit, while int8 arrays get a size and class line and use five columns.
TEST_P(CellsAndStructs, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// x(i, j, k) of reshape(1:24, 2, 3, 4) is 6 (k - 1) + 3 (i - 1) + j.
INSTANTIATE_TEST_SUITE_P(
    Num2cellAlongDimensions, CellsAndStructs,
    ::testing::Values(
        Case{"c = num2cell([1 2; 3 4], 2); n = size(c), y = c{2}",
             "n =\n         2         1\ny =\n         3         4\n"},
        Case{"c = num2cell([1 2; 3 4], 1); n = size(c), y = c{2}",
             "n =\n         1         2\ny =\n         2\n         4\n"},
        Case{"c = num2cell(reshape(1:24, 2, 3, 4), 3); n = size(c), m = size(c{1, 1}), "
             "v = c{1, 1}(:)'",
             "n =\n         2         3\nm =\n         1         1         4\n"
             "v =\n         1         7        13        19\n"},
        // Two dimensions at once, the part keeping the sizes of both.
        Case{"x = reshape(1:24, 2, 3, 4); c = num2cell(x, [3 1]); n = size(c), "
             "t = isequal(c{2}, x(:, 2, :)), m = size(c{2})",
             "n =\n         1         3\nt =\ntrue\nm =\n         2         1         4\n"},
        Case{"x = reshape(1:24, 2, 3, 4); c = num2cell(x, [1 2]); n = size(c), "
             "t = isequal(c{1, 1, 3}, x(:, :, 3))",
             "n =\n         1         1         4\nt =\ntrue\n"},
        Case{"c = num2cell(['ab'; 'cd'], 2); y = c{1}, z = c{2}", "y =\nab\nz =\ncd\n"},
        Case{"c = num2cell(int8([1 2; 3 4]), 1); y = c{2}", "y =\n2x1 int8 array\n    2\n    4\n"},
        Case{"c = num2cell([1 2; 3 4], 3); n = size(c), y = c{2, 1}",
             "n =\n         2         2\ny =\n         3\n"},
        Case{"c = num2cell(logical([1 0; 0 1]), 2); t = isequal(c{2}, logical([0 1]))",
             "t =\ntrue\n"},
        Case{"c = num2cell([1+2i 3; 4 5i], 1); t = isequal(c{2}, [3; 5i])", "t =\ntrue\n"},
        Case{"c = num2cell(single([1 2; 3 4]), 2); t = isequal(c{2}, single([3 4]))",
             "t =\ntrue\n"},
        Case{"c = num2cell([], 2)", "c =\n {}\n"}));

// The dimension argument does not mean the same thing throughout. num2list([1 2; 3 4], 1) cuts
// along dimension 1 and gives the rows [1 2] and [3 4], whereas num2cell with 1 keeps that
// dimension whole and gives columns. In cell2struct, dimension 2 runs over the field names, so row
// 2 of the cell becomes s(2) with a = 3 and b = 4. struct2cell puts the fields first: two fields
// in a 1x3 struct array give 2x1x3. The p from orderfields holds old positions: a was added
// second, so p starts with 2.
INSTANTIATE_TEST_SUITE_P(
    ListsAndStructs, CellsAndStructs,
    ::testing::Values(
        Case{"t = isequal(num2list([1 2; 3 4], 1), {[1 2], [3 4]}), "
             "l = islist(num2list([1 2; 3 4], 1))",
             "t =\ntrue\nl =\ntrue\n"},
        Case{"y = list2num({1, [2 3]})", "y =\n         1         2         3\n"},
        Case{"r = replist({1, 2}, 2)", "r =\n {1,2,1,2}\n"},
        Case{"s = structarray('a', num2cell([1 2; 3 4])), y = s(2, 1).a",
             "s =\n2x2 struct array (1 field)\ny =\n         3\n"},
        Case{"s = structarray(); n = size(s), f = numel(fieldnames(s))",
             "n =\n         0         0\nf =\n         0\n"},
        Case{"s = structarray('a', {1, 2, 3}, 'b', {4, 5, 6}); n = size(struct2cell(s))",
             "n =\n         2         1         3\n"},
        Case{"s = cell2struct(num2cell([1 2; 3 4]), {'a', 'b'}, 2); n = size(s), "
             "x = s(2).a, y = s(2).b",
             "n =\n         2         1\nx =\n         3\ny =\n         4\n"},
        Case{"s.b = 1; s.a = 2; s.c = 3; [t, p] = orderfields(s)",
             "t =\na: 2\nb: 1\nc: 3\np =\n         2\n         1\n         3\n"},
        Case{"s.a = 1; s.b = 2; s = setfield(s, 'a', 5)", "s =\na: 5\nb: 2\n"},
        Case{"s.a = 1; s.b = 2; s.c = 3; s = rmfield(s, {'a', 'b'})", "s =\nc: 3\n"}));

// A separate fixture is needed because a TEST_P body runs for every table instantiated on its
// fixture: a failing script placed under CellsAndStructs would be compared as displayed output.
// Several tables may feed one fixture, but their first arguments must differ within it, since that
// prefix becomes part of the test name. The rest of the name is by default the position in the
// table, so inserting a case in the middle renumbers those after it.
class CellAndStructErrors : public ::testing::TestWithParam<Case> {};

TEST_P(CellAndStructErrors, ReportThisMessage) {
  // For this fixture c.out holds the message expected in the error text, not displayed output.
  const Case& c = GetParam();
  // The script is run once and the result kept, so both checks below look at the same run.
  Outcome r = runSource(c.source);
  // This check catches a script that reports the message yet finishes with another code. Being an
  // EXPECT, it lets the message check run even when it fails, so one run shows both problems.
  EXPECT_EQ(r.exit, 1);
  // A substring search lets the runner put other text around the message without breaking the
  // case. The match is case-sensitive, and an empty c.out would be found in any text, so a case
  // needs a real message to prove anything. On failure the whole error text is printed, which
  // shows what was reported instead.
  EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
}

// Dimensions must be positive whole numbers: 0, 1.5 and the -2 inside [1 -2] are refused, while 3
// on a matrix is accepted in the num2cell table above. The long field name has 33 characters, 26
// letters and then 7 more, so raising the length limit to 33 or beyond would break that case. The
// size cases show that {3} is not spread over the two elements of {1, 2}, and that two cell rows
// cannot be matched with the single name 'a' when cell2struct is given no dimension.
INSTANTIATE_TEST_SUITE_P(
    Codes, CellAndStructErrors,
    ::testing::Values(Case{"c = num2cell([1 2; 3 4], 0)", "Bad dimension"},
                      Case{"c = num2cell([1 2; 3 4], [1 -2])", "Bad dimension"},
                      Case{"c = num2cell([1 2; 3 4], 1.5)", "Bad dimension"},
                      Case{"s = struct('a', 1, 'b')", "Too few input arguments"},
                      Case{"s = struct('', 1)", "Null name"},
                      Case{"s = struct('abcdefghijklmnopqrstuvwxyzabcdefg', 1)", "Name too long"},
                      Case{"s = structarray('a', {1, 2}, 'b', {3})", "Incompatible size"},
                      Case{"s = cell2struct(num2cell([1; 2]), {'a'})", "Incompatible size"},
                      Case{"s.a = 1; y = getfield(s, 'x')", "Undefined structure field"}));

// Trailing subscripts of 1 name the same element of a list, a cell or a
// scalar struct as of an array, in reads and writes; a subscript beyond
// the shape is still out of range.
INSTANTIATE_TEST_SUITE_P(
    TrailingSubscriptsOfOne, CellsAndStructs,
    ::testing::Values(Case{"c = {1, 2}; y = c{1, 2, 1}, z = c{1, 2, 1, 1}",
                           "y =\n         2\nz =\n         2\n"},
                      Case{"c = {7}; y = c{1, 1, 1}", "y =\n         7\n"},
                      Case{"c = {1; 2}; y = c{2, 1, 1}", "y =\n         2\n"},
                      Case{"c = {1, 2}; d = c(1, 2, 1); y = d{1}", "y =\n         2\n"},
                      Case{"c = {1, 2}; c{1, 2, 1} = 5; y = c{2}, n = size(c)",
                           "y =\n         5\nn =\n         1         2\n"},
                      Case{"s = struct('a', 1); y = s(1, 1, 1).a", "y =\n         1\n"},
                      Case{"s = struct('a', 1); t = s(1, 1, 1); y = t.a", "y =\n         1\n"},
                      Case{"s = struct('a', 1); s(1, 1, 1).a = 4; y = s(1).a, n = size(s)",
                           "y =\n         4\nn =\n         1         1\n"},
                      Case{"q.a = 1; q(2).a = 2; y = q(1, 2, 1).a", "y =\n         2\n"},
                      Case{"s.b = {4, 5}; y = s.b{1, 2, 1}", "y =\n         5\n"}));

// Each subscript is checked against its own dimension, not just the resulting element number. The
// 1x2 cell has two elements, yet c{2, 1} fails because there is no row 2, and adding a trailing 1
// does not change that. In c{1, 2, 2} the first two subscripts are valid, but the third dimension
// has size 1. These are all reads; assigning past the end grows the cell instead, as f(1, 5) =
// {'z'} does in the table below.
INSTANTIATE_TEST_SUITE_P(SubscriptsBeyondTheShape, CellAndStructErrors,
                         ::testing::Values(Case{"c = {1, 2}; y = c{1, 2, 2}", "Index out of range"},
                                           Case{"c = {1, 2}; y = c{2, 1, 1}", "Index out of range"},
                                           Case{"c = {1, 2}; y = c{2, 1}", "Index out of range"},
                                           Case{"s = struct('a', 1); y = s(1, 1, 2).a",
                                                "Index out of range"}));

// One element past the end of a cell row or column, as a loop that fills
// a cell assigns it: appended in place, the same value as a rebuilt cell
// gives, other copies of the cell untouched.
INSTANTIATE_TEST_SUITE_P(
    CellsGrowAtTheEnd, CellsAndStructs,
    ::testing::Values(
        Case{"c = {}; for i = 1:40, c(i) = {i}; end; n = size(c), v = c{40}",
             "n =\n         1        40\nv =\n        40\n"},
        Case{"d = {}; for i = 1:5, d(i, 1) = {[i i]}; end; n = size(d), v = d{5}",
             "n =\n         5         1\nv =\n         5         5\n"},
        Case{"e = {}; e(4) = {'x'}; n = size(e), t = isempty(e{3})",
             "n =\n         1         4\nt =\ntrue\n"},
        Case{"f = {1, 2}; f(1, 5) = {'z'}; n = size(f), v = f{5}",
             "n =\n         1         5\nv =\nz\n"},
        Case{"s.c = {}; for i = 1:3, s.c(i) = {i * 2}; end; n = size(s.c), v = s.c{3}",
             "n =\n         1         3\nv =\n         6\n"},
        Case{"t = {1, 2}; u = t; u(3) = {9}; a = size(t), b = size(u)",
             "a =\n         1         2\nb =\n         1         3\n"},
        Case{"x = {}; x(1) = {1}; x(2) = {x}; n = size(x{2})", "n =\n         1         1\n"},
        Case{"y = {1, 2}; y(2, 3) = {5}; n = size(y)", "n =\n         2         3\n"},
        Case{"c = {}; for i = 1:5000, c(end + 1) = {i * ones(1, mod(i, 3))}; end; "
             "n = numel(c), t = sum([c{:}])",
             "n =\n      5000\nt =\n  12505834\n"},
        // A long comma list joined: every element in its place (the join
        // takes time in proportion to the count).
        Case{"c = num2cell(1:200000); c{7} = [-1 -2]; v = [c{:}]; "
             "n = numel(v), t = isequal(v([1 6 7 8 9 200001]), [1 6 -1 -2 8 200000])",
             "n =\n    200001\nt =\ntrue\n"},
        // The other classes joined at the same length: values of the first
        // one's class are found by one walk in order, the few of other
        // classes converted in their places.
        Case{"x = repmat('a\u00e9\u20ac', 1, 66667); c = cell(1, numel(x)); for i = 1:numel(x), "
             "c{i} = x(i); end; "
             "c{5} = '\u00df\u00fc'; v = [c{:}]; w = [x(1:4) '\u00df\u00fc' x(6:end)]; "
             "n = numel(v), k = class(v), t = isequal(v, w), e = v(4:7)",
             "n =\n    200002\nk =\nchar\nt =\ntrue\ne =\na\u00df\u00fc\u20ac\n"},
        Case{"x = int8(mod(1:200000, 256) - 128); c = cell(1, numel(x)); for i = 1:numel(x), c{i} "
             "= x(i); end; "
             "c{3} = int8([7 8]); v = [c{:}]; w = [x(1:2) int8([7 8]) x(4:end)]; "
             "n = numel(v), k = class(v), t = isequal(v, w)",
             "n =\n    200001\nk =\nint8\nt =\ntrue\n"},
        Case{"x = uint16(mod(1:200000, 65536)); c = cell(1, numel(x)); for i = 1:numel(x), c{i} = "
             "x(i); end; "
             "v = [c{:}]; k = class(v), t = isequal(v, x), e = v(65534:65537)",
             "k =\nuint16\nt =\ntrue\ne =\n1x4 uint16 array\n 65534 65535     0     1\n"},
        Case{"x = int64(-(1:200000)); c = cell(1, numel(x)); for i = 1:numel(x), c{i} = x(i); end; "
             "c{200000} = int64([]); v = [c{:}]; n = numel(v), k = class(v), "
             "t = isequal(v, x(1:199999))",
             "n =\n    199999\nk =\nint64\nt =\ntrue\n"},
        Case{"x = single((1:200000) / 3); c = cell(1, numel(x)); for i = 1:numel(x), c{i} = x(i); "
             "end; "
             "v = [c{:}]; k = class(v), t = isequal(v, x)",
             "k =\nsingle\nt =\ntrue\n"},
        Case{"x = mod(1:200000, 3) == 0; c = cell(1, numel(x)); for i = 1:numel(x), c{i} = x(i); "
             "end; "
             "v = [c{:}]; k = class(v), t = isequal(v, x)",
             "k =\nlogical\nt =\ntrue\n"},
        // Mixed classes: each value of another class takes the first one's
        // (fractions truncated, integers wrapped), the rest are kept.
        Case{"x = int8(mod(1:200000, 100)); c = cell(1, numel(x)); for i = 1:numel(x), c{i} = "
             "x(i); end; "
             "c{10} = 300; c{20} = 'A'; c{30} = true; c{40} = single(-2.5); v = [c{:}]; "
             "k = class(v), e = v([10 20 30 40]), s = sum(double(v))",
             "k =\nint8\ne =\n1x4 int8 array\n   44   65    1   -2\ns =\n   9900008\n"},
        Case{"x = single(1:200000); c = cell(1, numel(x)); for i = 1:numel(x), c{i} = x(i); end; "
             "c{5} = 2.5; c{6} = int8(-3); c{7} = '\u00e9'; v = [c{:}]; k = class(v), "
             "e = double(v(4:8)), t = isequal(v([1:4 8:end]), x([1:4 8:end]))",
             "k =\nsingle\ne =\n         4       2.5        -3       233         8\nt =\ntrue\n"},
        Case{"x = repmat('\u00fc', 1, 200000); c = cell(1, numel(x)); for i = 1:numel(x), c{i} = "
             "x(i); end; "
             "c{2} = 65; c{3} = true; v = [c{:}]; k = class(v), e = v(1:4), "
             "t = all(v(4:end) == '\u00fc')",
             "k =\nchar\ne =\n\u00fcA\x01\u00fc\nt =\ntrue\n"},
        // num2cell splits integer, char and logical arrays of any size.
        Case{"x = int8(mod(1:200000, 250) - 120); c = num2cell(x); k = class(c{7}), "
             "t = isequal([c{:}], x), y = char(mod(0:199999, 500) + 200); d = num2cell(y); "
             "u = isequal([d{:}], y) && isequal(size(d), [1 200000]), "
             "l = mod(1:200000, 3) == 0; e = num2cell(l'); w = isequal([e{:}]', l') && "
             "islogical(e{3})",
             "k =\nint8\nt =\ntrue\nu =\ntrue\nw =\ntrue\n"}));

}  // namespace e2e_cells_structs_test
