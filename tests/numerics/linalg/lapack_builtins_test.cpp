/*
 * Runs the factoring, inverting, solving and multiplying built-ins on small matrices stored row by
 * row, with separate real and imaginary parts. roomCases lists the calls that the parameterised
 * suite passes to expectRoomContract. The tests after it judge values, mostly through identities
 * such as P A = L U or a vanishing residual, since random arguments have no stored answers.
 * callGrowing serves where just the results matter; a TestHost with pushed arguments serves where
 * the stack or the engine's own operators are examined. The remaining tests cover LAPACK's error
 * record and the libraries loaded into the process.
 */
#include "numerics/linalg/lapack_builtins.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/value_stack.h"
#include "engine/natives/matmul.h"
#include "numerics/linalg/lapack_errors.h"
#include "numerics/linalg/lapack_prototypes.h"
#include "tests/numerics/linalg/lapack_test_support.h"
#include "tests/support/test_host.h"

namespace lapack_builtins_test {

using namespace natives;

using namespace lapacktest;

// Every built-in, real and complex, square, tall, wide, 1 x 1 and empty.
std::vector<Call> roomCases() {
  // The fixed seed makes failures repeatable. All cases draw from this one generator in turn, so a
  // case inserted in the middle changes the random values of those after it.
  std::mt19937 gen(30);
  auto r = [&](int m, int n) { return random(gen, m, n, false); };
  auto z = [&](int m, int n) { return random(gen, m, n, true); };
  const Mat empty = real(0, 0, {});
  const Mat tolerance = real(1, 1, {0.5});
  std::vector<Call> cases;
  for (int out = 1; out <= 3; out++) {
    cases.push_back({"lu", lapackLu, {r(4, 4)}, out});
    cases.push_back({"lu", lapackLu, {z(4, 4)}, out});
  }
  cases.push_back({"lu", lapackLu, {r(1, 1)}, 3});
  cases.push_back({"lu", lapackLu, {empty}, 3});
  for (Fn fn : {lapackDet, rcond, lapackInv}) {
    const char* name = fn == lapackDet ? "det" : fn == rcond ? "rcond" : "inv";
    // The list is built anew for each function, so det, rcond and inv receive different random
    // matrices of the same shapes.
    for (const Mat& a : {r(4, 4), z(4, 4), r(1, 1), z(1, 1), empty})
      cases.push_back({name, fn, {a}, 1});
  }
  // Singular, as 1 * 4 - 2 * 2 = 0, so the room needed on the infinite-result path is covered as
  // well.
  cases.push_back({"inv", lapackInv, {real(2, 2, {1, 2, 2, 4})}, 1});
  for (const Mat& a : {r(5, 3), r(3, 5), z(5, 3), z(3, 5), r(1, 1), z(1, 1), real(0, 3, {})}) {
    cases.push_back({"pinv", lapackPinv, {a}, 1});
    cases.push_back({"pinv", lapackPinv, {a, tolerance}, 1});
  }
  // A \ B: square real and complex A with real and complex B, tall and wide.
  for (bool ac : {false, true})
    for (bool bc : {false, true}) {
      cases.push_back(
          {"mldivide", lapackMldivide, {random(gen, 4, 4, ac), random(gen, 4, 2, bc)}, 1});
      cases.push_back(
          {"mldivide", lapackMldivide, {random(gen, 5, 3, ac), random(gen, 5, 2, bc)}, 1});
      cases.push_back(
          {"mldivide", lapackMldivide, {random(gen, 3, 5, ac), random(gen, 3, 2, bc)}, 1});
      // For a right division the divisor comes second, so ac still describes the matrix divided
      // by. Here the column counts have to agree, where the left divisions above need equal row
      // counts.
      cases.push_back(
          {"mrdivide", lapackMrdivide, {random(gen, 2, 4, bc), random(gen, 4, 4, ac)}, 1});
      cases.push_back(
          {"mrdivide", lapackMrdivide, {random(gen, 2, 3, bc), random(gen, 5, 3, ac)}, 1});
      cases.push_back(
          {"mrdivide", lapackMrdivide, {random(gen, 2, 5, bc), random(gen, 3, 5, ac)}, 1});
    }
  cases.push_back({"mldivide", lapackMldivide, {real(2, 2, {1, 1, 1, 1}), r(2, 1)}, 1});
  cases.push_back({"mrdivide", lapackMrdivide, {z(1, 2), real(2, 2, {1, 1, 1, 1})}, 1});
  cases.push_back({"mldivide", lapackMldivide, {r(1, 1), z(1, 3)}, 1});
  cases.push_back({"mldivide", lapackMldivide, {empty, empty}, 1});
  // The column counts 2 and 1 differ, so this is a division by a scalar, unlike the 1 x 1 left
  // division above, whose row counts agree.
  cases.push_back({"mrdivide", lapackMrdivide, {r(3, 2), r(1, 1)}, 1});
  return cases;
}

class LapackRoom : public testing::TestWithParam<Call> {};

TEST_P(LapackRoom, GrowAndRetryAndOneCellBelowTheMinimum) { expectRoomContract(GetParam()); }

// No name generator is given, so googletest names the cases by their index in the list; inserting
// one renumbers those that follow.
INSTANTIATE_TEST_SUITE_P(EveryShape, LapackRoom, testing::ValuesIn(roomCases()));

// ---- results ----

TEST(LapackSolve, FactorsReproduceTheArgument) {
  std::mt19937 gen(31);
  for (bool complex : {false, true}) {
    const Mat a = random(gen, 6, 6, complex);
    std::vector<Mat> r = callGrowing({"lu", lapackLu, {a}, 3});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_FALSE(r[2].complex());
    // Three outputs give L, U and the row permutation P separately, hence P A on the left. P is
    // real even when A is complex.
    EXPECT_LT(largest(minus(multiply(r[2], a), multiply(r[0], r[1]))), 1e-13);
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(r[0].at(i, i), 1.0);  // unit lower triangle
      for (int j = 0; j < i; j++) EXPECT_EQ(r[1].at(i, j), 0.0);
    }
    // With two outputs the row exchanges are folded into the first factor, so the product gives A
    // itself rather than P A.
    r = callGrowing({"lu", lapackLu, {a}, 2});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_LT(largest(minus(a, multiply(r[0], r[1]))), 1e-13);
    // The inverse and the determinant against the factors.
    r = callGrowing({"inv", lapackInv, {a}, 1});
    Mat eye{6, 6, Vec(36, 0), {}};
    // Steps of 7, one row of 6 plus one column, stay on the diagonal: i = 2 gives element 14, row
    // 2 and column 2.
    for (int i = 0; i < 6; i++) eye.re[size_t(i) * 7] = 1;
    EXPECT_LT(largest(minus(multiply(a, r[0]), eye)), 1e-12);
  }
  std::vector<Mat> d = callGrowing({"det", lapackDet, {Mat{2, 2, {1, 0, 0, 1}, {0, 1, 2, 0}}}, 1});
  expectSame(d[0], real(1, 1, {3}));  // 1 - (i)(2i)
  d = callGrowing({"det", lapackDet, {Mat{1, 1, {0}, {2}}}, 1});
  expectSame(d[0], Mat{1, 1, {0}, {2}});
}

