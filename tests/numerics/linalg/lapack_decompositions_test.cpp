// The LAPACK decomposition built-ins: the room contract for every one of
// them, real and complex, and the invariants of their results (vectors keep
// LAPACK's signs and scaling, so no raw vector is compared).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/linalg/lapack_builtins.h"
#include "tests/numerics/linalg/lapack_test_support.h"

namespace lapack_decompositions_test {

using namespace natives;

using namespace lapacktest;

// Row-major diagonal elements lie n + 1 apart: for n = 4 they are elements 0, 5, 10 and 15. With n
// = 0 the result is empty.
Mat identity(int n) {
  Mat e = real(n, n, Vec(size_t(n) * size_t(n), 0.0));
  for (int i = 0; i < n; i++) e.re[size_t(i) * size_t(n + 1)] = 1;
  return e;
}

// M' M + n I: Hermitian positive definite.
Mat positiveDefinite(std::mt19937& gen, int n, bool complex) {
  const Mat m = random(gen, n, n, complex);
  Mat a = multiply(adjoint(m), m);
  // M' M alone may have eigenvalues at or near 0. Adding n to the diagonal raises each of them by
  // n, which keeps the Cholesky factorisation well away from failure.
  for (int i = 0; i < n; i++) a.re[size_t(i) * size_t(n + 1)] += n;
  if (!complex) a.im.clear();
  return a;
}

// The largest element of U' U - I, so it measures both unit length and mutual orthogonality of the
// columns. U may be tall, as with the economy factors, because the identity is sized by the
// columns.
double offOrthogonality(const Mat& u) {
  return largest(minus(multiply(adjoint(u), u), identity(u.cols)));
}

// Builds a Call with data defaulting to 0. The value tells apart built-ins that share one
// function: 'c' and 'r' for lapackCond, 's' and 'l' for lapackLogm.
Call call(const char* name, Fn fn, std::vector<Mat> args, int nargout, intptr_t data = 0) {
  return Call{name, fn, std::move(args), nargout, data};
}

// The calls for the room contract, drawn from one seeded generator. The namespace keeps it apart
// from the function of the same name in lapack_builtins_test.
std::vector<Call> roomCases() {
  std::mt19937 gen(40);
  auto r = [&](int m, int n) { return random(gen, m, n, false); };
  auto z = [&](int m, int n) { return random(gen, m, n, true); };
  // The scalar 0 as a second argument asks svd and qr for their economy sizes.
  const Mat empty = real(0, 0, {}), economy = real(1, 1, {0});
  std::vector<Call> cases;
  for (int out = 1; out <= 3; out++)
    for (const Mat& a : {r(5, 3), z(3, 5)}) {
      cases.push_back(call("svd", lapackSvd, {a}, out));
      cases.push_back(call("svd", lapackSvd, {a, economy}, out));
      cases.push_back(call("qr", lapackQr, {a}, out));
      cases.push_back(call("qr", lapackQr, {a, economy}, out));
    }
  cases.push_back(call("svd", lapackSvd, {empty}, 3));
  cases.push_back(call("qr", lapackQr, {empty, economy}, 3));
  // The 2 x 2 matrix of ones has rank 1, so both its range and its null space have one column. A
  // random 5 x 3 matrix has full column rank, which leaves its null space without columns.
  for (const Mat& a : {r(5, 3), z(3, 5), real(2, 2, {1, 1, 1, 1}), empty}) {
    cases.push_back(call("cond", lapackCond, {a}, 1, 'c'));
    cases.push_back(call("rank", lapackCond, {a}, 1, 'r'));
    cases.push_back(call("orth", lapackOrth, {a}, 1));
    cases.push_back(call("null", lapackNull, {a}, 1));
  }
  cases.push_back(call("rank", lapackCond, {z(4, 2), real(1, 1, {0.5})}, 1, 'r'));
  for (int out = 1; out <= 2; out++) {
    // The matrix [0 1; -1 0] is real with eigenvalues i and -i, so the room for complex results is
    // needed although the argument has no imaginary part.
    for (const Mat& a : {r(4, 4), z(4, 4), real(2, 2, {0, 1, -1, 0}), empty}) {
      cases.push_back(call("eig", lapackEig, {a}, out));
      cases.push_back(call("schur", lapackSchur, {a}, out));
      cases.push_back(call("hess", lapackHess, {a}, out));
      cases.push_back(call("balance", lapackBalance, {a}, out));
      cases.push_back(call("sqrtm", lapackLogm, {a}, out, 's'));
      cases.push_back(call("logm", lapackLogm, {a}, out, 'l'));
    }
    // Two arguments select the generalised problem, first with both real, then with a real and a
    // complex matrix together.
    cases.push_back(call("eig", lapackEig, {r(3, 3), r(3, 3)}, out));
    cases.push_back(call("eig", lapackEig, {r(3, 3), z(3, 3)}, out));
  }
  for (int out = 1; out <= 4; out++) {
    cases.push_back(call("qz", qz, {r(4, 4), r(4, 4)}, out));
    cases.push_back(call("qz", qz, {r(4, 4), z(4, 4)}, out));
  }
  cases.push_back(call("qz", qz, {empty, empty}, 4));
  // An arbitrary random matrix would not do here: chol answers a matrix that is not positive
  // definite with an error.
  cases.push_back(call("chol", lapackChol, {positiveDefinite(gen, 4, false)}, 1));
  cases.push_back(call("chol", lapackChol, {positiveDefinite(gen, 4, true)}, 1));
  return cases;
}

class LapackDecompositionRoom : public testing::TestWithParam<Call> {};

TEST_P(LapackDecompositionRoom, GrowAndRetryAndOneCellBelowTheMinimum) {
  expectRoomContract(GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryShape, LapackDecompositionRoom, testing::ValuesIn(roomCases()));

// ---- invariants ----

TEST(LapackDecompositions, SingularValueDecompositionReproducesTheArgument) {
  std::mt19937 gen(41);
  for (bool complex : {false, true})
    for (auto [m, n] : {std::pair{6, 4}, std::pair{4, 6}})
      for (bool economy : {false, true}) {
        SCOPED_TRACE(testing::Message() << complex << " " << m << "x" << n << " " << economy);
        const Mat a = random(gen, m, n, complex);
        std::vector<Mat> args{a};
        if (economy) args.push_back(real(1, 1, {0}));
        const std::vector<Mat> usv = callGrowing(call("svd", lapackSvd, args, 3));
        // k is 4 for both shapes. The full form of a 6 x 4 matrix has a 6 x 6 U and a 6 x 4 S; the
        // economy form has a 6 x 4 U and a 4 x 4 S.
        const int k = std::min(m, n);
        EXPECT_EQ(usv[0].cols, economy ? k : m);
        EXPECT_EQ(usv[1].rows, economy ? k : m);
        EXPECT_EQ(usv[2].cols, economy ? k : n);
        EXPECT_FALSE(usv[1].complex());
        // The third output is V and not V', so it is transposed and conjugated here before the
        // product is compared with A.
        EXPECT_LT(largest(minus(multiply(multiply(usv[0], usv[1]), adjoint(usv[2])), a)), 1e-13);
        EXPECT_LT(offOrthogonality(usv[0]), 1e-13);
        EXPECT_LT(offOrthogonality(usv[2]), 1e-13);
        // The values alone: S's diagonal, decreasing.
        const Mat s = callGrowing(call("svd", lapackSvd, {a}, 1))[0];
        // The single-output form is a column of k values, not a diagonal matrix. The loop below
        // indexes it, so a wrong length must stop the test.
        ASSERT_EQ(s.rows, k);
        for (int i = 0; i < k; i++) {
          EXPECT_NEAR(s.re[size_t(i)], usv[1].at(i, i).real(), 1e-13);
          if (i > 0) {
            EXPECT_LE(s.re[size_t(i)], s.re[size_t(i - 1)]);
          }
        }
      }
}

TEST(LapackDecompositions, SubspacesOfARankDeficientMatrix) {
  std::mt19937 gen(42);
  for (bool complex : {false, true}) {
    // Rank 2 of 5 x 4: the range is 2-dimensional, the null space too.
    const Mat a = multiply(random(gen, 5, 2, complex), random(gen, 2, 4, complex));
    const Mat rank = callGrowing(call("rank", lapackCond, {a}, 1, 'r'))[0];
    EXPECT_EQ(rank.re[0], 2);
    const Mat range = callGrowing(call("orth", lapackOrth, {a}, 1))[0];
    ASSERT_EQ(range.cols, 2);
    EXPECT_LT(offOrthogonality(range), 1e-13);
    // Projecting A's columns on the range leaves them unchanged.
    EXPECT_LT(largest(minus(multiply(range, multiply(adjoint(range), a)), a)), 1e-12);
    const Mat kernel = callGrowing(call("null", lapackNull, {a}, 1))[0];
    ASSERT_EQ(kernel.rows, 4);
    ASSERT_EQ(kernel.cols, 2);
    EXPECT_LT(offOrthogonality(kernel), 1e-13);
    // Orthonormal columns that A sends to zero, 2 of them, span the whole null space, so no
    // reference basis is needed.
    EXPECT_LT(largest(multiply(a, kernel)), 1e-12);
  }
}

TEST(LapackDecompositions, EigenvectorsSatisfyTheirEquations) {
  std::mt19937 gen(43);
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex);
    const Mat a = random(gen, 6, 6, complex);
    std::vector<Mat> vd = callGrowing(call("eig", lapackEig, {a}, 2));
    // Column j of V is scaled by D(j,j) on the right, so the one product checks all six
    // eigenpairs, whatever the scaling of the vectors.
    EXPECT_LT(largest(minus(multiply(a, vd[0]), multiply(vd[0], vd[1]))), 1e-12);
    // The values alone are D's diagonal.
    const Mat values = callGrowing(call("eig", lapackEig, {a}, 1))[0];
    // Compared position by position: the call without vectors must deliver the eigenvalues in the
    // same order as the call with them.
    for (int i = 0; i < 6; i++) EXPECT_LT(std::abs(values.at(i, 0) - vd[1].at(i, i)), 1e-12);
    // A V = B V D for the generalised problem, with a real or complex B.
    const Mat b = random(gen, 6, 6, !complex);
    vd = callGrowing(call("eig", lapackEig, {a, b}, 2));
    EXPECT_LT(largest(minus(multiply(a, vd[0]), multiply(multiply(b, vd[0]), vd[1]))), 1e-11);
  }
  // Real generalised problem with complex pairs: V from the pairs.
  const Mat rotation = real(2, 2, {0, 1, -1, 0}), b = real(2, 2, {2, 0, 0, 1});
  const std::vector<Mat> vd = callGrowing(call("eig", lapackEig, {rotation, b}, 2));
  EXPECT_TRUE(vd[0].complex());
  EXPECT_LT(largest(minus(multiply(rotation, vd[0]), multiply(multiply(b, vd[0]), vd[1]))), 1e-13);
}

