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

using e2e::expectInBothModes;

// Runs short scripts through the engine and compares all that they print with fixed text. The
// parameterized groups feed their cases to one shared test body, which hands source and expected
// output to expectInBothModes; the seeded loops hand over whole scripts the same way and expect a
// printed count of zero misses. The quadrature test takes another path: it turns a C++ table into
// one script, runs it once through runSource and lets the script print each entry that falls
// outside the tolerance.
class Reproducers : public ::testing::TestWithParam<Case> {};
// The expected text includes the display's layout, so padding and the final newline count: a
// logical row prints as " T T", a single logical as "true". Many cases print the verdict of a
// tolerance check instead of digits, since the two sets of kernels may differ in the last bits.
TEST_P(Reproducers, WriteThisTextInBothModes) {
  expectInBothModes(GetParam().source, GetParam().out);
}

// The tolerances are absolute because a relative error means nothing at a solution of 0. The
// fmincon case has no feasible point: the rows [1; -1] and bounds [-1; -1] ask for x <= -1 and x
// >= 1 at once. The flag must therefore be false, while f must still equal (x - 3)^2 exactly at
// the x returned.
INSTANTIATE_TEST_SUITE_P(
    MinimaAndZerosAtZero, Reproducers,
    ::testing::Values(
        // Near a minimum at 0 every contraction succeeds: the simplex is
        // tested after it as after every other step.
        Case{"x = fminsearch(@(x) x^2, 1); disp(abs(x) < 1e-7)", "true\n"},
        Case{"[x, f, ok] = fminsearch(@(x) sum(x.^2), [1 -2 3]); disp([max(abs(x)) < 1e-7, ok])",
             " T T\n"},
        Case{"[x, f, ok] = fsolve(@(x) sin(x), 1); disp([abs(x) < 1e-7, ok])", " T T\n"},
        Case{"[x, f, ok] = fsolve(@(x) 5*x, 1); disp([abs(x) < 1e-7, ok])", " T T\n"},
        Case{"[p, f, ok] = lsqcurvefit(@(p, x) p*x, 1, [1 2 3], [0 0 0]); disp([abs(p) < 1e-7, "
             "ok])",
             " T T\n"},
        // fmincon's value is the user function's at x, never the penalty.
        Case{"[x, f, ok] = fmincon(@(x) (x - 3)^2, 0, [1; -1], [-1; -1]); disp([f == (x - 3)^2, "
             "ok])",
             " T F\n"}));

// References are closed forms: exp(-((x - c)/0.01)^2) integrates to 0.01*sqrt(pi) = 0.01772453851,
// and a normal density whose ends lie over 40 deviations away integrates to 1. 1/sqrt(1-x^2) is
// infinite at both ends, yet its integral is pi. For sin over [-pi, pi] the exact value is 0, so a
// purely relative tolerance could not be met.
INSTANTIATE_TEST_SUITE_P(
    NarrowScaledAndSingularIntegrals, Reproducers,
    ::testing::Values(
        Case{"fprintf('%.9f\\n', quad(@(x) pdf('norm', x, 0.3137, 0.007), 0, 1))", "1.000000000\n"},
        Case{"fprintf('%.9g\\n', quad(@(x) exp(-((x - 0.3137)/0.01)^2), 0, 1))",
             "1.772453851e-2\n"},
        Case{"fprintf('%.9g\\n', quad(@(x) 1e-20*exp(-x^2), -5, 5))", "1.772453851e-20\n"},
        Case{"fprintf('%.9f\\n', quad(@(x) 1./sqrt(1-x.^2), -1, 1))", "3.141592654\n"},
        // An integral that cancels to 0 ends at rounding level, not with
        // "does not converge".
        Case{"disp(abs(quad(@sin, -pi, pi)) < 1e-12)", "true\n"},
        Case{"disp(quad(@(x) 0, 0, 1))", "         0\n"}));