TEST(LapackSolve, SingularSystemsGiveRealInfinities) {
  const Mat singular = real(2, 2, {1, 2, 2, 4});
  // This is the real matrix times 1 + i, so its rows are still proportional. The expected
  // infinities have no imaginary part even so.
  Mat complexSingular{2, 2, {1, 2, 2, 4}, {1, 2, 2, 4}};
  for (const Mat& a : {singular, complexSingular}) {
    expectSame(callGrowing({"inv", lapackInv, {a}, 1})[0], real(2, 2, {Inf, Inf, Inf, Inf}));
    expectSame(callGrowing({"mldivide", lapackMldivide, {a, Mat{2, 1, {1, 2}, {1, 0}}}, 1})[0],
               real(2, 1, {Inf, Inf}));
    expectSame(callGrowing({"mrdivide", lapackMrdivide, {real(1, 2, {1, 2}), a}, 1})[0],
               real(1, 2, {Inf, Inf}));
    // An exact 0 can be asked for: with 2 as the pivot the multiplier is 0.5, and 2 - 0.5 * 4
    // leaves no rounding error.
    expectSame(callGrowing({"det", lapackDet, {a}, 1})[0], real(1, 1, {0}));
  }
}

TEST(LapackSolve, LeastSquaresAndPseudoInverseInvariants) {
  std::mt19937 gen(32);
  for (bool ac : {false, true})
    for (bool bc : {false, true}) {
      SCOPED_TRACE(testing::Message() << ac << bc);
      // Tall: the residual is orthogonal to A's columns. Wide: exact, and
      // X B' of the transposed problem alike.
      const Mat tall = random(gen, 7, 3, ac), wide = random(gen, 3, 7, ac);
      const Mat b7 = random(gen, 7, 2, bc), b3 = random(gen, 3, 2, bc);
      Mat x = callGrowing({"mldivide", lapackMldivide, {tall, b7}, 1})[0];
      // The normal equations, A' (A X - B) = 0. The residual itself is not small, since 7
      // equations in 3 unknowns have no exact solution in general.
      EXPECT_LT(largest(multiply(adjoint(tall), minus(multiply(tall, x), b7))), 1e-12);
      x = callGrowing({"mldivide", lapackMldivide, {wide, b3}, 1})[0];
      EXPECT_LT(largest(minus(multiply(wide, x), b3)), 1e-12);
      const Mat c7 = random(gen, 2, 7, bc), c3 = random(gen, 2, 3, bc);
      // Dividing from the right swaps the roles. A row of X has 7 unknowns against 3 equations for
      // the tall matrix, so the fit is exact; for the wide one it has 3 against 7, and the
      // residual is orthogonal to the matrix's rows instead.
      x = callGrowing({"mrdivide", lapackMrdivide, {c3, tall}, 1})[0];
      EXPECT_LT(largest(minus(multiply(x, tall), c3)), 1e-12);
      x = callGrowing({"mrdivide", lapackMrdivide, {c7, wide}, 1})[0];
      EXPECT_LT(largest(multiply(minus(multiply(x, wide), c7), adjoint(wide))), 1e-12);
      // A X A = A and X A X = X.
      for (const Mat& a : {tall, wide}) {
        const Mat p = callGrowing({"pinv", lapackPinv, {a}, 1})[0];
        EXPECT_EQ(p.rows, a.cols);
        EXPECT_EQ(p.complex(), ac);
        EXPECT_LT(largest(minus(multiply(multiply(a, p), a), a)), 1e-12);
        EXPECT_LT(largest(minus(multiply(multiply(p, a), p), p)), 1e-12);
      }
    }
}

