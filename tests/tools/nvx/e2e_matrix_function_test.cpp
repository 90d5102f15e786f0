// End-to-end: the engine's sqrtm, logm and funm (nvx without its LAPACK
// section), funm's calls of its function value (order of the calls,
// nesting, errors inside, runs from the smallest block).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_engine_check.h"

namespace e2e_matrix_function_test {

using e2e::Case;
using e2e::Check;

// A real result displays without imaginary parts, also when multiplied by
// zero; a complex one keeps them.
class MatrixFunctionDisplay : public ::testing::TestWithParam<Case> {};
TEST_P(MatrixFunctionDisplay, WritesExactly) { e2e::expectEngineWrites(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    RealOrComplex, MatrixFunctionDisplay,
    ::testing::Values(
        Case{"disp(sqrtm([4 0; 0 9]))", "         2         0\n         0         3\n"},
        Case{"disp(sqrtm(-1))", "       0 +      1j\n"}, Case{"disp(logm(1))", "         0\n"},
        // Complex Schur vectors, real result.
        Case{"disp(0 * sqrtm([1 2; -3 4]))", "         0         0\n         0         0\n"},
        Case{"disp(0 * sqrtm([-1 0; 0 4]))",
             "       0                0         \n       0       "
             "         0         \n"},
        Case{"disp(0 * funm([1 2; -3 4], @exp))", "         0         0\n         0         0\n"}));

class MatrixFunctions : public ::testing::TestWithParam<Check> {};
TEST_P(MatrixFunctions, Hold) { e2e::expectHolds(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    SqrtmLogm, MatrixFunctions,
    ::testing::Values(
        Check{"F = sqrtm(-1);", "isequal(F, 1i)"}, Check{"F = logm(-1);", "abs(F - pi*1i) < 1e-15"},
        // Repeated eigenvalues: the recurrence cannot divide.
        Check{"F = sqrtm([1 1; 0 1]);", "max(max(abs(F - [1 0.5; 0 1]))) < 1e-15"},
        Check{"F = logm([1 1; 0 1]);", "max(max(abs(F - [0 1; 0 0]))) < 1e-15"},
        Check{"[F, e] = sqrtm([4 1; 0 9]);",
              "max(max(abs(F - [2 0.2; 0 3]))) < 1e-14 && e >= 2^-52 && e <= 1"},

        Check{"A = [2 1 0; 1 3 1; 0 1 4]; F = sqrtm(A);", "max(max(abs(F * F - A))) < 1e-13"},
        Check{"A = [1+2i 3; 1i -2]; F = sqrtm(A);", "max(max(abs(F * F - A))) < 1e-13"},
        Check{"A = [1 2; -3 4]; F = logm(A);", "max(max(abs(expm(F) - A))) < 1e-12"},
        Check{"A = [5 1; 0 5]; F = logm(A);", "max(max(abs(F - [log(5) 0.2; 0 log(5)]))) < 1e-15"},
        Check{"[F, e] = sqrtm([]);", "isempty(F) && e == 0"},
        Check{"F = logm(zeros(0, 0));", "isempty(F)"}));

// A script function that records the values it is called with.
const char* const recorder =
    "global seen\nseen = [];\nfunction y = sq(x)\n  global seen\n  seen(end + 1) = x;\n"
    "  y = x^2;\nendfunction\n";

TEST(Funm, CallsTheFunctionOncePerEigenvalueInOrder) {
  e2e::Outcome o = e2e::runEngineOnly(std::string(recorder) +
                                      "F = funm([1 2; 0 3], @sq);\n"
                                      "disp(isequal(seen, [1 3]) && isequal(F, [1 8; 0 9]))");
  EXPECT_EQ(o.out, "true\n") << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Funm, MatrixFunctions,
    ::testing::Values(
        Check{"F = funm([1 2; 0 3], @(x) exp(x));",
              "max(max(abs(F - [2.718281828459045 17.367255094728623; 0 20.085536923187668]))) "
              "< 1e-13"},
        Check{"A = [1 2; -3 4]; F = funm(A, @exp);", "max(max(abs(F - expm(A)))) < 1e-12"},
        Check{"A = [0 1; -1 0]; [F, e] = funm(A, 'cos');",
              "max(max(abs(F - cosh(1) * eye(2)))) < 1e-14 && e >= 2^-52"},
        Check{"F = funm([1 0; 0 4], inline('sqrt(x)'));", "isequal(F, [1 0; 0 2])"},
        // A fun that itself calls funm.
        Check{"F = funm([1 2; 0 3], @(x) funm(x, @(y) y^2) + 1);", "isequal(F, [2 8; 0 10])"},
        Check{"[F, e] = funm([], @sin);", "isempty(F) && e == 0"}));

// Repeated and close eigenvalues, where the recurrence would divide by zero
// (it gave [e 0; 0 e] for the first, exp(2) I for the Jordan block) or by
// 1e-10 (5e-7 off): each cluster's block comes from its contour, in both
// paths.
TEST(Funm, RepeatedAndCloseEigenvaluesGiveTheExactFunction) {
  const char* const programs[] = {
      "F = funm([1 1; 0 1], @exp); ok = norm(F - exp(1) * [1 1; 0 1]) < 1e-15 * exp(1);",
      "J = [2 1 0 0; 0 2 1 0; 0 0 2 1; 0 0 0 2]; [F, e] = funm(J, @exp);\n"
      "ok = norm(F - exp(2) * [1 1 1/2 1/6; 0 1 1 1/2; 0 0 1 1; 0 0 0 1]) < 1e-14 * exp(2) && "
      "e < 1e-12;",
      "F = funm([1 1; 0 1 + 1e-10], @exp); d = exp(1) * expm1(1e-10) / 1e-10;\n"
      "ok = abs(F(1, 2) - d) < 1e-14 * d && abs(F(2, 2) - exp(1 + 1e-10)) < 1e-15 * d;",
      "[Q, R] = qr(magic(6) + eye(6)); J = [2 1 0 0 0 0; 0 2 1 0 0 0; 0 0 2 0 0 0; "
      "0 0 0 -1 1 0; 0 0 0 0 -1 0; 0 0 0 0 0 5]; A = Q * J * Q';\n"
      "E = expm(A); S = (expm(1i * A) - expm(-1i * A)) / 2i;\n"
      "ok = norm(funm(A, @exp) - E) < 1e-13 * norm(E) && norm(funm(A, @sin) - S) < 1e-13 * "
      "norm(S);",
      "F = funm([4 1; 0 4], @log); G = funm(1e-3 * [1 1e3; 0 1], @log);\n"
      "ok = norm(F - [log(4) 0.25; 0 log(4)]) < 1e-15 && "
      "norm(G - [log(1e-3) 1e3; 0 log(1e-3)]) < 1e-13 * 1e3;",
      "F = funm([3 1 0; 0 3 1; 0 0 3], @(x) 1 / x); ok = norm(F * [3 1 0; 0 3 1; 0 0 3] - "
      "eye(3)) < 1e-15;",
      "A = eye(8) + 0.01 * triu(ones(8), 1) + 1e-9 * diag(1:8); [F, e] = funm(A, @exp);\n"
      "ok = norm(F - expm(A)) < 1e-14 * norm(F) && e < 1e-12;",
  };
  for (const char* p : programs)
    for (bool lapack : {true, false}) {
      const std::string program = std::string(p) + "\nif ok, disp('ok'), end";
      const e2e::Outcome o = lapack ? e2e::runSource(program.c_str()) : e2e::runEngineOnly(program);
      EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "") << p;
      EXPECT_EQ(o.out, "ok\n") << p << (lapack ? " LAPACK" : " engine");
    }
}

// Where a cluster's derivatives cannot be had (a defective eigenvalue at a
// singularity or on a branch cut of fun), a warning and e = 1.
TEST(Funm, ClusterWithoutDerivativesWarnsAndGivesEOne) {
  for (const char* call :
       {"[F, e] = funm([0 1; 0 0], @sqrt);", "[F, e] = funm([-1 1; 0 -1], @log);"}) {
    const e2e::Outcome o = e2e::runEngineOnly(std::string(call) + " disp(e)");
    EXPECT_EQ(o.out, "         1\n") << call;
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err),
              "Warning: funm: inaccurate result: the function is not analytic enough around "
              "repeated or close eigenvalues for its derivatives to be found\n")
        << call;
  }
}