// The sign test needs values at the infinite ends themselves: atan(x) - 1.5 is about -3.07 at -Inf
// and 0.07 at Inf, so a root is bracketed, at tan(1.5) = 14.1014199472. exp(x) + 1 is 1 and inf
// there, both positive, so the call must fail and name both values.
INSTANTIATE_TEST_SUITE_P(
    InfiniteBracketEnds, Reproducers,
    ::testing::Values(
        Case{"fprintf('%.12f\\n', fzero(@(x) exp(-x) - 0.5, [0 Inf]))", "0.693147180560\n"},
        Case{"fprintf('%.10f\\n', fzero(@(x) atan(x) - 1.5, [-Inf Inf]))", "14.1014199472\n"},
        Case{"fprintf('%.10f\\n', fzero(@(x) atan(x) + 1.5, [-Inf 0]))", "-14.1014199472\n"},
        Case{"fprintf('%.12f\\n', fzero(@(x) 1e6 - x, [-Inf Inf]))", "1000000.000000000000\n"},
        Case{"try, fzero(@(x) exp(x) + 1, [-Inf Inf]), catch e, disp(e.message), end",
             "Algorithm does not converge: f has no sign change over [-inf, inf] (f is 1 and inf "
             "at the ends); give an interval where f changes sign\n"}));

// The oscillator's solution is cos(t), so its first event is at pi/2. The last row must equal the
// reported event exactly, not just closely, because scripts restart from it. Each bounce restarts
// at height 0, where the event function is already 0; direction -1 asks for falling crossings, so
// the upward start does not count. The first landing is at sqrt(2/9.81) = 0.4515 s and the next
// flight lasts 2*v*0.9/g = 0.8127 s, which puts the second at 1.2643 s.
INSTANTIATE_TEST_SUITE_P(
    TerminalEvents, Reproducers,
    ::testing::Values(
        Case{"[t, y, te, ye] = ode45(@(t, y) [y(2); -y(1)], [0 10], [1; 0], RelTol=1e-10, "
             "AbsTol=1e-12, Events=@(t, y) deal(y(1), true, 0));\n"
             "disp([abs(t(end) - pi/2) < 1e-9, abs(y(end, 1)) < 1e-9, isequal(y(end, :), ye), "
             "t(end) == te])",
             " T T T T\n"},
        Case{"[t, y, te, ye] = ode23(@(t, y) [y(2); -y(1)], [0 10], [1; 0], RelTol=1e-8, "
             "AbsTol=1e-10, Events=@(t, y) deal(y(1), true, 0));\n"
             "disp([abs(t(end) - pi/2) < 1e-6, abs(y(end, 1)) < 1e-6, isequal(y(end, :), ye), "
             "t(end) == te, all(diff(t) > 0)])",
             " T T T T T\n"},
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
             "true\n"}));

