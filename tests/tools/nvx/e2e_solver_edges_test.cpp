// End-to-end: solvers, decompositions, geometry, interpolation and ODEs on
// the inputs where a plausible wrong answer once came without a word
// (degenerate linear programs, non-finite matrices, graded polynomials,
// narrow resonances, badly scaled Riccati equations, near-collinear and
// far-scaled points, monotone data with steps of every size, spans that
// run backwards, matrices without a square root), each run through nvx
// with and without the LAPACK section. References: closed forms, or mpmath
// at 50 digits of the double arguments.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_engine_check.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e {
namespace e2e_solver_edges_test {

Outcome runIn(bool lapack, const std::string& program) {
  return lapack ? runSource(program.c_str()) : runEngineOnly(program);
}

class SolverEdges : public ::testing::TestWithParam<Near> {};

TEST_P(SolverEdges, MatchReferenceInBothModes) {
  const std::string program = nearProgram(GetParam());
  for (bool lapack : {true, false}) {
    const Outcome o = runIn(lapack, program);
    EXPECT_EQ(withoutGrowthMessages(o.err), "") << (lapack ? "LAPACK" : "engine");
    EXPECT_EQ(o.out, "ok\n") << (lapack ? "LAPACK" : "engine");
  }
}

// Beale's cycling problem (scaled by 1e-8 and as published): the answer of
// the problem given, its bound x3 <= b3 kept.
INSTANTIATE_TEST_SUITE_P(
    DegenerateLinearPrograms, SolverEdges,
    ::testing::Values(Near{"linprog([-0.75 150 -0.02 6], [0.25 -60 -0.04 9; 0.5 -90 -0.02 3; "
                           "0 0 1 0], [0; 0; 1e-8], [0; 0; 0; 0])",
                           "[4e-10; 0; 1e-8; 0]", 1e-13, true},
                      Near{"linprog([-0.75 150 -0.02 6], [0.25 -60 -0.04 9; 0.5 -90 -0.02 3; "
                           "0 0 1 0], [0; 0; 1], [0; 0; 0; 0])",
                           "[0.04; 0; 1; 0]", 1e-13, true}));

// The singular-value built-ins on NaN or Inf: NaN values of the usual
// sizes (a matrix with such elements has no decomposition).
INSTANTIATE_TEST_SUITE_P(
    NonFiniteSingularValues, SolverEdges,
    ::testing::Values(
        Near{"0; s = svd([1 2; 3 Inf]); [U, S, V] = svd([NaN 1; 2 3i]); "
             "v = [all(isnan(s)), all(isnan(U(:))), isequal(isnan(S), logical(eye(2))), "
             "all(S(~eye(2)) == 0), all(isnan(V(:)))]",
             "[1 1 1 1 1]", 0, false},
        Near{"0; [U, S, V] = svd([1 2; 3 Inf; 4 5], 0); v = [size(U) size(S) size(V) "
             "all(isnan([U(:); V(:)]))]",
             "[3 2 2 2 2 2 1]", 0, false},
        Near{"[rank([1 2; 3 Inf]) rank([NaN 1; 2 3], 0.1) cond([NaN 1; 2 3]) cond([1 -Inf])]",
             "NaN(1, 4)", 0, false},
        Near{"pinv([1 Inf; 2 3; 4 5])", "NaN(2, 3)", 0, false},
        Near{"[norm([NaN 1; 2 3]) norm([Inf 1; 2 3]) norm([1 2; 3 4i] * Inf)]", "[NaN Inf NaN]", 0,
             false}));

// Graded coefficients: roots of every size, each to working precision.
INSTANTIATE_TEST_SUITE_P(
    GradedPolynomials, SolverEdges,
    ::testing::Values(
        Near{"roots([1e-20 1 -3 2])", "[-1e20; 2; 1]", 1e-15, true},
        Near{"roots([1e-30 1 -3 2 5 7])",
             "[-9.9999999999999991666e29; 2.1800982812408875501 + 1.4717988857606148671i; "
             "2.1800982812408875501 - 1.4717988857606148671i; "
             "-0.68009828124088755007 + 0.74106020530729752241i; "
             "-0.68009828124088755007 - 0.74106020530729752241i]",
             1e-14, true},
        Near{"roots([1 1e20 1e-20])", "[-1e20; -1e-40]", 1e-15, true},
        Near{"roots([1e-20i 1 -3 2])", "[-3 + 1e20i; 2; 1]", 1e-15, true},
        Near{"roots([1e-300 1 -3 2])", "[-1e300; 2; 1]", 1e-15, true}));

// margin of a lightly damped resonance that a grid step of pi/200 spans:
// |G| crosses 1 at 9.9977 and 10.0023 rad/s. The phase margin moves 1e4
// times faster than the angle there (1e-11 relative); elsewhere crossings
// come to working precision (0.11 / (s^2 + 0.01 s + 100) and 2 / (s + 1)^3).
INSTANTIATE_TEST_SUITE_P(
    Margins, SolverEdges,
    ::testing::Values(Near{"0; [gm, pm, wg, wp] = margin(0.11, [1 0.01 100]); v = pm",
                           "1.1415963306853655964", 1e-11, true},
                      Near{"0; [gm, pm, wg, wp] = margin(0.11, [1 0.01 100]); v = [wp gm(1)]",
                           "[10.002288527343469238 -909.09090909090909091]", 1e-14, true},
                      Near{"0; [gm, pm, wg, wp] = margin(2, [1 3 3 1]); v = [gm(2) pm wg(2) wp]",
                           "[4 1.1798088260891231395 1.7320508075688772935 "
                           "0.76642093654087991306]",
                           1e-14, true}));

// Gain margins bound the open interval of gains k about 1 for which den + k
// num is stable: 0 at an integrator (its pole at s = 0 is a closed-loop root
// at k = 0), Inf where the loop is 0 at s = infinity, positive real-axis
// crossings for negative gains. References: the closed forms, or the
// crossings solved in 40-digit arithmetic.
INSTANTIATE_TEST_SUITE_P(
    GainIntervals, SolverEdges,
    ::testing::Values(
        Near{"0; [gm, pm, wg] = margin(1, [1 3 2 0]); v = [gm wg]", "[0 6 0 sqrt(2)]", 1e-13,
             false},
        Near{"0; [gm, pm, wg] = margin(10, [1 7 10 0]); v = [gm wg]", "[0 7 0 sqrt(10)]", 1e-13,
             false},
        Near{"0; [gm, pm, wg] = margin([1 3], [1 4 6 4]); v = [gm wg]", "[-4/3 Inf 0 Inf]", 0,
             false},
        Near{"0; [gm, pm, wg] = margin(1, [1 2 1]); v = [gm wg]", "[-1 Inf 0 Inf]", 0, false},
        Near{"0; [gm, pm, wg] = margin([14.913 2.411], [1 3.396]); v = [gm wg]",
             "[-1/14.913 Inf Inf Inf]", 0, false},
        Near{"0; [gm, pm, wg] = margin([16.662 0.422], [1 5.255 14.825 19.968 11.011]); "
             "v = [gm wg]",
             "[-0.96070636730025115663 3.1975306820694954705 0.86816083564329000766 "
             "3.7333902685324212655]",
             1e-12, true},
        Near{"0; [gm, pm, wg] = dmargin(0.953, [1 0.242 -0.098]); v = [gm wg]",
             "[-0.69254984260230853331 1.1521511017838405581 pi 1.6920935493922891102]", 1e-12,
             true},
        Near{"0; [gm, pm, wg] = margin(10, [1 1 0]); v = [gm wg]", "[0 Inf 0 Inf]", 0, false},
        Near{"0; [gm, pm, wg] = dmargin(0.5, [1 -1]); v = [gm wg]", "[0 4 0 pi]", 1e-15, false},
        // Degree 30, poles -(1:30)/3: stable, decided on the loop in s.
        Near{"0; [gm, pm, wg] = margin(1, poly(-(1:30) / 3)); v = [gm wg]",
             "[-1.2883160975104712e18 2.0482135185599478266e18 0 "
             "0.27654849312214071011]",
             1e-12, true},
        // |F(0)| = 1 exactly: the crossing is at 0, not at a negative frequency.
        Near{"0; [gm, pm, wg, wp] = margin(1, [1 2 1]); v = [pm wp]", "[pi 0]", 0, false}));

// Margins far from 1 rad/s and at fast sampling: a closed loop reaching
// the axis at 1e4 rad/s; crossovers at 5e-3 and 5.76e-4 rad/s (an
// integrator, a PI controller on a slow plant); an integrator sampled at
// 1 ms; a third-order lag sampled at 10 ms, and at 10 us with its exact
// zero-order-hold numerator, whose rounded denominator puts the poles
// 1e-5 from z = 1 (the reference is that of the coefficients as given).
// References: closed forms, or mpmath at 40 digits.
INSTANTIATE_TEST_SUITE_P(
    MarginsAtEveryTimeScale, SolverEdges,
    ::testing::Values(
        Near{"0; [gm, pm, wg] = margin(5e7, [1 201 100000200 1e8]); v = [gm wg]",
             "[-2 400.000804 0 10000.009999995]", 1e-9, true},
        Near{"0; [gm, pm, wg, wp] = margin(0.005, [1 0]); v = [gm(1) pm wg(1) wp isinf([gm(2) "
             "wg(2)])]",
             "[0 pi/2 0 0.005 1 1]", 1e-14, true},
        Near{"0; [gm, pm, wg, wp] = margin(0.5 * [1 0.001], [100 1 0]); v = [pm wp]",
             "[2.035895617835158747 5.760771441863405778e-4]", 1e-12, true},
        Near{"0; [gm, pm, wg, wp] = dmargin(0.01, [1 -1], 0.001); v = [pm wp]",
             "[1.565796305961328907 10.00004166713542364]", 1e-12, true},
        Near{"0; [nd, dd] = c2dm(2, [1 3 3 1], 0.01); [gm, pm, wg, wp] = dmargin(nd, dd, 0.01); "
             "v = [gm(2) pm wg(2) wp]",
             "[3.941079723823581430 1.175979923284327966 1.720636560757733255 "
             "0.7664192467870402970]",
             1e-9, true},
        Near{"0; nd = [3.333308333433333e-16 1.3333133334883324e-15 3.333258334183327e-16]; "
             "dd = [1 -2.9999700001499994 2.9999400005999957 -0.9999700004499955]; "
             "[gm, pm, wg, wp] = dmargin(nd, dd, 1e-5); v = [gm pm wg(2) wp]",
             "[-0.388583887328542035 4.111358198919125268 1.131528976207974129 "
             "1.732039661986934413 0.7365944334275907778]",
             1e-6, true}));

// care(A, B, q I, 1) for a double integrator, whose solution is
// [sqrt(q) x3, sqrt(q); sqrt(q), x3] with x3 = sqrt(2 sqrt(q) + q), for weights
// far below and far above 1.
INSTANTIATE_TEST_SUITE_P(
    BadlyScaledRiccati, SolverEdges,
    ::testing::Values(Near{"care([0 1; 0 0], [0; 1], 1e-12 * eye(2), 1)",
                           "[1.4142139159264414266e-9 9.9999999999999998994e-7; "
                           "9.9999999999999998994e-7 0.0014142139159264414408]",
                           1e-13, true},
                      Near{"care([0 1; 0 0], [0; 1], 1e10 * eye(2), 1)",
                           "[10000099999.500005 100000; 100000 100000.99999500005]", 1e-13, true}));

// Near-collinear and far-scaled points triangulate to their hull; the
// nearest sample is the nearest by distance.
INSTANTIATE_TEST_SUITE_P(
    Geometry, SolverEdges,
    ::testing::Values(
        Near{"size(delaunay([0:5 2.5], [zeros(1, 6) 1e-8]), 1)", "5", 0, false},
        Near{"0; x = rand(1, 40); y = rand(1, 40); T = delaunay(x, y); "
             "v = [isequal(delaunay(x * 2^-665, y * 2^-665), T), "
             "isequal(delaunay(x * 2^665, y * 2^665), T)]",
             "[1 1]", 0, false},
        Near{"griddata([0 1 0 1 0.5], [0 0 1 1 0.5], 1:5, [0.6 0.1 0.9], [0.8 0.1 0.3], "
             "'nearest')",
             "[5 1 2]", 0, false}));

// 'pchip' stays monotone and in range on monotone data; values whose
// averaged slopes already keep the shape stay as they were.
INSTANTIATE_TEST_SUITE_P(
    ShapePreservingCubic, SolverEdges,
    ::testing::Values(Near{"0; v = interp1([0 1 2 3 4], [0 .01 1 1.01 1.02], 0:.01:4, 'pchip'); "
                           "v = [min(v) max(v) all(diff(v) >= -1e-16)]",
                           "[0 1.02 1]", 1e-15, false},
                      Near{"interp1([0 1 2 3], [0 1 4 9], 1.5, 'p')", "2.25", 0, false},
                      Near{"interp1([0 1 2 3], [3 2 -5 -5], [0.5 1.5 2.5], 'p')", "[2.875 -2 -5]",
                           1e-12, true}));

// ode45 and ode23 integrate backwards in time; with events through the
// driver (event times to its MinStep of span / 1e6).
INSTANTIATE_TEST_SUITE_P(
    BackwardSpans, SolverEdges,
    ::testing::Values(
        Near{"0; [t, y] = ode45(@(t, y) -y, [10 0], 1, odeset('RelTol', 1e-10, 'AbsTol', 1e-12)); "
             "v = [t(1) t(end) all(diff(t) < 0) y(1) y(end)]",
             "[10 0 1 1 22026.465794806716517]", 1e-8, true},
        Near{"0; [t, y] = ode23(@(t, y) [y(2); -y(1)], [0 -pi], [0; 1], "
             "odeset('RelTol', 1e-9, 'AbsTol', 1e-12)); v = [t(end) y(end, :)]",
             "[-pi 0 -1]", 1e-8, false},
        Near{"0; s = ode45(@(t, y) -y, [10 0], exp(-10), odeset('RelTol', 1e-10, "
             "'AbsTol', 1e-14, 'Events', @(t, y) deal(y - 0.5, false, 0))); "
             "v = [s.t(end) s.y(end) s.te]",
             "[0 1 log(2)]", 1e-5, false},
        Near{"0; [t, y, te] = ode45(@(t, y) -y, [3 0], 1, odeset('EventTime', [1 0.5])); v = te'",
             "[2.5 1.5 0.5]", 0, false}));

// What cannot be answered is refused or warned of, alike in both modes.
TEST(SolverEdgesRefused, BasesOfNonFiniteMatricesAndSquareRootsThatDoNotExist) {
  for (bool lapack : {true, false}) {
    const char* mode = lapack ? "LAPACK" : "engine";
    for (const char* source : {"null([1 2; 3 Inf])", "orth([NaN 1; 2 3])"}) {
      const Outcome o = runIn(lapack, source);
      EXPECT_EQ(o.exit, 1) << mode << " " << source;
      EXPECT_NE(o.err.find("Matrix with NaN or Inf elements"), std::string::npos) << o.err;
    }
    // [0 1; 0 0] and a 3 x 3 matrix with a 2 x 2 Jordan block at 0.
    const Outcome o =
        runIn(lapack,
              "[X, e] = sqrtm([0 1; 0 0]); [Y, f] = sqrtm([0 1 0; 0 0 0; 0 0 2]);\n"
              "disp(all(X(:) == 0) && e == 1 && f == 1); Z = sqrtm([0 0; 0 0]); [W, g] = "
              "sqrtm([4 1; 0 9]); disp(g < 1e-15)");
    EXPECT_EQ(o.out, "true\ntrue\n") << mode;
    const std::string warning =
        "Warning: sqrtm: no square root (singular matrix with a defective zero eigenvalue)\n";
    EXPECT_EQ(withoutGrowthMessages(o.err), warning + warning) << mode;
  }
}

}  // namespace e2e_solver_edges_test
}  // namespace e2e
