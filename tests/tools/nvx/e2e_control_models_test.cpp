// End-to-end: stability margins and the control model conversions. The
// expected values are closed forms of first- and second-order systems.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_control_models_test {

using e2e::Case;
using e2e::Near;

// Programs that print true when every check holds.
class ControlChecks : public ::testing::TestWithParam<const char*> {};
// The tolerances sit inside each program, so the C++ side only compares text. A check that fails
// prints something other than true, and any extra output fails the test as well.
TEST_P(ControlChecks, Hold) { e2e::expectWritesExactly(Case{GetParam(), "true\n"}); }

// Gain margins come as a pair, the lower and upper ends of the range of gains that keeps the
// closed loop stable. For 1/(z - 0.5) the closed-loop pole is 0.5 - k, which meets the unit circle
// at k = -0.5 (w = 0) and k = 1.5 (w = pi). For 2/(s + 1)^3 the range is -0.5 to 4, the upper end
// at w = sqrt(3). A sampling period divides the frequencies: 0.1 turns pi into 10 pi. Phase
// margins are in radians, and their tolerances are looser than those of the closed forms for the
// gains.
INSTANTIATE_TEST_SUITE_P(
    Margins, ControlChecks,
    ::testing::Values(
        // 1/(z - 0.5): the unit circle is crossed where cos w = 0.25.
        "[gm, pm, wg, wp] = dmargin(1, [1 -0.5]); a = acos(0.25);\n"
        "disp(max(abs(gm - [-0.5 1.5])) < 1e-12 && isequal(wg, [0 pi]) && "
        "abs(pm - a) < 1e-6 && abs(wp - a) < 1e-6)",
        "[gm, pm, wg, wp] = dmargin(1, [1 -0.5], 0.1);\n"
        "disp(abs(wg(2) - 10*pi) < 1e-9 && abs(wp - 10*acos(0.25)) < 1e-5)",
        "[gm, pm, wg, wp] = margin(2, [1 3 3 1]);\n"
        "disp(max(abs(gm - [-0.5 4])) < 1e-6 && abs(pm - 1.1798088) < 1e-6 && "
        "max(abs(wg - [0 sqrt(3)])) < 1e-6 && abs(wp - 0.7664209) < 1e-6)",
        // An integrator: every gain below 0 is unstable (s^3 + 2s^2 + s + k).
        "gm = margin(1, [1 2 1 0]); disp(gm(1) == 0 && abs(gm(2) - 2) < 1e-14)",
        // The closed loop is unstable: empty results, no error.
        "[gm, pm, wg, wp] = margin(10, [1 3 3 1]);\n"
        "disp(isempty(gm) && isempty(pm) && isempty(wg) && isempty(wp))",
        // |F| stays below 1: no phase margin.
        "[gm, pm, wg, wp] = dmargin(0.1, [1 -0.5]); disp(isempty(pm) && isempty(wp))"));