// At a knot the two step methods differ: for x = 2, '<' gives that knot's own value 4, while '>'
// gives 9 from the knot after it. The pchip case must stay at 1 between two equal values; a cubic
// through all four points would reach 1.125. Words are matched whole, so 'lin' is refused although
// it begins 'linear'.
INSTANTIATE_TEST_SUITE_P(
    InterpolationMethodWords, Reproducers,
    ::testing::Values(
        Case{"disp(interp1([1 2 3], [10 20 30], [1.5 2.5], 'linear'))", "        15        25\n"},
        Case{"disp(interp1([1 2 3], [10 20 30], [1.4 2.6], 'nearest'))", "        10        30\n"},
        Case{"disp(interp1([1 2 3 4], [1 4 9 16], 2.5, 'cubic') == interp1([1 2 3 4], [1 4 9 "
             "16], 2.5, 'c'))",
             "true\n"},
        Case{"disp(interp1([1 2 3 4], [0 1 1 0], 2.5, 'pchip'))", "         1\n"},
        Case{"disp(interp1([1 2 3 4], [1 4 9 16], [2 2.5], '<'))", "         4         4\n"},
        Case{"disp(interp1([1 2 3 4], [1 4 9 16], [2 2.5], '>'))", "         9         9\n"},
        Case{"try, interp1([1 2 3], [10 20 30], 2.5, 'previous'), catch e, disp(e.message), end",
             "Unknown option 'previous': the interpolation methods are 'linear' ('l', '1'), "
             "'nearest' ('n', '0'), '<' (previous), '>' (next), 'cubic' ('c', '3') or 'pchip' "
             "('p')\n"},
        Case{"try, interp1([1 2 3], [10 20 30], 2.5, 'next'), catch e, disp(e.identifier), end",
             "Nuvex:unknownOpt\n"},
        Case{"try, interp1([1 2 3], [10 20 30], 2.5, 'spline'), catch e, disp(e.identifier), end",
             "Nuvex:unknownOpt\n"},
        Case{"try, interp1([1 2 3], [10 20 30], 2.5, 'lin'), catch e, disp(e.identifier), end",
             "Nuvex:unknownOpt\n"},
        Case{"try, interpn([1 2 3], [10 20 30], 2.5, 'nexts'), catch e, disp(e.identifier), end",
             "Nuvex:unknownOpt\n"}));

// With infinite degrees of freedom the t law is the normal one, hence 1.95996. Note is added to
// the struct after optimset has returned, so only the solver can notice it, and the message must
// name fzero.
INSTANTIATE_TEST_SUITE_P(
    OptionsAndLaws, Reproducers,
    ::testing::Values(
        Case{"fprintf('%.16g\\n', icdf('t', 0.975, Inf))", "1.959963984540054\n"},
        Case{"try, fzero(@sin, 3, optimset('TolX', 'abc')), catch e, disp(e.message), end",
             "Bad size: option 'TolX' must be a real scalar\n"},
        Case{"try, optimset(struct('Nope', 1)), catch e, disp(e.message), end",
             "Unknown option 'Nope' for function 'optimset'\n"},
        Case{"o = optimset(struct('TolX', 1e-3)); disp(o.TolX)", "      1e-3\n"},
        Case{"try, odeset(struct('Nope', 1)), catch e, disp(e.message), end",
             "Unknown option 'Nope' for function 'odeset'\n"},
        // A solver reads its options from a struct optimset made, and
        // refuses a field optimset would refuse.
        Case{"o = optimset('TolX', 1e-12); fprintf('%.6f\\n', fzero(@sin, 3, o))", "3.141593\n"},
        Case{"o = optimset('TolX', 1e-12); o.Note = 1;"
             " try, fzero(@sin, 3, o), catch e, disp(e.message), end",
             "Unknown option 'Note' for function 'fzero'\n"}));

// Thirty seeded problems of each solver whose solutions have components
// exactly 0 (and others not): every one converges, flag true, within 1e-6.
const char* const ZeroMinima =
    "rand('seed', 119); bad = 0;\n"
    "for k = 1:30\n"
    "  n = 1 + mod(k, 3); c = round(4 * rand(1, n) - 2) .* (rand(1, n) < 0.5); c(1 + mod(k, n)) = "
    "0;\n"
    "  w = 1 + 3 * rand(1, n); x0 = c + 2 * rand(1, n) - 1;\n"
    "  [x, f, ok] = fminsearch(@(x) sum(w .* (x - c).^2), x0);\n"
    "  if ~(ok && max(abs(x - c)) < 1e-6), bad = bad + 1; disp([k x]), end\n"
    "end\n"
    "disp(bad)";

