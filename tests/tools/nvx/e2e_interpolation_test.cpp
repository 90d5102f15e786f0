// End-to-end: interp1 over its six methods, series and query shapes;
// interpn on grids of increasing and decreasing coordinates; map2int,
// intmax, intmin and inthist.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_interpolation_test {

using e2e::Case;
using e2e::Near;

// Used for interp1, interpn and the integer functions alike, since each case comes down to one
// script value compared with another. Reference strings are evaluated too, which lets them hold
// NaN, complex numbers, empty arrays of a given size or values of an integer class.
class Interpolation : public ::testing::TestWithParam<Near> {};
// A tolerance of 0 is given where the result is picked or counted rather than computed with
// rounding, as for the nearest and step methods, fill values and histograms.
TEST_P(Interpolation, MatchReference) { e2e::expectNear(GetParam()); }

// x = [1 2 3 4], y = x.^2 and the bump [0 1 1 0] for the methods.
INSTANTIATE_TEST_SUITE_P(
    OneSeries, Interpolation,
    ::testing::Values(
        Near{"interp1([1 2 3], [10 20 30], [2.5 1 3])", "[25 10 30]", 1e-14, false},
        Near{"interp1([1 2 3], [10 20 30], [4 0.5])", "[NaN NaN]", 0, false},
        Near{"interp1([1 2 3], [10 20 30], 4, 'l', 0)", "0", 0, false},
        Near{"interp1([10 20 30], 1.5, 'l')", "15", 1e-14, false},
        Near{"interp1([10 20 30], [3 3.5], '1', -1)", "[30 -1]", 0, false},
        Near{"interp1([1 2 3 4], [1 4 9 16], [1.5 2.6 2.5], 'n')", "[1 9 4]", 0, false},
        Near{"interp1([1 2 3 4], [1 4 9 16], [2 4 2.5], '<')", "[4 16 4]", 0, false},
        Near{"interp1([1 2 3 4], [1 4 9 16], [2 4 1], '>')", "[9 16 4]", 0, false},
        Near{"interp1([1 2 3 4], [1 4 9 16], [1.5 2.5 3.5], 'c')", "[2.3125 6.25 12.3125]", 1e-14,
             false},
        Near{"interp1([1 2 3 4], [0 1 1 0], 2.5, 'p')", "1", 1e-14, false},
        Near{"interp1([1 2 3 4], [0 1 1 0], [2.5 1.5], '3')", "[1.125 0.59375]", 1e-14, false},
        Near{"interp1([1 2], [3 5], 1.5, 'c')", "4", 1e-14, false},
        Near{"interp1([1 2 2 3], [1 2 5 6], [2 2.5 3])", "[5 5.5 6]", 1e-14, false},
        Near{"interp1([1 2 3], [10 20 30], [1.5; 2.5])", "[15; 25]", 1e-14, false},
        Near{"interp1([1 2 3], [10 20 30], [])", "zeros(0, 0)", 0, false},
        Near{"interp1([1 2 3], [10 20 30], int8(2))", "20", 0, false},
        Near{"interp1([1 2], [1i 3], 1.5)", "1.5 + 0.5i", 1e-14, false},
        Near{"interp1([1 2], [1 3], [1.5 5], 'l', 2i)", "[2 2i]", 1e-14, false},
        Near{"interp1([1 2], [1 3], 1.5, 'l', 2i)", "2", 0, false}));

