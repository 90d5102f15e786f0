// End-to-end: fft and ifft with padding, truncation and dimensions; fft2 and
// fftn over matrices and N-d arrays; argument errors.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_fft_test {

using e2e::Case;
using e2e::Near;

class Fourier : public ::testing::TestWithParam<Near> {};
TEST_P(Fourier, MatchReference) { e2e::expectNear(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Vectors, Fourier,
    ::testing::Values(
        Near{"fft([1 2 3 4])", "[10, -2+2i, -2, -2-2i]", 1e-14, false},
        Near{"ifft(fft([1 2 3 4]))", "[1 2 3 4]", 1e-15, false},
        Near{"imag(ifft(fft([1 2 3 4])))", "[0 0 0 0]", 0, false},
        Near{"0; v = fft(1:7); v = v(2)", "-3.5 + 7.267824888003178i", 1e-12, false},
        Near{"0; v = fft(1:6); v = v(2)", "-3 + 5.196152422706632i", 1e-12, false},
        Near{"0; v = fft(1:5, 8); v = [size(v) v(2)]",
             "[1 8 -5.414213562373095 - 7.242640687119285i]", 1e-12, false},
        Near{"fft(1:5, 3)", "fft(1:3)", 0, false},
        Near{"fft([1 2 3], [])", "fft([1 2 3])", 0, false}, Near{"fft(1:5, 0)", "[]", 0, false},
        Near{"fft([], 4)", "[]", 0, false},
        Near{"fft((1:4)')", "[10; -2+2i; -2; -2-2i]", 1e-14, false}, Near{"fft(5)", "5", 0, false},
        Near{"fft(1:25)", "(exp(-2i*pi*(0:24)'*(0:24)/25) * (1:25).').'", 1e-12, false},
        Near{"ifft([3 1i 2])", "(exp(2i*pi*(0:2)'*(0:2)/3) * [3; 1i; 2]).' / 3", 1e-15, false}));

INSTANTIATE_TEST_SUITE_P(
    Dimensions, Fourier,
    ::testing::Values(
        Near{"fft([1 2; 3 4])", "[4 6; -2 -2]", 0, false},
        Near{"fft([1 2; 3 4], [], 2)", "[3 -1; 7 -1]", 0, false},
        Near{"fft([1 2 3; 4 5 6], 4, 1)", "fft([1 2 3; 4 5 6; 0 0 0; 0 0 0])", 0, false},
        Near{"0; v = fft([1 2; 3 4], 3, 3); v = [size(v) v(1, 2, 3)]", "[2 2 3 2]", 0, false},
        Near{"ifft(fft([1 2 3; 4 5 6; 7 8 10]))", "[1 2 3; 4 5 6; 7 8 10]", 1e-14, false},
        Near{"fft2([1 2 3; 4 5 6])",
             "[21, -3+1.7320508075688772i, -3-1.7320508075688772i; -9, 0, 0]", 1e-12, false},
        Near{"size(fft2([1 2 3; 4 5 6], [4 4]))", "[4 4]", 0, false},
        Near{"fft2([1 2 3; 4 5 6], 3, 2)", "fft2([1 2; 4 5; 0 0])", 1e-14, false},
        Near{"fft2([1 2; 3 4], 1)", "1", 0, false},
        Near{"ifft2(fft2([1 2 3; 4 5 6]))", "[1 2 3; 4 5 6]", 1e-14, false},
        Near{"0; x = reshape(1:24, 2, 3, 4) .^ 1.5; v = fftn(x)",
             "fft(fft(fft(reshape(1:24, 2, 3, 4) .^ 1.5, [], 1), [], 2), [], 3)", 1e-12, false},
        Near{"0; x = reshape(1:24, 2, 3, 4); v = ifftn(fftn(x))", "reshape(1:24, 2, 3, 4)", 1e-13,
             false},
        Near{"fftn([1 2; 3 4], [2 3])", "fft2([1 2; 3 4], [2 3])", 1e-14, false}));

// Power-of-two lengths: real columns transformed in pairs (an odd count
// leaves one alone), real matrices through their Hermitian half, complex
// arguments in place; against the DFT matrix.
INSTANTIATE_TEST_SUITE_P(
    PowersOfTwo, Fourier,
    ::testing::Values(
        Near{"0; x = reshape(1:20, 4, 5) .^ 1.5; v = fft(x)",
             "exp(-2i*pi*(0:3)'*(0:3)/4) * reshape(1:20, 4, 5) .^ 1.5", 1e-12, false},
        Near{"0; x = reshape(1:24, 8, 3) .^ 1.5; v = ifft(x)",
             "exp(2i*pi*(0:7)'*(0:7)/8) * reshape(1:24, 8, 3) .^ 1.5 / 8", 1e-13, false},
        Near{"0; x = reshape(1:32, 4, 8) .^ 1.5; v = fft2(x)",
             "exp(-2i*pi*(0:3)'*(0:3)/4) * reshape(1:32, 4, 8) .^ 1.5 * exp(-2i*pi*(0:7)'*(0:7)/8)",
             1e-11, false},
        Near{"0; x = reshape(1:32, 8, 4) .^ 1.5; v = ifft2(x)",
             "exp(2i*pi*(0:7)'*(0:7)/8) * reshape(1:32, 8, 4) .^ 1.5 * exp(2i*pi*(0:3)'*(0:3)/4) / "
             "32",
             1e-13, false},
        Near{"0; x = reshape(1:8, 2, 4) + 1i; v = fftn(x)",
             "exp(-2i*pi*(0:1)'*(0:1)/2) * (reshape(1:8, 2, 4) + 1i) * exp(-2i*pi*(0:3)'*(0:3)/4)",
             1e-12, false},
        Near{"0; x = [1 2; 3 4] + 1i; y = fft(x); v = [x; y]",
             "[1+1i 2+1i; 3+1i 4+1i; 4+2i 6+2i; -2 -2]", 0, false}));

class FourierErrors : public ::testing::TestWithParam<Case> {};
TEST_P(FourierErrors, Fail) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Arguments, FourierErrors,
                         ::testing::Values(Case{"fft([1 2 3], 2, 0)", "Bad dimension"},
                                           Case{"fft({1})", "Wrong type"},
                                           Case{"fft([1 2], 1.5)", "Non-integer argument"},
                                           Case{"fftn(ones(2), 5)", "Bad size"},
                                           Case{"fft2(ones(2), [2 2 2])", "Bad size"},
                                           Case{"fftn(ones(2), ones(1, 17))", "Object too large"},
                                           Case{"fft2(ones(2), [2 2.5])", "Non-integer argument"}));

}  // namespace e2e_fft_test
