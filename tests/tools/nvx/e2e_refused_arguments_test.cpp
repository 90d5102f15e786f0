// End-to-end: arguments that once passed silently with a plausible wrong
// answer (NaN or a fraction taken as an integer, a letter as a dimension), a
// value shown as zero, a NaN text read in part, and messages that named
// nothing. Each case is a program, the exact text it writes to fd 1 and a
// part of what it writes to fd 2 (empty: nothing may be written there).
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_refused_arguments_test {

struct RunCase {
  const char* source;
  const char* out;
  const char* err;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.source; }

class RefusedArguments : public ::testing::TestWithParam<RunCase> {};
TEST_P(RefusedArguments, WriteThis) {
  const RunCase& c = GetParam();
  e2e::Outcome o = e2e::runSource(c.source);
  EXPECT_EQ(o.out, c.out);
  const std::string err = e2e::withoutGrowthMessages(o.err);
  if (*c.err == 0) {
    EXPECT_EQ(err, "");
    EXPECT_EQ(o.exit, 0);
  } else {
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    EXPECT_EQ(o.exit, 1);
  }
}

// Integer arguments: a fraction, NaN or an infinity is refused, naming the
// function; whole numbers keep working.
INSTANTIATE_TEST_SUITE_P(
    IntegerArguments, RefusedArguments,
    ::testing::Values(
        RunCase{"magic(NaN)", "", "Non-integer argument 'magic'"},
        RunCase{"magic(2.5)", "", "Non-integer argument 'magic'"},
        RunCase{"x = magic(-3), y = sum(magic(4))",
                "x =\n []\ny =\n        34        34        34        34\n", ""},
        RunCase{"bitshift(1, NaN)", "", "Non-integer argument 'bitshift'"},
        RunCase{"bitshift(8, -Inf)", "", "Non-integer argument 'bitshift'"},
        RunCase{"bitshift(8, [1 2.5])", "", "Non-integer argument 'bitshift'"},
        RunCase{"bitshift(uint8(255), 1, 0.5)", "", "Non-integer argument 'bitshift'"},
        RunCase{"bitget(5, 2.5)", "", "Non-integer argument 'bitget'"},
        RunCase{"bitset(5, 2.7)", "", "Non-integer argument 'bitset'"},
        RunCase{"bitset(5, single(NaN))", "", "Non-integer argument 'bitset'"},
        RunCase{
            "a = bitshift(8, [-2 1]), b = bitget(5, 1:3), c = bitset(5, 2), d = bitget(5, int8(3))",
            "a =\n         2        16\nb =\n         1         0         1\nc =\n         7\n"
            "d =\n         1\n",
            ""},
        RunCase{"repmat(1, NaN)", "", "Non-integer argument 'repmat'"},
        RunCase{"repmat(1, [2 NaN])", "", "Non-integer argument 'repmat'"},
        RunCase{"x = repmat(7, [1 2])", "x =\n         7         7\n", ""}));

// Other arguments read as something they are not.
INSTANTIATE_TEST_SUITE_P(
    OtherArguments, RefusedArguments,
    ::testing::Values(RunCase{"norm([3 4], NaN)", "", "Bad argument 'norm'"},
                      RunCase{"a = norm([3 4], -Inf), b = norm([3 4], Inf)",
                              "a =\n         3\nb =\n         4\n", ""},
                      RunCase{"rat(pi, tol=NaN)", "", "Bad argument 'rat'"},
                      RunCase{"rat(pi, tol=-1)", "", "Bad argument 'rat'"},
                      RunCase{"rat(pi, NaN)", "", "Bad argument 'rat'"},
                      RunCase{"[n, d] = rat(pi, tol=0.01)", "n =\n        22\nd =\n         7\n",
                              ""},
                      RunCase{"mean([1 2; 3 4], 'g')", "", "Bad dimension 'mean'"},
                      RunCase{"sum([1 2; 3 4], 'a')", "", "Bad dimension 'sum'"},
                      RunCase{"m = mean([1 2; 3 4], 2)", "m =\n       1.5\n       3.5\n", ""}));

// A non-zero value whose fixed form would show only zeros is shown in
// exponent form with the same digits; a matrix with any element the fixed
// form shows keeps it.
INSTANTIATE_TEST_SUITE_P(
    VanishingValues, RefusedArguments,
    ::testing::Values(RunCase{"format long; x = 5e-25", "x =\n 5.000000000000000e-25\n", ""},
                      RunCase{"format short; x = 5e-25", "x =\n 5.0000e-25\n", ""},
                      RunCase{"format short; x = -4.9e-5", "x =\n -4.9000e-5\n", ""},
                      RunCase{"format short; x = 5e-5", "x =\n    0.0001\n", ""},
                      RunCase{"format short; x = [5e-25 0; -1e-300 NaN]",
                              "x =\n 5.0000e-25  0.0000e0\n -1.0000e-300       nan\n", ""},
                      RunCase{"format short; x = [1 5e-25]", "x =\n    1.0000    0.0000\n", ""},
                      RunCase{"format short; x = single(5e-25)", "x =\n 5.0000e-25single\n", ""},
                      RunCase{"format short; c = {5e-25, 0.5}", "c =\n {5.0000e-25,0.5000}\n", ""},
                      RunCase{"format short; x = [0 0]", "x =\n     0     0\n", ""}));

// Scanned NaN texts, names in messages.
INSTANTIATE_TEST_SUITE_P(
    NamedInMessages, RefusedArguments,
    ::testing::Values(
        RunCase{"x = sscanf('nan(123) 4 NaN(x_1) -5', '%g')'",
                "x =\n       nan         4       nan        -5\n", ""},
        RunCase{"x = sscanf('nan( 4', '%g')", "x =\n       nan\n", ""},
        RunCase{"x = 1 ? 2", "", "for function '?'"},
        // A cell among the spread values cannot join numbers (the retry of
        // the failed join once joined the last two values instead).
        RunCase{"m = {5, {}, 7}; x = [int16(1) m{:}]", "", "Wrong type"},
        RunCase{"plot(1:3, 'Nope', 1)", "", "Unknown option 'Nope'"},
        RunCase{"eval('q = @(x) x + 1;'); y = q(5)", "",
                "call its function value with feval(q, ...)"},
        RunCase{"eval('q = @(x) x + 1;'); y = feval(q, 5)", "y =\n         6\n", ""},
        RunCase{"eval('q = [4 5 6];'); y = q(2)", "y =\n         5\n", ""},
        RunCase{"r = tf()\nfunction r = tf()\n  eval('q = @(x) x + 1;'); r = q(5);", "",
                "Variable not found 'q': the function's code does not use it as a variable"},
        RunCase{"r = tf()\nfunction r = tf()\n  q = 0; eval('q = @(x) x + 1;'); r = q(5);",
                "r =\n         6\n", ""}));

}  // namespace e2e_refused_arguments_test
