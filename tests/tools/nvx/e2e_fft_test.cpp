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

// Where the argument comes from: a variable is read where it lies and the
// result made in the place of its reference; a temporary (and a field, a
// cell element, a global's copy) is widened to complex and transformed
// where it lies. x stays as it was, and every path gives the bits of the
// others (t, a plain temporary, is the yardstick); other lengths, empty and
// non-double arguments fall back to a copy.
class FourierArguments : public ::testing::TestWithParam<Case> {};
TEST_P(FourierArguments, LeaveTheirSourceAndAgree) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Sources, FourierArguments,
    ::testing::Values(
        Case{"x = rand(8, 16); x0 = x; y = fft2(x); disp([isequal(x, x0), "
             "isequal(y, fft2(x + 0))])",
             " T T\n"},
        Case{"x = rand(16, 8) + 1i * rand(16, 8); x0 = x; y = ifft2(x); disp([isequal(x, x0), "
             "isequal(y, ifft2(x + 0)), max(max(abs(fft2(y) - x))) < 1e-15])",
             " T T T\n"},
        Case{"x = rand(1, 2^12); x0 = x; y = fft(x); z = ifft(x); disp([isequal(x, x0), "
             "isequal(y, fft(x + 0)), isequal(z, ifft(x + 0))])",
             " T T T\n"},
        Case{"x = rand(64, 3); x0 = x; y = fft(x); disp([isequal(x, x0), isequal(y, fft(x + "
             "0))])",
             " T T\n"},
        Case{"x = rand(2, 4, 8); x0 = x; y = fftn(x); z = ifftn(x); disp([isequal(x, x0), "
             "isequal(y, fftn(x + 0)), isequal(z, ifftn(x + 0))])",
             " T T T\n"},
        Case{"s.f = rand(8); c = {rand(4, 16)}; s0 = s; c0 = c; disp([isequal(fft2(s.f), "
             "fft2(s.f + 0)), isequal(fft2(c{1}), fft2(c{1} + 0)), isequal(s, s0), isequal(c, "
             "c0)])",
             " T T T T\n"},
        Case{"x = rand(8); t = x + 1; y = fft2(x + 1); disp([isequal(y, fft2(t)), isequal(t, x + "
             "1)])",
             " T T\n"},
        Case{"x = rand(8); y = fft2(x); x = fft2(x); disp(isequal(x, y))", "true\n"},
        Case{"disp(g())\nfunction r = g()\n  global x\n  x = rand(4, 8); x0 = x; y = "
             "fft2(x); r = [isequal(x, x0), isequal(y, fft2(x0))];\n",
             " T T\n"},
        Case{"disp(g(rand(16, 4)))\nfunction r = g(x)\n  x0 = x; y = fft2(x); z = fft(x); r = "
             "[isequal(x, x0), isequal(y, fft2(x + 0)), isequal(z, fft(x + 0))];\n",
             " T T T\n"},
        Case{"x = rand(6, 5); x0 = x; y = fft2(x); disp([isequal(x, x0), isequal(y, fft2(x + "
             "0))])",
             " T T\n"},
        Case{"x = []; y = fft2(x); z = fft(x); disp(isequal(y, x) && isequal(z, x) && "
             "isempty(x))",
             "true\n"},
        Case{"x = 5; y = fft(x); z = fft2(x); disp([isequal(y, 5) isequal(z, 5) x == 5 imag(y) == "
             "0])",
             " T T T T\n"},
        Case{"c = {1}; try, fft2(c), catch e, disp(e.message), end, disp(c{1})",
             "Wrong type 'fft2'\n         1\n"}));

// Real vectors and matrices of every power-of-two shape up to 64: the
// variable's path (read straight into the result), the temporary's (real
// parts transformed where they lie) and the DFT matrices agree.
TEST(FourierArguments, EveryPowerOfTwoShapeAgreesOnEveryPath) {
  e2e::expectWritesExactly(
      {"ok = true; e = 0;\n"
       "for a = 0:6\n  for b = 0:6\n    x = rand(2^a, 2^b) - 0.5;\n"
       "    y = fft2(x); v = fft(x); w = ifft2(x);\n"
       "    ok = ok && isequal(y, fft2(x + 0)) && isequal(v, fft(x + 0)) && "
       "isequal(w, ifft2(x + 0));\n"
       "    F = exp(-2i*pi*(0:2^a-1)'*(0:2^a-1)/2^a); G = exp(-2i*pi*(0:2^b-1)'*(0:2^b-1)/2^b);\n"
       "    e = max([e, max(max(abs(y - F * x * G))) / (2^(a+b))]);\n"
       "  end\nend\ndisp([ok, e < 1e-14])",
       " T T\n"});
}