// With no method named, c2dm uses a zero-order hold: 1/(s + 1) at T = 1 gives (1 - e)/(z - e) with
// e = exp(-1). The 't' method puts s = 2(z - 1)/(z + 1), giving (z + 1)/(3z - 1), hence the
// thirds. d2cm without a method inverts 't', not the hold, so the round trips must discretise with
// 't' to get the model back. A single output is the denominator, not the numerator. Five numeric
// arguments select the state-space form, three the transfer function.
INSTANTIATE_TEST_SUITE_P(
    Discretisation, ControlChecks,
    ::testing::Values(
        "e = exp(-1); d = c2dm(1, [1 1], 1); disp(max(abs(d - [1 -e])) < 1e-12)",
        "e = exp(-1); [n, d] = c2dm(1, [1 1], 1);\n"
        "disp(abs(n - (1 - e)) < 1e-12 && max(abs(d - [1 -e])) < 1e-12)",
        "[n, d] = c2dm(1, [1 1], 1, 't');\n"
        "disp(max(abs(n - [1 1]/3)) < 1e-15 && max(abs(d - [1 -1/3])) < 1e-15)",
        "e = exp(-1); [n, d] = c2dm(1, [1 1], 1, 'f');\n"
        "disp(max(abs(n - [e, 1 - 2*e])) < 1e-12 && max(abs(d - [1 -e])) < 1e-12)",
        "e = exp(-1); [n, d] = c2dm(1, [1 1], 1, 'm');\n"
        "disp(abs(n - (1 - e)) < 1e-12 && max(abs(d - [1 -e])) < 1e-12)",
        "[n, d] = c2dm(1, [1 1], 1, ''); [n2, d2] = c2dm(1, [1 1], 1);\n"
        "disp(isequal(n, n2) && isequal(d, d2))",
        "[n, d] = c2dm(1, [1 3 2], 0.1);\n"
        "disp(max(abs(n - [0.004527958503031357 0.004097066280856861])) < 1e-12 && "
        "max(abs(d - [1 -1.7235681711139414 0.7408182206817179])) < 1e-12)",
        // Equal degrees keep the direct term; leading zeros of the numerator
        // go; rows are systems of their own.
        "[n, d] = c2dm([2 3], [1 1], 1); e = exp(-1);\n"
        "disp(max(abs(n - [2, 1 - 3*e])) < 1e-12 && isequal(c2dm([0 0 1], [1 1], 1), d))",
        "[n, d] = c2dm([1; 2], [1 1; 1 2], 1); [n2, d2] = c2dm(2, [1 2], 1);\n"
        "disp(max(abs(n(2) - n2)) < 1e-15 && max(abs(d(2, :) - d2)) < 1e-15)",
        // Pole-zero matching: gain 1 at z = 1, one zero kept at infinity.
        "[n, d] = c2dm(1, [1 3 2], 0.5, 'm'); disp(numel(n) == 2 && abs(sum(n) / sum(d) - 0.5) "
        "< 1e-12)",
        "[Ad, Bd] = c2dm(-1, 1, 1, 0, 1); e = exp(-1);\n"
        "disp(abs(Ad - e) < 1e-15 && abs(Bd - (1 - e)) < 1e-15)",
        "[Ad, Bd, Cd, Dd] = c2dm(-1, 1, 1, 0, 1, 't');\n"
        "disp(max(abs([Ad Bd Cd Dd] - [1 2 2 1]/3)) < 1e-15)",
        // First-order hold of the state space agrees with that of the
        // transfer function.
        "[Ad, Bd, Cd, Dd] = c2dm([0 1; -2 -3], [0; 1], [1 0], 0, 0.2, 'f');\n"
        "[n, d] = ss2tf(Ad, Bd, Cd, Dd); [n2, d2] = c2dm(1, [1 3 2], 0.2, 'f');\n"
        "disp(max(abs(n - n2)) < 1e-12 && max(abs(d - d2)) < 1e-12)",
        "[n, d] = d2cm([1 1]/3, [1 -1/3], 1);\n"
        "disp(max(abs(n - [0 1])) < 1e-15 && max(abs(d - [1 1])) < 1e-15)",
        "[A, B, C, D] = d2cm(1/3, 2/3, 2/3, 1/3, 1);\n"
        "disp(max(abs([A B C D] - [-1 1 1 0])) < 1e-15)",
        "A = [0 1; -2 -3]; B = [0; 1]; C = [1 1]; [Ad, Bd, Cd, Dd] = c2dm(A, B, C, 0, 0.1, 't');\n"
        "[A2, B2, C2, D2] = d2cm(Ad, Bd, Cd, Dd, 0.1);\n"
        "disp(max(max(abs([A2 B2; C2 D2] - [A B; C 0]))) < 1e-12)"));