// Each column of y is a series of its own. A vector of queries is applied to every column, giving
// one row per query, but a matrix of queries goes column by column: with [1.5 2; 3 2.5] the first
// series is read at 1.5 and 3, the second at 2 and 2.5, giving [15 200; 30 250]. Without x the
// coordinates are 1, 2, 3. The last case compares a whole query vector with one call per query for
// six methods, treating two NaN as equal, and yields a single 1 per method.
INSTANTIATE_TEST_SUITE_P(
    ColumnSeries, Interpolation,
    ::testing::Values(
        Near{"interp1([1 2 3], [10 100; 20 200; 30 300], 2.5)", "[25 250]", 1e-13, false},
        Near{"interp1([10 100; 20 200; 30 300], [1.5 2], 'l')", "[15 150; 20 200]", 1e-13, false},
        Near{"interp1([1 2 3], [10 100; 20 200; 30 300], [1.5 2; 3 2.5])", "[15 200; 30 250]",
             1e-13, false},
        Near{"0; y = cat(3, [1 2; 3 4], [5 6; 7 8]); v = interp1([0 1], y, 0.5); v = "
             "[size(v) v(:)']",
             "[1 2 2 2 3 6 7]", 1e-14, false},
        // Sorted runs over several columns, back and forth and on repeated
        // coordinates: each value as the query alone gives it.
        Near{"0; x = [0 1 1 3 4 7]; Y = [0 1 2 4 9 3; 5 -2 0 0 1 1]'; "
             "q = [0:0.25:7 7 6.5 0.5 1 3 3.5 -1 NaN 2]'; v = []; for m = 'lcpn<>', "
             "V = interp1(x, Y, q, m); A = V; for c = 1:2, for k = 1:numel(q), "
             "A(k, c) = interp1(x, Y(:, c), q(k), m); end, end, "
             "v = [v all(V(:) == A(:) | isnan(V(:)) & isnan(A(:)))]; end",
             "[1 1 1 1 1 1]", 0, false}));

// The first coordinate runs down the rows of V and the second along its columns; at (1.5, 2.5) the
// mean of 2, 3, 5 and 6 is 4. Reversing a coordinate together with its data must not change the
// result. With 'n' a tie goes to the lower coordinate, so 2.5 reads column 2. With '>' a query
// exactly on a grid point stays there, giving 2 at (1, 2), whereas interp1 with '>' moves on and
// gives 9 at 2. Outside the grid the result is NaN or the value passed last.
INSTANTIATE_TEST_SUITE_P(
    Grid, Interpolation,
    ::testing::Values(
        Near{"interpn([1 2], [1 2 3], [1 2 3; 4 5 6], 1.5, 2.5)", "4", 1e-14, false},
        Near{"interpn([2 1], [1 2 3], [4 5 6; 1 2 3], 1.5, 2.5)", "4", 1e-14, false},
        Near{"interpn([1 2], [3 2 1], [3 2 1; 6 5 4], [1 2; 1.5 1], [1 1; 2.5 3.5])",
             "[1 4; 4 NaN]", 0, false},
        Near{"interpn([1 2], [1 2 3], [1 2 3; 4 5 6], [1.4 1.6], [2.5 2.5], 'n')", "[2 5]", 0,
             false},
        Near{"interpn([1 2], [1 2 3], [1 2 3; 4 5 6], [1.5 2], [2.5 2], '<')", "[2 5]", 0, false},
        Near{"interpn([1 2], [1 2 3], [1 2 3; 4 5 6], [1.5 1], [2.5 2], '>')", "[6 2]", 0, false},
        Near{"interpn([1 2], [1 2 3], [1 2 3; 4 5 6], 3, 1, 'l', -7)", "-7", 0, false},
        Near{"interpn([1 2 3], [10 20 30], [1.5 2.5])", "[15 25]", 1e-14, false},
        Near{"interpn([1 2], [1 2], [0 1; 1i 2i], 1.5, 1.5)", "0.25 + 0.75i", 1e-14, false},
        Near{"0; V = reshape(1:8, 2, 2, 2); v = interpn([0 1], [0 1], [0 1], V, 0.5, 0.5, 0.5)",
             "4.5", 1e-14, false}));

