// The singular-value built-ins run from the smallest block under the
// grow-and-retry driver: every overflow must leave the arguments as they
// were, so the results equal those of a block that never grows.
#include <gtest/gtest.h>

#include <random>

#include "numerics/linalg/svd_builtins.h"
#include "tests/numerics/linalg/builtin_runner.h"

namespace svd_builtin_test {

using namespace natives;

using namespace builtinrun;

TEST(SvdBuiltins, RetriedAfterGrowthGiveTheSameResults) {
  constexpr double NoTol = __builtin_nan("");
  std::mt19937 gen(5);
  const Mat tall = random(gen, 30, 20, false), wide = random(gen, 20, 30, false);
  const Mat ctall = random(gen, 24, 16, true), cwide = random(gen, 16, 24, true);
  const Mat zero{1, 1, {0}, {}};
  const Call calls[] = {
      {"svd values", &svd, {tall}, NoTol, 1, false},
      {"svd values complex", &svd, {cwide}, NoTol, 1, false},
      {"svd tall", &svd, {tall}, NoTol, 3, true},
      {"svd wide", &svd, {wide}, NoTol, 3, true},
      {"svd tall economy", &svd, {tall, zero}, NoTol, 3, true},
      {"svd complex", &svd, {ctall}, NoTol, 3, true},
      {"svd complex wide economy", &svd, {cwide, zero}, NoTol, 3, true},
      {"rank", &rank, {tall}, 1e-3, 1, false},
      {"cond", &cond, {ctall}, NoTol, 1, false},
      {"pinv", &pinv, {wide}, 0.5, 1, true},
      {"pinv complex", &pinv, {ctall}, NoTol, 1, true},
      {"orth", &orth, {tall}, 0.1, 1, true},
      {"null", &null, {cwide}, NoTol, 1, true},
      {"norm", &norm, {tall}, NoTol, 1, false},
      {"norm complex", &norm, {cwide}, NoTol, 1, false},
  };
  for (const Call& call : calls) expectSameAfterGrowth(call);
}

}  // namespace svd_builtin_test
