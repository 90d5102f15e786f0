// The decomposition built-ins run from the smallest block under the
// grow-and-retry driver: every overflow must leave the arguments as they
// were, so the results equal those of a block that never grows.
#include "numerics/linalg/decomposition_builtins.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/numerics/linalg/builtin_runner.h"

namespace decomposition_builtins_test {

using namespace natives;

using namespace builtinrun;

// Mirrors the upper triangle onto the lower and leaves the diagonal alone: with 24 columns, entry
// (2, 0) at index 48 takes entry (0, 2) at index 2. The matrix must be square, and only re is
// mirrored, so it suits real input.
Mat symmetric(Mat a) {
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < i; j++) a.re[size_t(i) * a.cols + j] = a.re[size_t(j) * a.cols + i];
  return a;
}

TEST(DecompositionBuiltins, RetriedAfterGrowthGiveTheSameResults) {
  // run() tests tol == tol, which is false for NaN, so no tol= pair is pushed and nargin stays
  // unchanged.
  constexpr double NoTol = __builtin_nan("");
  std::mt19937 gen(11);
  // All matrices draw from one generator in turn, so adding or reordering a draw changes the data
  // of those after it.
  const Mat real = random(gen, 24, 24, false), complex = random(gen, 20, 20, true);
  const Mat sym = symmetric(random(gen, 24, 24, false));
  const Mat tall = random(gen, 24, 10, false), ctall = random(gen, 40, 12, true);
  const Mat column = random(gen, 600, 1, false), ccolumn = random(gen, 30, 1, true);
  const Mat wide = random(gen, 30, 30, false);
  const Mat one{1, 1, {1}, {}}, zero{1, 1, {0}, {}};
  Mat spd = symmetric(random(gen, 20, 20, false));
  // Index i * 21 is the diagonal of a 20 x 20 matrix. Each diagonal entry ends in [19, 21), while
  // the other 19 in its row sum to at most 19 in magnitude, which makes the matrix positive
  // definite for chol.
  for (int i = 0; i < 20; i++) spd.re[size_t(i) * 21] += 20;
  // A false last flag only drops the check that the small block grew; it does not demand zero
  // growths.
  const Call calls[] = {
      {"eig values", &eig, {real}, NoTol, 1, false},
      {"eig vectors", &eig, {real}, NoTol, 2, true},
      {"eig symmetric", &eig, {sym}, NoTol, 2, true},
      {"eig complex values", &eig, {complex}, NoTol, 1, false},
      {"eig complex vectors", &eig, {complex}, NoTol, 2, true},
      {"schur", &schur, {real}, NoTol, 2, true},
      {"schur complex form", &schur, {real}, NoTol, 2, true, "c"},
      {"schur complex", &schur, {complex}, NoTol, 2, true},
      {"hess", &hess, {real}, NoTol, 2, true},
      {"hess complex", &hess, {complex}, NoTol, 2, true},
      {"balance", &balance, {real}, NoTol, 2, true},
      {"qr", &qr, {tall}, NoTol, 2, true},
      {"qr pivoting", &qr, {tall}, NoTol, 3, true},
      {"qr economy", &qr, {tall, zero}, NoTol, 3, true},
      {"qr economy R", &qr, {ctall, zero}, NoTol, 1, true},
      {"qr complex", &qr, {ctall}, NoTol, 3, true},
      {"chol", &chol, {spd}, NoTol, 1, false},
      {"householder", &householder, {column}, NoTol, 2, true},
      {"householderapply", &householderapply, {wide, ccolumn, one}, NoTol, 1, true, "r"},
  };
  for (const Call& call : calls) expectSameAfterGrowth(call);
}

}  // namespace decomposition_builtins_test
