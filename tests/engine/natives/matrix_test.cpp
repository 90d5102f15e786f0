#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/matmul.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/expm_builtin.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace matrix_test {

using namespace natives;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A plain double matrix, row by row; im is empty for a real one.
struct Mat {
  int rows = 0;
  int cols = 0;
  std::vector<double> re;
  std::vector<double> im;
  bool complex() const { return !im.empty(); }
};

Mat real(int rows, int cols, std::vector<double> re) { return {rows, cols, std::move(re), {}}; }
Mat cplx(int rows, int cols, std::vector<double> re, std::vector<double> im) {
  return {rows, cols, std::move(re), std::move(im)};
}
Mat scalar(double x) { return real(1, 1, {x}); }
Mat identity(int n) {
  Mat m = real(n, n, std::vector<double>(size_t(n) * n, 0.0));
  for (int i = 0; i < n; i++) m.re[size_t(i) * n + i] = 1;
  return m;
}
Mat randomMatrix(std::mt19937& gen, int rows, int cols, bool complex) {
  std::uniform_real_distribution<double> d(-1, 1);
  Mat m = real(rows, cols, {});
  for (int i = 0; i < rows * cols; i++) m.re.push_back(d(gen));
  if (complex)
    for (int i = 0; i < rows * cols; i++) m.im.push_back(d(gen));
  return m;
}

int pushMat(EngineContext* ctx, const Mat& m) {
  double *re, *im;
  int st = pushDoubleMatrix(ctx, m.rows, m.cols, &re, m.complex() ? &im : nullptr);
  if (st) return st;
  std::copy(m.re.begin(), m.re.end(), re);
  std::copy(m.im.begin(), m.im.end(), im);
  return 0;
}

int pushInt8(EngineContext* ctx, int rows, int cols, const std::vector<int8_t>& v) {
  const int32_t dims[2] = {rows, cols};
  void* data;
  int st = pushIntegerArray(ctx, 2, dims, 1, false, &data);
  if (st) return st;
  std::memcpy(data, v.data(), v.size());
  return 0;
}

int pushSingleEye2(EngineContext* ctx) {
  const int32_t dims[2] = {2, 2};
  float* re;
  int st = pushSingleArray(ctx, 2, dims, &re, nullptr);
  if (st) return st;
  const float v[4] = {1, 0, 0, 1};
  std::memcpy(re, v, sizeof v);
  return 0;
}

Mat readMat(EngineContext* ctx, int position) {
  Mat m;
  double *re, *im;
  EXPECT_EQ(getDoubleMatrix(ctx, position, &m.rows, &m.cols, &re, &im), 0);
  const size_t count = size_t(m.rows) * m.cols;
  m.re.assign(re, re + count);
  if (im) m.im.assign(im, im + count);
  return m;
}

// A real expectation also accepts a complex result with negligible
// imaginary parts.
void expectNear(const Mat& got, const Mat& want, double tolerance = 1e-12) {
  ASSERT_EQ(got.rows, want.rows);
  ASSERT_EQ(got.cols, want.cols);
  if (want.complex()) {
    ASSERT_TRUE(got.complex());
  }
  for (size_t i = 0; i < want.re.size(); i++) EXPECT_NEAR(got.re[i], want.re[i], tolerance) << i;
  for (size_t i = 0; i < got.im.size(); i++)
    EXPECT_NEAR(got.im[i], want.complex() ? want.im[i] : 0.0, tolerance) << i;
}

void expectSame(const Mat& got, const Mat& want) {
  ASSERT_EQ(got.rows, want.rows);
  ASSERT_EQ(got.cols, want.cols);
  ASSERT_EQ(got.complex(), want.complex());
  for (size_t i = 0; i < want.re.size(); i++)
    EXPECT_EQ(std::memcmp(&got.re[i], &want.re[i], 8), 0) << i << ": " << got.re[i];
  for (size_t i = 0; i < want.im.size(); i++)
    EXPECT_EQ(std::memcmp(&got.im[i], &want.im[i], 8), 0) << i << ": " << got.im[i];
}

// P = A B with every element summed over k in ascending order.
Mat naiveProduct(const Mat& a, const Mat& b) {
  Mat p = real(a.rows, b.cols, std::vector<double>(size_t(a.rows) * b.cols, 0.0));
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < b.cols; j++) {
      double s = 0;
      for (int k = 0; k < a.cols; k++)
        s += a.re[size_t(i) * a.cols + k] * b.re[size_t(k) * b.cols + j];
      p.re[size_t(i) * b.cols + j] = s;
    }
  return p;
}