// y = fft(x) and the like make the result in y's block: y undefined, of
// the same size (taken again) or of another, x = f(x), a temporary, a
// single, char or logical x (converted and run again), vectors, matrices,
// N-d arrays (pushed as before), dimensions, padding and truncation, power-
// of-two and other lengths, real and complex x, -0 kept. Against a field
// target, which takes the general path, bit for bit; x stays as it was.
// Shapes of 1200 and 2048 elements pass x borrowed with trailing
// arguments too.
TEST(FourierIntoVariable, EveryFormGivesTheBitsOfTheGeneralPath) {
  const char* const program =
      R"nvx(shapes = {[1 1], [1 8], [8 1], [4 16], [16 4], [1 7], [6 1], [5 12], [3 4 2], [2 600], [1024 2]};
for k = 1:numel(shapes)
  for c = 0:1
    x = rand(shapes{k}) - 0.5; x(1) = -0;
    if c, x = x + 1i * (rand(size(x)) - 0.5); end
    x0 = x; L = sprintf('%d x %d, complex %d:', size(x, 1), size(x, 2), c);
    clear y; y = fft(x); s.f = fft(x); check([L ' fft, y new'], y, s.f);
    y = fft(x); check([L ' fft, y of the size'], y, s.f);
    y = 1:3; y = ifft(x); s.f = ifft(x); check([L ' ifft, y of another size'], y, s.f);
    y = fft2(x); s.f = fft2(x); check([L ' fft2'], y, s.f);
    y = ifft2(x); s.f = ifft2(x); check([L ' ifft2'], y, s.f);
    y = fftn(x); s.f = fftn(x); check([L ' fftn'], y, s.f);
    y = ifftn(x); s.f = ifftn(x); check([L ' ifftn'], y, s.f);
    y = fft(x, [], 2); s.f = fft(x, [], 2); check([L ' fft dim 2'], y, s.f);
    y = ifft(x, [], 1); s.f = ifft(x, [], 1); check([L ' ifft dim 1'], y, s.f);
    y = fft(x, [], 3); s.f = fft(x, [], 3); check([L ' fft dim 3'], y, s.f);
    y = fft(x, 5); s.f = fft(x, 5); check([L ' fft truncated or padded'], y, s.f);
    y = fft(x, 16); s.f = fft(x, 16); check([L ' fft padded'], y, s.f);
    y = ifft(x, 3, 2); s.f = ifft(x, 3, 2); check([L ' ifft n dim'], y, s.f);
    y = fft(x, 4, 3); s.f = fft(x, 4, 3); check([L ' fft along 3 padded'], y, s.f);
    y = fft2(x, 3, 5); s.f = fft2(x, 3, 5); check([L ' fft2 m n'], y, s.f);
    y = ifft2(x, [8 4]); s.f = ifft2(x, [8 4]); check([L ' ifft2 [m n]'], y, s.f);
    y = fftn(x, [4 4 2]); s.f = fftn(x, [4 4 2]); check([L ' fftn siz'], y, s.f);
    y = fft2(x * 1); s.f = fft2(x * 1); check([L ' temporary'], y, s.f);
    y = fft(single(x)); s.f = fft(single(x)); check([L ' single'], y, s.f);
    y = fft2(x > 0); s.f = fft2(x > 0); check([L ' logical'], y, s.f);
    y = fft2(x, 'a'); s.f = fft2(x, 'a'); check([L ' char size'], y, s.f);
    check([L ' x kept'], x, x0);
    s.f = fft2(x); x = fft2(x); check([L ' x = fft2(x)'], x, s.f); x = x0;
    s.f = fft(x); x = fft(x); check([L ' x = fft(x)'], x, s.f); x = x0;
    s.f = fft(x, 3, 2); x = fft(x, 3, 2); check([L ' x = fft(x, 3, 2)'], x, s.f); x = x0;
    s.f = ifft(x, [], 2); x = ifft(x, [], 2); check([L ' x = ifft(x, [], 2)'], x, s.f); x = x0;
  end
end
s.f = fft('abc'); y = fft('abc'); check('char', y, s.f);
y = fft([]); check('empty', y, []); y = fft2(zeros(0, 3)); check('empty 0 x 3', y, zeros(0, 3));
y = fft(x, 0); check('length 0', y, []);
x = rand(4, 8); s.f = fft2(x); g(x); global y; check('global', y, s.f);
disp(isequal(h(x), s.f))
disp('done')
function check(label, a, b)
  bits = @(v) typecast([real(v(:)); imag(v(:))]', 'uint64');
  if ~(isequal(size(a), size(b)) && strcmp(class(a), class(b)) && isequal(bits(a), bits(b)))
    fprintf('%s differs\n', label);
  end
function g(x)
  global y
  y = fft2(x);
function r = h(x)
  r = fft2(x);
)nvx";
  e2e::expectWritesExactly(e2e::Case{program, "true\ndone\n"});
}

class FourierErrors : public ::testing::TestWithParam<Case> {};
TEST_P(FourierErrors, Fail) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Arguments, FourierErrors,
    ::testing::Values(Case{"fft([1 2 3], 2, 0)", "Bad dimension"}, Case{"fft({1})", "Wrong type"},
                      Case{"fft([1 2], 1.5)", "Non-integer argument"},
                      Case{"fftn(ones(2), 5)", "Bad size"},
                      Case{"fft2(ones(2), [2 2 2])", "Bad size"},
                      Case{"fftn(ones(2), ones(1, 17))", "Object too large"},
                      Case{"fft2(ones(2), [2 2.5])", "Non-integer argument"},
                      Case{"x = rand(2, 600); y = fft(x, [], 0)", "Bad dimension"},
                      Case{"x = rand(2, 600); y = fft(x, 1.5)", "Non-integer argument"},
                      Case{"x = rand(2, 600); y = fft2(x, [2 2 2])", "Bad size"}));

}  // namespace e2e_fft_test