// One component of c is forced to 0 in each problem. A has a diagonal of at least 0.85 and at most
// two other entries per row, each within 0.15, so it is invertible. Starts lie within 0.5 of c,
// which keeps each sine's argument below (1.15 + 0.3) * 0.5 = 0.725, far from the other roots at
// multiples of pi.
const char* const ZeroRoots =
    "rand('seed', 120); bad = 0;\n"
    "for k = 1:30\n"
    "  n = 1 + mod(k, 3); c = round(4 * rand(1, n) - 2) .* (rand(1, n) < 0.5); c(1 + mod(k, n)) = "
    "0;\n"
    "  A = eye(n) + 0.3 * (rand(n) - 0.5); x0 = c + rand(1, n) - 0.5;\n"
    "  [x, f, ok] = fsolve(@(x) sin(A * (x - c)'), x0);\n"
    "  if ~(ok && max(abs(x - c)) < 1e-6), bad = bad + 1; disp([k x]), end\n"
    "end\n"
    "disp(bad)";

// The data come from the model at p itself, so the best fit has residual 0 at p. The model is
// linear in its parameters, and x, x^2 and exp(-x) are independent over the 12 points, so no other
// p fits as well.
const char* const ZeroFits =
    "rand('seed', 121); bad = 0; xd = 0.1:0.2:2.3;\n"
    "model = @(p, x) p(1) * x + p(2) * x.^2 + p(3) * exp(-x);\n"
    "for k = 1:30\n"
    "  p = round(6 * rand(1, 3) - 3) .* (rand(1, 3) < 0.6); p(1 + mod(k, 3)) = 0;\n"
    "  [q, f, ok] = lsqcurvefit(model, p + rand(1, 3) - 0.5, xd, model(p, xd));\n"
    "  if ~(ok && max(abs(q - p)) < 1e-6), bad = bad + 1; disp([k q]), end\n"
    "end\n"
    "disp(bad)";

// A miss prints the problem's number and the point found before the final count, so a failure
// shows which problem went wrong. Moving or adding a rand call changes the later problems.
TEST(SolutionsAtZero, FminsearchOnThirtySeededMinima) {
  expectInBothModes(ZeroMinima, "         0\n");
}
TEST(SolutionsAtZero, FsolveOnThirtySeededSystems) { expectInBothModes(ZeroRoots, "         0\n"); }
TEST(SolutionsAtZero, LsqcurvefitOnThirtySeededFits) {
  expectInBothModes(ZeroFits, "         0\n");
}

// One row of the quadrature table; function is script text pasted unchanged into the generated
// program, so it must be a complete expression.
struct Integral {
  const char* function;
  double a, b;
  // Must not be 0, since the script divides the error by it.
  double reference;
};