// The same for complex A and B: real parts sum (ar br - ai bi), imaginary
// parts (ar bi + ai br).
Mat naiveComplexProduct(const Mat& a, const Mat& b) {
  const size_t cells = size_t(a.rows) * b.cols;
  Mat p = cplx(a.rows, b.cols, std::vector<double>(cells, 0.0), std::vector<double>(cells, 0.0));
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < b.cols; j++) {
      double sr = 0, si = 0;
      for (int k = 0; k < a.cols; k++) {
        const size_t ik = size_t(i) * a.cols + k, kj = size_t(k) * b.cols + j;
        sr += a.re[ik] * b.re[kj] - a.im[ik] * b.im[kj];
        si += a.re[ik] * b.im[kj] + a.im[ik] * b.re[kj];
      }
      p.re[size_t(i) * b.cols + j] = sr;
      p.im[size_t(i) * b.cols + j] = si;
    }
  return p;
}

// Puts the product settings back to their defaults when a test ends.
struct ProductSettingsGuard {
  ~ProductSettingsGuard() {
    setProductThreadCount(0);
    setProductVectorPath(true);
  }
};

class MatrixNatives : public ::testing::Test {
 protected:
  MatrixNatives() : host(1 << 24) {}
  EngineContext* ctx() { return host.ctx(); }

  // Pushes the operands, runs fn and reads the single result, which must
  // replace them; the stack is emptied again either way.
  int apply(NativeFn fn, const std::vector<Mat>& operands, Mat* out) {
    const int32_t base = ctx()->descTop;
    for (const Mat& m : operands) EXPECT_EQ(pushMat(ctx(), m), 0);
    int st = fn(ctx());
    if (st == 0) {
      EXPECT_EQ(ctx()->descTop, base + 3);
      *out = readMat(ctx(), 0);
    }
    while (ctx()->descTop > base) popValues(ctx(), 1);
    return st;
  }
  Mat result(NativeFn fn, const std::vector<Mat>& operands) {
    Mat out;
    EXPECT_EQ(apply(fn, operands, &out), 0);
    return out;
  }
  // Status of fn on operands pushed by push, which must find them unchanged
  // when the status is 46.
  int statusOf(NativeFn fn, const std::function<void(EngineContext*)>& push, int n) {
    const int32_t base = ctx()->descTop;
    push(ctx());
    std::vector<uint64_t> before = snapshotTop(ctx(), n);
    int st = fn(ctx());
    if (st == ErrorWrongType) {
      EXPECT_EQ(snapshotTop(ctx(), n), before);
    }
    while (ctx()->descTop > base) popValues(ctx(), 1);
    return st;
  }
  TestHost host;
};

// ---- mtimes ----

TEST_F(MatrixNatives, ProductOfPlainMatrices) {
  expectSame(result(mtimes, {real(2, 2, {1, 2, 3, 4}), real(2, 1, {5, 6})}), real(2, 1, {17, 39}));
  // An empty side gives [] before the inner sizes are compared.
  Mat empty = result(mtimes, {real(0, 3, {}), real(5, 2, std::vector<double>(10, 1.0))});
  EXPECT_EQ(empty.rows, 0);
  EXPECT_EQ(empty.cols, 0);
  Mat out;
  const Mat ones23 = real(2, 3, std::vector<double>(6, 1.0));
  EXPECT_EQ(apply(mtimes, {ones23, ones23}, &out), ErrorIncompatibleSize);
  // A scalar operand is an element-wise product.
  expectSame(result(mtimes, {scalar(2), real(1, 2, {1, 2})}), real(1, 2, {2, 4}));
}

TEST_F(MatrixNatives, ComplexProducts) {
  // (1+i) 3 + 2 (4i) = 3 + 11i, in all four pairings of real and complex.
  expectSame(result(mtimes, {cplx(1, 2, {1, 2}, {1, 0}), cplx(2, 1, {3, 0}, {0, 4})}),
             cplx(1, 1, {3}, {11}));
  expectSame(result(mtimes, {real(1, 2, {1, 2}), cplx(2, 1, {3, 0}, {0, 4})}),
             cplx(1, 1, {3}, {8}));
  expectSame(result(mtimes, {cplx(1, 2, {1, 2}, {1, 0}), real(2, 1, {3, 4})}),
             cplx(1, 1, {11}, {3}));
  // Complex scalars multiply in place and stay complex with a zero
  // imaginary part; a real factor never meets the other's imaginary part.
  expectSame(result(mtimes, {cplx(1, 1, {1}, {2}), cplx(1, 1, {3}, {4})}), cplx(1, 1, {-5}, {10}));
  expectSame(result(mtimes, {cplx(1, 1, {2}, {1}), cplx(1, 1, {2}, {-1})}), cplx(1, 1, {5}, {0}));
  expectSame(result(mtimes, {scalar(2), cplx(1, 1, {Inf}, {3})}), cplx(1, 1, {Inf}, {6}));
}

