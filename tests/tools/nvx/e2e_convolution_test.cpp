// End-to-end: convolution, polynomial division and sums, and filters, with
// the exact text displayed or the error reported.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_convolution_test {

using e2e::Case;

// Checks small polynomial and filter programs against text worked out by hand. A case pairs a
// program with a string, and the fixture it is instantiated on decides how the string is read: as
// the displayed output for this one, as an error message for the refusing one further down. The
// cases share no state, so one can be added or removed alone. Spaces and line ends in the expected
// text count, so a change to the display format breaks these cases even when the values are right.
class Convolution : public ::testing::TestWithParam<Case> {};

// The whole output is compared, so a case also pins the shape, the variable names and whether a
// value is shown as complex.
TEST_P(Convolution, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// The 'same' part starts floor((ly - 1) / 2) elements into the full result, ly being the second
// operand's length. With [1 1] the full result 1 3 5 3 is cut from its first element to 1 3 5;
// with [1 1 1] the full 1 3 6 9 7 4 is cut from its second to 3 6 9 7. 'valid' keeps only complete
// overlaps and is empty when the second operand is the longer one. In the product of [1 1i] and [1
// -1i] the imaginary parts cancel to 1 0 1, yet the wide complex columns remain.
INSTANTIATE_TEST_SUITE_P(
    Conv, Convolution,
    ::testing::Values(
        Case{"conv([1 2], [1 3])", "ans =\n         1         5         6\n"},
        Case{"conv([1; 2], [1; 3])", "ans =\n         1\n         5\n         6\n"},
        Case{"conv([1 2 3], [1 1], 'same')", "ans =\n         1         3         5\n"},
        Case{"conv([1 2 3 4], [1 1 1], 's')", "ans =\n         3         6         9         7\n"},
        Case{"conv([1 2 3], [1 1], 'valid')", "ans =\n         3         5\n"},
        Case{"conv([1 2], [1 2 3], 'v')", "ans =\n []\n"},
        Case{"conv([1 2], [1 3], '')", "ans =\n         1         5         6\n"},
        Case{"conv([], [1 2])", "ans =\n []\n"},
        // A single column is used with every column of the other operand.
        Case{"conv([1 2 3], [1; 1])",
             "ans =\n         1         2         3\n         1         2 "
             "        3\n"},
        Case{"conv([1 2; 3 4], [1 1], 2)",
             "ans =\n         1         3         2\n         3    "
             "     7         4\n"},
        Case{"conv([1 2; 3 4], [1; 1], 1)",
             "ans =\n         1         2\n         4         6\n         3         4\n"},
        Case{"conv([1 1i], [1 -1i])",
             "ans =\n       1                0                1         \n"},
        Case{"conv([1 2], 1i)", "ans =\n       0 +      1j       0 +      2j\n"}));

// 'same' cuts from the first row and column for a kernel of two, as conv does: in the magic square
// case the centre is 5 * 1 + 8 * -1 = -3. An empty second operand gives back the first one
// unchanged, whereas conv with an empty first operand gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Conv2, Convolution,
    ::testing::Values(
        Case{"conv2([1 2; 3 4], [1 1])",
             "ans =\n         1         3         2\n         3    "
             "     7         4\n"},
        Case{"conv2([1 2; 3 4], [1 1], 'same')",
             "ans =\n         1         3\n         3       "
             "  7\n"},
        Case{"conv2([1 2; 3 4], [1 1], 'valid')", "ans =\n         3\n         7\n"},
        Case{"conv2([1 2; 3 4], ones(3, 3), 'valid')", "ans =\n []\n"},
        Case{"conv2([1 2; 3 4], [])", "ans =\n         1         2\n         3         4\n"},
        Case{"conv2(magic(3), [1 0; 0 -1], 'same')",
             "ans =\n         8         1         6\n         3        -3         6\n         4  "
             "       6        -3\n"},
        Case{"conv2([1 2; 3 4], [1i 1])",
             "ans =\n       0 +      1j       1 +      2j       2   "
             "      \n       0 +      3j       3 +      4j       4  "
             "       \n"},
        Case{"conv2([1i 2; 3 4], [1i 1])",
             "ans =\n      -1                0 +      3j       2         \n       0 +      3j  "
             "     3 +      4j       4         \n"}));

// In these cases the remainder has one element less than the divisor, zeros included: dividing 5
// by [1 2 3] leaves 0 5, and [1; 5; 7] by [1; 2] leaves 7 - 2 * 3 = 1. A row divided by a column
// gives a row. addpol lines its operands up at the last row and last column, filling with zeros
// above and to the left, so adding [1 1 1] to [1 2; 3 4] leaves the first row as 0 1 2 and changes
// only the second, to 1 4 5. An empty operand does not widen the sum.
INSTANTIATE_TEST_SUITE_P(
    DeconvAndAddpol, Convolution,
    ::testing::Values(
        Case{"[q, r] = deconv([1 5 6], [1 2])", "q =\n         1         3\nr =\n         0\n"},
        Case{"[q, r] = deconv(5, [1 2 3])", "q =\n []\nr =\n         0         5\n"},
        Case{"deconv([1 5 6], [1; 2])", "ans =\n         1         3\n"},
        Case{"[q, r] = deconv([1; 5; 7], [1; 2])",
             "q =\n         1\n         3\nr =\n         1\n"},
        Case{"[q, r] = deconv([2 7 7 2], [2 1])",
             "q =\n         1         3         2\nr =\n         0\n"},
        Case{"[q, r] = deconv([1 2], [1i 0])", "q =\n       0 -      1j\nr =\n       2         \n"},
        // a = conv(b, q) + r holds.
        Case{"a = [3 1 4 1 5]; b = [2 7]; [q, r] = deconv(a, b); disp(conv(b, q) + [0 0 0 0 r])",
             "         3         1         4         1         5\n"},
        Case{"addpol([1 2 3], [1 1])", "ans =\n         1         3         4\n"},
        Case{"addpol([1 2], [1 1 1])", "ans =\n         1         2         3\n"},
        Case{"addpol([1 2; 3 4], [1 1 1])",
             "ans =\n         0         1         2\n         1         4         5\n"},
        Case{"addpol([1 2], 1i)", "ans =\n       1                2 +      1j\n"},
        Case{"addpol([], [1 2])", "ans =\n         1         2\n"},
        Case{"addpol([1 2], zeros(0, 3))", "ans =\n         1         2\n"}));

