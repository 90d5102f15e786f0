// End-to-end: scalar loops that run on the interpreter's fast paths (slot
// loads and stores, range steps, comparisons deciding a jump, element reads)
// display exactly what the general paths display, whatever the variables
// hold from one iteration to the next.
#include <gtest/gtest.h>

#include <string>

#include "bench/loop_shapes.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tools/nvx/runner.h"

namespace e2e_loops_test {

using e2e::Case;

class Loops : public ::testing::TestWithParam<Case> {};

TEST_P(Loops, WriteExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    VariablesChangingKind, Loops,
    ::testing::Values(
        // A scalar, a 3x3 matrix, a string, a struct, a scalar again: the
        // block of y changes size on every store but the last.
        Case{
            "for k = 1:5\n"
            "  switch k\n"
            "    case 1\n      x = 2;\n"
            "    case 2\n      x = [1 2 3; 4 5 6; 7 8 10];\n"
            "    case 3\n      x = 'text';\n"
            "    case 4\n      x = struct('a', 1, 'b', 'z');\n"
            "    otherwise\n      x = 5;\n"
            "  end\n"
            "  y = x;\n  y\nend\nx = x + 1",
            "y =\n         2\ny =\n         1         2         3\n         4         5         6\n"
            "         7         8        10\ny =\ntext\ny =\na: 1\nb: 'z'\ny =\n         5\n"
            "x =\n         6\n"},
        Case{"x = 1;\nx = x - 3\nx = x / 4\ny = x * x",
             "x =\n        -2\nx =\n      -0.5\ny =\n      0.25\n"}));

// x op1 (y op2 z) of three variables, stored or left as a value: real
// scalars take the fused path; a matrix, a complex value or an integer in
// any position declines to the general operators.
INSTANTIATE_TEST_SUITE_P(
    ThreeOperands, Loops,
    ::testing::Values(Case{"s = 0; for i = 1:4, s = s + i*i; end; disp(s)\n"
                           "a = 2; b = 3; c = 5; d = a - b/c, e = a * (b - c)\n"
                           "s = a + b*c;\ndisp(s)",
                           "        30\nd =\n       1.4\ne =\n        -4\n        17\n"},
                      Case{"a = 2; b = [1 2]; c = 3;\nx = a + b*c\ny = c - a.*b\n"
                           "k = int8(5); m = a + k*k\nz = 1i; w = a + z*z; disp(abs(w))",
                           "x =\n         5         8\ny =\n         1        -1\nm =\n        "
                           "27\n         1\n"}));

// A global and a persistent variable are links in the slots of the frames
// that declare them: every update goes to the one shared value.
INSTANTIATE_TEST_SUITE_P(
    SharedVariables, Loops,
    ::testing::Values(Case{
        "function r = bump()\n  persistent n\n  if isempty(n)\n    n = 0;\n  end\n  n = n + 1;\n"
        "  r = n;\nendfunction\n"
        "function r = readg()\n  global g\n  r = g;\nendfunction\n"
        "function r = count(m)\n  persistent c\n  if isempty(c)\n    c = 0;\n  end\n"
        "  for j = 1:m\n    c = c + 1;\n  end\n  r = c;\nendfunction\n"
        "global g\ng = 0;\ns = 0;\n"
        "for k = 1:100\n  g = g + k;\n  s = s + readg();\n  t = bump();\nend\n"
        "disp([g s t bump()])\ndisp([count(10) count(5)])",
        "      5050    171700       100       101\n        10        15\n"}));

INSTANTIATE_TEST_SUITE_P(
    ElementReads, Loops,
    ::testing::Values(
        Case{"v = [1.5 -2.5 3.5 NaN]; s = 0;\nfor k = 1:3\n  s = s + v(k);\nend\ndisp(s)\n"
             "k = 4;\nz = v(k)",
             "       2.5\nz =\n       nan\n"},
        // Linear indices follow the storage order of the matrix.
        Case{"m = [1 2; 3 4];\nfor k = 1:4\n  e = m(k);\n  disp(e)\nend",
             "         1\n         2\n         3\n         4\n"},
        Case{"c = [1+2i 3];\nk = 1;\nw = c(k)", "w =\n       1 +      2j\n"},
        Case{"v = [1 2 3 4];\nfor k = [2.5 5 0]\n  try\n    q = v(k)\n  catch err\n"
             "    disp(err.message)\n  end\nend",
             "Non-integer index for variable 'v' (4)\nIndex out of range for variable 'v' (4)\n"
             "Index out of range for variable 'v' (4)\n"}));

INSTANTIATE_TEST_SUITE_P(
    ConditionsAndRanges, Loops,
    ::testing::Values(
        // NaN compares unequal to itself.
        Case{"a = NaN; n = 0;\nwhile a ~= a\n  n = n + 1;\n  if n > 3\n    break\n  end\nend\n"
             "disp(n)",
             "         4\n"},
        Case{"k = 5;\nwhile k >= 1\n  k = k - 2;\nend\ndisp(k)", "        -1\n"},
        Case{"p = 0;\nfor i = 1:4\n  if i == 2 || i > 3\n    p = p + i;\n  end\n"
             "  if i <= 1\n    p = p - 10;\n  end\nend\ndisp(p)",
             "        -4\n"},
        Case{"r = 1;\nfor i = 10:-3:1\n  r = r * i;\nend\ndisp(r)", "       280\n"},
        Case{"for i = 1:0.5:2\n  i\nend", "i =\n         1\ni =\n       1.5\ni =\n         2\n"},
        Case{"q = 0;\nfor i = 0.1:0.1:0.5\n  q = q + i / 2;\nend\ndisp(q)", "      0.75\n"}));

// The benchmark's loop shapes display the same from the smallest block,
// grown again and again by the runner, as from a block that never grows.
TEST(LoopShapes, SameResultsFromTheSmallestBlock) {
  const char* expected[] = {"  9.0045e9\n", "   4501500\n", "  9.0045e9\n", "   1501500\n"};
  int i = 0;
  for (const LoopShape& shape : loopShapes) {
    std::string text = loopShapeText(shape, 3000);
    std::string shown[2];
    for (int large = 0; large < 2; large++) {
      e2e::Captured c;
      RunnerOptions options = e2e::optionsFor(&c);
      if (large) options.initialAreaBytes = int64_t(1) << 24;
      ScriptRunner runner;
      ASSERT_EQ(openScriptRunner(&runner, options), 0);
      EXPECT_EQ(runScriptText(&runner, text.data(), int32_t(text.size())), 0) << shape.name;
      closeScriptRunner(&runner);
      EXPECT_EQ(e2e::withoutGrowthMessages(c.err), "") << shape.name;
      shown[large] = c.out;
    }
    EXPECT_EQ(shown[0], expected[i]) << shape.name;
    EXPECT_EQ(shown[1], expected[i++]) << shape.name;
  }
}

}  // namespace e2e_loops_test