TEST_F(MatrixNatives, ProductSumsInAscendingOrderAcrossBlocks) {
  // 1 + 1e16 rounds back to 1e16, so only the ascending order gives 0;
  // the terms sit in different cache blocks of k.
  Mat a = real(1, 130, std::vector<double>(130, 0.0));
  a.re[0] = 1;
  a.re[64] = 1e16;
  a.re[129] = -1e16;
  Mat b = real(130, 1, std::vector<double>(130, 1.0));
  EXPECT_EQ(result(mtimes, {a, b}).re[0], 0.0);

  std::mt19937 gen(7);
  Mat x = randomMatrix(gen, 37, 150, false);
  Mat y = randomMatrix(gen, 150, 300, false);
  expectSame(result(mtimes, {x, y}), naiveProduct(x, y));
}

TEST_F(MatrixNatives, ProductIsTheAscendingSumOnEveryPathAndThreadCount) {
  ProductSettingsGuard guard;
  // Room on the data stack for three 300 x 300 matrices.
  while (host.size() < (int64_t(1) << 26)) ASSERT_TRUE(host.grow(ErrorDataOverflow));
  std::mt19937 gen(19);
  Mat a = randomMatrix(gen, 37, 53, false);
  const Mat b = randomMatrix(gen, 53, 41, false);
  // A row of -0 sums to +0: every sum starts from 0.
  std::fill(a.re.begin(), a.re.begin() + 53, -0.0);
  const Mat c = randomMatrix(gen, 300, 300, false);
  const Mat d = randomMatrix(gen, 300, 300, false);
  const Mat e = randomMatrix(gen, 37, 53, true);
  const Mat f = randomMatrix(gen, 53, 41, true);
  const Mat ab = naiveProduct(a, b), cd = naiveProduct(c, d), ef = naiveComplexProduct(e, f);
  for (bool vector : {true, false})
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(testing::Message() << "vector " << vector << ", threads " << threads);
      setProductVectorPath(vector);
      setProductThreadCount(threads);
      expectSame(result(mtimes, {a, b}), ab);
      expectSame(result(mtimes, {c, d}), cd);
      expectSame(result(mtimes, {e, f}), ef);
    }
}

TEST_F(MatrixNatives, ProductOfOtherClasses) {
  // 2 * int8([1 2]) is the element-wise product: values [2 4] in the class
  // that times gives a double scalar with an int8 array.
  auto readTopClass = [&](int* size, std::vector<double>* values) {
    int d, count;
    int32_t dims[MaxArrayDims];
    bool isUnsigned;
    void* data;
    double *re, *im;
    values->clear();
    if (getIntegerArray(ctx(), 0, &d, dims, &count, size, &isUnsigned, &data) == 0) {
      for (int i = 0; i < count; i++) values->push_back(static_cast<int8_t*>(data)[i]);
    } else {
      ASSERT_EQ(getDoubleArray(ctx(), 0, &d, dims, &count, &re, &im), 0);
      *size = 0;
      values->assign(re, re + count);
    }
  };
  const int32_t base = ctx()->descTop;
  int productSize, timesSize;
  std::vector<double> product, times;
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  ASSERT_EQ(pushInt8(ctx(), 1, 2, {1, 2}), 0);
  ASSERT_EQ(mtimes(ctx()), 0);
  ASSERT_EQ(ctx()->descTop, base + 3);
  readTopClass(&productSize, &product);
  popValues(ctx(), 1);
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  ASSERT_EQ(pushInt8(ctx(), 1, 2, {1, 2}), 0);
  ASSERT_EQ(applyElementwiseArithmetic(ctx(), ArithTimes), 0);
  readTopClass(&timesSize, &times);
  popValues(ctx(), 1);
  EXPECT_EQ(product, (std::vector<double>{2, 4}));
  EXPECT_EQ(productSize, timesSize);
  EXPECT_EQ(product, times);

  auto int8Pair = [](std::vector<int8_t> x, int xr, std::vector<int8_t> y, int yr) {
    return [=](EngineContext* c) {
      pushInt8(c, xr, int(x.size()) / xr, x);
      pushInt8(c, yr, int(y.size()) / yr, y);
    };
  };
  EXPECT_EQ(statusOf(mtimes, int8Pair({1, 2}, 1, {3, 4}, 2), 2), ErrorWrongType);
  EXPECT_EQ(statusOf(mtimes, int8Pair({1, 2}, 1, {3, 4}, 1), 2), ErrorBadSize);
  EXPECT_EQ(statusOf(
                mtimes,
                [](EngineContext* c) {
                  pushSingleEye2(c);
                  pushSingleEye2(c);
                },
                2),
            ErrorBadSize);
  // A value that is not numeric at all.
  EXPECT_EQ(statusOf(
                mtimes,
                [](EngineContext* c) {
                  void* block;
                  pushRealScalar(c, 1);
                  pushTypedBlock(c, BlockKindBinary, 8, &block);
                  std::memset(block, 0, 8);
                },
                2),
            ErrorWrongType);
}