TEST(LapackDecompositions, SchurHessenbergAndPencilForms) {
  std::mt19937 gen(44);
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex);
    const Mat a = random(gen, 6, 6, complex), b = random(gen, 6, 6, complex);
    const int below = complex ? 0 : 1;  // quasi-triangular when real
    std::vector<Mat> ut = callGrowing(call("schur", lapackSchur, {a}, 2));
    // A = U T U', with U the first output and T the second; hess below returns its factors in the
    // same order.
    EXPECT_LT(largest(minus(multiply(multiply(ut[0], ut[1]), adjoint(ut[0])), a)), 1e-12);
    EXPECT_LT(offOrthogonality(ut[0]), 1e-12);
    std::vector<Mat> ph = callGrowing(call("hess", lapackHess, {a}, 2));
    EXPECT_LT(largest(minus(multiply(multiply(ph[0], ph[1]), adjoint(ph[0])), a)), 1e-12);
    EXPECT_LT(offOrthogonality(ph[0]), 1e-12);
    // For i = 3 the inner loop visits j = 0 and 1. Element (3, 2) lies on the first subdiagonal,
    // where a Hessenberg matrix may hold nonzero values.
    for (int i = 0; i < 6; i++)
      for (int j = 0; j + 1 < i; j++) {
        EXPECT_EQ(ph[1].at(i, j), 0.0);
        if (j + below < i) {
          EXPECT_EQ(ut[1].at(i, j), 0.0);
        }
      }
    // The outputs are the two reduced matrices, then Q and Z. They satisfy A = Q AA Z and B = Q BB
    // Z as returned, so the last factor is not transposed in the products.
    std::vector<Mat> qz4 = callGrowing(call("qz", qz, {a, b}, 4));
    EXPECT_LT(largest(minus(multiply(multiply(qz4[2], qz4[0]), qz4[3]), a)), 1e-12);
    EXPECT_LT(largest(minus(multiply(multiply(qz4[2], qz4[1]), qz4[3]), b)), 1e-12);
    // The second reduced matrix is triangular for real input too; the first can then keep 2 x 2
    // blocks for complex pairs, so it is not tested here.
    for (int i = 0; i < 6; i++)
      for (int j = 0; j < i; j++) EXPECT_EQ(qz4[1].at(i, j), 0.0);
  }
}

