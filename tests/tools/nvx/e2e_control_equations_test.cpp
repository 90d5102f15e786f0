// End-to-end: the Riccati (care, dare), Lyapunov and Sylvester (lyap,
// dlyap) equations of the engine's table, by known solutions and by the
// residuals of the equations.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_engine_check.h"

namespace e2e_control_equations_test {

using e2e::Case;
using e2e::Check;

// Solves matrix equations and linear programs in the engine and judges the answers with conditions
// written in the engine's own language. A Check pairs statements with a condition over the
// variables they set; its first string is empty where the condition makes the call itself. A Case
// pairs a failing call with the error text it must give. Expected values are either worked out by
// hand or replaced by the residual of the equation, which needs no reference solution. The last
// test prints results from a large and a small memory block and compares the two texts.
class ControlEquations : public ::testing::TestWithParam<Check> {};
// One body serves the five suites from Care to Linprog. A further group of checks needs only
// another instantiation, under a prefix not yet used with this fixture.
TEST_P(ControlEquations, Hold) { e2e::expectHolds(GetParam()); }

// The equation is A'X + XA - (XB + S)R^-1(B'X + S') + Q = 0, with R = 1 and S = 0 in the scalar
// case: care(0, 1, 1) leaves 1 - X^2 = 0. The root X = 1 is the one that stabilises, giving K = 1
// and L = 0 - 1 = -1. For A = diag(1, -2) and Q = 0, X = 0 also solves the equation but leaves the
// eigenvalue 1, so X(1,1) must be 2. A fourth argument of true means the second is already B R^-1
// B'; false acts as if it were left out.
INSTANTIATE_TEST_SUITE_P(
    Care, ControlEquations,
    ::testing::Values(
        Check{"[X, L, K] = care(0, 1, 1);", "max(abs([X L K] - [1 -1 1])) < 1e-15"},
        Check{"[X, L, K] = care([0 1; 0 0], [0; 1], eye(2));",
              "max(max(abs(X - [sqrt(3) 1; 1 sqrt(3)]))) < 1e-12 && "
              "max(abs(K - [1 sqrt(3)])) < 1e-12 && "
              "max(abs(real(L) + 0.8660254037844386)) < 1e-12 && "
              "max(abs(abs(imag(L)) - 0.5)) < 1e-12 && abs(sum(imag(L))) < 1e-12"},
        // Decoupled eigenvalues in the wrong order are exchanged exactly.
        Check{"[X, L, K] = care([1 0; 0 -2], [1; 0], zeros(2));",
              "max(max(abs(X - [2 0; 0 0]))) < 1e-12 && max(abs(L - [-2; -1])) < 1e-12 && "
              "max(abs(K - [2 0])) < 1e-12"},
        Check{"A = [-1 2 0; 0 -2 1; 1 0 -3]; B = [1 0; 0 1; 1 1]; Q = [2 1 0; 1 3 0; 0 0 1];\n"
              "R = [2 0.5; 0.5 1]; S = [0.1 0; 0 0.2; 0.1 0.1];\n[X, L, K] = care(A, B, Q, R, S);",
              "max(max(abs(A'*X + X*A - (X*B + S) / R * (B'*X + S') + Q))) < 1e-12 && "
              "max(max(abs(K - R \\ (B'*X + S')))) < 1e-12 && all(real(L) < 0)"},
        Check{"A = [0 1; -2 3]; B = [0; 1]; Q = eye(2); R = 4;",
              "max(max(abs(care(A, B, Q, R) - care(A, B * B' / R, Q, true)))) < 1e-12"},
        Check{"A = [0 1; -2 3]; B = [0; 1]; [X1, L1] = care(A, B, eye(2), false);\n"
              "[X2, L2] = care(A, B, eye(2));",
              "isequal(X1, X2) && isequal(L1, L2)"},
        Check{"X = care([], zeros(0, 1), []);", "isempty(X)"},
        // A Schur basis that separates the stable eigenvalues badly: the
        // answer is checked, and either symmetric with a small residual or
        // refused, never a wrong X without a word.
        Check{"A = [0 1 0; 0 0 1; -1 -2 -3]; B = [0; 0; 1]; C = [1 2 0; 0 1 1];\n"
              "Q = 1e12 * (C' * C) + 1e-12 * eye(3);\n"
              "try, X = care(A, B, Q, 1); r = A' * X + X * A - X * B * B' * X + Q;\n"
              "  ok = norm(X - X') <= 1e-10 * norm(X) && norm(r) <= 1e-10 * norm(Q);\n"
              "catch e, ok = ~isempty(strfind(e.message, 'Algorithm does not converge')); end",
              "ok"}));

// For dare(0.5, 1, 1) the equation reduces to X^2 - 0.25X - 1 = 0, whose positive root is 1.13278.
// Then K = 0.5X / (1 + X) = 0.26556 and L = 0.5 - K = 0.23444, the three numbers expected.
// Stability here means abs(L) < 1, not a negative real part as for care. The residual in the 1e12
// case is grouped through M = X * B and scaled by norm(Q), because an absolute bound would mean
// nothing at that size.
INSTANTIATE_TEST_SUITE_P(
    Dare, ControlEquations,
    ::testing::Values(
        Check{"[X, L, K] = dare(0.5, 1, 1);",
              "max(abs([X L K] - [1.1327822185373186 0.2344355629253626 0.2655644370746374])) "
              "< 1e-12"},
        Check{"A = [1 0.5 0; 0 0.9 0.2; 0.1 0 1.1]; B = [1 0; 0 0; 0 1]; Q = eye(3); "
              "R = [1 0.2; 0.2 2];\n[X, L, K] = dare(A, B, Q, R);",
              "max(max(abs(A'*X*A - X - A'*X*B / (R + B'*X*B) * B'*X*A + Q))) < 1e-10 && "
              "max(max(abs(K - (R + B'*X*B) \\ (B'*X*A)))) < 1e-10 && all(abs(L) < 1)"},
        Check{"[X, L] = dare([0 1; -1 0], [0; 1], eye(2));",
              "max(max(abs(X - X'))) < 1e-12 && all(abs(L) < 1)"},
        // A badly separated basis (the first gave a non-symmetric X with
        // entries of 1e11) is refined to rounding level, with every output
        // count; a singular A (the symplectic matrix needs A^-1) is solved
        // by the doubling iteration: dare(0, 1, 1) is Q = 1.
        Check{"A = [0 1 0; 0 0 1; -1 -2 -3]; B = [0; 0; 1]; C = [1 2 0; 0 1 1];\n"
              "Q = 1e12 * (C' * C) + 1e-12 * eye(3);\n"
              "X1 = dare(A, B, Q, 1); [X2, L2] = dare(A, B, Q, 1); [X, L, K] = dare(A, B, Q, 1);\n"
              "M = X * B; r = A' * X * A - X - (A' * M) * ((M' * A) / (1 + B' * M)) + Q;",
              "isequal(X1, X2, X) && isequal(L2, L) && norm(X - X') <= 1e-15 * norm(X) && "
              "norm(r) <= 1e-13 * norm(Q) && all(abs(L) < 1) && "
              "max(abs(K - (1 + B' * M) \\ (M' * A))) < 1e-9"},
        Check{"[X, L, K] = dare(0, 1, 1);", "isequal([X L K], [1 0 0])"}));

// Two arguments solve AX + XA' + W = 0 and three solve AX + XB + W = 0. So lyap(-1, 2) is 1 from
// -2X + 2 = 0, and lyap(2, 3, 5) is -1 from 5X + 5 = 0. In the three-argument form A and B may
// differ in order, and X takes the shape of W: 2 x 3 and 4 x 3 below. Non-square cases show up
// swapped row and column counts that square ones would hide.
INSTANTIATE_TEST_SUITE_P(
    Lyap, ControlEquations,
    ::testing::Values(
        Check{"", "abs(lyap(-1, 2) - 1) < 1e-12 && abs(lyap(2, 3, 5) + 1) < 1e-12"},
        Check{"X = lyap([-1 0; 0 -2], eye(2));", "max(max(abs(X - [0.5 0; 0 0.25]))) < 1e-12"},
        Check{"X = lyap([1 2; -3 -4], [3 1; 1 2]);",
              "max(max(abs(X - [6.5 -4; -4 3.25]))) < 1e-12"},
        Check{"X = lyap([-1 2; 0 -3], [2 0 0; 1 4 0; 0 1 5], [1 2 3; 4 5 6]);",
              "max(max(abs(X - [-65/12 5/12 3/4; 2 -2 -3]))) < 1e-12"},
        // Complex eigenvalues give 2 x 2 blocks on both sides.
        Check{"A = [-1 2 0 0; -2 -1 0 1; 0 0 -3 1; 1 0 -1 -2]; B = [0 1 0; -2 -1 0; 0 1 -3];\n"
              "W = [1 2 3; 4 5 6; 7 8 9; 1 0 1]; X = lyap(A, B, W);",
              "isequal(size(X), [4 3]) && max(max(abs(A*X + X*B + W))) < 1e-12"},
        Check{"A = [-1 2 0; -2 -1 1; 0 1 -3]; W = [2 1 0; 1 3 1; 0 1 4]; X = lyap(A, W);",
              "max(max(abs(A*X + X*A' + W))) < 1e-12 && max(max(abs(X - X'))) < 1e-12"},
        Check{"X = lyap(zeros(0), zeros(0));", "isempty(X)"}));

// The equation is AXA' - X + W = 0, so dlyap(0.5, 1) gives 0.25X - X + 1 = 0 and X = 4/3. In the
// triangular case the last entry stands alone: 1 / (1 - 0.3^2) = 1.0989. The off-diagonal one
// follows from it as 0.03 * 1.0989 / 0.85 = 0.03878. The 3 x 3 matrix has a rotation-like leading
// block, which brings in complex eigenvalues.
INSTANTIATE_TEST_SUITE_P(
    Dlyap, ControlEquations,
    ::testing::Values(Check{"", "abs(dlyap(0.5, 1) - 4/3) < 1e-12"},
                      Check{"X = dlyap([0.5 0.1; 0 0.3], eye(2));",
                            "max(max(abs(X - [1.3531566472742942 0.0387847446670976; "
                            "0.0387847446670976 1.0989010989010988]))) < 1e-12"},
                      Check{
                          "A = [0.5 0.6 0; -0.6 0.5 0.1; 0 0.2 -0.4]; W = [1 0 1; 0 2 0; 1 0 3];\n"
                          "X = dlyap(A, W);",
                          "max(max(abs(A*X*A' - X + W))) < 1e-12"},
                      Check{"", "isempty(dlyap([], []))"}));

// linprog minimises f x over A x <= b and the bounds: closed-form optima,
// NaN when infeasible, +Inf when unbounded.
INSTANTIATE_TEST_SUITE_P(
    Linprog, ControlEquations,
    ::testing::Values(Check{"", "isequal(linprog([-1 -1], [1 0; 0 1], [1; 2]), [1; 2])"},
                      Check{"x = linprog([-1 -1], [1 2; 3 1], [4; 6], [0; 0]);",
                            "max(abs(x - [1.6; 1.2])) < 1e-12 && isequal(size(x), [2 1])"},
                      Check{"", "isnan(linprog(-1, 1, -1, 0))"},
                      Check{"", "linprog(-1, -1, 1) == Inf"},
                      Check{"x = linprog([2 3], [-1 -1; 1 -1], [-4; 1], [0; 0], [10; 10]);",
                            "max(abs(x - [2.5; 1.5])) < 1e-12"},
                      Check{"", "linprog(-1, [], [], 0, 5) == 5"}));

// Kept apart from ControlEquations because the parameter is a Case: a call and its error text,
// with no condition to evaluate.
class ControlEquationErrors : public ::testing::TestWithParam<Case> {};
// The calls go to the engine directly, as in the block-size test below, whereas the model tests
// run the nvx tool.
TEST_P(ControlEquationErrors, Fail) { e2e::expectEngineFailsWith(GetParam()); }

// The text tells apart failures that look alike. With true as fourth argument care offers no K, so
// three outputs are too many; its second matrix must be square, and a fifth argument is refused.
// dare does not take that flag at all. The same shape error reads "Incompatible size" from lyap
// but "Bad size" from dlyap. A NaN matrix must end in an error, not in a NaN answer.
INSTANTIATE_TEST_SUITE_P(
    Errors, ControlEquationErrors,
    ::testing::Values(
        Case{"[X, L, K] = care(0, 1, 1, true)", "Too many output arguments"},
        Case{"care(eye(2), ones(2, 3), eye(2), true)", "Non-square matrix"},
        Case{"care(0, 1, 1, 1, [1 2])", "Incompatible size"},
        Case{"care(eye(2), [1; 1], eye(3))", "Incompatible size"},
        Case{"care(ones(2, 3), [1; 1], eye(2))", "Incompatible size"},
        Case{"care(0, 1, 1, [1 2; 3 4])", "Incompatible size"},
        Case{"care(0, 1, 1, true, 1)", "Wrong type"}, Case{"dare(0.5, 1, 1, true)", "Wrong type"},
        Case{"care({0}, 1, 1)", "Wrong type"}, Case{"care(0, 1i, 1)", "Wrong type"},
        Case{"care([NaN 1 0; 0 1 0; 0 0 1], [1; 1; 1], eye(3))", "Algorithm does not converge"},
        Case{"lyap([1 2; 3 4], [1 2 3; 4 5 6; 7 8 9], ones(2, 2))", "Incompatible size"},
        Case{"lyap(eye(2), ones(2, 3))", "Incompatible size"},
        Case{"lyap(eye(3), eye(2))", "Incompatible size"}, Case{"lyap(1i, 1)", "Wrong type"},
        Case{"dlyap(eye(2), ones(2, 3))", "Bad size"}, Case{"dlyap(eye(3), eye(2))", "Bad size"},
        Case{"lyap([NaN 1 2; 3 4 5; 6 7 8], eye(3))", "Algorithm does not converge"},
        Case{"linprog([1 1 1], [1 0; 0 1], [1; 2])", "Incompatible size"},
        Case{"linprog([1 1], [1 0; 0 1], [1; 2; 3])", "Incompatible size"},
        Case{"linprog([1 1], [1 0; 0 1], [1; 2], [0 0])", "Incompatible size"},
        Case{"linprog([1 1], [1 0; 0 1], [1; 2], [0; 0], [1; 1; 1])", "Incompatible size"},
        Case{"linprog([1 1], {1}, [1; 2])", "Wrong type"}));

// From the smallest block the arguments must stay as they were after each
// overflow; the results equal those of a large block.
TEST(ControlEquations, SmallestBlockMatchesLargeBlock) {
  // Seventeen significant digits identify a finite double uniquely, so equal text means equal
  // values, not merely close ones. The eigenvalues L and M may be complex and are printed as real
  // and imaginary parts. B is used twice: as the input matrix of care and dare, and as the 6 x 3
  // constant term of the Sylvester equation for S.
  const std::string program =
      "A = magic(6) / 10 - 4 * eye(6); B = [eye(3); ones(3)]; Q = eye(6);\n"
      "[X, L, K] = care(A, B, Q); [Y, M, G] = dare(A / 5, B, Q, 2 * eye(3));\n"
      "Z = lyap(A, Q); V = dlyap(A / 5, Q); S = lyap(A, [1 2 0; -2 1 0; 0 0 3], B);\n"
      "P = linprog(-ones(1, 6), [A; -eye(6)], [ones(6, 1); zeros(6, 1)], zeros(6, 1));\n"
      "fprintf('%.17g ', X, real(L), imag(L), K, Y, real(M), imag(M), G, Z, V, S, P); disp(' ')";
  // The reference run starts with 64 MiB. The cast comes before the shift so that the size is
  // computed in 64 bits.
  e2e::Outcome big = e2e::runEngineOnly(program, int64_t(64) << 20);
  // The same program text is used, so the starting size is the only thing that differs between the
  // runs.
  e2e::Outcome small = e2e::runEngineOnly(program, EngineMinimumAreaBytes);
  // A failed reference would make the comparison below meaningless, so its exit code is checked
  // first.
  EXPECT_EQ(big.exit, 0) << big.err;
  // Guards against two empty or nearly empty outputs comparing equal.
  EXPECT_GT(big.out.size(), 100u);
  // No tolerance is allowed: growing the block must not change even the last bit of a printed
  // value. The small run's error text is shown if they differ.
  EXPECT_EQ(small.out, big.out) << small.err;
}

}  // namespace e2e_control_equations_test
