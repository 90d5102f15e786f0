// The singular-value built-ins run from the smallest block under the
// grow-and-retry driver: every overflow must leave the arguments as they
// were, so the results equal those of a block that never grows.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/names.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/svd_builtins.h"
#include "tests/support/test_host.h"

namespace {

using Vec = std::vector<double>;
using Builtin = int (*)(EngineContext*, int, int, void*);

struct Mat {
  int rows = 0, cols = 0;
  Vec re, im;  // im empty when real
  bool operator==(const Mat&) const = default;
};

struct Call {
  const char* name;
  Builtin fn;
  std::vector<Mat> args;
  double tol;  // pushed as tol= when not NaN
  int nargout;
  bool grows;  // the call itself needs more than the smallest block
};

int pushMat(EngineContext* c, const Mat& a) {
  double *re, *im;
  int st = pushDoubleMatrix(c, a.rows, a.cols, &re, a.im.empty() ? nullptr : &im);
  if (st) return st;
  std::copy(a.re.begin(), a.re.end(), re);
  std::copy(a.im.begin(), a.im.end(), im);
  return 0;
}

// Runs the call in a block of areaBytes (grown on demand) and returns its
// outputs, first output first; growths counts the block's growths.
std::vector<Mat> run(const Call& call, int64_t areaBytes, int* growths) {
  TestHost host(areaBytes, false);
  const int32_t base = host.ctx()->descTop;
  int nargin = int(call.args.size());
  EXPECT_EQ(host.run([&](EngineContext* c) {
    while (c->descTop > base) popValues(c, 1);
    for (const Mat& a : call.args)
      if (int st = pushMat(c, a)) return st;
    if (call.tol == call.tol) {
      NameKey key;
      if (int st = internName(c, "tol", 3, 32, &key)) return st;
      if (int st = pushNamedArgMarker(c, key)) return st;
      if (int st = pushRealScalar(c, call.tol)) return st;
    }
    return 0;
  }),
            0);
  if (call.tol == call.tol) nargin += 2;
  const int before = host.growths;
  EXPECT_EQ(host.run([&](EngineContext* c) { return call.fn(c, nargin, call.nargout, nullptr); }),
            0)
      << call.name;
  *growths = host.growths - before;
  std::vector<Mat> out;
  EXPECT_EQ(host.ctx()->descTop, base + 3 * call.nargout) << call.name;
  for (int i = 0; i < call.nargout; i++) {
    Mat m;
    double *re, *im;
    EXPECT_EQ(getDoubleMatrix(host.ctx(), i, &m.rows, &m.cols, &re, &im), 0);
    m.re.assign(re, re + size_t(m.rows) * m.cols);
    if (im) m.im.assign(im, im + size_t(m.rows) * m.cols);
    out.push_back(m);
  }
  return out;
}

Mat random(std::mt19937& gen, int rows, int cols, bool complex) {
  std::uniform_real_distribution<double> d(-1, 1);
  Mat m{rows, cols, Vec(size_t(rows) * cols), complex ? Vec(size_t(rows) * cols) : Vec()};
  for (double& x : m.re) x = d(gen);
  for (double& x : m.im) x = d(gen);
  return m;
}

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
  for (const Call& call : calls) {
    int growths = 0, none = 0;
    const std::vector<Mat> small = run(call, EngineMinimumAreaBytes, &growths);
    const std::vector<Mat> large = run(call, int64_t(1) << 24, &none);
    if (call.grows) {
      EXPECT_GT(growths, 0) << call.name;
    }
    EXPECT_EQ(none, 0) << call.name;
    EXPECT_TRUE(small == large) << call.name;
  }
}

}  // namespace