TEST(LapackDecompositions, TriangularFactors) {
  std::mt19937 gen(45);
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex);
    for (auto [m, n] : {std::pair{5, 3}, std::pair{3, 5}}) {
      const Mat a = random(gen, m, n, complex);
      std::vector<Mat> qr = callGrowing(call("qr", lapackQr, {a}, 2));
      EXPECT_LT(largest(minus(multiply(qr[0], qr[1]), a)), 1e-13);
      EXPECT_LT(offOrthogonality(qr[0]), 1e-13);
      // Pivoted: A E = Q R with |R(i,i)| decreasing; economy: A(:, E) = Q R.
      qr = callGrowing(call("qr", lapackQr, {a}, 3));
      EXPECT_LT(largest(minus(multiply(qr[0], qr[1]), multiply(a, qr[2]))), 1e-13);
      for (int i = 1; i < std::min(m, n); i++)
        EXPECT_LE(std::abs(qr[1].at(i, i)), std::abs(qr[1].at(i - 1, i - 1)));
      // In the economy form the third output is a row of column numbers instead of the permutation
      // matrix used just above.
      qr = callGrowing(call("qr", lapackQr, {a, real(1, 1, {0})}, 3));
      ASSERT_EQ(qr[2].rows, 1);
      // The copy supplies the shape and the imaginary part; the loops then overwrite its elements,
      // reading from the untouched a.
      Mat permuted = a;
      for (int i = 0; i < m; i++)
        for (int j = 0; j < n; j++) {
          // The column numbers count from 1. If the row were 3 1 2, column 0 of the permuted
          // matrix would come from column 2 of A.
          const auto from = std::complex<double>(a.at(i, int(qr[2].re[size_t(j)]) - 1));
          permuted.re[size_t(i * n + j)] = from.real();
          if (complex) permuted.im[size_t(i * n + j)] = from.imag();
        }
      EXPECT_LT(largest(minus(multiply(qr[0], qr[1]), permuted)), 1e-13);
    }
    // R' R = A, reading only the upper triangle.
    Mat a = positiveDefinite(gen, 5, complex);
    const Mat r = callGrowing(call("chol", lapackChol, {a}, 1))[0];
    EXPECT_LT(largest(minus(multiply(adjoint(r), r), a)), 1e-12);
    a.re[size_t(5 * 4)] = 1e6;  // below the diagonal: not read
    // No tolerance is needed: if the changed element is never read, both calls do the same
    // arithmetic on the same numbers.
    EXPECT_EQ(largest(minus(callGrowing(call("chol", lapackChol, {a}, 1))[0], r)), 0.0);
  }
}