// A cluster's contour: the two eigenvalues first, then its 64 points, all
// complex but for the first; apart eigenvalues keep one call each.
TEST(Funm, ClusterContourFollowsTheEigenvalues) {
  e2e::Outcome o =
      e2e::runEngineOnly(std::string(recorder) +
                         "F = funm([1 1; 0 1], @sq);\n"
                         "disp([numel(seen) isequal(seen(1:2), [1 1]) nnz(imag(seen(3:end))) "
                         "norm(F - [1 2; 0 1]) < 1e-14])");
  EXPECT_EQ(o.out, "        66         1        62         1\n") << o.err;
}

class MatrixFunctionErrors : public ::testing::TestWithParam<Case> {};
TEST_P(MatrixFunctionErrors, Fail) { e2e::expectEngineFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Errors, MatrixFunctionErrors,
                         ::testing::Values(Case{"sqrtm(ones(2, 3))", "Non-square matrix"},
                                           Case{"logm(ones(3, 2))", "Non-square matrix"},
                                           Case{"funm(ones(2, 3), @sin)", "Non-square matrix"},
                                           Case{"sqrtm({1})", "Wrong type"},
                                           Case{"funm([1 2; 0 3], @(x) [1 2])", "Non-vector array"},
                                           Case{"funm([1 2; 0 3], @(x) [])", "Non-vector array"},
                                           Case{"funm([1 2; 0 3], 5)", "Wrong type"},
                                           Case{"sqrtm([NaN 1 2; 3 4 5; 6 7 8])",
                                                "Algorithm does not converge"}));