// ---- mrdivide and mldivide ----

TEST_F(MatrixNatives, DivisionBySquareMatrices) {
  expectNear(result(mldivide, {real(2, 2, {1, 2, 3, 4}), real(2, 1, {5, 6})}),
             real(2, 1, {-4, 4.5}));
  expectNear(result(mrdivide, {real(1, 2, {5, 6}), real(2, 2, {1, 3, 2, 4})}),
             real(1, 2, {-4, 4.5}));
  expectSame(result(mrdivide, {real(1, 2, {4, 6}), real(2, 2, {2, 0, 0, 3})}), real(1, 2, {2, 2}));
  // Complex dividend, divisor or both, on either side.
  expectSame(result(mrdivide, {cplx(1, 2, {0, 0}, {2, 4}), real(2, 2, {2, 0, 0, 2})}),
             cplx(1, 2, {0, 0}, {1, 2}));
  expectNear(result(mrdivide, {real(1, 2, {2, 4}), cplx(2, 2, {0, 0, 0, 0}, {2, 0, 0, 2})}),
             cplx(1, 2, {0, 0}, {-1, -2}));
  expectNear(result(mldivide, {cplx(2, 2, {0, 0, 0, 0}, {2, 0, 0, 2}), real(2, 1, {2, 4})}),
             cplx(2, 1, {0, 0}, {-1, -2}));
  expectSame(result(mldivide, {real(2, 2, {2, 0, 0, 2}), cplx(2, 1, {0, 0}, {2, 4})}),
             cplx(2, 1, {0, 0}, {1, 2}));
  // A singular divisor is no error.
  Mat singular = result(mldivide, {real(2, 2, {1, 2, 2, 4}), real(2, 1, {1, 1})});
  EXPECT_FALSE(std::isfinite(singular.re[0]) && std::isfinite(singular.re[1]));
}

TEST_F(MatrixNatives, DivisionResidualsOfRandomSystems) {
  std::mt19937 gen(3);
  for (bool complexA : {false, true})
    for (bool complexB : {false, true}) {
      Mat a = randomMatrix(gen, 6, 6, complexA);
      for (int i = 0; i < 6; i++) a.re[i * 7] += 4;  // well conditioned
      Mat b = randomMatrix(gen, 6, 3, complexB);
      Mat x = result(mldivide, {a, b});
      expectNear(result(mtimes, {a, x}), b, 1e-12);
      Mat bt = randomMatrix(gen, 3, 6, complexB);
      Mat y = result(mrdivide, {bt, a});
      expectNear(result(mtimes, {y, a}), bt, 1e-12);
    }
}

