// End-to-end: line ends inside braces separate rows as they do inside
// brackets, and inside parentheses they are blanks, so that a literal written
// over several lines keeps every element. The expected value of each case is
// what Octave gives for the same text, written out on one line.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_line_breaks_test {

struct BreakCase {
  const char* source;    // assigns v over several lines
  const char* expected;  // the same value on one line
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.source; }

class LineBreaks : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaks, GiveTheValueOfTheOneLineText) {
  const BreakCase& c = GetParam();
  std::string program = std::string("a = [1 2]; b = 'q'; f = @(x) 10 * x;\n") + c.source +
                        "\nw = " + c.expected +
                        ";\ndisp(isequal(v, w) && isequal(size(v), size(w)) && "
                        "strcmp(class(v), class(w)))\n";
  e2e::Outcome o = e2e::runSource(program.c_str());
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "true\n") << program;
}

INSTANTIATE_TEST_SUITE_P(
    InsideBraces, LineBreaks,
    ::testing::Values(
        // numbers, strings, names, calls and operators on either side
        BreakCase{"v = {1, 2\n 3, 4};", "{1, 2; 3, 4}"}, BreakCase{"v = {1\n2};", "{1; 2}"},
        BreakCase{"v = {'x'\n'y'};", "{'x'; 'y'}"}, BreakCase{"v = {a\nb};", "{[1 2]; 'q'}"},
        BreakCase{"v = {a, 'x'\n b, 7};", "{[1 2], 'x'; 'q', 7}"},
        BreakCase{"v = {max(1, 2), f(3)\n numel('abc'), abs(-4)};", "{2, 30; 3, 4}"},
        BreakCase{"v = {f(1)\nf(2)};", "{10; 20}"}, BreakCase{"v = {1 + 2\n-3};", "{3; -3}"},
        BreakCase{"v = {2 * 3\n 4 ^ 2};", "{6; 16}"}, BreakCase{"v = {a'\n b'};", "{[1; 2]; 'q'}"},
        BreakCase{"v = {a(2)\n-a(1)};", "{2; -1}"},
        // separators and comments at the break, braces on lines of their own
        BreakCase{"v = {\n1, 2\n};", "{1, 2}"}, BreakCase{"v = {1, 2,\n3, 4};", "{1, 2; 3, 4}"},
        BreakCase{"v = {1, 2;\n3, 4};", "{1, 2; 3, 4}"},
        BreakCase{"v = {1, 2 % first row\n 3, 4 % second\n};", "{1, 2; 3, 4}"},
        BreakCase{"v = {\n 'ab', 1\n\n 'cd', 2\n};", "{'ab', 1; 'cd', 2}"},
        BreakCase{"v = {1, 2, ...\n 3};", "{1, 2, 3}"}));

INSTANTIATE_TEST_SUITE_P(InsideParentheses, LineBreaks,
                         ::testing::Values(BreakCase{"v = (1\n+ 2);", "3"},
                                           BreakCase{"v = (1 +\n 2);", "3"},
                                           BreakCase{"v = max(1,\n 5);", "5"},
                                           BreakCase{"v = f(\na(2));", "20"},
                                           BreakCase{"v = upper(\n'ab');", "'AB'"},
                                           BreakCase{"v = max([1\n 7]);", "7"}));

INSTANTIATE_TEST_SUITE_P(Nested, LineBreaks,
                         ::testing::Values(BreakCase{"v = [{1, 2\n 3, 4}];", "{1, 2; 3, 4}"},
                                           BreakCase{"v = [{1\n2}, {3\n4}];", "{1, 3; 2, 4}"},
                                           BreakCase{"v = {[1, 2\n 3, 4]};", "{[1 2; 3 4]}"},
                                           BreakCase{"v = {[1\n 2], 'ab'\n 'c', [3, 4\n 5, 6]};",
                                                     "{[1; 2], 'ab'; 'c', [3 4; 5 6]}"},
                                           BreakCase{"v = {{1\n2}\n{3}};", "{{1; 2}; {3}}"},
                                           BreakCase{"v = {(1\n+ 2), max(4,\n 6)\n b, a};",
                                                     "{3, 6; 'q', [1 2]}"},
                                           BreakCase{"v = numel({1\n2\n3});", "3"},
                                           BreakCase{"c = {1, 2; 3, 4}; v = c{2,\n 1};", "3"}));

// Texts that Octave refuses: two tokens of one line never join.
class LineBreakErrors : public ::testing::TestWithParam<const char*> {};

TEST_P(LineBreakErrors, AreSyntaxErrors) {
  e2e::Outcome o = e2e::runSource(GetParam());
  EXPECT_EQ(o.exit, 1) << o.out;
  EXPECT_EQ(o.out, "");
}

INSTANTIATE_TEST_SUITE_P(All, LineBreakErrors,
                         ::testing::Values("y = (1\n2)", "y = ('x'\n'y')", "y = (a\nb)",
                                           "y = {1 +\n 2}", "y = {1\n* 2}",
                                           "c = {1}; y = c{1\n1}"));

// Functions in a cell written one a line are called alike.
TEST(LineBreaksCalls, FunctionValuesInACellOverLines) {
  e2e::Outcome o = e2e::runSource(
      "c = {@(x) x + 1\n @(x) x * 2};\ndisp(size(c)), disp(c{2}(5))\n"
      "g = @(x) {x, 1\n 2, x};\ndisp(size(g(3)))");
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "         2         1\n        10\n         2         2\n");
}

}  // namespace e2e_line_breaks_test