TEST(LapackDecompositions, BalancingScalesByPowersOfTwo) {
  std::mt19937 gen(46);
  for (bool complex : {false, true}) {
    Mat a = random(gen, 4, 4, complex);
    // Elements 0 to 3 are the first row in row-major order. Making it much larger than the others
    // gives the balancing something to even out.
    for (int j = 0; j < 4; j++) a.re[size_t(j)] *= 1e4;  // a heavy first row
    const std::vector<Mat> tb = callGrowing(call("balance", lapackBalance, {a}, 2));
    EXPECT_FALSE(tb[0].complex());
    EXPECT_EQ(tb[1].complex(), complex);
    Mat inverse = identity(4);
    for (int i = 0; i < 4; i++) {
      const double t = tb[0].re[size_t(i * 5)];
      // Rounding the exponent changes any value that is not a power of two: 8 gives 3 and returns
      // to 8, but 6 gives about 2.58, rounds to 3 and becomes 8.
      EXPECT_EQ(std::exp2(std::round(std::log2(t))), t);
      // The reciprocal of a power of two is exact, so the inverse adds no rounding error of its
      // own.
      inverse.re[size_t(i * 5)] = 1 / t;
    }
    // The balanced matrix is T^-1 A T, a similarity, so it keeps A's eigenvalues.
    EXPECT_LT(largest(minus(multiply(multiply(inverse, a), tb[0]), tb[1])), 1e-9);
  }
}

