// The LAPACK decompositions through nvx: values by tolerance, invariants
// of the factors, errors.
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e {
namespace e2e_lapack_decompositions_test {

// Runs one-line matrix programs and judges them by what they print. Cases with a single result go
// through a parameterized table and expectNear; those with several outputs first run an
// assignment, then the same kind of check appended to it by expectNearAfter. Where the factors
// themselves are not unique, such as the signs of singular vectors, the tests check products and
// sizes instead of entries. The cases share no state.
class LapackDecompositionValues : public testing::TestWithParam<Near> {};

TEST_P(LapackDecompositionValues, AgreeWithTheReference) { expectNear(GetParam()); }

// Some rows work in pairs. The abs(null([1 1])) row fixes only the magnitudes, so the prod row
// adds that the signs differ: (1/sqrt(2)) * (-1/sqrt(2)) = -0.5. The chol row puts 99 below the
// diagonal to show that only the upper triangle is read: 2*2 = 4, 2*1 = 2 and 1 + 2 = 3.
INSTANTIATE_TEST_SUITE_P(
    Decompositions, LapackDecompositionValues,
    testing::Values(
        Near{"svd([3 0; 0 4])", "[4; 3]", 1e-15, true},
        Near{"svd([1 2; 3 4; 5 6])", "[9.525518091565107; 0.5143005806586443]", 1e-13, true},
        Near{"rank([1 1; 1 1])", "1", 0, false}, Near{"rank([1 0; 0 1e-3], 0.01)", "1", 0, false},
        Near{"rank([])", "0", 0, false}, Near{"cond([])", "Inf", 0, false},
        Near{"cond([1 0; 0 2])", "2", 1e-15, true},
        Near{"abs(null([1 1]))", "[1; 1] / sqrt(2)", 1e-15, true},
        Near{"prod(null([1 1]))", "-0.5", 1e-15, true},
        Near{"size(orth(zeros(2)))", "[0 0]", 0, false},
        Near{"eig([0 1; -1 0])", "[1i; -1i]", 1e-15, false},
        Near{"eig([2 0; 0 3])", "[2; 3]", 0, false},
        Near{"eig([1 2; 3 4], eye(2))", "[-0.3722813232690143; 5.372281323269014]", 1e-13, true},
        Near{"eig([2 0; 0 3], [1i 0; 0 1])", "[-2i; 3]", 1e-15, false},
        Near{"sqrtm([4 0; 0 9])", "[2 0; 0 3]", 1e-15, true},
        Near{"sqrtm([4 1; 0 9])", "[2 0.2; 0 3]", 1e-15, false},
        Near{"logm(eye(2))", "zeros(2)", 0, false},
        Near{"sqrtm([1 1; 0 1])", "[1 0.5; 0 1]", 1e-15, false},
        Near{"logm([1 1; 0 1])", "[0 1; 0 0]", 1e-15, false},
        Near{"chol([4 2; 99 3])", "[2 1; 0 1.4142135623730951]", 1e-15, true},
        Near{"size(qr(zeros(0, 3)))", "[0 0]", 0, false}));

// Several outputs: the statement before the check assigns them.
void expectNearAfter(const char* statement, const Near& c) {
  // The statement must end in a semicolon, since anything it displayed would come before "ok" and
  // break the exact comparison of the output.
  const std::string program = std::string(statement) + " " + nearProgram(c);
  Outcome o = runSource(program.c_str());
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "ok\n") << program;
}

TEST(LapackDecompositionOutputs, ShapesAndReconstructions) {
  // Singular values come in descending order, so S is [4 0; 0 3] although the input's diagonal
  // reads 3, 4.
  expectNearAfter("[U, S, V] = svd([3 0; 0 4]);", Near{"S", "[4 0; 0 3]", 1e-15, false});
  const char* a = "A = [1 2; 3 4; 5 6];";
  const std::string full = std::string(a) + " [U, S, V] = svd(A);";
  expectNearAfter(full.c_str(), Near{"[size(U) size(S) size(V)]", "[3 3 3 2 2 2]", 0, false});
  expectNearAfter(full.c_str(), Near{"U * S * V' - A", "zeros(3, 2)", 1e-13, false});
  expectNearAfter(full.c_str(), Near{"U' * U", "eye(3)", 1e-13, false});
  // The false argument asks for the economy size: U shrinks from 3 x 3 to 3 x 2 and S from 3 x 2
  // to 2 x 2, while the product must still rebuild A.
  const std::string economy = std::string(a) + " [U, S, V] = svd(A, false);";
  expectNearAfter(economy.c_str(), Near{"[size(U) size(S) size(V)]", "[3 2 2 2 2 2]", 0, false});
  expectNearAfter(economy.c_str(), Near{"U * S * V' - A", "zeros(3, 2)", 1e-13, false});
  expectNearAfter(economy.c_str(), Near{"U' * U", "eye(2)", 1e-13, false});
  // The upper block is a rotation, with eigenvalues 1i and -1i, so a real matrix yields complex
  // factors. A * V = V * D holds however the eigenvectors are scaled.
  expectNearAfter("A = [0 1 0; -1 0 0; 0 0 2]; [V, D] = eig(A);",
                  Near{"A * V - V * D", "zeros(3)", 1e-13, false});
  expectNearAfter("[X, e] = sqrtm([4 1; 0 9]);", Near{"e >= 2^-52 && e <= 1", "1", 0, false});
  expectNearAfter("[Q, R] = qr([3; 4]);",
                  Near{"[Q R]", "[-0.6 -0.8 -5; -0.8 0.6 0]", 1e-15, false});
  // Pivoting takes the column of larger norm first, sqrt(20) against sqrt(10), so E swaps the two
  // columns. In economy mode below, the same choice comes back as the index vector [2 1].
  expectNearAfter("A = [1 2; 3 4]; [Q, R, E] = qr(A);",
                  Near{"[E, Q * R - A * E]", "[0 1 0 0; 1 0 0 0]", 1e-14, false});
  expectNearAfter("[Q, R, E] = qr([1 2; 3 4], false);", Near{"E", "[2 1]", 0, false});
  expectNearAfter("[T, B] = balance([1 100; 0.01 1]);",
                  Near{"[T B]", "[16 0 1 1.5625; 0 0.25 0.64 1]", 1e-15, true});
  expectNearAfter("[a, b, c, d] = qz([], []);",
                  Near{"[size(a) size(b) size(c) size(d)]", "zeros(1, 8)", 0, false});
  // An empty e would leave only two elements in the row, so this also requires e to be a scalar 0.
  expectNearAfter("[X, e] = logm([]);", Near{"[size(X) e]", "[0 0 0]", 0, false});
}

TEST(LapackDecompositionErrors, MessagesAndCatch) {
  // The chol input is symmetric but not positive definite: its second pivot is 1 - 2 * 2 = -3.
  const Case cases[] = {
      {"eig(ones(2, 3))", "Bad size"},      {"eig(eye(2), eye(3))", "Incompatible size"},
      {"chol([1 2; 2 1])", "Bad argument"}, {"qz(ones(2), ones(3))", "Incompatible size"},
      {"schur(ones(2, 3))", "Bad size"},
  };
  for (const Case& c : cases) expectFailsWith(c);
  // LAPACK's parameter error on a NaN is caught, and the program goes on.
  Outcome o = runSource("try\n  eig([NaN 1; 1 1])\ncatch\n  disp('caught')\nend\ndisp('on')");
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "caught\non\n");
  o = runSource("try\n  balance([NaN 1; 1 1])\ncatch\n  disp('caught')\nend");
  EXPECT_EQ(o.out, "caught\n");
}

}  // namespace e2e_lapack_decompositions_test

}  // namespace e2e