TEST_F(MatrixNatives, ScalarDivision) {
  // 1 / 2i and 2 \ 4i are complex scalars of two cells.
  expectSame(result(mrdivide, {scalar(1), cplx(1, 1, {0}, {2})}), cplx(1, 1, {0}, {-0.5}));
  expectSame(result(mldivide, {scalar(2), cplx(1, 1, {0}, {4})}), cplx(1, 1, {0}, {2}));
  // Complex scalars divide as ./ does, by Smith's method: (1 + i)/(1 - i) has
  // the real part (1 - 1)(-1/2) = -0, and no part overflows or underflows
  // where the quotient is in range.
  expectSame(result(mrdivide, {cplx(1, 1, {1}, {1}), cplx(1, 1, {1}, {-1})}),
             cplx(1, 1, {-0.0}, {1}));
  const Mat one = result(mrdivide, {cplx(1, 1, {1e300}, {1e300}), cplx(1, 1, {1e300}, {1e300})});
  EXPECT_EQ(one.re, std::vector<double>{1});
  EXPECT_EQ(one.im, std::vector<double>{0});
  for (const Mat& q : {result(mldivide, {cplx(1, 1, {1e-300}, {1e-300}), scalar(1)}),
                       result(inv, {cplx(1, 1, {1e-300}, {1e-300})})}) {
    ASSERT_TRUE(q.complex());
    EXPECT_NEAR(q.re[0] / 5e299, 1, 1e-15);
    EXPECT_NEAR(q.im[0] / -5e299, 1, 1e-15);
  }
  expectSame(result(mrdivide, {scalar(1), scalar(0)}), scalar(Inf));
  // A scalar divisor of a matrix divides element by element.
  expectSame(result(mrdivide, {real(1, 2, {2, 4}), scalar(2)}), real(1, 2, {1, 2}));
  expectSame(result(mldivide, {scalar(2), real(1, 2, {2, 4})}), real(1, 2, {1, 2}));
}

TEST_F(MatrixNatives, DivisionSizeAndTypeErrors) {
  Mat out;
  EXPECT_EQ(apply(mrdivide, {real(1, 3, {1, 2, 3}), identity(2)}, &out), ErrorIncompatibleSize);
  EXPECT_EQ(apply(mldivide, {identity(2), real(3, 1, {1, 2, 3})}, &out), ErrorIncompatibleSize);
  // An empty side passes through.
  EXPECT_EQ(apply(mrdivide, {real(0, 0, {}), identity(2)}, &out), 0);
  EXPECT_EQ(out.rows, 0);
  // Without a registered "pinv" a non-square divisor cannot be handled.
  EXPECT_EQ(apply(mrdivide, {real(1, 2, {1, 2}), real(1, 2, {1, 2})}, &out), ErrorNonSquareSize);
  EXPECT_EQ(apply(mldivide, {real(2, 1, {1, 2}), real(2, 1, {1, 2})}, &out), ErrorNonSquareSize);
  auto int8Pair = [](EngineContext* c) {
    pushInt8(c, 1, 2, {2, 4});
    pushInt8(c, 1, 2, {1, 2});
  };
  EXPECT_EQ(statusOf(mrdivide, int8Pair, 2), ErrorBadSize);
  EXPECT_EQ(statusOf(mldivide, int8Pair, 2), ErrorBadSize);
}

// A "pinv" for vectors only: v' / (v v'). It can be told to fail once with
// an overflow after pushing a stray value.
struct PinvProbe {
  int calls = 0;
  bool failFirst = false;
};

int vectorPinv(EngineContext* ctx, int nargin, int nargout, void* data) {
  auto* probe = static_cast<PinvProbe*>(data);
  if (nargin != 1 || nargout != 1) return ErrorIllegal;
  if (++probe->calls == 1 && probe->failFirst) {
    pushRealScalar(ctx, 7);
    return ErrorDataOverflow;
  }
  int rows, cols;
  double *v, *out;
  if (getDoubleMatrix(ctx, 0, &rows, &cols, &v, nullptr) != 0) return ErrorWrongType;
  double norm = 0;
  for (int i = 0; i < rows * cols; i++) norm += v[i] * v[i];
  int st = pushDoubleMatrix(ctx, cols, rows, &out, nullptr);
  if (st) return st;
  for (int i = 0; i < rows * cols; i++) out[i] = v[i] / norm;
  dropValuesBelowTop(ctx, 1, 1);
  return 0;
}

