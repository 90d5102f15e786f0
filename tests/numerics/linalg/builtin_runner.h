// Runs a linear-algebra built-in from a block of a given size under the
// test host's grow-and-retry driver and reads its outputs back: every
// overflow must leave the arguments as they were, so the results from the
// smallest block equal those of a block that never grows.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/names.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace builtinrun {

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
  bool grows;                  // the call itself needs more than the smallest block
  const char* text = nullptr;  // pushed after the matrices when given
};

inline int pushMat(EngineContext* c, const Mat& a) {
  double *re, *im;
  int st = pushDoubleMatrix(c, a.rows, a.cols, &re, a.im.empty() ? nullptr : &im);
  if (st) return st;
  std::copy(a.re.begin(), a.re.end(), re);
  std::copy(a.im.begin(), a.im.end(), im);
  return 0;
}

// Runs the call in a block of areaBytes (grown on demand) and returns its
// outputs, first output first; growths counts the block's growths.
inline std::vector<Mat> run(const Call& call, int64_t areaBytes, int* growths) {
  TestHost host(areaBytes, false);
  const int32_t base = host.ctx()->descTop;
  int nargin = int(call.args.size()) + (call.text ? 1 : 0);
  EXPECT_EQ(host.run([&](EngineContext* c) {
    while (c->descTop > base) popValues(c, 1);
    for (const Mat& a : call.args)
      if (int st = pushMat(c, a)) return st;
    if (call.text)
      if (int st = pushByteString(c, -1, call.text)) return st;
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

inline Mat random(std::mt19937& gen, int rows, int cols, bool complex) {
  std::uniform_real_distribution<double> d(-1, 1);
  Mat m{rows, cols, Vec(size_t(rows) * cols), complex ? Vec(size_t(rows) * cols) : Vec()};
  for (double& x : m.re) x = d(gen);
  for (double& x : m.im) x = d(gen);
  return m;
}

// Runs the call from the smallest block and from a large one: the results
// agree, and the large block never grows (the small one does when asked).
inline void expectSameAfterGrowth(const Call& call) {
  int growths = 0, none = 0;
  const std::vector<Mat> small = run(call, EngineMinimumAreaBytes, &growths);
  const std::vector<Mat> large = run(call, int64_t(1) << 24, &none);
  if (call.grows) {
    EXPECT_GT(growths, 0) << call.name;
  }
  EXPECT_EQ(none, 0) << call.name;
  EXPECT_TRUE(small == large) << call.name;
}

}  // namespace builtinrun