TEST(Funm, ErrorInsideTheFunctionReachesTheCatch) {
  e2e::Outcome o = e2e::runEngineOnly(
      "function y = h(x)\n  if x > 2, error('my:id', 'inner boom'); end\n  y = x;\n"
      "endfunction\ntry, funm([1 2; 0 3], @h); catch, disp(lasterr); end; disp(7)");
  EXPECT_EQ(o.out, "inner boom (h;2)\n         7\n") << o.err;
}

// From the smallest block the stacks grow and move between the calls; the
// results and the calls stay those of a large block.
TEST(Funm, SmallestBlockMatchesLargeBlock) {
  const std::string programs[] = {
      std::string(recorder) +
          "A = magic(4) / 10; F = funm(A, @sq); fprintf('%.17g ', F, seen); disp(' ')",
      "[F, e] = funm([1 2 0; 0 3 1; 1 0 2], @(x) funm(x + 0 * sum(zeros(1, 1e4)), @exp));\n"
      "fprintf('%.17g ', real(F), imag(F), e); disp(' ')",
      "[F, e] = funm([2 1 0 0; 0 2 1 0; 0 0 2 1; 0 0 0 2] + 0 * sum(zeros(1, 1e4)), @exp);\n"
      "fprintf('%.17g ', real(F), imag(F), e); disp(' ')",
      "[F, e] = sqrtm(magic(5)); G = logm(magic(5)); fprintf('%.17g ', real(F), imag(F), e, "
      "real(G), imag(G)); disp(' ')"};
  for (const std::string& p : programs) {
    e2e::Outcome big = e2e::runEngineOnly(p, int64_t(64) << 20);
    e2e::Outcome small = e2e::runEngineOnly(p, EngineMinimumAreaBytes);
    EXPECT_EQ(big.exit, 0) << p << big.err;
    EXPECT_GT(big.out.size(), 20u) << p;
    EXPECT_EQ(small.out, big.out) << p << small.err;
  }
}

}  // namespace e2e_matrix_function_test
