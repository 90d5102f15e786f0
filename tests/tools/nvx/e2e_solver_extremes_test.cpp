// End-to-end: answers that looked right and were not, where the data sits at
// an extreme of the solvers' range: minima and zeros exactly at 0, peaks
// narrower than the first mesh, integrands scaled by 1e-20 to 1e20, end
// singularities, brackets with infinite ends, terminal ODE events, tall
// least squares and interpolation method words. Each program runs in both
// modes of the runner (LAPACK and the engine's own kernels).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_solver_extremes_test {

using e2e::Case;

void expectInBothModes(const std::string& source, const std::string& out) {
  e2e::Outcome lapack = e2e::runTool({"-e", source.c_str()});
  EXPECT_EQ(lapack.out, out) << source << "\n" << lapack.err;
  e2e::Outcome own = e2e::runTool({"--no-lapack", "-e", source.c_str()});
  EXPECT_EQ(own.out, out) << "--no-lapack " << source << "\n" << own.err;
}

class Reproducers : public ::testing::TestWithParam<Case> {};
TEST_P(Reproducers, WriteThisTextInBothModes) {
  expectInBothModes(GetParam().source, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    MinimaAndZerosAtZero, Reproducers,
    ::testing::Values(
        // Near a minimum at 0 every contraction succeeds: the simplex is
        // tested after it as after every other step.
        Case{"x = fminsearch(@(x) x^2, 1); disp(abs(x) < 1e-7)", "1\n"},
        Case{"[x, f, ok] = fminsearch(@(x) sum(x.^2), [1 -2 3]); disp([max(abs(x)) < 1e-7, ok])",
             "1 1\n"},
        Case{"[x, f, ok] = fsolve(@(x) sin(x), 1); disp([abs(x) < 1e-7, ok])", "1 1\n"},
        Case{"[x, f, ok] = fsolve(@(x) 5*x, 1); disp([abs(x) < 1e-7, ok])", "1 1\n"},
        Case{"[p, f, ok] = lsqcurvefit(@(p, x) p*x, 1, [1 2 3], [0 0 0]); disp([abs(p) < 1e-7, "
             "ok])",
             "1 1\n"},
        // fmincon's value is the user function's at x, never the penalty.
        Case{"[x, f, ok] = fmincon(@(x) (x - 3)^2, 0, [1; -1], [-1; -1]); disp([f == (x - 3)^2, "
             "ok])",
             "1 0\n"}));

INSTANTIATE_TEST_SUITE_P(
    NarrowScaledAndSingularIntegrals, Reproducers,
    ::testing::Values(
        Case{"fprintf('%.9f\\n', quad(@(x) pdf('norm', x, 0.3137, 0.007), 0, 1))", "1.000000000\n"},
        Case{"fprintf('%.9g\\n', quad(@(x) exp(-((x - 0.3137)/0.01)^2), 0, 1))", "0.0177245385\n"},
        Case{"fprintf('%.9g\\n', quad(@(x) 1e-20*exp(-x^2), -5, 5))", "1.77245385e-20\n"},
        Case{"fprintf('%.9f\\n', quad(@(x) 1./sqrt(1-x.^2), -1, 1))", "3.141592654\n"},
        // An integral that cancels to 0 ends at rounding level, not with
        // "does not converge".
        Case{"disp(abs(quad(@sin, -pi, pi)) < 1e-12)", "1\n"},
        Case{"disp(quad(@(x) 0, 0, 1))", "0\n"}));

INSTANTIATE_TEST_SUITE_P(
    InfiniteBracketEnds, Reproducers,
    ::testing::Values(
        Case{"fprintf('%.12f\\n', fzero(@(x) exp(-x) - 0.5, [0 Inf]))", "0.693147180560\n"},
        Case{"fprintf('%.10f\\n', fzero(@(x) atan(x) - 1.5, [-Inf Inf]))", "14.1014199472\n"},
        Case{"fprintf('%.10f\\n', fzero(@(x) atan(x) + 1.5, [-Inf 0]))", "-14.1014199472\n"},
        Case{"fprintf('%.12f\\n', fzero(@(x) 1e6 - x, [-Inf Inf]))", "1000000.000000000000\n"},
        Case{"try, fzero(@(x) exp(x), [-Inf Inf]), catch e, disp(e.message), end",
             "Algorithm does not converge\n"}));

INSTANTIATE_TEST_SUITE_P(
    TerminalEvents, Reproducers,
    ::testing::Values(
        Case{"[t, y, te, ye] = ode45(@(t, y) [y(2); -y(1)], [0 10], [1; 0], RelTol=1e-10, "
             "AbsTol=1e-12, Events=@(t, y) deal(y(1), true, 0));\n"
             "disp([abs(t(end) - pi/2) < 1e-9, abs(y(end, 1)) < 1e-9, isequal(y(end, :), ye), "
             "t(end) == te])",
             "1 1 1 1\n"},
        Case{"[t, y, te, ye] = ode23(@(t, y) [y(2); -y(1)], [0 10], [1; 0], RelTol=1e-8, "
             "AbsTol=1e-10, Events=@(t, y) deal(y(1), true, 0));\n"
             "disp([abs(t(end) - pi/2) < 1e-6, abs(y(end, 1)) < 1e-6, isequal(y(end, :), ye), "
             "t(end) == te, all(diff(t) > 0)])",
             "1 1 1 1 1\n"},
        // A bouncing ball restarted from y(end, :): five bounces of a ball
        // dropped from 1 m with restitution 0.9 land at the closed-form
        // times.
        Case{"g = 9.81; t0 = 0; y0 = [1; 0]; T = [];\n"
             "for k = 1:5\n"
             "  [t, y] = ode45(@(t, y) [y(2); -g], [t0 t0 + 10], y0, RelTol=1e-10, AbsTol=1e-12, "
             "Events=@(t, y) deal(y(1), true, -1));\n"
             "  T(end + 1) = t(end); t0 = t(end); y0 = [0; -0.9 * y(end, 2)];\n"
             "end\n"
             "v = sqrt(2 * g); ref = sqrt(2 / g) + cumsum([0, 2 * v * 0.9.^(1:4) / g]);\n"
             "disp(max(abs(T - ref)) < 1e-8)",
             "1\n"}));

INSTANTIATE_TEST_SUITE_P(
    InterpolationMethodWords, Reproducers,
    ::testing::Values(
        Case{"disp(interp1([1 2 3], [10 20 30], [1.5 2.5], 'linear'))", "   15   25\n"},
        Case{"disp(interp1([1 2 3], [10 20 30], [1.4 2.6], 'nearest'))", "   10   30\n"},
        Case{"disp(interp1([1 2 3 4], [1 4 9 16], 2.5, 'cubic') == interp1([1 2 3 4], [1 4 9 "
             "16], 2.5, 'c'))",
             "1\n"},
        Case{"disp(interp1([1 2 3 4], [0 1 1 0], 2.5, 'pchip'))", "1\n"},
        Case{"disp(interp1([1 2 3 4], [1 4 9 16], [2 2.5], '<'))", "   4   4\n"},
        Case{"disp(interp1([1 2 3 4], [1 4 9 16], [2 2.5], '>'))", "   9   9\n"},
        Case{"try, interp1([1 2 3], [10 20 30], 2.5, 'previous'), catch e, disp(e.message), end",
             "Unknown interpolation method 'previous': use 'linear' ('l', '1'), 'nearest' ('n', "
             "'0'), '<' (previous), '>' (next), 'cubic' ('c', '3') or 'pchip' ('p')\n"},
        Case{"try, interp1([1 2 3], [10 20 30], 2.5, 'next'), catch e, disp(e.identifier), end",
             "Nuvex:unknownOpt\n"},
        Case{"try, interp1([1 2 3], [10 20 30], 2.5, 'spline'), catch e, disp(e.identifier), end",
             "Nuvex:unknownOpt\n"},
        Case{"try, interp1([1 2 3], [10 20 30], 2.5, 'lin'), catch e, disp(e.identifier), end",
             "Nuvex:unknownOpt\n"},
        Case{"try, interpn([1 2 3], [10 20 30], 2.5, 'nexts'), catch e, disp(e.identifier), end",
             "Nuvex:unknownOpt\n"}));

INSTANTIATE_TEST_SUITE_P(
    OptionsAndLaws, Reproducers,
    ::testing::Values(
        Case{"fprintf('%.15g\\n', icdf('t', 0.975, Inf))", "1.95996398454005\n"},
        Case{"try, fzero(@sin, 3, optimset('TolX', 'abc')), catch e, disp(e.message), end",
             "Option 'TolX' must be a real scalar\n"},
        Case{"try, optimset(struct('Nope', 1)), catch e, disp(e.message), end",
             "Unknown option 'Nope' for function 'optimset'\n"},
        Case{"o = optimset(struct('TolX', 1e-3)); disp(o.TolX)", "1.0000e-03\n"}));

}  // namespace e2e_solver_extremes_test