// Thirty seeded narrow peaks (Gauss, normal density, Lorentz; widths 1e-4
// to 1e-2 anywhere in [a, b], scaled by 1e-20 to 1e20), integrable end
// singularities and smooth integrands scaled by 1e-20 to 1e20, against
// mpmath (closed forms where there are, else mpmath.quad) at 40 digits.
const Integral integrals[] = {
    {"@(x) 1e12*exp(-((x - 2.35056) / 0.007122)^2)", 0.0, 3.0, 1.2623416326149084896e+10},
    {"@(x) 1e-8*pdf('norm', x, 2.10931, 0.002141)", 2.0, 3.0, 1.0e-8},
    {"@(x) 1e-20/(1 + ((x - 0.253601) / 0.001825)^2)", 0.0, 1.0, 5.7158112427281664709e-23},
    {"@(x) 1e-20*exp(-((x - 2.40563) / 0.0002641)^2)", 2.0, 3.0, 4.6810506202414682299e-24},
    {"@(x) 1e20*pdf('norm', x, 2.18595, 0.005703)", 2.0, 5.0, 1.0e+20},
    {"@(x) 1e12/(1 + ((x - 0.0136788) / 0.0004777)^2)", 0.0, 1.0, 1.4838316737699493162e+9},
    {"@(x) 1e0*exp(-((x - -0.0994971) / 0.001091)^2)", -1.0, 0.0, 1.9337471513379179077e-3},
    {"@(x) 1e12*pdf('norm', x, -0.526936, 0.0002968)", -1.0, 0.0, 1.0e+12},
    {"@(x) 1e20/(1 + ((x - 0.00736722) / 0.001574)^2)", 0.0, 1.0, 4.611068217078162333e+17},
    {"@(x) 1e-20*exp(-((x - 0.477948) / 0.0001664)^2)", 0.0, 3.0, 2.9493632079067787762e-24},
    {"@(x) 1e0*pdf('norm', x, -0.391886, 0.0032)", -1.0, 0.0, 1.0},
    {"@(x) 1e0/(1 + ((x - 2.88413) / 0.001093)^2)", 0.0, 3.0, 3.4230366086286224092e-3},
    {"@(x) 1e20*exp(-((x - 0.306569) / 0.0006885)^2)", 0.0, 1.0, 1.2203344763484477572e+17},
    {"@(x) 1e-20*pdf('norm', x, -0.971271, 0.0001016)", -1.0, 0.0, 1.0e-20},
    {"@(x) 1e0/(1 + ((x - 4.78852) / 0.001713)^2)", 2.0, 5.0, 5.3666208186058482664e-3},
    {"@(x) 1e-8*exp(-((x - 2.32789) / 0.0003276)^2)", 2.0, 3.0, 5.8065588155664704003e-12},
    {"@(x) 1e-8*pdf('norm', x, -0.536303, 0.007697)", -1.0, 2.0, 1.0e-8},
    {"@(x) 1e0/(1 + ((x - 2.73461) / 0.001902)^2)", 0.0, 3.0, 5.9603552902186211899e-3},
    {"@(x) 1e12*exp(-((x - -0.957323) / 0.004366)^2)", -1.0, 0.0, 7.7385335130534831332e+9},
    {"@(x) 1e-8*pdf('norm', x, 2.05219, 0.0003069)", 0.0, 3.0, 1.0e-8},
    {"@(x) 1e12/(1 + ((x - 0.954365) / 0.002641)^2)", 0.0, 1.0, 8.1369675011910119886e+9},
    {"@(x) 1e0*exp(-((x - 0.128127) / 0.001149)^2)", 0.0, 1.0, 2.03654947469043803e-3},
    {"@(x) 1e20*pdf('norm', x, -0.986804, 0.0009811)", -1.0, 0.0, 1.0e+20},
    {"@(x) 1e20/(1 + ((x - 4.54958) / 0.0004883)^2)", 2.0, 5.0, 1.5334168072094519721e+17},
    {"@(x) 1e12*exp(-((x - 0.70773) / 0.000237)^2)", 0.0, 1.0, 4.2007156266460727608e+8},
    {"@(x) 1e-8*pdf('norm', x, -0.98762, 0.0002687)", -1.0, 2.0, 1.0e-8},
    {"@(x) 1e12/(1 + ((x - 0.802584) / 0.002206)^2)", 0.0, 1.0, 6.89964030839010775e+9},
    {"@(x) 1e-20*exp(-((x - 0.111575) / 0.001829)^2)", 0.0, 1.0, 3.2418180933061886308e-23},
    {"@(x) 1e-20*pdf('norm', x, -0.846634, 0.0001002)", -1.0, 0.0, 1.0e-20},
    {"@(x) 1e-8/(1 + ((x - 2.37583) / 0.001724)^2)", 2.0, 3.0, 5.403435698124383098e-11},
    {"@(x) 1/sqrt(1 - x^2)", -1.0, 1.0, 3.1415926535897932385},
    {"@(x) 1e-20/sqrt(1 - x^2)", -1.0, 1.0, 3.1415926535897932385e-20},
    {"@(x) 1e20/sqrt(1 - x^2)", -1.0, 1.0, 3.1415926535897932385e+20},
    {"@(x) 1/sqrt(x)", 0.0, 1.0, 2.0},
    {"@(x) 1/sqrt(2 - x)", 0.0, 2.0, 2.8284271247461900976},
    {"@(x) log(x)", 0.0, 1.0, -1.0},
    {"@(x) x^-0.7", 0.0, 1.0, 3.3333333333333333333},
    {"@(x) cos(x)/sqrt(x)", 0.0, 2.0, 1.8882490336945141522},
    {"@(x) 1/sqrt(abs(x))", 0.0, 3.0, 3.4641016151377545871},
    {"@(x) exp(x)/sqrt(1 - x)", -1.0, 1.0, 4.5988074994295973779},
    {"@(x) 1e-20*exp(-x^2)", -5.0, 5.0, 1.7724538509027909508e-20},
    {"@(x) 1e-20*cos(3*x)", 0.0, 1.0, 4.7040002686622407367e-22},
    {"@(x) 1e-12*exp(-x^2)", -5.0, 5.0, 1.7724538509027909508e-12},
    {"@(x) 1e-12*cos(3*x)", 0.0, 1.0, 4.7040002686622407367e-14},
    {"@(x) 1e-6*exp(-x^2)", -5.0, 5.0, 1.7724538509027909508e-6},
    {"@(x) 1e-6*cos(3*x)", 0.0, 1.0, 4.7040002686622407367e-8},
    {"@(x) 1e0*exp(-x^2)", -5.0, 5.0, 1.7724538509027909508},
    {"@(x) 1e0*cos(3*x)", 0.0, 1.0, 4.7040002686622407367e-2},
    {"@(x) 1e6*exp(-x^2)", -5.0, 5.0, 1.7724538509027909508e+6},
    {"@(x) 1e6*cos(3*x)", 0.0, 1.0, 4.7040002686622407367e+4},
    {"@(x) 1e12*exp(-x^2)", -5.0, 5.0, 1.7724538509027909508e+12},
    {"@(x) 1e12*cos(3*x)", 0.0, 1.0, 4.7040002686622407367e+10},
    {"@(x) 1e20*exp(-x^2)", -5.0, 5.0, 1.7724538509027909508e+20},
    {"@(x) 1e20*cos(3*x)", 0.0, 1.0, 4.7040002686622407367e+18},
};