TEST_F(MatrixNatives, NonSquareDivisionGoesThroughPinv) {
  PinvProbe probe;
  const BuiltinRecord table[] = {
      {reinterpret_cast<void*>(&vectorPinv), reinterpret_cast<intptr_t>(&probe), 0, "pinv", 1, 2, 1,
       1},
      {nullptr, 0, 0, "", 0, 0, 0, 0},
  };
  ASSERT_EQ(host.registerTable(table), 0);
  expectNear(result(mrdivide, {real(1, 2, {1, 2}), real(1, 2, {1, 2})}), scalar(1));
  expectNear(result(mldivide, {real(2, 1, {1, 2}), real(2, 1, {1, 2})}), scalar(1));
  EXPECT_EQ(probe.calls, 2);

  // A failing pinv leaves both operands as they were, so the retry after
  // growth gives the same result.
  probe = PinvProbe{0, true};
  const int32_t base = ctx()->descTop;
  ASSERT_EQ(pushMat(ctx(), real(1, 2, {3, 6})), 0);
  ASSERT_EQ(pushMat(ctx(), real(1, 2, {1, 2})), 0);
  const std::vector<uint64_t> before = snapshotTop(ctx(), 2);
  EXPECT_EQ(mrdivide(ctx()), ErrorDataOverflow);
  EXPECT_EQ(ctx()->descTop, base + 6);
  EXPECT_EQ(snapshotTop(ctx(), 2), before);
  ASSERT_EQ(mrdivide(ctx()), 0);
  EXPECT_EQ(ctx()->descTop, base + 3);
  expectNear(readMat(ctx(), 0), scalar(3));
  popValues(ctx(), 1);
}

// ---- inv and det ----

TEST_F(MatrixNatives, InverseAndDeterminant) {
  Mat singular = result(inv, {real(2, 2, {1, 2, 2, 4})});
  bool nonFinite = false;
  for (double v : singular.re) nonFinite = nonFinite || !std::isfinite(v);
  EXPECT_TRUE(nonFinite);
  expectSame(result(det, {real(2, 2, {1, 2, 3, 4})}), scalar(-2));
  expectSame(result(det, {real(0, 0, {})}), scalar(1));
  expectSame(result(det, {real(2, 2, {1, 2, -1, 3})}), scalar(5));
  expectSame(result(det, {real(2, 2, {0, 1, 1, 0})}), scalar(-1));
  // The product of the pivots carries its sign: -1 * 2 * 0.
  expectSame(result(det, {real(2, 2, {1, 2, 2, 4})}), scalar(-0.0));
  // A complex determinant with a zero imaginary part is pushed real; a
  // complex 1 x 1 stays as it is.
  expectSame(result(det, {cplx(2, 2, {0, 0, 0, 0}, {1, 0, 0, 1})}), scalar(-1));
  expectSame(result(det, {cplx(2, 2, {1, 0, 0, 1}, {1, 0, 0, 0})}), cplx(1, 1, {1}, {1}));
  expectSame(result(det, {cplx(1, 1, {3}, {0})}), cplx(1, 1, {3}, {0}));

  Mat out;
  const Mat ones23 = real(2, 3, std::vector<double>(6, 1.0));
  EXPECT_EQ(apply(det, {ones23}, &out), ErrorIncompatibleSize);
  EXPECT_EQ(apply(inv, {ones23}, &out), ErrorNonSquareSize);
  EXPECT_EQ(statusOf(
                inv, [](EngineContext* c) { pushInt8(c, 1, 1, {2}); }, 1),
            ErrorWrongType);
  EXPECT_EQ(statusOf(
                det, [](EngineContext* c) { pushInt8(c, 1, 1, {2}); }, 1),
            ErrorWrongType);

  Mat empty = result(inv, {real(0, 0, {})});
  EXPECT_EQ(empty.rows, 0);
  expectSame(result(inv, {scalar(4)}), scalar(0.25));
  expectSame(result(inv, {cplx(1, 1, {1}, {1})}), cplx(1, 1, {0.5}, {-0.5}));

  std::mt19937 gen(11);
  for (bool complex : {false, true}) {
    Mat a = randomMatrix(gen, 5, 5, complex);
    Mat eye = identity(5);
    if (complex) eye.im.assign(25, 0.0);
    expectNear(result(mtimes, {a, result(inv, {a})}), eye, 1e-12);
  }
}

// ---- mpower ----