TEST(LapackSolve, ErrorsLeaveTheArguments) {
  struct Case {
    Call call;
    int status;
  };
  const Mat wide = real(2, 3, {1, 2, 3, 4, 5, 6});
  // Status 21 answers a 2 x 3 matrix where a square one is required, 20 answers sizes that do not
  // fit (2 rows against 3, then 2 columns against 3), and 46 a tolerance that is itself a matrix.
  const Case cases[] = {
      {{"det", lapackDet, {wide}, 1}, 21},
      {{"inv", lapackInv, {wide}, 1}, 21},
      {{"rcond", rcond, {wide}, 1}, 21},
      {{"mldivide", lapackMldivide, {wide, real(3, 1, {1, 2, 3})}, 1}, 20},
      {{"mrdivide", lapackMrdivide, {real(1, 2, {1, 2}), wide}, 1}, 20},
      {{"pinv", lapackPinv, {wide, wide}, 1}, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.name);
    TestHost host(int64_t(1) << 20, false);
    ASSERT_EQ(pushArgs(host.ctx(), c.call), 0);
    // Taken after the push, so that an unchanged top after the failed call means the arguments
    // still have their descriptors.
    const int32_t top = host.ctx()->descTop;
    EXPECT_EQ(invoke(host.ctx(), c.call), c.status);
    EXPECT_EQ(host.ctx()->descTop, top);
  }
}

TEST(LapackSolve, NonSquareDivisionOperatorReachesThePseudoInverseByName) {
  TestHost host(int64_t(1) << 20, false);
  // The table has to be registered before the division, which calls the engine's mldivide and not
  // lapackMldivide directly.
  ASSERT_EQ(host.registerTable(lapackBuiltinTable), 0);
  EngineContext* ctx = host.ctx();
  const int32_t base = ctx->descTop;
  ASSERT_EQ(pushMat(ctx, real(3, 2, {1, 2, 3, 4, 5, 6})), 0);
  ASSERT_EQ(pushMat(ctx, real(3, 1, {1, 2, 3})), 0);
  ASSERT_EQ(mldivide(ctx), 0);
  const std::vector<Mat> x = results(ctx, base, 1);
  // The right side is half of the second column, (2, 4, 6) * 0.5 = (1, 2, 3), so the system is met
  // exactly by (0, 0.5).
  expectSame(x[0], real(2, 1, {0, 0.5}));
}

// ---- parameter errors ----

