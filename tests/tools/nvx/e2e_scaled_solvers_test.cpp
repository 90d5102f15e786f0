// End-to-end: linear programs whose equations are written as pairs of
// inequalities, fzero over brackets that span the range of doubles, and
// the success flags of the simplex minimisers at unknowns and values from
// 1e-12 to 1e12, judged against the known minimum; options and arguments
// that have no meaning are refused, naming them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_scaled_solvers_test {

using e2e::Case;
using e2e::expectInBothModes;

class WholeRangeReproducers : public ::testing::TestWithParam<Case> {};
TEST_P(WholeRangeReproducers, WriteThisTextInBothModes) {
  expectInBothModes(GetParam().source, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    EquationsAsPairs, WholeRangeReproducers,
    ::testing::Values(
        // After phase 1 an artificial variable left the basis by a pivot
        // on -2.2e-16: "Algorithm does not converge".
        Case{"fprintf('%.4f ', linprog([0 0.8], [1.5 -1.2; 1.9 1.5; -1.9 -1.5], [1.55; 2.46; "
             "-2.46], [-0.1; -0.5], [1.9; 1.5]))",
             "1.1649 0.1645 "},
        // The same equation three times over, and a combination of two.
        Case{"fprintf('%.4f ', linprog([1 2 3], [1 1 1; -1 -1 -1; 1 1 1; -1 -1 -1; 1 -1 0; -1 1 "
             "0; 2 0 1; -2 0 -1], [1; -1; 1; -1; 0; 0; 1; -1], [0; 0; 0]))",
             "0.5000 0.5000 0.0000 "}));

INSTANTIATE_TEST_SUITE_P(
    WholeRangeBrackets, WholeRangeReproducers,
    ::testing::Values(
        // (c - b)/2 overflowed: the first ran for ever, the second gave -Inf.
        Case{"disp(fzero(@(x) x, [-1e308 1e308]))", "         0\n"},
        Case{"disp(fzero(@atan, [-1e308 1e308]))", "         0\n"},
        Case{"fprintf('%.15g\\n', fzero(@(x) atan(x - 1e-300), [0 1e308]))", "1e-300\n"},
        Case{"fprintf('%.15g\\n', fzero(@(x) x - 3e300, [-1.7e308 1.7e308]))", "3e300\n"},
        // A pole is no zero, at any width.
        Case{"try, fzero(@(x) 1/x, [-1e308 1e308]), catch e, disp(e.message), end",
             "Algorithm does not converge 'fzero'\n"}));

INSTANTIATE_TEST_SUITE_P(
    FlagsAtScale, WholeRangeReproducers,
    ::testing::Values(
        // Each reported ok true at a point that was not the minimum (x off by
        // 6 % for the first). fmincon's penalty answers within 1e-3 of the
        // scale, the plain simplex within 1e-6.
        Case{"[x, fv, ok] = fmincon(@(x) ((x(1)-3e8)^2 + (x(2)-2e8)^2)/1e16, [0; 0], [1 1], 3e8);\n"
             "disp([max(abs(x - [2e8; 1e8])) < 2e8 * 1e-3, abs(fv - 2) < 1e-5, ok])",
             " T T T\n"},
        Case{"[x, fv, ok] = fmincon(@(x) ((x(1)-3e-8)^2 + (x(2)-2e-8)^2)*1e16, [0; 0], [1 1], "
             "3e-8);\n"
             "disp([max(abs(x - [2e-8; 1e-8])) < 2e-8 * 1e-3, abs(fv - 2) < 1e-5, ok])",
             " T T T\n"},
        Case{"[x, fv, ok] = fminsearch(@(x) ((x(1)-3e-8)^2 + (x(2)-2e-8)^2)*1e16, [0 0]);\n"
             "disp([max(abs(x - [3e-8 2e-8])) < 3e-8 * 1e-6, fv < 1e-10, ok])",
             " T T T\n"},
        Case{"[x, r, ok] = lsqnonlin(@(x) [x(1) - 3e-12; 2*(x(2) + 1e-12)]*1e12, [0; 0]);\n"
             "disp([max(abs(x - [3e-12; -1e-12])) < 3e-12 * 1e-6, ok])",
             " T T\n"},
        // A minimum at 0 still converges (the tolerance has a floor).
        Case{"[x, fv, ok] = fminsearch(@(x) sum(x.^2), [1e-3 -2e5]);\n"
             "disp([max(abs(x)) < 1e-10, ok])",
             " T T\n"},
        // A search that cannot settle says so.
        Case{"[x, fv, ok] = fminsearch(@(x) -abs(x(1)), [1 1], MaxIter=50); disp(ok)", "false\n"}));

INSTANTIATE_TEST_SUITE_P(
    OptionsAndArguments, WholeRangeReproducers,
    ::testing::Values(
        // Display words: "Bad size 'fzero'" before.
        Case{"o = optimset('Display', 'off');\n"
             "disp([fzero(@(x) x - 1, [0 3], o), fminbnd(@(x) (x - 2)^2, [0 3], o)])\n"
             "disp(round(fminsearch(@(x) (x - 2)^2, 1, optimset('Display', 'none')) * 1e6) / 1e6)\n"
             "disp(round(fsolve(@(x) x - 1, 0, optimset('Display', 'final')) * 1e6) / 1e6)",
             "         1         2\n         2\n         1\n"},
        Case{
            "fzero(@(x) x - 1, [0 3], Display='iter');",
            "",
        },
        Case{"try, fzero(@(x) x - 1, [0 3], Display='loud'), catch e, disp(e.message), end",
             "Bad argument: option 'Display' must be true, false, 'off', 'none', 'iter' or "
             "'final'\n"},
        // TolX NaN or negative, and limits of NaN, were taken.
        Case{"try, fzero(@(x) x - 1, [0 3], TolX=NaN), catch e, disp(e.message), end\n"
             "try, fminsearch(@(x) x^2, 1, optimset('TolX', -1)), catch e, disp(e.message), end\n"
             "try, fminbnd(@(x) x^2, [0 1], TolX=Inf), catch e, disp(e.message), end\n"
             "try, fsolve(@(x) x, 1, MaxIter=NaN), catch e, disp(e.message), end\n"
             "try, lsqnonlin(@(x) x, 1, MaxFunEvals=-1), catch e, disp(e.message), end",
             "Bad argument: option 'TolX' must be a finite number >= 0\n"
             "Bad argument: option 'TolX' must be a finite number >= 0 (2)\n"
             "Bad argument: option 'TolX' must be a finite number >= 0 (3)\n"
             "Bad argument: option 'MaxIter' must be a number >= 0 (4)\n"
             "Bad argument: option 'MaxFunEvals' must be a number >= 0 (5)\n"},
        // An empty residual "solved" at 0.975.
        Case{"try, fsolve(@(x) [], 1), catch e, disp(e.message), end\n"
             "try, lsqnonlin(@(x) zeros(0, 1), [1; 2]), catch e, disp(e.message), end",
             "Bad size: the function (argument 1) returned an empty result\n"
             "Bad size: the function (argument 1) returned an empty result (2)\n"}));

// A number as Nuvex source that reads back to the same double.
std::string text(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Zeros c from -1e300 to 1e300 (and 0) in brackets [a, b] whose ends lie
// anywhere from 1e-300 to 1.7e308 on either side: x - c, atan(x - c) and
// the jump (x >= c) - 0.5, each found within a few units of rounding of c.
// Before, half of the far brackets never returned or gave +-Inf.
TEST(ScaledSolvers, FzeroFindsZerosAcrossTheRangeOfDoubles) {
  std::mt19937 g(171);
  std::uniform_real_distribution<double> unit(0, 1);
  auto magnitude = [&](double lo, double hi) { return std::pow(10.0, lo + (hi - lo) * unit(g)); };
  std::string rows;
  for (int i = 0; i < 90; i++) {
    const double c = i % 15 == 0 ? 0.0 : (unit(g) < 0.5 ? -1 : 1) * magnitude(-300, 300);
    // Each end beyond c by a random factor of its size, or anywhere.
    const double lo =
        c - (i % 3 == 0 ? magnitude(-300, 308) : std::fabs(c) * magnitude(-10, 0) + 1e-300);
    const double hi =
        c + (i % 3 == 1 ? magnitude(-300, 308) : std::fabs(c) * magnitude(-10, 0) + 1e-300);
    rows += text(c) + " " + text(std::fmax(lo, -1.7e308)) + " " + text(std::fmin(hi, 1.7e308)) +
            " " + std::to_string(i % 3 + 1) + "\n";
  }
  const std::string program =
      "C = [" + rows +
      "];\n"
      "bad = 0;\n"
      "for i = 1:size(C, 1)\n"
      "  c = C(i, 1);\n"
      "  if C(i, 4) == 1, f = @(x) x - c; elseif C(i, 4) == 2, f = @(x) atan(x - c);\n"
      "  else f = @(x) (x >= c) - 0.5; end\n"
      "  x = fzero(f, C(i, 2:3));\n"
      "  if ~(abs(x - c) <= 8 * eps * abs(c)), bad = bad + 1; fprintf('%d %.17g %.17g %.17g %.17g "
      "%d\\n', i, x, c, C(i, 2), C(i, 3), C(i, 4)); end\n"
      "end\n"
      "disp(bad)\n";
  const e2e::Outcome o = e2e::runSource(program.c_str());
  EXPECT_EQ(o.out, "         0\n") << o.err;
}

// Quadratics v sum(d_i ((x_i - x*_i) / s)^2) with the scale s of the
// unknowns and v of the values each from 1e-12 to 1e12, started at 0 or at
// a point of the problem's scale: fminsearch, lsqnonlin (the same as
// residuals) and fmincon (with x1 + x2 <= b active; its optimum in closed
// form). A flag true must mean the minimum: within 1e-6 s of it for the
// simplex, 1e-3 s for fmincon's penalty. Before, the absolute TolX let
// the simplex stop where it began near 1e-8 and on a ridge near 1e8.
TEST(ScaledSolvers, NoFlagTrueAwayFromTheMinimum) {
  std::mt19937 g(1171);
  std::uniform_real_distribution<double> unit(0, 1);
  const int count = testsupport::cutDownUnderSanitizers() ? 16 : 60;
  std::string rows;
  for (int i = 0; i < count; i++) {
    const double s = std::pow(10.0, -12 + 24 * unit(g)), v = std::pow(10.0, -12 + 24 * unit(g));
    const double x1 = s * (6 * unit(g) - 3), x2 = s * (6 * unit(g) - 3);
    const double d1 = 1 + 9 * unit(g), d2 = 1 + 9 * unit(g);
    const double s1 = s * (6 * unit(g) - 3), s2 = s * (6 * unit(g) - 3);
    const double b = x1 + x2 - s * (0.5 + 1.5 * unit(g));
    const double t = (x1 + x2 - b) / (1 / d1 + 1 / d2);
    const bool atZero = i % 2 == 0;
    for (double e :
         {s, v, x1, x2, d1, d2, atZero ? 0.0 : s1, atZero ? 0.0 : s2, b, x1 - t / d1, x2 - t / d2})
      rows += text(e) + " ";
    rows += "\n";
  }
  const std::string program =
      "C = [" + rows +
      "];\n"
      "bad = [0 0 0]; oks = [0 0 0];\n"
      "for i = 1:size(C, 1)\n"
      "  s = C(i, 1); v = C(i, 2); xs = C(i, 3:4)'; d = C(i, 5:6)'; x0 = C(i, 7:8)';\n"
      "  b = C(i, 9); xc = C(i, 10:11)';\n"
      "  f = @(x) v * sum(d .* ((x - xs) / s).^2);\n"
      "  r = @(x) sqrt(v) * [sqrt(d(1)) * (x(1) - xs(1)) / s + 0.5 * (x(2) - xs(2)) / s; "
      "sqrt(d(2)) * (x(2) - xs(2)) / s];\n"
      "  [x, fv, ok] = fminsearch(f, x0); oks(1) = oks(1) + ok;\n"
      "  if ok && max(abs(x - xs)) > 1e-6 * s, bad(1) = bad(1) + 1; fprintf('fminsearch %d\\n', "
      "i); end\n"
      "  [x, rv, ok] = lsqnonlin(r, x0); oks(2) = oks(2) + ok;\n"
      "  if ok && max(abs(x - xs)) > 1e-6 * s, bad(2) = bad(2) + 1; fprintf('lsqnonlin %d\\n', i); "
      "end\n"
      "  [x, fv, ok] = fmincon(f, x0, [1 1], b); oks(3) = oks(3) + ok;\n"
      "  if ok && max(abs(x - xc)) > 1e-3 * s, bad(3) = bad(3) + 1; fprintf('fmincon %d\\n', i); "
      "end\n"
      "end\n"
      "disp(bad)\n"
      // Most searches must succeed: a flag that is never true says nothing.
      "disp(oks >= 0.8 * size(C, 1))\n";
  const e2e::Outcome o = e2e::runSource(program.c_str());
  EXPECT_EQ(o.out, "         0         0         0\n T T T\n") << o.err;
}

}  // namespace e2e_scaled_solvers_test
