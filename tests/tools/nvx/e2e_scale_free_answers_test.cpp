// End-to-end: answers that depended on the scale of the data. Linear
// programs whose rows differ by many decades, solvers whose solution blows
// up with a small MinStep, fzero of functions of tiny or huge values, std
// and var at the ends of the range of doubles, Tustin models of slow and
// fast flexible plants; beside them the near misses that let faults
// through (fsolve residuals just above 2 TolX, complex moments with
// unequal spreads, the hold's Bd itself). Every case runs in both modes of
// the runner (LAPACK and the engine's own kernels); the seeded tables'
// references (mpmath, scipy's HiGHS) are stored in data/ beside the
// scripts that wrote them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_scale_free_answers_test {

using e2e::Case;
using e2e::expectInBothModes;
using e2e::runTool;

class ScaleFreeReproducers : public ::testing::TestWithParam<Case> {};
TEST_P(ScaleFreeReproducers, WriteThisTextInBothModes) {
  expectInBothModes(GetParam().source, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    LinearProgramsWithRowsOfEveryScale, ScaleFreeReproducers,
    ::testing::Values(
        // A row of coefficients near 1e-5 beside one near 1e6: judged
        // against its column's largest entry it vanished, and the program
        // was called infeasible.
        Case{"x = linprog([-0.4572529558366793 -0.7403068765758416], [-19.427474404402897 "
             "2.2755064434527146; -702744.7808466903 -737838.5367571156; 1.1038357268229168e-05 "
             "-7.2808369681007115e-06], [9.191873833384063; 479209.7663017605; "
             "-4.15150008589703e-06], [-1; -1], [0; 0]); fprintf('%.6f %.6f\\n', x)",
             "-0.376098 0.000000\n"},
        // The same program with its rows scaled by 1e-8 .. 1e8 has the same
        // optimum; infeasible and unbounded ones keep their verdict.
        Case{"r = diag([1e-8 1e8 1e-3]); A = r * [1 1; 1 -1; -1 0]; b = r * [4; 1; 0];\n"
             "x = linprog([-1 -2], A, b); fprintf('%.6f %.6f\\n', x)",
             "0.000000 4.000000\n"},
        Case{"x = linprog([1 1], [1e-8 0; -1e8 0], [-1e-8; -2e8], [0; 0]); disp(isnan(x'))",
             " T T\n"},
        Case{"x = linprog([-1 0], [0 1e-8; 0 1e8], [1e-8; 1e8], [0; 0]); disp(x')",
             "       inf       inf\n"}));

INSTANTIATE_TEST_SUITE_P(
    ZerosOfTinyAndHugeFunctions, ScaleFreeReproducers,
    ::testing::Values(
        // The product of the end values underflowed to 0 and read as "no
        // sign change".
        Case{"fprintf('%.12f\\n', fzero(@(x) 1e-200 * (x - 1), [0 3]))", "1.000000000000\n"},
        Case{"fprintf('%.12f\\n', fzero(@(x) 1e200 * (x - 1), [0 3]))", "1.000000000000\n"},
        Case{"fprintf('%.12f\\n', fzero(@(x) -1e-300 * (x - 1), 0.2))", "1.000000000000\n"},
        // At every scale from 1e-300 to 1e300, from an interval and from a
        // point, rising and falling: the largest distance from the root.
        Case{"e = 0; for k = -300:25:300, s = 10^k;\n"
             "  e = max([e, abs(fzero(@(x) s * (x - 1), [0 3]) - 1), "
             "abs(fzero(@(x) -s * (x - 1), [-2 7]) - 1), abs(fzero(@(x) s * (x - 1), 0.3) - 1)]);\n"
             "end; disp(e < 1e-12)",
             "true\n"},
        Case{"try, fzero(@(x) 1e-200 * (x + 5), [0 3]), catch e, disp(e.message), end",
             "Algorithm does not converge: f has no sign change over [0, 3] (f is 5e-200 and "
             "8e-200 at the ends); give an interval where f changes sign\n"}));

INSTANTIATE_TEST_SUITE_P(
    StdAndVarAtEveryScale, ScaleFreeReproducers,
    ::testing::Values(
        Case{"fprintf('%.10e\\n', std(1e-170 * [1 2 3 4]))", "1.2909944487e-170\n"},
        Case{"fprintf('%.10e\\n', std(1e170 * [1 2 3 4]))", "1.2909944487e170\n"},
        Case{"fprintf('%.10e\\n', std(1e300 * [1 2 3 4], true))", "1.1180339887e300\n"},
        Case{"fprintf('%.10e\\n', var(1e-150 * [1 2 3 4]))", "1.6666666667e-300\n"},
        Case{"fprintf('%.10e\\n', var(1e150 * [1 2 3 4]'))", "1.6666666667e300\n"},
        // Beyond the range the square itself overflows or underflows.
        Case{"disp([var(1e170 * [1 2 3 4]), var(1e-170 * [1 2 3 4])])", "       inf         0\n"},
        Case{"fprintf('%.10e ', std(1e-300i * [1 2; 3 5; 7 11])); fprintf('\\n')",
             "3.0550504633e-300 4.5825756950e-300 \n"},
        Case{"fprintf('%.10e ', std(1e300 * [1+1i 2; 3 5-2i], 0, 2)); fprintf('\\n')",
             "1.0000000000e300 2.0000000000e300 \n"},
        // A constant line and a single element keep their values.
        Case{"disp([std(1e300 * [1 1 1]), std(1e-300, true), isnan(var(1e-300))])",
             "         0         0         1\n"}));

INSTANTIATE_TEST_SUITE_P(
    TustinOfSlowModels, ScaleFreeReproducers,
    ::testing::Values(
        // The order-8 flexible plant of the report: the bilinear map of its
        // unbalanced companion form gave a gain of 6.950 at z = e^0.001i.
        Case{"d = [1 0.00064362835560621313 0.00022236222467168732 5.8186550412499135e-08 "
             "9.8722766732043124e-09 2.6738187187942387e-13 3.7200952734191621e-15 "
             "5.0408913945221429e-20 3.082009773427764e-22]; n = d(end); T = 3.9383768534294226;\n"
             "[A, B, C, D] = tf2ss(n, d); [Ad, Bd, Cd, Dd] = c2dm(A, B, C, D, T, 'tustin');\n"
             "z = exp(0.001i); [S, Ab] = balance(Ad);\n"
             "fprintf('%.6f\\n', abs(Cd * S * ((z * eye(8) - Ab) \\ (S \\ Bd)) + Dd));\n"
             "[A2, B2, C2, D2] = d2cm(Ad, Bd, Cd, Dd, T); s = 2 / T * (z - 1) / (z + 1);\n"
             "[S, Ab] = balance(A2);\n"
             "fprintf('%.6f\\n', abs(C2 * S * ((s * eye(8) - Ab) \\ (S \\ B2)) + D2))",
             "2.810371\n2.810371\n"},
        // The hold's Bd itself, on the eigenbasis path (a lightly damped
        // pair), and Tustin's four matrices of the same plant: R B, T C R and
        // D + T C R B / 2 with R = (I - A T/2)^-1.
        Case{"[Ad, Bd] = c2dm([0 1; -100 -0.2], [0; 1], [1 0], 0, 0.1); fprintf('%.12f\\n', Bd)",
             "0.004567010054\n0.083311311729\n"},
        Case{"[Ad, Bd, Cd, Dd] = c2dm([0 1; -100 -0.2], [0; 1], [1 0], 0, 0.1, 'tustin');\n"
             "fprintf('%.8f ', Ad, Bd, Cd, Dd); fprintf('\\n')",
             "0.60317460 0.07936508 -7.93650794 0.58730159 0.03968254 0.79365079 0.08015873 "
             "0.00396825 0.00198413 \n"}));

// The solutions of y' = y^2 and y' = y^3 blow up (ode23's loose error
// estimate may carry it a little past the pole): whatever MinStep allows
// (0, far below the smallest step the time resolves, or the default), the
// run ends with the solution so far and the MinStep warning, in the native
// path and in the driver (Events given).
struct BlowUp {
  const char* source;
  const char* out;
};

class OdeBlowUps : public ::testing::TestWithParam<BlowUp> {};
TEST_P(OdeBlowUps, EndWithTheWarningAndTheSolutionSoFar) {
  for (const char* mode : {"--lapack", "--no-lapack"}) {
    std::vector<const char*> args;
    if (std::string(mode) == "--no-lapack") args.push_back(mode);
    args.push_back("-e");
    args.push_back(GetParam().source);
    const e2e::Outcome o = runTool(args);
    EXPECT_EQ(o.exit, 0) << mode << " " << GetParam().source << "\n" << o.err;
    EXPECT_EQ(o.out, GetParam().out) << mode << " " << GetParam().source;
    EXPECT_NE(o.err.find("Error too large (MinStep violation)"), std::string::npos)
        << mode << " " << GetParam().source << "\n"
        << o.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    MinStepFromZeroToTheDefault, OdeBlowUps,
    ::testing::Values(
        BlowUp{"[t, y] = ode45(@(t, y) y^2, [0 2], 1, MinStep=1e-15);\n"
               "fprintf('%d %d\\n', abs(t(end) - 1) < 1e-3, y(end) > 1e3)",
               "1 1\n"},
        BlowUp{"[t, y] = ode23(@(t, y) y^2, [0 2], 1, MinStep=1e-15);\n"
               "fprintf('%d %d\\n', abs(t(end) - 1) < 1e-2, y(end) > 1e3)",
               "1 1\n"},
        BlowUp{"for solver = {'ode45', 'ode23'}, for ms = [0 1e-300 1e-20 1e-15 1e-12 1e-9 2e-6]\n"
               "  [t, y] = feval(solver, @(t, y) y^2, [0 2], 1, odeset('MinStep', ms));\n"
               "  fprintf('%d', abs(t(end) - 1) < 1e-2 && y(end) > 1e3);\n"
               "end, end, fprintf('\\n')",
               "11111111111111\n"},
        // Far from t = 0 the time resolves only steps of |t| 2^-48: the
        // floor takes |t|, here with t negative.
        BlowUp{"[t, y] = ode45(@(t, y) y^2, [-1000 -990], 1, MinStep=0);\n"
               "fprintf('%d %d\\n', abs(t(end) + 999) < 1e-3, y(end) > 1e3)",
               "1 1\n"},
        BlowUp{"[t, y] = ode23(@(t, y) y^3, [0 1], 1, MinStep=0);\n"
               "fprintf('%d %d\\n', abs(t(end) - 0.5) < 1e-3, y(end) > 1e3)",
               "1 1\n"},
        BlowUp{"[t, y] = ode45(@(t, y) [y(2); y(1)^2], [0 5], [1; 1], MinStep=0);\n"
               "fprintf('%d %d\\n', t(end) < 5, max(abs(y(end, :))) > 1e3)",
               "1 1\n"},
        BlowUp{"[t, y] = ode45(@(t, y) y^2, [0 2], 1, MinStep=0, Events=@(t, y) deal(y + 1, true, "
               "0));\nfprintf('%d %d\\n', abs(t(end) - 1) < 1e-3, y(end) > 1e3)",
               "1 1\n"},
        BlowUp{"[t, y] = ode23(@(t, y) y^2, [0 2], 1, MinStep=1e-15, Events=@(t, y) deal(y + 1, "
               "true, 0));\nfprintf('%d %d\\n', abs(t(end) - 1) < 1e-2, y(end) > 1e3)",
               "1 1\n"}));

// fsolve's residual test is absolute, 2 TolX (about 3e-8 by default):
// residuals of 1e-2 down to 1e-7 are no root, those of 1e-8 and 1e-9 count
// as solved; and f is the residual at x.
INSTANTIATE_TEST_SUITE_P(
    FsolveNearMisses, ScaleFreeReproducers,
    ::testing::Values(
        Case{"[x, f, ok] = fsolve(@(x) x^2 + 0.01, 1); fprintf('%d %d\\n', ok, f >= 0.01)",
             "0 1\n"},
        Case{"for c = [1e-2 1e-3 1e-4 1e-5 1e-6 1e-7]\n"
             "  [x, f, ok] = fsolve(@(x) x^2 + c, 1); fprintf('%d', ok, f >= c);\n"
             "end, fprintf('\\n')",
             "010101010101\n"},
        Case{"for c = [1e-2 1e-3 1e-5 1e-7], [x, f, ok] = fsolve(@(x) [x(1) - 1; x(1)^2 + c], "
             "[0.5; 2]); fprintf('%d', ok); end, fprintf('\\n')",
             "0000\n"},
        Case{"for c = [1e-8 1e-9]\n"
             "  [x, f, ok] = fsolve(@(x) x^2 + c, 1); fprintf('%d', ok, f < 3e-8);\n"
             "end, fprintf('\\n')",
             "1111\n"},
        Case{"try, x = fsolve(@(x) x^2 + 1e-3, 1), catch e, disp(e.message), end",
             "Algorithm does not converge 'fsolve'\n"}));

// Skewness of complex lines whose real and imaginary parts spread over
// different decades: the moments' scale must take both parts.
INSTANTIATE_TEST_SUITE_P(
    ComplexMomentsWithUnequalSpreads, ScaleFreeReproducers,
    ::testing::Values(
        Case{"k = skewness(1e200i * [0 0 1 0.5 3]); fprintf('%.7f %d\\n', real(k), abs(imag(k)) "
             "< 1e-12)",
             "1.1210847 1\n"},
        Case{"z = [1e-100 2e-100 0 4e-100 1e-100] + 1e200i * [0 0 1 0.5 3];\n"
             "k = skewness(z); fprintf('%.7f %d\\n', real(k), abs(imag(k)) < 1e-12)",
             "1.1210847 1\n"},
        Case{"z = [3 -1 2 0 7] * 1e-150 + 1e150i * [0 2 1 0.5 3];\n"
             "k = [skewness(z) kurtosis(z)];\n"
             "fprintf('%.7f %.7f %d\\n', real(k), all(abs(imag(k)) < 1e-12))",
             "0.4034071 1.7636742 1\n"}));

// Twenty-four seeded matrices, real and complex, some with a mean far
// above their spread, each scaled by 10^k for k = -300, -275, .. 300:
// std along both dimensions against mpmath; var where its square is a
// double, Inf above and 0 below the range. Prints the failures.
TEST(ScaleFreeTables, StdAndVarFrom1e300Down) {
  const auto rows = e2e::readDataTable("std_reference.tsv", 6);
  ASSERT_EQ(rows.size(), 24u);
  std::string source = "bad = 0;\n";
  for (const auto& c : rows) {
    // reshape fills row by row, the table's order.
    source += "M = reshape([" + c[2] + "], " + c[0] + ", " + c[1] + ");";
    if (c[3] != "-") source += " M = M + 1i * reshape([" + c[3] + "], " + c[0] + ", " + c[1] + ");";
    source += " r1 = [" + c[4] + "]; r2 = [" + c[5] + "]';\n";
    source +=
        "for k = -300:25:300, s = 10^k; S = s * M;\n"
        "  e = max([abs(std(S, 0, 1) / s - r1) ./ r1, (abs(std(S, 0, 2) / s - r2) ./ r2)']);\n"
        "  if ~(e < 1e-10), bad = bad + 1; fprintf('std %d %g\\n', k, e); end\n"
        "  v1 = var(S, 0, 1); v2 = var(S, 0, 2);\n"
        "  if abs(k) <= 125\n"
        "    e = max([abs(v1 / s^2 - r1.^2) ./ r1.^2, (abs(v2 / s^2 - r2.^2) ./ r2.^2)']);\n"
        "    if ~(e < 1e-10), bad = bad + 1; fprintf('var %d %g\\n', k, e); end\n"
        "  elseif abs(k) >= 175 && ~all([v1(:); v2(:)] == [0 Inf](1 + (k > 0)))\n"
        "    bad = bad + 1; fprintf('var %d\\n', k);\n"
        "  end\n"
        "end\n";
  }
  source += "disp(bad)";
  expectInBothModes(source, "         0\n");
}

// Seeded systems with roots (cubics, a circle cut by a line, monotone cubic
// systems of three unknowns) and without (a raised parabola, a bowl whose
// third residual never drops below m), as s g(x / t) for s and t from 1e-12
// to 1e12, roots against mpmath. fx is f at x; a flag true means every
// residual is within 2 TolX and, where that pins it down, x within
// 2 TolX ||J^-1|| / s of one of the roots; a system with a root is solved
// where s <= 1 (up to 1e4 but for t = 1e-12, where the first simplex, 0.001
// wide, spans 1e9 roots' widths of three unknowns); a system without one
// has the flag true only where s m is genuinely within 2 TolX, and always
// where s m is within TolX. Prints the failures.
TEST(ScaleFreeTables, FsolveOfSystemsWithAndWithoutRoots) {
  const auto rows = e2e::readDataTable("fsolve_reference.tsv", 6);
  ASSERT_EQ(rows.size(), 10u);
  std::string source = "bad = 0; tol = 2^-25;\n";
  for (const auto& c : rows) {
    source += "name = '" + c[0] + "'; g = @(u) " + c[1] + "; u0 = [" + c[2] + "]'; R = [" +
              (c[3] == "-" ? "" : c[3]) + "]; K = " + c[4] + "; m = " + c[5] + ";\n";
    source +=
        "for s = 10.^(-12:4:12), for t = 10.^(-12:6:12)\n"
        "  f = @(x) s * g(x / t); [x, fx, ok] = fsolve(f, t * u0); fr = f(x); e = max(abs(fr));\n"
        "  err = 0; if ~isempty(R), err = min(max(abs(repmat(x(:)' / t, size(R, 1), 1) - R), [], "
        "2)); end\n"
        "  why = '';\n"
        "  if ~isequal(fx, fr), why = 'fx'; end\n"
        "  if ok && ~(e <= tol), why = 'residual'; end\n"
        "  if ok && ~(err <= 4 * K * tol / s + 1e-13), why = 'root'; end\n"
        "  if ~ok && ~isempty(R) && (s <= 1 || (s <= 1e4 && t >= 1e-6)), why = 'missed'; end\n"
        "  if ok && isempty(R) && s * m > tol, why = 'no root'; end\n"
        "  if ~ok && isempty(R) && s * m < tol / 2, why = 'missed small'; end\n"
        "  if ~isempty(why), bad = bad + 1; fprintf('%s %s s=%g t=%g ok=%d e=%g err=%g\\n', why, "
        "name, s, t, ok, e, err); end\n"
        "end, end\n";
  }
  source += "disp(bad)";
  expectInBothModes(source, "         0\n");
}

// Near misses at every scale: the least residual 2 TolX (1 -+ 1e-3), for
// the default TolX and 1e-6, of one unknown and of two (whose first
// residual, s (y1 / t - 0.3), cannot come within 2 TolX when s > 1e4: 0.3
// is not a double). Just above, the flag is false; just below, true.
TEST(ScaleFreeTables, FsolveResidualsJustPastTwoTolX) {
  expectInBothModes(
      "bad = 0;\n"
      "for tx = [2^-26 1e-6], for d = [-1e-3 1e-3], for s = 10.^(-12:4:12), for t = "
      "10.^(-12:6:12)\n"
      "  c = 2 * tx * (1 + d) / s;\n"
      "  [x, fx, ok] = fsolve(@(x) s * ((x / t - 0.3)^2 + c), 0.7 * t, TolX=tx);\n"
      "  [y, fy, oky] = fsolve(@(y) s * [y(1) / t - 0.3; (y(1) / t - 0.3)^2 + (y(2) / t)^2 + "
      "c], [0.7; 0.4] * t, TolX=tx);\n"
      "  if ok ~= (d < 0) || (oky ~= (d < 0) && s <= 1e4) || (oky && d > 0), bad = bad + 1;\n"
      "    fprintf('%g %g s=%g t=%g ok=%d %d f=%g %g\\n', tx, d, s, t, ok, oky, fx, "
      "max(abs(fy)));\n"
      "  end\n"
      "end, end, end, end\n"
      "disp(bad)",
      "         0\n");
}

// Flexible models of orders 8 to 16, slow (w T 1e-3 .. 0.1) and fast (w T
// 0.3 .. 30) against the sampling period, at time scales 1e-3 .. 1e3, as
// companion forms: Tustin's model at z = e^(iw), and d2cm of it at the
// matching s = (2/T)(z - 1)/(z + 1), against the continuous model there
// (mpmath). Each response is evaluated in balanced coordinates (a
// similarity, so the same model), where the elimination of zI - Ad keeps
// the slow modes. The error is judged against |G| + |Dd| (near z = -1 the
// response is a small difference of terms of the size of Dd), with a
// tolerance of a few units of rounding times the model's sensitivity to a
// relative change of z: the order, the condition of the denominator's value
// at s (sum |d_k s^k| / |den(s)|) and the bilinear map's 2 / |z^2 - 1|.
TEST(ScaleFreeTables, TustinAndD2cmOfFlexibleModels) {
  const auto rows = e2e::readDataTable("tustin_reference.tsv", 6);
  ASSERT_EQ(rows.size(), 14u);
  std::string source = "bad = 0;\n";
  for (const auto& c : rows) {
    std::string refs = c[5];
    for (char& ch : refs)
      if (ch == ';') ch = '\n';
    source += "name = '" + c[0] + "'; T = " + c[1] + "; d = [" + c[2] + "]; n = " + c[3] +
              "; w = [" + c[4] + "]; R = [" + refs + "];\n";
    source +=
        "[A, B, C, D] = tf2ss(n, d); N = size(A, 1);\n"
        "[Ad, Bd, Cd, Dd] = c2dm(A, B, C, D, T, 'tustin'); [A2, B2, C2, D2] = d2cm(Ad, Bd, Cd, "
        "Dd, T);\n"
        "[S1, Ab1] = balance(Ad); [S2, Ab2] = balance(A2);\n"
        "for k = 1:numel(w)\n"
        "  z = exp(1i * w(k)); s = 2 / T * (z - 1) / (z + 1); r = R(k, 1) + 1i * R(k, 2);\n"
        "  tol = 4e-15 * N * max(R(k, 3), 1) * 2 / abs(z^2 - 1);\n"
        "  e1 = abs(Cd * S1 * ((z * eye(N) - Ab1) \\ (S1 \\ Bd)) + Dd - r) / (abs(r) + abs(Dd));\n"
        "  e2 = abs(C2 * S2 * ((s * eye(N) - Ab2) \\ (S2 \\ B2)) + D2 - r) / (abs(r) + abs(Dd));\n"
        "  if ~(e1 < tol && e2 < tol), bad = bad + 1; fprintf('%s %d %g %g %g\\n', name, k, e1, "
        "e2, tol); end\n"
        "end\n";
  }
  source += "disp(bad)";
  expectInBothModes(source, "         0\n");
}

}  // namespace e2e_scale_free_answers_test