TEST(LapackErrors, OurHandlerRecordsAndReturns) {
  // The reference handler prints a message and stops the program; here nothing may be printed and
  // the calls must return. Between the captures and their release the checks are EXPECT, because
  // an ASSERT would return early and leave the capture running.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const LapackInt n = 2, lda = 2, one = 1;
  double a[4] = {1, 2, 3, 4}, wr[2], wi[2], vl[4], vr[4], work[1];
  LapackInt info = 0;
  clearLapackError();
  // LWORK is the 13th argument. With right eigenvectors wanted DGEEV needs 4 * n = 8 elements of
  // workspace and is given 1, hence info -13. The last two ones are the hidden lengths of the
  // character arguments.
  dgeev_("N", "V", &n, a, &lda, wr, wi, vl, &one, vr, &lda, work, &one, &info, 1, 1);
  EXPECT_EQ(info, -13);
  EXPECT_TRUE(getLapackError().raised);
  EXPECT_STREQ(getLapackError().routine, "DGEEV");
  EXPECT_EQ(getLapackError().argument, 13);
  EXPECT_EQ(checkLapackParameters(info), 107);

  double b[4] = {NaN, 1, 1, 1}, scale[2];
  LapackInt ilo = 0, ihi = 0;
  // Cleared before the second call, so that the record read afterwards belongs to DGEBAL; with the
  // record empty and info 0 the check gives 0.
  clearLapackError();
  EXPECT_EQ(checkLapackParameters(0), 0);
  // The third argument is the matrix, so a NaN among its elements is reported in the same way as a
  // bad parameter.
  dgebal_("S", &n, b, &lda, &ilo, &ihi, scale, &info, 1);
  EXPECT_EQ(info, -3);
  EXPECT_STREQ(getLapackError().routine, "DGEBAL");
  EXPECT_EQ(getLapackError().argument, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The libraries this process loaded: dgemm_ comes from OpenBLAS by its own
// name, or from the program itself when the reference archives are linked;
// never from the system's liblapack.so.3 or libblas.so.3.
TEST(LapackErrors, LinkedLibraries) {
  Dl_info info{};
  // Must be an ASSERT: dladdr returns 0 on failure, and the file name used below would then be
  // null.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&dgemm_), &info), 0);
  const std::string provider = info.dli_fname;
  EXPECT_TRUE(provider.find("libopenblas") != std::string::npos ||
              provider.find(".so") == std::string::npos)
      << provider;
  // The map lists each file mapped into the process, so libraries pulled in by other libraries are
  // found too.
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  // The names are searched without a version suffix, so liblapack.so.3 matches. The name
  // libopenblas.so does not contain libblas.so and passes.
  EXPECT_EQ(text.find("liblapack.so"), std::string::npos);
  EXPECT_EQ(text.find("libblas.so"), std::string::npos);
}

// ---- BLAS product ----

TEST(BlasProduct, MatchesTheEngineProduct) {
  std::mt19937 gen(33);
  for (bool ac : {false, true})
    for (bool bc : {false, true}) {
      SCOPED_TRACE(testing::Message() << ac << bc);
      // The outer and inner sizes 50, 70 and 30 all differ, so exchanged dimensions cannot go
      // unnoticed.
      const Mat a = random(gen, 50, 70, ac), b = random(gen, 70, 30, bc);
      const std::vector<Mat> blas = callGrowing({"mtimes", multiplyMatricesBlas, {a, b}, 1});
      TestHost host(int64_t(1) << 20, false);
      ASSERT_EQ(pushMat(host.ctx(), a), 0);
      ASSERT_EQ(pushMat(host.ctx(), b), 0);
      ASSERT_EQ(mtimes(host.ctx()), 0);
      expectSame(blas[0], readMat(host.ctx(), 0), 1e-13);
    }
  // A real scalar scales in place; [] gives []; inner sizes that differ, 20.
  expectSame(
      callGrowing(
          {"mtimes", multiplyMatricesBlas, {real(1, 1, {2}), Mat{1, 2, {1, 2}, {3, 4}}}, 1})[0],
      Mat{1, 2, {2, 4}, {6, 8}});
  // The empty matrix wins over the size check: 0 columns against 2 rows gives [], not status 20.
  expectSame(
      callGrowing(
          {"mtimes", multiplyMatricesBlas, {real(0, 0, {}), real(2, 2, {1, 2, 3, 4})}, 1})[0],
      real(0, 0, {}));
  int st = 0;
  callGrowing({"mtimes", multiplyMatricesBlas, {real(2, 3, Vec(6, 1)), real(2, 3, Vec(6, 1))}, 1},
              &st);
  EXPECT_EQ(st, 20);
}

}  // namespace lapack_builtins_test
