// End-to-end: exist and variables after clear, at the script's level, in
// eval and in functions: a cleared or not yet assigned variable is gone.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_clear_exist_test {

using e2e::Case;

class ClearedNames : public ::testing::TestWithParam<Case> {};

TEST_P(ClearedNames, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Exist, ClearedNames,
    ::testing::Values(
        Case{"a = 1; exist('a')", "ans =\ntrue\n"},
        Case{"a = 1; clear a; exist('a')", "ans =\nfalse\n"},
        Case{"a = 1; clear('a'); exist('a', 'v')", "ans =\nfalse\n"},
        Case{"a = 1; clear a; clear a; exist('a')", "ans =\nfalse\n"},
        Case{"a = 1; b = 2; clear; disp([exist('a') exist('b')])", " F F\n"},
        Case{"a = 1; b = 2; clear a; variables", "ans =\nb: 2\n"},
        Case{"a = 1; b = 2; clear; variables", "ans =\n (empty struct)\n"},
        Case{"a = 1; clear a; a = 2; exist('a')", "ans =\ntrue\n"},
        Case{"a = 1; eval('clear a'); exist('a')", "ans =\nfalse\n"},
        // The built-in of the name is still there.
        Case{"sin = 1; clear sin; disp([exist('sin') exist('sin', 'v')])", " T F\n"},
        Case{"disp(f())\nfunction r = f\nr = exist('b'); b = 1;\nendfunction\n", "false\n"},
        Case{"disp(g())\nfunction r = g\nb = 1; clear b; r = exist('b');\nendfunction\n",
             "false\n"},
        Case{"disp(h())\nfunction r = h\nb = 1; r = exist('b');\nendfunction\n", "true\n"}));

}  // namespace e2e_clear_exist_test