TEST(LapackDecompositions, MatrixSquareRootAndLogarithm) {
  std::mt19937 gen(47);
  // A positive definite matrix has a real square root; X X = A.
  const Mat a = positiveDefinite(gen, 5, false);
  std::vector<Mat> xe = callGrowing(call("sqrtm", lapackLogm, {a}, 2, 's'));
  EXPECT_FALSE(xe[0].complex());
  EXPECT_LT(largest(minus(multiply(xe[0], xe[0]), a)), 1e-12);
  // The second output is an accuracy figure between 2^-52, the spacing of doubles at 1, and 1,
  // which is the value expected for the repeated eigenvalue below.
  EXPECT_GE(xe[1].re[0], 0x1p-52);
  EXPECT_LE(xe[1].re[0], 1.0);
  // A complex matrix: X X = A too.
  const Mat c = random(gen, 4, 4, true);
  const Mat x = callGrowing(call("sqrtm", lapackLogm, {c}, 1, 's'))[0];
  EXPECT_LT(largest(minus(multiply(x, x), c)), 1e-12);
  // The logarithm of a rotation by 0.5 is [0 -0.5; 0.5 0], real.
  const Mat rotation = real(2, 2, {std::cos(0.5), -std::sin(0.5), std::sin(0.5), std::cos(0.5)});
  expectSame(callGrowing(call("logm", lapackLogm, {rotation}, 1, 'l'))[0],
             real(2, 2, {0, -0.5, 0.5, 0}), 1e-14);
  // Equal diagonal values of T: the mended elements.
  const Mat jordan = real(3, 3, {2, 1, 0, 0, 2, 1, 0, 0, 2});
  const Mat root = callGrowing(call("sqrtm", lapackLogm, {jordan}, 1, 's'))[0];
  EXPECT_LT(largest(minus(multiply(root, root), jordan)), 1e-14);
  xe = callGrowing(call("sqrtm", lapackLogm, {jordan}, 2, 's'));
  EXPECT_EQ(xe[1].re[0], 1.0);  // coinciding eigenvalues: no accuracy promised
}