// map2int takes 0 to 1 as its default input range, clamps what lies outside and drops the
// fraction: 0.5 * 255 = 127.5 becomes 127. The 64-bit limits are compared in their own class
// because a double can't hold 2^64 - 1. Where values are converted to double, a leading 1 stands
// for the class check. inthist counts the values 0 to n - 1 and ignores larger ones, so the 5 is
// lost with 3 bins; an int8 -1 counts as 255 and lands in element 256.
INSTANTIATE_TEST_SUITE_P(
    IntegerClasses, Interpolation,
    ::testing::Values(
        Near{"0; v = map2int(0.5); v = [double(strcmp(class(v), 'uint8')) double(v)]", "[1 127]", 0,
             false},
        Near{"double(map2int([2 -3 1 0]))", "[255 0 255 0]", 0, false},
        Near{"0; v = map2int(-1, 0, 1, 'int8'); v = [double(strcmp(class(v), 'int8')) double(v)]",
             "[1 -128]", 0, false},
        Near{"double(map2int([5; 10], 0, 10, 'uint16'))", "[32767; 65535]", 0, false},
        Near{"map2int([0 1], 0, 1, 'int32')", "int32([-2147483648 2147483647])", 0, false},
        Near{"map2int([0 0.5 1], 0, 1, 'uint64')",
             "[uint64(0) bitshift(uint64(1), 63) intmax('uint64')]", 0, false},
        Near{"map2int([0 1], 0, 1, 'int64')", "[intmin('int64') intmax('int64')]", 0, false},
        Near{"0; v = intmax('uint8'); v = [double(strcmp(class(v), 'uint8')) double(v)]", "[1 255]",
             0, false},
        Near{"0; v = intmin('int16'); v = [double(strcmp(class(v), 'int16')) double(v)]",
             "[1 -32768]", 0, false},
        Near{"0; v = intmax(); v = [double(strcmp(class(v), 'int32')) double(v)]", "[1 2147483647]",
             0, false},
        Near{"0; v = intmax(''); v = [double(strcmp(class(v), 'int32')) double(v)]",
             "[1 2147483647]", 0, false},
        Near{"[double(intmin('uint32')) double(intmax('uint16')) double(intmin('int8'))]",
             "[0 65535 -128]", 0, false},
        Near{"inthist(uint8([0 1 1 5]), 3)", "[1 2 0]", 0, false},
        Near{"0; h = inthist(int8([-1 -1]), 300); v = [h(256) sum(h)]", "[2 2]", 0, false},
        Near{"inthist('ab', 99)", "[zeros(1, 97) 1 1]", 0, false},
        Near{"inthist([true false true], 2)", "[1 2]", 0, false},
        Near{"inthist(uint16(7), -2)", "zeros(1, 0)", 0, false}));

// Kept apart from Interpolation because its cases name the expected message instead of a value and
// tolerance.
class InterpolationErrors : public ::testing::TestWithParam<Case> {};
// Each script must fail, so a case whose input becomes supported has to move to one of the value
// suites above.
TEST_P(InterpolationErrors, FailWithMessage) { e2e::expectFailsWith(GetParam()); }

// The two functions differ in what they accept: interp1 refuses decreasing coordinates, while
// interpn takes them and refuses only those that change direction, such as [1 2 1]. Likewise 'c'
// is a method of interp1 but an unknown option for interpn. Query coordinates of interpn must have
// equal sizes, so [1 2] with the scalar 1 is a bad size. map2int(1, 1, 1) has an input range of
// zero width, which leaves nothing to scale by.
INSTANTIATE_TEST_SUITE_P(
    Arguments, InterpolationErrors,
    ::testing::Values(Case{"interp1([3 2 1], [1 2 3], 2)", "Coordinates are not monotonic"},
                      Case{"interp1([1 NaN 3], [1 2 3], 2)", "Coordinates are not monotonic"},
                      Case{"interp1([1 2 3], [1 2 3], 2, 'q')", "Unknown option"},
                      Case{"interp1([1 2 3], [1 2 3], [1 2; 3 4])", "Bad dimension"},
                      Case{"interp1([1 2], [1 2; 3 4; 5 6], 1)", "Bad dimension"},
                      Case{"interp1([1 2; 3 4], [1 2 3; 1 2 3], 1)", "Bad dimension"},
                      Case{"interp1(5, 'l', 0)", "Too few input arguments"},
                      Case{"interp1({1}, 2, 3)", "Wrong type"},
                      Case{"interpn([1 2], [1 2 3], [1 2 3; 4 5 6], [1 2], 1)", "Bad size"},
                      Case{"interpn([1 2], [1 2], [1 2 3; 4 5 6], 1, 1)", "Bad size"},
                      Case{"interpn([1 2 1], [5 6 7], 1.5)", "Coordinates are not monotonic"},
                      Case{"interpn([1 2], [1 2], 1.5, 'c')", "Unknown option"},
                      Case{"interpn([1 2], [1 2], [1 2], 1.5)", "Bad dimension"},
                      Case{"map2int(1, 2)", "Too few input arguments"},
                      Case{"map2int(1, 1, 1)", "Bad argument"},
                      Case{"map2int(1, 0, 1, 'int')", "Unknown option"},
                      Case{"intmax('int')", "Unknown option"},
                      Case{"intmin('uint128')", "Unknown option"}, Case{"intmax(5)", "Wrong type"},
                      Case{"inthist([1 2], 3)", "Wrong type"}));

}  // namespace e2e_interpolation_test