// The fourth argument is the state added to the first output: with state 2 and a = [1 -0.5], the
// outputs are 1 + 2 = 3, 1 + 0.5 * 3 = 2.5 and 1 + 0.5 * 2.5 = 2.25. Coefficients are divided by
// a(1), so [2 2] over 2 acts as [1 1] over 1. Dimension 0 gives what leaving it out gives, a pass
// down the columns. Integer coefficients are accepted and the result carries no integer class,
// while integer data is refused in the error cases below.
INSTANTIATE_TEST_SUITE_P(
    Filter, Convolution,
    ::testing::Values(
        Case{"filter(1, [1 -0.5], [1 1 1])", "ans =\n         1       1.5      1.75\n"},
        Case{"[y, zf] = filter([1 1], 1, [1 2 3])",
             "y =\n         1         3         5\nzf =\n "
             "        3\n"},
        Case{"filter([2 2], 2, [1 2 3])", "ans =\n         1         3         5\n"},
        Case{"filter(1, [1 -0.5], [1 1 1], 2)", "ans =\n         3       2.5      2.25\n"},
        Case{"filter([1 1], 1, [1 2; 3 4], [], 2)",
             "ans =\n         1         3\n         3    "
             "     7\n"},
        Case{"filter([1 1], 1, [1 2; 3 4])", "ans =\n         1         2\n         4         6\n"},
        Case{"filter([1 1], 1, [1 2; 3 4], [], 0)",
             "ans =\n         1         2\n         4         6\n"},
        // One state column per sequence; the final state is returned.
        Case{"[y, z] = filter([1 1 1], 1, [1 2; 3 4], [1 1; 2 2])",
             "y =\n         2         3\n         6         8\nz =\n         4         6\n       "
             "  3         4\n"},
        // A single sequence takes its state as a row too, and keeps its shape.
        Case{"[y, z] = filter([1 1 1], 1, [1 2 3], [1 2])",
             "y =\n         2         5         6\nz =\n         5         3\n"},
        Case{"[y, z] = filter(1, 1, [1 2])", "y =\n         1         2\nz =\n []\n"},
        Case{"disp(class(filter([1 1], 1, single([1 2 3]))))", "single\n"},
        Case{"filter(1, [1 1i], [1 1])", "ans =\n       1                1 -      1j\n"},
        Case{"filter(int8([1 1]), 1, [1 2 3])", "ans =\n         1         3         5\n"}));

// Takes the same pair type as the fixture above, but the second string is the error message the
// program must end with.
class ConvolutionErrors : public ::testing::TestWithParam<Case> {};

TEST_P(ConvolutionErrors, FailWithThisMessage) { e2e::expectFailsWith(GetParam()); }

// Two matrices must agree in their number of columns unless one has a single column, so 2 against
// 3 is refused. Option words are case sensitive, and though 's' and 'v' work as short forms, 'fu'
// does not. A filter with two coefficients holds one state value per sequence, which is why [1 2]
// is too long for one row, and three values do not fit the two columns of [1 2; 3 4].
INSTANTIATE_TEST_SUITE_P(
    Refused, ConvolutionErrors,
    ::testing::Values(Case{"conv(ones(2, 2), ones(2, 3))", "Incompatible size"},
                      Case{"conv([1 2], [1 2], 3)", "Bad dimension"},
                      Case{"conv([1 2], [1 2], 'Full')", "Unknown option"},
                      Case{"conv([1 2], [1 2], 'fu')", "Unknown option"},
                      Case{"conv({1}, [1 2])", "Wrong type"},
                      Case{"conv2([1 2], [1 2], 'x')", "Unknown option"},
                      Case{"conv2({1}, [1 2])", "Wrong type"},
                      Case{"deconv([1 2; 3 4], [1 2])", "Incompatible size"},
                      Case{"deconv([1 2 3], [])", "Incompatible size"},
                      Case{"deconv([1 2 3], [1 2; 3 4])", "Incompatible size"},
                      Case{"filter([1 1], [1 2; 3 4], [1 2])", "Non-scalar argument"},
                      Case{"filter([], 1, [1 2])", "Non-scalar argument"},
                      Case{"filter([1 1], 1, int8([1 2]))", "Wrong type"},
                      Case{"filter([1 1], 1, [1 2], [1 2])", "Incompatible size"},
                      Case{"filter([1 1], 1, [1 2; 3 4], [1 2 3])", "Incompatible size"},
                      Case{"filter([1 1], 1, [1 2], [], 0.5)", "Bad dimension"},
                      Case{"addpol({1}, 2)", "Wrong type"}));

}  // namespace e2e_convolution_test