// Results are complex only where they must be.
TEST(LapackDecompositions, RealOrComplexResults) {
  // One conjugate pair, i and -i, beside the real eigenvalue 2, so real and complex eigenvectors
  // share one result.
  const Mat rotation3 = real(3, 3, {0, 1, 0, -1, 0, 0, 0, 0, 2});
  struct Case {
    Call call;
    bool complex;
  };
  // The roots are diag(2, 3) for the fourth case and 2i for the fifth. The logarithm of the
  // identity is zero, yet it is expected to carry an imaginary part, so a zero value alone does
  // not make a result real.
  const Case cases[] = {
      {call("eig", lapackEig, {real(2, 2, {2, 0, 0, 3})}, 1), false},
      {call("eig", lapackEig, {real(2, 2, {0, 1, -1, 0})}, 1), true},
      {call("eig", lapackEig, {rotation3}, 2), true},
      {call("sqrtm", lapackLogm, {real(2, 2, {4, 0, 0, 9})}, 1, 's'), false},
      {call("sqrtm", lapackLogm, {real(1, 1, {-4})}, 1, 's'), true},
      {call("logm", lapackLogm, {identity(2)}, 1, 'l'), true},  // both parts 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.name);
    EXPECT_EQ(callGrowing(c.call)[0].complex(), c.complex);
  }
}

TEST(LapackDecompositions, ErrorsLeaveTheArguments) {
  struct Case {
    Call call;
    int status;
  };
  const Mat wide = real(2, 3, {1, 2, 3, 4, 5, 6}), square = real(2, 2, {1, 2, 3, 4});
  const Mat withNaN = real(2, 2, {NaN, 1, 1, 1});
  // Besides NaN, 107 covers a failed Cholesky factorisation: for [1 2; 2 1] the second pivot is 1
  // - 2 * 2 = -3. In the last three cases 46 answers a 2 x 2 matrix where a scalar option or
  // tolerance belongs.
  const Case cases[] = {
      {call("eig", lapackEig, {wide}, 1), 21},
      {call("eig", lapackEig, {square, identity(3)}, 1), 20},
      {call("eig", lapackEig, {withNaN}, 1), 107},
      {call("eig", lapackEig, {withNaN}, 2), 107},
      {call("balance", lapackBalance, {withNaN}, 2), 107},
      {call("chol", lapackChol, {real(2, 2, {1, 2, 2, 1})}, 1), 107},
      {call("chol", lapackChol, {wide}, 1), 21},
      {call("schur", lapackSchur, {wide}, 2), 21},
      {call("hess", lapackHess, {wide}, 1), 21},
      {call("sqrtm", lapackLogm, {wide}, 1, 's'), 21},
      {call("qz", qz, {wide, wide}, 1), 21},
      {call("qz", qz, {square, identity(3)}, 1), 20},
      {call("svd", lapackSvd, {square, square}, 1), 46},
      {call("qr", lapackQr, {square, square}, 1), 46},
      {call("rank", lapackCond, {square, square}, 1, 'r'), 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.name);
    TestHost host(int64_t(1) << 20, false);
    EngineContext* ctx = host.ctx();
    ASSERT_EQ(pushArgs(ctx, c.call), 0);
    // Copies, not pointers, taken between the push and the call, because the call may work in the
    // very memory being compared.
    const std::vector<int32_t> desc(ctx->descBase, ctx->descBase + ctx->descTop);
    const std::vector<uint64_t> data(ctx->dataBase, ctx->dataBase + ctx->dataUsed);
    EXPECT_EQ(invoke(ctx, c.call), c.status);
    EXPECT_EQ(std::vector<int32_t>(ctx->descBase, ctx->descBase + ctx->descTop), desc);
    // The data is compared as 64-bit words. As doubles the NaN arguments would differ from
    // themselves and the check would fail on an untouched stack.
    EXPECT_EQ(std::vector<uint64_t>(ctx->dataBase, ctx->dataBase + ctx->dataUsed), data);
  }
}

}  // namespace lapack_decompositions_test