// The generated script keeps three parallel lists, fs, ab and r, filled in table order, so the
// number printed for a miss is the entry's position counted from 1.
TEST(Quadrature, PeaksSingularitiesAndScalesWithinTheRelativeTolerance) {
  std::string source = "fs = {}; ab = zeros(0, 2); r = [];\n";
  for (const Integral& i : integrals) {
    // Three %.17g numbers take at most 24 characters each and the fixed text 35, so a row needs at
    // most 107. The function text is added outside this buffer, so its length is not limited by
    // it.
    char row[128];
    // Seventeen significant digits bring each double back unchanged when the script reads it.
    std::snprintf(row, sizeof row, "; ab(end+1, :) = [%.17g %.17g]; r(end+1) = %.17g;\n", i.a, i.b,
                  i.reference);
    // The log entry becomes: fs{end+1} = @(x) log(x); ab(end+1, :) = [0 1]; r(end+1) = -1;
    source += std::string("fs{end+1} = ") + i.function + row;
  }
  // A quad call that raises an error leaves NaN, and the test is written ~(err <= 2^-26) because
  // every comparison with NaN is false: err > 2^-26 would let such an entry pass unseen. The limit
  // is about 1.5e-8, relative, so entries near 1e-24 are held to the same standard as those near
  // 1e20.
  source +=
      "for i = 1:numel(fs)\n"
      "  try, q = quad(fs{i}, ab(i, 1), ab(i, 2)); catch e, q = NaN; end\n"
      "  err = abs(q - r(i)) / abs(r(i));\n"
      "  if ~(err <= 2^-26), fprintf('%d: %.17g (%g)\\n', i, q, err); end\n"
      "end\n"
      "disp('done')";
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(o.out, "done\n") << o.err;
}

}  // namespace e2e_solver_extremes_test