TEST_F(MatrixNatives, MatrixPower) {
  const Mat a = real(2, 2, {1, 1, 0, 1});
  expectSame(result(mpower, {a, scalar(3)}), real(2, 2, {1, 3, 0, 1}));
  expectSame(result(mpower, {a, scalar(-1)}), real(2, 2, {1, -1, 0, 1}));
  expectSame(result(mpower, {a, scalar(0)}), identity(2));
  expectSame(result(mpower, {a, scalar(1)}), a);
  expectSame(result(mpower, {a, scalar(1023)}), real(2, 2, {1, 1023, 0, 1}));
  expectSame(result(mpower, {a, scalar(-6)}), real(2, 2, {1, -6, 0, 1}));
  // A complex matrix to the power 0 gives the real identity.
  expectSame(result(mpower, {cplx(2, 2, {0, 0, 0, 0}, {1, 0, 0, 1}), scalar(0)}), identity(2));
  expectSame(result(mpower, {cplx(2, 2, {0, 0, 0, 0}, {1, 0, 0, 1}), scalar(2)}),
             cplx(2, 2, {-1, 0, 0, -1}, {0, 0, 0, 0}));

  // Square-and-multiply agrees with repeated products.
  std::mt19937 gen(5);
  for (bool complex : {false, true}) {
    Mat x = randomMatrix(gen, 4, 4, complex);
    Mat want = x;
    for (int i = 1; i < 11; i++) want = result(mtimes, {want, x});
    expectNear(result(mpower, {x, scalar(11)}), want, 1e-10);
  }

  Mat out;
  EXPECT_EQ(apply(mpower, {a, scalar(0.5)}, &out), ErrorNotSupported);
  EXPECT_EQ(apply(mpower, {a, scalar(1024)}, &out), ErrorNotSupported);
  EXPECT_EQ(apply(mpower, {a, cplx(1, 1, {2}, {1})}, &out), ErrorNotSupported);
  EXPECT_EQ(apply(mpower, {a, a}, &out), ErrorNotSupported);
  EXPECT_EQ(apply(mpower, {a, scalar(NaN)}, &out), ErrorNotSupported);
  EXPECT_EQ(apply(mpower, {real(1, 2, {1, 2}), scalar(2)}, &out), ErrorNonSquareSize);
  EXPECT_EQ(apply(mpower, {real(0, 0, {}), scalar(5)}, &out), 0);
  EXPECT_EQ(out.rows, 0);
  EXPECT_EQ(apply(mpower, {scalar(3), real(0, 0, {})}, &out), 0);
  EXPECT_EQ(out.rows, 0);
  EXPECT_EQ(apply(mpower, {scalar(2), real(1, 2, {1, 2})}, &out), ErrorNonSquareSize);
}

TEST_F(MatrixNatives, ScalarToMatrixPower) {
  const double l2 = std::log(2.0);
  expectNear(result(mpower, {scalar(2), identity(2)}), real(2, 2, {2, 0, 0, 2}), 1e-15);
  expectNear(result(mpower, {scalar(2), real(2, 2, {0, 1, 0, 0})}), real(2, 2, {1, l2, 0, 1}),
             1e-15);
  // A negative real base takes the real logarithm: all NaN.
  const Mat nan = result(mpower, {scalar(-2), identity(2)});
  EXPECT_TRUE(nan.im.empty());
  for (double x : nan.re) EXPECT_TRUE(std::isnan(x));
  // A complex base makes a real exponent complex; a real base with a
  // complex exponent gives a complex result.
  expectNear(result(mpower, {cplx(1, 1, {0}, {1}), identity(2)}),
             cplx(2, 2, {0, 0, 0, 0}, {1, 0, 0, 1}), 1e-15);
  expectNear(result(mpower, {scalar(std::exp(1.0)), cplx(2, 2, {0, 0, 0, 0}, {1, 0, 0, 1})}),
             cplx(2, 2, {std::cos(1.0), 0, 0, std::cos(1.0)}, {std::sin(1.0), 0, 0, std::sin(1.0)}),
             1e-15);
}

TEST_F(MatrixNatives, ScalarPower) {
  expectSame(result(mpower, {scalar(-2), scalar(3)}), scalar(-8));
  expectSame(result(mpower, {scalar(-3), scalar(2)}), scalar(9));
  expectSame(result(mpower, {scalar(2), scalar(0.5)}), scalar(std::sqrt(2.0)));
  Mat root = result(mpower, {scalar(-8), scalar(1.0 / 3)});
  expectNear(root, cplx(1, 1, {1}, {std::sqrt(3.0)}), 1e-12);
  // A complex power whose imaginary part vanishes is pushed real.
  expectSame(result(mpower, {cplx(1, 1, {4}, {0}), scalar(0.5)}), scalar(2));
}

// ---- overflow and retry ----