// Expected matrices depend on the choice of states, not just on the transfer function. In
// zp2ss(-1, [-2 -3], 4) the input drives the state at -2, which feeds the one at -3; the output 4
// x2 - 8 x1 is then 4(s + 1)/((s + 2)(s + 3)). Another valid realisation would fail these checks,
// while the cascade at the end is compared through ss2tf. tf2ss divides by the leading
// coefficient: (2s + 3)/(2s + 2) is 1 + 0.5/(s + 1), so C = 0.5 and D = 1.
INSTANTIATE_TEST_SUITE_P(
    StateSpace, ControlChecks,
    ::testing::Values(
        "[n, d] = ss2tf([-1 0; 0 -2], [1; 1], [1 1], 0);\n"
        "disp(max(abs(n - [2 3])) < 1e-12 && max(abs(d - [1 3 2])) < 1e-12)",
        "[n, d] = ss2tf(-1, 1, 1, 2); disp(max(abs(n - [2 3])) < 1e-15 && isequal(d, [1 1]))",
        "[n, d] = ss2tf([-1 0; 0 -2], [1 0; 0 1], [1 1; 1 -1], zeros(2), 2);\n"
        "disp(max(max(abs(n - [1 1; -1 -1]))) < 1e-12 && max(abs(d - [1 3 2])) < 1e-12)",
        "d = ss2tf([-1 0; 0 -2], [1; 1], [1 1], []); disp(max(abs(d - [1 3 2])) < 1e-12)",
        "[A, B, C, D] = tf2ss([1 2], [1 3 2]);\n"
        "disp(isequal(A, [-3 -2; 1 0]) && isequal(B, [1; 0]) && isequal(C, [1 2]) && D == 0)",
        "[A, B, C, D] = tf2ss([2 3], [2 2]);\n"
        "disp(A == -1 && B == 1 && C == 0.5 && D == 1)",
        "[A, B, C, D] = tf2ss([1 2; 0 1], [1 3 2]);\n"
        "disp(isequal(C, [1 2; 0 1]) && isequal(D, [0; 0]))",
        "[A, B] = tf2ss([], [1 1]); disp(isempty(A) && isempty(B))",
        "[A, B, C, D] = zp2ss([], [1+2i 1-2i], 1);\n"
        "disp(isequal(A, [2 -5; 1 0]) && isequal(B, [1; 0]) && isequal(C, [0 1]) && D == 0)",
        "[A, B, C, D] = zp2ss(-1, [-2 -3], 4);\n"
        "disp(isequal(A, [-3 1; 0 -2]) && isequal(B, [0; 1]) && isequal(C, [-8 4]) && D == 0)",
        // A cascade of sections comes back through ss2tf as k z(s) / p(s).
        "z = [-1 -4 2i -2i]; p = [-2 -3 -5+1i -5-1i -1]; [A, B, C, D] = zp2ss(z, p, 3);\n"
        "[n, d] = ss2tf(A, B, C, D);\n"
        "disp(max(abs(n(end-4:end) - 3*poly(z))) < 1e-9 && max(abs(d - poly(p))) < 1e-9)"));

// Here the Case holds a call and the expected error text, where ControlChecks takes a bare
// program.
class ControlErrors : public ::testing::TestWithParam<Case> {};
// These cases cover rejected calls only; the accepted forms of the same functions are in the
// suites above.
TEST_P(ControlErrors, Fail) { e2e::expectFailsWith(GetParam()); }

