// End-to-end: the case test of switch (lists of cases, char keys, classes
// it does not compare) and for loops over N-d arrays and integer ranges.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_switch_for_test {

using e2e::Case;

class SwitchAndFor : public ::testing::TestWithParam<Case> {};

TEST_P(SwitchAndFor, WritesExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchAndFor,
    ::testing::Values(
        Case{"switch 'ab'\n  case {'a', 'ab'}\n    disp('yes')\n  otherwise\n    disp('no')\nend",
             "yes\n"},
        Case{"switch 3\n  case {1, 3}\n    disp('list')\nend\nswitch 2\n  case [1 2 3]\n"
             "    disp('row')\nend\nswitch []\n  case {[]}\n    disp('empty')\n"
             "  otherwise\n    disp('none')\nend",
             "list\nrow\nnone\n"},
        // Each slice of a 2x2x2 array is a 2x1x2 array.
        Case{"n = 0;\nfor x = ones(2, 2, 2)\n  n = n + 1;\n  s = size(x)\nend\nn",
             "s =\n         2         1         2\ns =\n         2         1         2\n"
             "n =\n         2\n"},
        // The range stops at the top of the class instead of wrapping to 0.
        Case{"k = 0;\nfor i = uint8(250):uint8(255)\n  k = k + 1;\n  last = i;\nend\nk, last",
             "k =\n         6\nlast =\n 255uint8\n"}));

TEST(SwitchAndFor, IntegerInAListOfCasesIsNotSupported) {
  e2e::Outcome r = e2e::runSource("switch 3\n  case {1, int8(3)}\n    disp(1)\nend");
  EXPECT_NE(r.exit, 0);
  EXPECT_NE(r.err.find("Not supported"), std::string::npos) << r.err;
}

}  // namespace e2e_switch_for_test