// Runs fn on the operands in blocks of increasing size, each first just
// large enough to hold the operands, with grow-and-retry: the native meets
// its overflows at different steps, must leave its operands intact each
// time, and must give want in the end. Stops at the first block in which the
// native needs no growth; returns the number of runs that overflowed.
int expectSameAfterOverflows(NativeFn fn, const std::vector<Mat>& operands, const Mat& want) {
  int overflowed = 0;
  for (int64_t area = EngineMinimumAreaBytes;; area += area / 8) {
    TestHost host(area, false);
    host.maxSize = host.size();
    const int32_t base = host.ctx()->descTop;
    int st = 0;
    for (const Mat& m : operands)
      if (st == 0) st = pushMat(host.ctx(), m);
    if (st != 0) continue;
    host.maxSize = int64_t(1) << 30;
    const int64_t before = host.size();
    EXPECT_EQ(host.run(fn), 0);
    EXPECT_EQ(host.ctx()->descTop, base + 3);
    if (host.ctx()->descTop != base + 3) break;
    expectSame(readMat(host.ctx(), 0), want);
    if (host.size() == before) break;
    overflowed++;
  }
  return overflowed;
}

TEST_F(MatrixNatives, RetryAfterOverflowGivesTheSameResult) {
  std::mt19937 gen(9);
  for (int n : {8, 14, 40}) {
    for (bool complex : {false, true}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " complex=" << complex);
      Mat a = randomMatrix(gen, n, n, complex);
      Mat b = randomMatrix(gen, n, 2, !complex);
      Mat bt = randomMatrix(gen, 2, n, !complex);
      const Mat two = scalar(2), twoI = cplx(1, 1, {2}, {1});
      auto expmNative = [](EngineContext* c) { return expm(c, 1, 1, nullptr); };
      const int overflows[10] = {
          expectSameAfterOverflows(inv, {a}, result(inv, {a})),
          expectSameAfterOverflows(det, {a}, result(det, {a})),
          expectSameAfterOverflows(mldivide, {a, b}, result(mldivide, {a, b})),
          expectSameAfterOverflows(mrdivide, {bt, a}, result(mrdivide, {bt, a})),
          expectSameAfterOverflows(mtimes, {a, b}, result(mtimes, {a, b})),
          expectSameAfterOverflows(mpower, {a, scalar(-3)}, result(mpower, {a, scalar(-3)})),
          expectSameAfterOverflows(mpower, {a, scalar(5)}, result(mpower, {a, scalar(5)})),
          expectSameAfterOverflows(mpower, {two, a}, result(mpower, {two, a})),
          expectSameAfterOverflows(mpower, {twoI, a}, result(mpower, {twoI, a})),
          expectSameAfterOverflows(expmNative, {a}, result(expmNative, {a}))};
      // The natives that push a result or take work space met overflows;
      // the others need only the pivot order (tested below).
      for (int i : {0, 4, 5, 6, 7, 8, 9}) EXPECT_GT(overflows[i], 0) << i;
    }
  }
}

// With fewer than n free words above the descriptor stack's top there is no
// room for the pivot order: 1, with the operands as they were.
TEST_F(MatrixNatives, PivotOrderNeedsRoomAboveTheDescriptorStack) {
  const int n = 20;
  std::mt19937 gen(13);
  const Mat a = randomMatrix(gen, n, n, false);
  const Mat b = randomMatrix(gen, n, 1, false);
  const Mat bt = randomMatrix(gen, 1, n, false);
  struct Case {
    NativeFn fn;
    std::vector<Mat> operands;
    int reserved;  // descriptor words the native pushes before the order
  };
  const Case cases[] = {
      {det, {a}, 0}, {inv, {a}, 3}, {mldivide, {a, b}, 0}, {mrdivide, {bt, a}, 0}};
  for (const Case& c : cases) {
    const int32_t base = ctx()->descTop;
    const int words = 3 * int(c.operands.size()) + c.reserved;
    // Leave n - 1 words free above the operands (and the native's push).
    while (ctx()->descCapacity - ctx()->descTop - words >= n) ASSERT_EQ(pushEmptyMatrix(ctx()), 0);
    for (const Mat& m : c.operands) ASSERT_EQ(pushMat(ctx(), m), 0);
    const int count = int(c.operands.size());
    const std::vector<uint64_t> before = snapshotTop(ctx(), count);
    EXPECT_EQ(c.fn(ctx()), ErrorStackOverflow);
    EXPECT_EQ(snapshotTop(ctx(), count), before);
    // Two empty values fewer leave room.
    popValues(ctx(), count + 2);
    for (const Mat& m : c.operands) ASSERT_EQ(pushMat(ctx(), m), 0);
    EXPECT_EQ(c.fn(ctx()), 0);
    while (ctx()->descTop > base) popValues(ctx(), 1);
  }
}

}  // namespace matrix_test
