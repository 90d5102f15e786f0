// End-to-end: the engine's decomposition built-ins (eig, schur, hess, qr,
// chol, balance, householder, householderapply) with nvx --no-lapack. The
// programs check their results themselves and print "ok", or fail with the
// error asked for.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_engine_check.h"

namespace e2e_decompositions_test {

using e2e::Case;
using e2e::Check;

// Tests factorizations by multiplying the factors back together and by comparing small matrices
// with known results. A check holds statements that set up variables and a condition that reads
// them, so the two strings must agree on names. The macro below is pasted in front of a check's
// own statements; its fixed seed makes the matrices repeatable, and its err gives the largest
// absolute difference between two matrices. Exact comparison is used where zeros or values must
// come out exactly, and a tolerance where rounding is expected. Two further fixtures compare
// displayed text and error messages.
class EngineDecomposition : public ::testing::TestWithParam<Check> {};
TEST_P(EngineDecomposition, Holds) { e2e::expectHolds(GetParam()); }

// Random test matrices: real, real symmetric and complex.
#define RANDOM_MATRICES(n)        \
  "rand('seed', 7); R = rand(" #n \
  ") - 0.5; S = R + R'; "         \
  "C = R + 1i * (rand(" #n        \
  ") - 0.5); "                    \
  "err = @(X, Y) max(max(abs(X - Y))); "

// The order of the values depends on the number of outputs: for [0 1; -1 0] one output gives 1i
// first, two outputs give -1i first. With two outputs D of the complex matrix must already rise in
// magnitude, since only the one-output side is sorted before comparing. W' * W is tested for the
// symmetric matrix alone, because eigenvectors of a general matrix need not be orthogonal. A NaN
// in the complex matrix [NaN 1; 2 3i] passes through to the result, while the real [NaN 1; 2 3] is
// an error, tested at the end.
INSTANTIATE_TEST_SUITE_P(
    Eig, EngineDecomposition,
    ::testing::Values(
        // Symmetric: the Jacobi kernel's diagonal order, not sorted.
        Check{"", "isequal(eig([2 0; 0 1]), [2; 1])"},
        Check{"[V, D] = eig([2 1; 1 2]); c = sqrt(1/2);",
              "max(max(abs(D - diag([1 3])))) < 1e-15 && max(max(abs(V - [c c; -c c]))) < 1e-15"},
        Check{"e = eig([1 2; 0 3]);", "isequal(e, [1; 3]) && isequal(e, real(e))"},
        Check{"A = [1 2; 0 3]; [V, D] = eig(A);",
              "isequal(D, diag([1 3])) && max(max(abs(A * V - V * D))) < 1e-15"},
        Check{"", "isequal(eig([0 1; -1 0]), [1i; -1i])"},
        // A defective matrix repeats its one eigenvector (up to rounding).
        Check{"[V, D] = eig([1 1; 0 1]);",
              "isequal(D, eye(2)) && max(max(abs(abs(V) - [1 1; 0 0]))) < 1e-15"},
        Check{"A = [2 1 0; 0 2 1; 0 0 2]; [V, D] = eig(A);",
              "isequal(D, 2 * eye(3)) && norm(A * V - V * D) < 1e-14 && norm(abs(V(1, :)) - 1) < "
              "1e-14"},
        Check{"[V, D] = eig([0 1; -1 0]);",
              "isequal(D, diag([-1i 1i])) && max(max(abs([0 1; -1 0] * V - V * D))) < 1e-15"},
        // Equal magnitudes: the smaller real part first.
        Check{"[V, D] = eig([2 0; 0 2i]);",
              "isequal(D, diag([2i 2])) && isequal(abs(V), [0 1; 1 0])"},
        Check{RANDOM_MATRICES(8) "[V, D] = eig(R); [W, E] = eig(S); [X, F] = eig(C);",
              "err(R * V, V * D) < 1e-10 && err(S * W, W * E) < 1e-10 && err(C * X, X * F) < 1e-10 "
              "&& err(W' * W, eye(8)) < 1e-13"},
        // One output gives the values that two outputs sort onto D.
        Check{RANDOM_MATRICES(8) "[V, D] = eig(R); [X, F] = eig(C);",
              "err(sort(abs(eig(R))), sort(abs(diag(D)))) < 1e-12 && "
              "err(sort(abs(eig(C))), diag(abs(F))) < 1e-12"},
        Check{"", "isempty(eig([])) && isempty(eig(zeros(0, 0)))"},
        Check{"[V, D] = eig([]);", "isempty(V) && isempty(D)"},
        // A NaN on the diagonal of a symmetric matrix gives NaN results.
        Check{"", "any(isnan(eig([NaN 0; 0 1]))) && any(isnan(eig([NaN 1; 2 3i])))"}));

// A real Schur form may keep 2 x 2 blocks on its diagonal for complex pairs, so only entries below
// the first subdiagonal must be zero, and T(2, 1) stays nonzero for [0 1; -1 0]. With 'c' that
// block is split into 1i and -1i. balance returns the scaling first and the balanced matrix
// second, but the balanced matrix when there is one output. The scales are powers of two, which
// add no rounding: with 16 and 0.25, 100 becomes 100 * 0.25 / 16 = 1.5625 and 0.01 becomes 0.01 *
// 16 / 0.25 = 0.64.
INSTANTIATE_TEST_SUITE_P(
    SchurHessBalance, EngineDecomposition,
    ::testing::Values(
        Check{RANDOM_MATRICES(6) "[P, H] = hess(R); [Q, K] = hess(C);",
              "err(P * H * P', R) < 1e-12 && err(Q * K * Q', C) < 1e-12 && isequal(tril(H, -2), "
              "zeros(6)) && isequal(tril(K, -2), zeros(6)) && err(P' * P, eye(6)) < 1e-13"},
        Check{
            RANDOM_MATRICES(6) "[U, T] = schur(R); [V, K] = schur(C); [W, L] = schur(R, 'c');",
            "err(U * T * U', R) < 1e-12 && err(V * K * V', C) < 1e-12 && err(W * L * W', R) < "
            "1e-12 && err(tril(K, -1), zeros(6)) < 1e-14 && err(tril(L, -1), zeros(6)) < 1e-14 && "
            "isequal(tril(T, -2), zeros(6))"},
        Check{"T = schur([0 1; -1 0]);", "isequal(T, real(T)) && T(2, 1) ~= 0"},
        Check{"T = schur([0 1; -1 0], 'c');", "max(max(abs(T - diag([1i -1i])))) < 1e-15"},
        Check{"[U, T] = schur([0 1; -1 0], 'complex');",
              "max(max(abs(U * T * U' - [0 1; -1 0]))) < 1e-15 && abs(T(2, 1)) == 0"},
        // Real eigenvalues: 'c' leaves T real and triangular.
        Check{"T = schur([1 2; 3 4], 'c');", "isequal(T, real(T)) && T(2, 1) == 0"},
        Check{"", "isequal(schur(2, ''), 2) && isequal(schur(3, 'r'), 3)"},
        Check{"[U, T] = schur([]);", "isempty(U) && isempty(T)"},
        Check{"[T, B] = balance([1 100; 0.01 1]);",
              "isequal(T, diag([16 0.25])) && isequal(B, [1 1.5625; 0.64 1])"},
        Check{"A = [1 100i; 0.01 1]; [T, B] = balance(A);",
              "isequal(B, T \\ A * T) && isequal(balance(A), B)"},
        Check{"", "isequal(balance([1 0; 0 2]), [1 0; 0 2])"}));

// The signs are part of the expected result: [3; 4] gives R = -5, not 5, with Q's first column
// -0.6, -0.8. With three outputs the column of larger norm goes first, so [1 2; 3 4] swaps its
// columns; E is a permutation matrix, or an index row when the second argument is 0. That 0 trims
// a tall 6 x 4 matrix to a 6 x 4 Q and a 4 x 4 R, but leaves the R of a wide 3 x 6 matrix at 3 x
// 6. chol gives the upper factor: 2, 2 / 2 = 1, sqrt(3 - 1).
INSTANTIATE_TEST_SUITE_P(
    QrChol, EngineDecomposition,
    ::testing::Values(
        Check{"[Q, R] = qr([3; 4]);",
              "max(max(abs(Q - [-0.6 -0.8; -0.8 0.6]))) < 1e-15 && isequal(R, [-5; 0])"},
        Check{"[Q, R] = qr([3; 4], 0);", "max(abs(Q - [-0.6; -0.8])) < 1e-15 && isequal(R, -5)"},
        Check{"R = qr([1 2; 3 4]);", "abs(R(2, 2) - 0.63245553203368) < 1e-14"},
        Check{"[Q, R, E] = qr([1 2; 3 4]);",
              "isequal(E, [0 1; 1 0]) && max(max(abs([1 2; 3 4] * E - Q * R))) < 1e-14"},
        Check{"[Q, R, E] = qr([1 2; 3 4], 0);", "isequal(E, [2 1])"},
        Check{RANDOM_MATRICES(6) "A = C(:, 1:4); [Q, R] = qr(A); [Q0, R0] = qr(A, 0); "
                                 "[Q1, R1, E1] = qr(A, 0);",
              "err(Q * R, A) < 1e-13 && isequal(size(Q0), [6 4]) && isequal(size(R0), [4 4]) && "
              "err(Q0 * R0, A) < 1e-13 && err(Q' * Q, eye(6)) < 1e-13 && isequal(tril(R, -1), "
              "zeros(6, 4)) && err(Q1 * R1, A(:, E1)) < 1e-13"},
        Check{RANDOM_MATRICES(6) "A = R(1:3, :); [Q, K, E] = qr(A); [Q0, K0] = qr(A, 0);",
              "err(A * E, Q * K) < 1e-13 && isequal(size(K0), [3 6]) && err(Q0 * K0, A) < 1e-13"},
        Check{"", "isequal(qr([1 2; 3 4], 1), qr([1 2; 3 4])) && isempty(qr(zeros(0, 3)))"},
        Check{"", "isequal(chol([4 2; 2 3]), [2 1; 0 1.4142135623730951])"},
        Check{"A = [4 1i; -1i 3]; R = chol(A);",
              "max(max(abs(R' * R - A))) < 1e-15 && R(2, 1) == 0"}));

// The reflection is I - b * v * v'. For [3; 4] the vector is [3 + 5; 4] scaled to [2; 1], and b =
// 2 / (4 + 1) = 0.4, which maps the input to [-5; 0]. A zero vector gives v = 0, so the reflection
// is the identity whatever b is. householderapply multiplies from the left unless told 'r': with u
// = [1; 0] and b = 2 the left form negates the first row, the right form the first column. The
// case with 1i fails if u is transposed without conjugation.
INSTANTIATE_TEST_SUITE_P(
    Householder, EngineDecomposition,
    ::testing::Values(
        Check{"[v, b] = householder([3; 4]);", "isequal(v, [2; 1]) && b == 0.4"},
        Check{"x = [1i; 2; -2]; [v, b] = householder(x); y = (eye(3) - b * v * v') * x;",
              "max(abs(y(2:3))) < 1e-15 && abs(abs(y(1)) - 3) < 1e-15"},
        Check{"[v, b] = householder([]);", "isempty(v) && b == 1"},
        Check{"[v, b] = householder([0; 0]);", "isequal(v, [0; 0]) && b == 1"},
        Check{"", "isequal(householderapply([1 0; 0 1], [1; 1], 1), [0 -1; -1 0])"},
        Check{"", "isequal(householderapply([1 2; 3 4], [1; 0], 2, 'r'), [-1 2; -3 4])"},
        Check{"", "isequal(householderapply([1 2; 3 4], [1; 0], 2, 'left'), [-1 -2; 3 4])"},
        Check{"u = [1; 1i]; A = [1 2; 3 4]; H = eye(2) - u * u';",
              "isequal(householderapply(A, u, 1), H * A) && "
              "isequal(householderapply(A, u, 1, 'r'), A * H)"},
        Check{"A = [1 2i; 3 4];", "isequal(householderapply(A, [1; 0], 2), [-1 -2i; 3 4])"}));

// Results that stay real are displayed without imaginary parts.
class EngineDecompositionDisplay : public ::testing::TestWithParam<Case> {};
// Compares text because isequal would not show whether a real result is still stored as complex.
TEST_P(EngineDecompositionDisplay, WritesExactly) { e2e::expectEngineWrites(GetParam()); }

// Asking for the complex form must not make a real result complex. The diagonal holds (5 -
// sqrt(33)) / 2 = -0.3723 and (5 + sqrt(33)) / 2 = 5.3723.
INSTANTIATE_TEST_SUITE_P(
    RealResults, EngineDecompositionDisplay,
    ::testing::Values(
        Case{"e = eig([1 2; 0 3])", "e =\n         1\n         3\n"},
        Case{"T = schur([0 1; -1 0])", "T =\n         0         1\n        -1         0\n"},
        Case{"T = schur([1 2; 3 4], 'c')", "T =\n   -0.3723        -1\n         0    5.3723\n"}));

class EngineDecompositionErrors : public ::testing::TestWithParam<Case> {};
TEST_P(EngineDecompositionErrors, FailWithTheMessage) { e2e::expectEngineFailsWith(GetParam()); }

// chol refuses [1 2; 2 1] because its second pivot is 1 - 2 * 2 = -3, and a NaN pivot must fail
// the same test, so a comparison that lets NaN through would break that case. From the right, the
// vector's length must match the number of columns: two elements do not fit a 2 x 3 matrix, though
// they would from the left.
INSTANTIATE_TEST_SUITE_P(
    Errors, EngineDecompositionErrors,
    ::testing::Values(
        Case{"eig(ones(2, 3))", "Non-square matrix"},
        Case{"schur(ones(3, 2))", "Non-square matrix"},
        Case{"hess(ones(2, 3))", "Non-square matrix"},
        Case{"chol(ones(1, 2))", "Non-square matrix"},
        Case{"balance(ones(2, 1))", "Non-square matrix"}, Case{"eig({1})", "Wrong type"},
        Case{"qr({1})", "Wrong type"}, Case{"qr([1 2], [1 0])", "Wrong type"},
        Case{"schur(eye(2), 'x')", "Unknown option"}, Case{"schur(eye(2), 1)", "Wrong type"},
        Case{"chol([1 2; 2 1])", "Bad argument"}, Case{"chol([NaN 0; 0 1])", "Bad argument"},
        Case{"householder([3 4])", "Not a column vector"}, Case{"householder({1})", "Wrong type"},
        Case{"householderapply(eye(2), [1; 1], 1, 'x')", "Unknown option"},
        Case{"householderapply(eye(2), [1; 1], 1, 2)", "Wrong type"},
        Case{"householderapply(eye(2), [1 1], 1)", "Not a column vector"},
        Case{"householderapply(eye(2), [1; 1; 1], 1)", "Incompatible size"},
        Case{"householderapply(ones(2, 3), [1; 1], 1, 'r')", "Incompatible size"},
        Case{"householderapply(eye(2), [1; 1], [1 2])", "Non-scalar argument"},
        Case{"householderapply(eye(2), [1; 1], 1i)", "Wrong type"},
        // NaNs stop the iterations instead of running them forever.
        Case{"eig([NaN 1; 2 3])", "Algorithm does not converge"},
        Case{"[V, D] = eig([NaN 1; 2 3])", "Algorithm does not converge"}));

}  // namespace e2e_decompositions_test
