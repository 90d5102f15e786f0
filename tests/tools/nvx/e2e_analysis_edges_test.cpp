// End-to-end: numerical-analysis built-ins at the edges of their domains
// (integrable singularities, infinite values at a bracket end, overflowing
// densities, real degrees of freedom, cancellation near m = 1 or x = 1),
// each in both modes of the runner (LAPACK and the engine's own kernels).
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_analysis_edges_test {

using e2e::Case;

class AnalysisEdges : public ::testing::TestWithParam<Case> {};
TEST_P(AnalysisEdges, WriteThisTextInBothModes) {
  const Case& c = GetParam();
  e2e::Outcome lapack = e2e::runTool({"-e", c.source});
  EXPECT_EQ(lapack.out, c.out) << c.source << "\n" << lapack.err;
  e2e::Outcome own = e2e::runTool({"--no-lapack", "-e", c.source});
  EXPECT_EQ(own.out, c.out) << "--no-lapack " << c.source << "\n" << own.err;
}

INSTANTIATE_TEST_SUITE_P(
    QuadAndFzero, AnalysisEdges,
    ::testing::Values(
        // Singular or non-finite at an end, and a peak 1e-3 wide: the
        // adaptive scheme takes over from the trapezoidal phases.
        Case{"fprintf('%.9f\\n', quad(@(x) sqrt(x), 0, 1))", "0.666666667\n"},
        Case{"fprintf('%.7f\\n', quad(@(x) x.^-0.5, 0, 4))", "4.0000000\n"},
        Case{"fprintf('%.9f\\n', quad(@(x) log(x), 0, 1))", "-1.000000000\n"},
        Case{"fprintf('%.8f\\n', quad(@(x) 1e-3 ./ ((x - 0.5).^2 + 1e-6), 0, 1))", "3.13759266\n"},
        Case{"fprintf('%.9f\\n', quad(@(x) x.^0.25, 1, 0))", "-0.800000000\n"},
        // An infinite value of a definite sign brackets a zero.
        Case{"fprintf('%.15g\\n', fzero(@(x) x^3 - 1e120, [0 1e120]))", "1e40\n"},
        Case{"fprintf('%.15g\\n', fzero(@(x) 1 - 1/x, [0 5]))", "1\n"}));

INSTANTIATE_TEST_SUITE_P(Distributions, AnalysisEdges,
                         ::testing::Values(
                             // z^(k-1) overflows where e^(-z^k) = 0: the density is 0, not NaN.
                             Case{"fprintf('%g\\n', pdf('weib', 75.63, 64.65, 0.0011586))", "0\n"},
                             Case{"fprintf('%.12e\\n', pdf('weib', 2e-300, 3.5, 1e-300))",
                                  "2.416361249964e296\n"},
                             // Real degrees of freedom.
                             Case{"fprintf('%.15f\\n', [pdf('t', 0.5, 1.5) cdf('t', 0.5, 1.5)])",
                                  "0.281017415523770\n0.659716444665030\n"},
                             Case{"fprintf('%.4f\\n', icdf('t', 0.9, 1.5))", "2.1964\n"}));

INSTANTIATE_TEST_SUITE_P(
    EllipticAndDilogarithm, AnalysisEdges,
    ::testing::Values(
        // 1 - 1/x cancelled near x = 1.
        Case{"fprintf('%.11e\\n', diln(1 + 1e-9))", "1.00000008249e-9\n"},
        Case{"fprintf('%d\\n', abs(diln(1 + 2^-20) / 9.5367408903267093e-7 - 1) < 1e-14)", "1\n"},
        // sqrt(1 - m sn^2) cancelled near m = 1 (reference 4.5709640675e-8).
        Case{"[s, c, d] = ellipj(94.98679311609078, 0.9999999999999992);\n"
             "fprintf('%d\\n', abs(d / 4.5709640675282628e-8 - 1) < 1e-7)",
             "1\n"},
        Case{"[s, c, d] = ellipj(0.7, 0.3); fprintf('%.15f\\n', d)", "0.938113639681430\n"},
        // m < 0 by the imaginary-modulus transformation.
        Case{"[k, e] = ellipke([-0.5 -1e300 -Inf]);\n"
             "kr = [1.4157372084259562 3.4677405831022673e-148 0];\n"
             "er = [1.7517712756948179 1.0000000000000000263e150 Inf];\n"
             "fprintf('%d\\n', abs(k - kr) <= 4e-16 * kr, e(1:2) ./ er(1:2) - 1 < 4e-16, e(3) == "
             "Inf)",
             "1\n1\n1\n1\n1\n1\n"}));

INSTANTIATE_TEST_SUITE_P(
    OrderAndText, AnalysisEdges,
    ::testing::Values(
        // NaN has no place in the order: the median of a line holding one
        // is NaN wherever it sits.
        Case{"fprintf('%g ', median([3 NaN -1 2 NaN 2 -Inf 7]), median([NaN 1 2]), "
             "median([1 2 NaN]), median([3 -1 2 2 -Inf 7]))",
             "nan nan nan 2 "},
        // What printf writes for NaN and infinities reads back, in any case.
        Case{"fprintf('%g ', sscanf('1.5 nan inf -inf 2', '%g'))", "1.5 nan inf -inf 2 "},
        Case{"fprintf('%g ', sscanf('NaN,-INF,+Inf,3,infinity,Infinite', '%f,'))",
             "nan -inf inf 3 inf inf "},
        Case{"x = [1.5 NaN Inf -Inf 2]; y = sscanf(sprintf('%g ', x), '%e');\n"
             "fprintf('%d', isequal(isnan(y'), isnan(x)), isequal(y(~isnan(y))', x(~isnan(x))))",
             "11"}));

INSTANTIATE_TEST_SUITE_P(
    LinearPrograms, AnalysisEdges,
    ::testing::Values(
        // b = +Inf bounds nothing: unbounded is +Inf everywhere; -Inf is
        // infeasible.
        Case{"fprintf('%g ', linprog([-1 -1], [1 1], Inf, [0; 0]))", "inf inf "},
        Case{"fprintf('%g ', linprog([-1 -1], [1 1; 1 0], [Inf; 2], [0; 0]))", "inf inf "},
        Case{"fprintf('%g ', linprog([-1 -2], [1 1; 1 0], [4; Inf], [0; 0]))", "0 4 "},
        Case{"fprintf('%g ', linprog([1 1], [1 1], -Inf, [0; 0]))", "nan nan "},
        // NaN in f, A, b, lb or ub is refused, the message naming it (a
        // NaN bound taken as none answered Inf).
        Case{"try, linprog([1 NaN], [1 1], 2, [0; 0]); catch e, disp(e.message); end\n"
             "try, linprog([1 1], [1 NaN], 2, [0; 0]); catch e, disp(e.message); end\n"
             "try, linprog([1 1], [1 1], NaN, [0; 0]); catch e, disp(e.message); end\n"
             "try, linprog([1 1], [1 1], 1, [NaN; 0]); catch e, disp(e.message); end\n"
             "try, linprog([1 1], [1 1], 1, [0; 0], [2; NaN]); catch e, disp(e.message); end",
             "Bad argument: f holds NaN\nBad argument: A holds NaN (2)\nBad argument: b holds NaN "
             "(3)\nBad argument: lb holds NaN (4)\nBad argument: ub holds NaN (5)\n"},
        Case{"fprintf('%g ', linprog([-1 -1], [1 1], 4, [0; -Inf]))", "4 0 "}));

INSTANTIATE_TEST_SUITE_P(
    SmallTolX, AnalysisEdges,
    ::testing::Values(
        // A TolX below the default is honoured, not raised to 2^-26.
        Case{"[x, fx] = fsolve(@(x) [x(1)^2 + x(2)^2 - 4; x(1) - x(2)], [1; 0], "
             "optimset('TolX', 1e-12));\n"
             "fprintf('%d\\n', norm(fx) < 1e-11, abs(x(1) - sqrt(2)) < 1e-11)",
             "1\n1\n"},
        Case{"x = fminsearch(@(x) (x(1) - 1)^2 + 3*(x(2) - 2)^2, [0 0], optimset('TolX', 1e-12));\n"
             "fprintf('%d\\n', norm(x - [1 2]) < 1e-11)",
             "1\n"}));

INSTANTIATE_TEST_SUITE_P(
    OdeEvents, AnalysisEdges,
    ::testing::Values(
        // Events are roots of the step's interpolant, as close as the
        // tolerances make it (not a bisection stopped at MinStep).
        Case{"[t, y, te] = ode45(@(t, y) [y(2); -y(1)], [0 5], [1; 0], RelTol=1e-10, "
             "AbsTol=1e-12, Events=@(t, y) deal(y(1), false, 0));\n"
             "fprintf('%d\\n', abs(te / pi - [0.5; 1.5]) < 1e-9)",
             "1\n1\n"},
        Case{"[t, y, te] = ode23(@(t, y) -y, [0 3], 1, RelTol=1e-8, AbsTol=1e-10, "
             "Events=@(t, y) deal(y - 0.25, true, -1));\n"
             "fprintf('%d\\n', abs(te - log(4)) < 1e-7)",
             "1\n"}));

}  // namespace e2e_analysis_edges_test