// Many of these differ by one detail from a call accepted above. ss2tf needs the number of one
// input when B has several columns, so with two inputs a missing index, 3 and [1 2] fail in three
// different ways. The 'm' method works on transfer functions but is refused for state space.
// Numerators of higher degree than the denominator, as in tf2ss([1 2 3], [1 1]), have no
// state-space form. Poles 1+2i and 2-2i are not conjugates, so their polynomial would have complex
// coefficients.
INSTANTIATE_TEST_SUITE_P(
    Errors, ControlErrors,
    ::testing::Values(
        Case{"margin(1, [1 1], 1)", "Too many input arguments"},
        Case{"margin([1 2 3], [1 1])", "Incompatible size"},
        Case{"margin(1, [1; 1])", "Not a row vector"},
        Case{"margin([1; 1], [1 1 1])", "Not a row vector"},
        Case{"dmargin(1, [1 1], [1 2])", "Non-scalar argument"},
        Case{"[a, b, c] = c2dm(1, [1 1], 1)", "Too many output arguments"},
        Case{"c2dm(1, [1 1], 1, 'x')", "Unknown option"},
        Case{"c2dm(-1, 1, 1, 0, 1, 'm')", "Not supported"},
        Case{"c2dm([1 2 3], [1 1], 1)", "Incompatible size"},
        Case{"c2dm([1; 1], [1 1], 1)", "Incompatible size"},
        Case{"c2dm([1 1], 1, [1 1], 0, 1)", "Incompatible size"},
        Case{"d2cm(1, [1 1], 1, 'z')", "Unknown option"},
        Case{"ss2tf([-1 0; 0 -2], [1 0; 0 1], [1 1], [0 0])", "Too few input arguments"},
        Case{"ss2tf([-1 0; 0 -2], [1 0; 0 1], [1 1], [0 0], 3)", "Index out of range"},
        Case{"ss2tf([-1 0; 0 -2], [1 0; 0 1], [1 1], [0 0], [1 2])", "Non-scalar argument"},
        Case{"ss2tf([-1 0], 1, 1, 0)", "Incompatible size"},
        Case{"tf2ss([1 2 3], [1 1])", "Incompatible size"},
        Case{"tf2ss(1, [1; 1])", "Not a row vector"},
        Case{"zp2ss([], [1+2i 2-2i], 1)", "Zeros or poles don't make polynomials with real"},
        Case{"zp2ss(1i, [1 2], 1)", "Zeros or poles don't make polynomials with real"},
        Case{"zp2ss([1 2], 1, 1)", "Incompatible size"}, Case{"zp2ss(1, 2, [1 2])", "Wrong type"},
        // The conversions work in real arithmetic: complex models are refused,
        // not answered as if their imaginary parts were zero.
        Case{"[n, d] = ss2tf([-1 1i; 0 -2], [1; 1], [1 1], 0)", "Wrong type"},
        Case{"ss2tf([-1 0; 0 -2], [1; 1i], [1 1], 0)", "Wrong type"},
        Case{"ss2tf(-1, 1, 1, 2i)", "Wrong type"},
        Case{"[a, b, c, d] = tf2ss([1 1i], [1 2 3])", "Wrong type"},
        Case{"tf2ss(1, [1 2i])", "Wrong type"}, Case{"c2dm(1i, [1 1], 1)", "Wrong type"},
        Case{"c2dm(1, [1 1i], 1, 't')", "Wrong type"},
        Case{"c2dm(-1, 1i, 1, 0, 1, 'z')", "Wrong type"},
        Case{"d2cm(-1, 1, 1i, 0, 1, 't')", "Wrong type"}));

// Every built-in from the smallest block: workspaces and results grow it.
TEST(ControlGrowth, FromTheSmallestBlock) {
  // Forty states make the matrices large against the starting block. Most results are checked by
  // size alone: 40 poles give 41 coefficients in d, and 12 give 13 in d2. Only A is compared by
  // value, after a trip through 't' and back with d2cm's default method, which is why At and not
  // Ad is passed. The gain for margin is kept small because an unstable closed loop would return
  // an empty gm: the six poles multiply to 7.2e-4, so 1e-4 gives a loop gain of about 0.14 at w =
  // 0.
  const char* source =
      "p = -(1:40) / 10; A = diag(p) + diag(ones(1, 39), 1); B = ones(40, 1); C = ones(1, 40);\n"
      "[Ad, Bd] = c2dm(A, B, C, 0, 0.1); [At, Bt] = c2dm(A, B, C, 0, 0.1, 't');\n"
      "[Af, Bf, Cf, Df] = c2dm(A, B, C, 0, 0.1, 'f'); [Ac, Bc] = d2cm(At, Bt, C, 0, 0.1);\n"
      "[n, d] = ss2tf(A, B, C, 0); d2 = c2dm(1, poly(p(1:12)), 0.1);\n"
      "[Az, Bz, Cz, Dz] = zp2ss([], p, 1); [As, Bs] = tf2ss(1, poly(p(1:20)));\n"
      "gm = margin(1e-4, poly(p(1:6)));\n"
      "disp(max(max(abs(Ac - A))) < 1e-8 && numel(d) == 41 && numel(d2) == 13 && "
      "isequal(size(Az), [40 40]) && isequal(size(As), [20 20]) && numel(gm) == 2)\n";
  // The program runs through the nvx tool, with the starting size as the last argument, so growth
  // happens during the calls themselves.
  e2e::Outcome small = e2e::runTool({"-e", source}, nullptr, EngineMinimumAreaBytes);
  // Messages about growth are expected here and are removed first; whatever remains on the error
  // stream is a failure.
  EXPECT_EQ(e2e::withoutGrowthMessages(small.err), "");
  // The program prints its one result after the last call, so an error part of the way through
  // also shows up here as missing output.
  EXPECT_EQ(small.out, "true\n");
}

}  // namespace e2e_control_models_test
