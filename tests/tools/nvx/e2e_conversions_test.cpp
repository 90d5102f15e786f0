// End-to-end: class conversions and type tests, rounding and the elementary
// functions, run by the script runner. Transcendental results are printed to
// ten digits, which is within rounding of the library functions.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_conversions_test {

using e2e::Case;

class Conversions : public ::testing::TestWithParam<Case> {};

TEST_P(Conversions, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// int8 .. uint64 truncate toward zero and wrap, as cast does, whether the
// compiler folds the call or it runs on a variable.
INSTANTIATE_TEST_SUITE_P(IntegerClasses, Conversions,
                         ::testing::Values(Case{"x = 300; int8(x)", "ans =\n   44int8\n"},
                                           Case{"int8(300)", "ans =\n   44int8\n"},
                                           Case{"x = -2.7; int8(x)", "ans =\n   -2int8\n"},
                                           Case{"x = NaN; uint8(x)", "ans =\n   0uint8\n"},
                                           Case{"uint16(int8(-1))", "ans =\n 65535uint16\n"},
                                           Case{"x = 2^40; int32(x)", "ans =\n           0int32\n"},
                                           Case{"int16(uint8(200))", "ans =\n    200int16\n"},
                                           Case{"x = [2.9 -2.9 1e300]; y = int16(x)",
                                                "y =\n1x3 int16 array\n      2     -2      0\n"}));

INSTANTIATE_TEST_SUITE_P(Cast, Conversions,
                         ::testing::Values(Case{"cast(300, 'uint8')", "ans =\n  44uint8\n"},
                                           Case{"cast(-1, 'uint8')", "ans =\n 255uint8\n"},
                                           Case{"cast(-2.9, 'int16')", "ans =\n     -2int16\n"},
                                           Case{"cast(NaN, 'int32')", "ans =\n           0int32\n"},
                                           Case{"cast(uint8(200), 'int8')", "ans =\n  -56int8\n"},
                                           Case{"cast(65.7, 'char')", "ans =\nA\n"},
                                           Case{"cast(1e300, 'int64')",
                                                "ans =\n  -9223372036854775808int64\n"}));

INSTANTIATE_TEST_SUITE_P(
    TypecastCharAndShapes, Conversions,
    ::testing::Values(
        Case{"typecast(uint8([1 2 3 4]), 'uint16')", "ans =\n1x2 uint16 array\n   513  1027\n"},
        Case{"size(typecast(uint8([1 2; 3 4]), 'uint16'))", "ans =\n         2         1\n"},
        Case{"c = char('ab', 'cde'); disp(size(c)); disp(['[' c(1, :) ']'])",
             "         2         3\n[ab ]\n"},
        Case{"double(char(-1))", "ans =\n     65535\n"},
        Case{"uplus('ab')", "ans =\n1x2 uint16 array\n    97    98\n"},
        Case{"[logical(NaN) not(NaN)]", "ans =\n T F\n"},
        // Exactly one row or column: the 0 x 0 empty matrix (every empty
        // array) is neither, nor a vector.
        Case{"[isrow([]) iscolumn([]) isvector([]) ismatrix(zeros(2, 3, 4)) "
             "isvector(zeros(1, 1, 3))]",
             "ans =\n F F F F F\n"},
        Case{"[isrow(zeros(1, 0)) isvector(zeros(0, 1)) isvector('') isrow(1) iscolumn(1)]",
             "ans =\n F F F T T\n"}));

INSTANTIATE_TEST_SUITE_P(
    RoundingAndParts, Conversions,
    ::testing::Values(Case{"[round(2.5) round(-2.5) round(-0.4)]",
                           "ans =\n         3        -2         0\n"},
                      Case{"1/fix(-0.5)", "ans =\n      -inf\n"},
                      Case{"abs(3+4i)", "ans =\n         5\n"},
                      Case{"sprintf('%.6e', abs(1e200+1e200i))", "ans =\n1.414214e200\n"},
                      Case{"s = sign(1e200+1e200i); sprintf('%.10f %.10f', real(s), imag(s))",
                           "ans =\n0.7071067812 0.7071067812\n"},
                      Case{"sprintf('%.6f', real(log(1e200+1e200i)))", "ans =\n460.863592\n"}));

// Real arguments whose results need imaginary parts make the whole value
// complex, the elements before the first such one included.
INSTANTIATE_TEST_SUITE_P(
    ComplexBranches, Conversions,
    ::testing::Values(
        Case{"sqrt([4 -9])", "ans =\n       2                0 +      3j\n"},
        Case{"x = sqrt(reshape([4 -9 16 -1], 1, 2, 2))",
             "x =\n1x2x2 complex array\n(:,:,1) =\n       2                0 +      3j\n(:,:,2) "
             "=\n       4                0 +      1j\n"},
        Case{"z = log(-1); sprintf('%.10f %.10f', real(z), imag(z))",
             "ans =\n0.0000000000 3.1415926536\n"},
        Case{"z = log10(-100); sprintf('%.10f %.10f', real(z), imag(z))",
             "ans =\n2.0000000000 1.3643763538\n"},
        Case{"z = asin(2); sprintf('%.10f %.10f', real(z), imag(z))",
             "ans =\n1.5707963268 -1.3169578969\n"},
        Case{"z = acosh(-2); sprintf('%.10f %.10f', real(z), imag(z))",
             "ans =\n-1.3169578969 3.1415926536\n"},
        Case{"z = atanh(2); sprintf('%.10f %.10f', real(z), imag(z))",
             "ans =\n0.5493061443 1.5707963268\n"}));

INSTANTIATE_TEST_SUITE_P(
    LimitsAndReals, Conversions,
    ::testing::Values(Case{"[tanh(1000) tanh(-1000)]", "ans =\n         1        -1\n"},
                      Case{"expm1(1e-20)", "ans =\n     1e-20\n"},
                      // Displayed without an imaginary part: the NaN is real.
                      Case{"log1p(-2)", "ans =\n       nan\n"},
                      Case{"cot(0)", "ans =\n       inf\n"},
                      Case{"sprintf('%.10f ', atan2([1 -1], -1))",
                           "ans =\n2.3561944902 -2.3561944902 \n"},
                      Case{"sprintf('%.6f', asinh(1e300))", "ans =\n691.468675\n"},
                      // A char argument falls back to its codes as doubles.
                      Case{"sqrt('a')", "ans =\n    9.8489\n"}));

// Errors, as the message and the native named in it.
class ConversionErrors : public ::testing::TestWithParam<Case> {};

TEST_P(ConversionErrors, ReportTheMessage) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Codes, ConversionErrors,
    ::testing::Values(Case{"cast(1, 'Int8')", "Unknown option 'Int8'"},
                      Case{"cast(single(1), 'logical')", "Wrong type 'cast'"},
                      Case{"typecast(uint8([1 2 3]), 'uint16')", "Bad size 'typecast'"},
                      Case{"isscalar(@sin)", "Wrong type 'isscalar'"},
                      Case{"atan2([1 2], [1 2 3])", "Incompatible size 'atan2'"},
                      Case{"sin({1})", "Wrong type 'sin'"}));

}  // namespace e2e_conversions_test
