// End-to-end: indexing, fields and function values written in Nuvex source,
// run by the script runner, with the exact text they display.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace exprvars_e2e_test {

using e2e::Case;

// Runs short scripts that index, store into and call values, and compares the text they display
// with literal expectations. A case is one source string paired with its full output, and every
// suite below feeds the same parameterized test, which leaves the running and comparing to the
// shared harness. No state is set up here between cases, so each source defines the variables it
// uses. Its last statement has no semicolon, because the value that statement displays is what
// gets checked.
class IndexAndFunctionValues : public ::testing::TestWithParam<Case> {};

// A new script needs only a new Case in one of the suites. The suite prefixes must stay distinct,
// since googletest builds the test names of this fixture from them.
TEST_P(IndexAndFunctionValues, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(InlineData, IndexAndFunctionValues,
                         ::testing::Values(Case{"d = @/base64 SGk=",
                                                "d =\n2x1 uint8 array\n  72\n 105\n"}));

// An `end` takes the size of the dimension it stands in: for the 2x2 x, x(2, end-1) is x(2, 1) =
// 3, and for 1:4, x(end+1) stores at 5 and grows the row. Storing at c{3} skips c{2}, yet numel
// counts 3.
INSTANTIATE_TEST_SUITE_P(
    Indexing, IndexAndFunctionValues,
    ::testing::Values(
        Case{"x = [10 20 30]; y = x(2)", "y =\n        20\n"},
        Case{"x = [10 20 30]; y = x(end)", "y =\n        30\n"},
        Case{"x = [1 2; 3 4]; y = x(2, end-1)", "y =\n         3\n"},
        Case{"c = {5, 'ab'}; y = c{1}", "y =\n         5\n"},
        Case{"s.a = 3; y = s.a", "y =\n         3\n"},
        Case{"x = 1:5; y = x(:)'", "y =\n         1         2         3         4         5\n"},
        Case{"x = magic(4); y = x(end, 1)", "y =\n         4\n"},
        Case{"x = 1:10; y = x(end-2:end)", "y =\n         8         9        10\n"},
        Case{"x = magic(3); y = x(2,:)", "y =\n         3         5         7\n"},
        Case{"s.a.b = 5; y = s.a.b", "y =\n         5\n"},
        Case{"n = 'a'; s.a = 8; y = s.(n)", "y =\n         8\n"},
        Case{"s(2).f = 4; y = s(2).f", "y =\n         4\n"},
        Case{"c = {[1 2 3]}; y = c{1}(2)", "y =\n         2\n"},
        Case{"x = [1 2 3]; x(2) = 7", "x =\n         1         7         3\n"},
        Case{"x = 1:4; x(end+1) = 5", "x =\n         1         2         3         4         5\n"},
        Case{"x = [1 2 3]; x(:) = 0", "x =\n         0         0         0\n"},
        Case{"x = magic(3); x(2,:) = []",
             "x =\n         8         1         6\n         4         9         2\n"},
        Case{"x = zeros(2); x(2, end) = 1", "x =\n         0         0\n         0         1\n"},
        Case{"c = {1}; c{3} = 2; y = numel(c)", "y =\n         3\n"},
        Case{"s.a = [1 2 3]; s.a(2) = 9; y = s.a", "y =\n         1         9         3\n"}));

// Inside a function body `end` belongs to the argument: x(end) * a with [4 5 6] and a = 2 is 6 * 2
// = 12.
INSTANTIATE_TEST_SUITE_P(
    FunctionValues, IndexAndFunctionValues,
    ::testing::Values(Case{"f = @sin; y = f(0)", "y =\n         0\n"},
                      Case{"h = @plus; y = h(1, 2)", "y =\n         3\n"},
                      Case{"f = @(x,y) x*y; z = f(3,4)", "z =\n        12\n"},
                      // A variable called without arguments.
                      Case{"k = @() 7; z = k()", "z =\n         7\n"},
                      Case{"w = @(x) @(y) x + y; u = w(2); z = u(5)", "z =\n         7\n"},
                      Case{"a = 2; f = @(x) x(end) * a; z = f([4 5 6])", "z =\n        12\n"},
                      Case{"c = {@sin, @cos}; z = c{2}(0)", "z =\n         1\n"},
                      Case{"s.g = @() 5; z = s.g()", "z =\n         5\n"},
                      Case{"g = @(t) t*2; y = g(3)", "y =\n         6\n"},
                      Case{"a = 4; h = @(x) x + a; y = h(1)", "y =\n         5\n"}));

}  // namespace exprvars_e2e_test
