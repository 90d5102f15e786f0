/*
 * Exercises the array-creating natives and the small ones beside them by pushing arguments onto an
 * engine value stack, calling the native directly and comparing the status, class, dimensions and
 * elements of what it leaves. A successful call replaces its arguments with one result, which the
 * fixture's helper reads and pops so that the next case starts from an empty stack. A failed call
 * leaves its arguments in place, so the error cases pop them by hand. Calls that may need a larger
 * block go through the host's run, which grows the block and calls again.
 */
#include "engine/natives/create.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/create_sizes.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace create_test {

using namespace natives;

// Each test gets its own host and so its own stack. The starting size of 1 << 16 = 65536 lets most
// tests call a native directly without handling growth.
class Create : public ::testing::Test {
 protected:
  Create() : host(1 << 16) {}
  EngineContext* ctx() { return host.ctx(); }
  // An ASSERT in a helper returns only from the helper. The test goes on after a failed push, so a
  // later mismatch may just be a consequence of the first one.
  void num(double x) { ASSERT_EQ(pushRealScalar(ctx(), x), 0); }
  void row(const Reals& xs) { ASSERT_EQ(pushRow(ctx(), "double", xs), 0); }
  void text(const char* s) { ASSERT_EQ(pushText(ctx(), s), 0); }
  void int8Scalar(int8_t x) { ASSERT_EQ(pushScalar(ctx(), "int8", x), 0); }
  // Runs a native on the arguments pushed so far; on success the stack holds
  // the result alone.
  int call(int status, Value* out = nullptr) {
    if (status == 0) {
      // descTop is 3 when exactly one value is on the stack. Any other number means that the
      // native left arguments behind, took too many, or that an earlier case did not clean up.
      EXPECT_EQ(ctx()->descTop, 3);
      // The value is copied out before the pop, while its descriptor is still on the stack. On a
      // nonzero status nothing is read or popped, and out keeps its previous contents.
      if (out) *out = readValue(ctx());
      popValues(ctx(), 1);
    }
    return status;
  }
  TestHost host;
};

// ---- sizes ----

TEST_F(Create, SizeArgumentsGiveTheDimensions) {
  struct Case {
    const char* name;
    std::vector<Reals> args;  // each pushed as a row
    Dims dims;
  };
  // Sizes are truncated towards zero, so 2.7 gives 2 and 3.9 gives 3. A single size n means n x n,
  // no elements at all means 1 x 1, and a trailing dimension of 1 past the second is dropped, so
  // [2 3 1] becomes 2 x 3.
  const Case cases[] = {
      {"zeros(3)", {{3}}, {3, 3}},
      {"zeros([3]), the same 1 x 1 value as 3", {{3}}, {3, 3}},
      {"zeros([3 1]) is a column", {{3, 1}}, {3, 1}},
      {"zeros(2.7)", {{2.7}}, {2, 2}},
      {"zeros([])", {{}}, {1, 1}},
      {"zeros(2, 3.9)", {{2}, {3.9}}, {2, 3}},
      {"zeros(16384, 1)", {{16384}, {1}}, {16384, 1}},
      {"zeros(2, 3, 4)", {{2}, {3}, {4}}, {2, 3, 4}},
      {"zeros([2 3 1])", {{2, 3, 1}}, {2, 3}},
  };
  for (const Case& c : cases) {
    for (const Reals& a : c.args) row(a);
    Value v;
    int n = int(c.args.size());
    // 16384 doubles take 131072 bytes, more than the block starts with, so this call goes through
    // run. The lambda may be called more than once and must depend only on n and the stack.
    ASSERT_EQ(call(host.run([n](EngineContext* x) { return createFilledArray(x, 'z', n); }), &v), 0)
        << c.name;
    EXPECT_EQ(v.cls, "double") << c.name;
    EXPECT_EQ(v.dims, c.dims) << c.name;
    int64_t elements = 1;
    for (int32_t d : c.dims) elements *= d;
    // Comparing with a vector of the expected length checks the element count as well as the
    // zeros; 2 x 3 x 4 must give 24 of them.
    EXPECT_EQ(v.re, Reals(size_t(elements), 0.0)) << c.name;
  }
}

TEST_F(Create, OneDimensionSizeListIsAColumnExceptForCells) {
  // A size list of one dimension n: the double pusher makes n x 1, the cell
  // pusher n x n. (An argument [3] is the same 1 x 1 value as 3, so through
  // the native both give 3 x 3 by the scalar rule.)
  SizeList s{};
  // The list is filled by hand to reach the pushers without the native's scalar rule. count has to
  // agree with dims, here 3 for the single dimension 3.
  s.d = 1;
  s.dims[0] = 3;
  s.count = 3;
  void* data;
  ASSERT_EQ(pushArrayOfClass(ctx(), s, ElementSizeDouble, false, &data), 0);
  EXPECT_EQ(readValue(ctx()).dims, (Dims{3, 1}));
  popValues(ctx(), 1);
  ASSERT_EQ(pushCellArray(ctx(), s.d, s.dims), 0);
  int d = 0;
  int32_t dims[MaxArrayDims];
  ASSERT_EQ(getCellShape(ctx(), 0, &d, dims, nullptr, nullptr), 0);
  EXPECT_EQ(Dims(dims, dims + d), (Dims{3, 3}));
  popValues(ctx(), 1);
}

// One size that truncates to zero or less collapses the whole result to 0 x 0, so zeros(2, 0) is
// not 2 x 0. The class differs by selector: zeros falls back to double even when int8 is named,
// while ones keeps int8.
TEST_F(Create, NonPositiveSizesGiveTheEmptyResult) {
  struct Case {
    const char* name;
    int selector;
    std::vector<Reals> args;
    const char* className;  // pushed last when set
    const char* cls;
    Dims dims;
  };
  const Case cases[] = {
      {"zeros(0.5)", 'z', {{0.5}}, nullptr, "double", {0, 0}},
      {"zeros(-1)", 'z', {{-1}}, nullptr, "double", {0, 0}},
      {"zeros(2, 0)", 'z', {{2}, {0}}, nullptr, "double", {0, 0}},
      {"zeros(0, 'int8')", 'z', {{0}}, "int8", "double", {0, 0}},
      {"zeros([2 0.5])", 'z', {{2, 0.5}}, nullptr, "double", {0, 0}},
      {"ones(2, 0.5, 'int8')", 'o', {{2}, {0.5}}, "int8", "int8", {0, 0}},
      {"cell(0)", 'c', {{0}}, nullptr, "cell", {0, 0}},
  };
  for (const Case& c : cases) {
    for (const Reals& a : c.args) row(a);
    int n = int(c.args.size());
    if (c.className) {
      text(c.className);
      // The class name is an argument like the sizes and must be counted, or the native would not
      // look at the whole list.
      n++;
    }
    Value v;
    ASSERT_EQ(call(createFilledArray(ctx(), c.selector, n), &v), 0) << c.name;
    EXPECT_EQ(v.cls, c.cls) << c.name;
    EXPECT_EQ(v.dims, c.dims) << c.name;
  }
}

TEST_F(Create, SizeErrors) {
  struct Case {
    const char* name;
    std::vector<Reals> args;
    int status;
  };
  Reals seventeen(17, 1.0);
  Reals seventeenWithZero = seventeen;
  seventeenWithZero[3] = 0;
  // 16384 x 16384 is 2^28 elements, or 2^31 bytes as doubles, one more than an int32 can hold.
  // 1e10 and Inf do not fit an int32 even as a single dimension. A vector is accepted only as the
  // sole size argument, so [1 2] after 2 gives 104 instead.
  const Case cases[] = {
      {"zeros(16384)", {{16384}}, 109},       {"zeros(100000, 100000)", {{100000}, {100000}}, 109},
      {"zeros(1e10, 1)", {{1e10}, {1}}, 109}, {"zeros(Inf, 1)", {{Inf}, {1}}, 109},
      {"zeros(17 ones)", {seventeen}, 109},   {"zeros(2, [1 2])", {{2}, {1, 2}}, 104},
  };
  for (const Case& c : cases) {
    for (const Reals& a : c.args) row(a);
    int n = int(c.args.size());
    EXPECT_EQ(createFilledArray(ctx(), 'z', n), c.status) << c.name;
    popValues(ctx(), n);
  }
  // zeros tests positivity before the 16-element limit, true the other way.
  row(seventeenWithZero);
  Value v;
  ASSERT_EQ(call(createFilledArray(ctx(), 'z', 1), &v), 0);
  EXPECT_EQ(v.dims, (Dims{0, 0}));
  row(seventeenWithZero);
  EXPECT_EQ(createLogicalFilledArray(ctx(), 't', 1), 109);
}

TEST_F(Create, WrongKindsGive46WithTheArgumentsUnchanged) {
  // A char size before a class name, a cell size, a class name for cell.
  num(2);
  text("x");
  text("int8");
  // Both counters are compared, since a native could restore the descriptors and still leave data
  // allocated. Equal values show that the kinds are checked before anything on the stack is
  // changed.
  int32_t before = ctx()->descTop, used = ctx()->dataUsed;
  EXPECT_EQ(createFilledArray(ctx(), 'z', 3), 46);
  EXPECT_EQ(ctx()->descTop, before);
  EXPECT_EQ(ctx()->dataUsed, used);
  popValues(ctx(), 3);

  num(2);
  text("int8");
  EXPECT_EQ(createFilledArray(ctx(), 'c', 2), 46);
  popValues(ctx(), 2);

  ASSERT_EQ(pushCellArray(ctx(), 0, nullptr), 0);
  EXPECT_EQ(createLogicalFilledArray(ctx(), 't', 1), 46);
  popValues(ctx(), 1);

  // A complex scalar among several sizes is no size either.
  num(2);
  ASSERT_EQ(pushComplexScalar(ctx(), 2, 1), 0);
  EXPECT_EQ(createFilledArray(ctx(), 'o', 2), 46);
  popValues(ctx(), 2);
}

// ---- classes and fills ----

TEST_F(Create, ClassNamesChooseTheClass) {
  Value v;
  num(2);
  text("uint16");
  ASSERT_EQ(call(createFilledArray(ctx(), 'o', 2), &v), 0);
  EXPECT_EQ(v.cls, "uint16");
  EXPECT_EQ(v.dims, (Dims{2, 2}));
  EXPECT_EQ(v.re, Reals(4, 1.0));

  num(2);
  num(3);
  text("single");
  ASSERT_EQ(call(createFilledArray(ctx(), 'e', 3), &v), 0);
  EXPECT_EQ(v.cls, "single");
  // Elements are listed row by row: 1 0 0, then 0 1 0. Read by columns the same list would be
  // wrong for a 2 x 3 identity.
  EXPECT_EQ(v.re, (Reals{1, 0, 0, 0, 1, 0}));

  // With a class name and no size the result is a single element of that class.
  text("int64");
  ASSERT_EQ(call(createFilledArray(ctx(), 'z', 1), &v), 0);
  EXPECT_EQ(v.cls, "int64");
  EXPECT_EQ(v.dims, (Dims{1, 1}));

  // Names are case-sensitive.
  num(2);
  text("Int8");
  EXPECT_EQ(createFilledArray(ctx(), 'z', 2), 108);
  popValues(ctx(), 2);
}

TEST_F(Create, EyeSetsTheMainDiagonal) {
  Value v;
  num(2);
  num(3);
  ASSERT_EQ(call(createFilledArray(ctx(), 'e', 2), &v), 0);
  EXPECT_EQ(v.dims, (Dims{2, 3}));
  // Row by row, the diagonal elements lie cols + 1 apart: 0 and 4 for 2 x 3, and 0 and 3 for the 3
  // x 2 case below.
  EXPECT_EQ(v.re, (Reals{1, 0, 0, 0, 1, 0}));

  num(3);
  num(2);
  ASSERT_EQ(call(createFilledArray(ctx(), 'e', 2), &v), 0);
  EXPECT_EQ(v.re, (Reals{1, 0, 0, 1, 0, 0}));

  // A one-element size vector: the diagonal of the n x 1 column.
  row({3, 1});
  popValues(ctx(), 1);
  double* re;
  ASSERT_EQ(pushDoubleMatrix(ctx(), 1, 1, &re, nullptr), 0);
  re[0] = 3;
  ASSERT_EQ(call(createFilledArray(ctx(), 'e', 1), &v), 0);
  EXPECT_EQ(v.dims, (Dims{3, 3}));

  num(2);
  num(2);
  num(2);
  // A third size is refused with 21 although zeros and ones accept it, because the diagonal is
  // defined for two dimensions.
  EXPECT_EQ(createFilledArray(ctx(), 'e', 3), 21);
  popValues(ctx(), 3);
}

TEST_F(Create, OnesFillsNdArraysInEveryClass) {
  // The classes cover element widths of 8, 4 and 1 bytes, so a fill that used the wrong width
  // would show up among the 12 elements.
  for (const char* cls : {"double", "single", "int8", "uint32", "int64"}) {
    row({2, 3, 2});
    text(cls);
    Value v;
    ASSERT_EQ(call(createFilledArray(ctx(), 'o', 2), &v), 0) << cls;
    EXPECT_EQ(v.cls, cls);
    EXPECT_EQ(v.dims, (Dims{2, 3, 2}));
    EXPECT_EQ(v.re, Reals(12, 1.0)) << cls;
  }
}

TEST_F(Create, CellArraysHaveEmptyElements) {
  num(3);
  // The result has to stay on the stack for getCellShape to inspect, so this does not go through
  // call, which would pop it.
  ASSERT_EQ(createFilledArray(ctx(), 'c', 1), 0);
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  ASSERT_EQ(getCellShape(ctx(), 0, &d, dims, &count, nullptr), 0);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(Dims(dims, dims + d), (Dims{3, 3}));
  popValues(ctx(), 1);
}

TEST_F(Create, LogicalArrays) {
  Value v;
  num(2);
  num(3);
  ASSERT_EQ(call(createLogicalFilledArray(ctx(), 't', 2), &v), 0);
  EXPECT_EQ(v.cls, "logical");
  EXPECT_EQ(v.re, Reals(6, 1.0));
  // Without arguments the result is one logical element, here false.
  ASSERT_EQ(call(createLogicalFilledArray(ctx(), 'f', 0), &v), 0);
  EXPECT_EQ(v.re, Reals{0});
  // Unlike zeros, the logical native keeps its class when the size is zero.
  num(0);
  ASSERT_EQ(call(createLogicalFilledArray(ctx(), 't', 1), &v), 0);
  EXPECT_EQ(v.cls, "logical");
  EXPECT_EQ(v.dims, (Dims{0, 0}));
}

TEST_F(Create, FullStacksLeaveTheArgumentsForTheRetry) {
  // From the smallest block the array does not fit; each retry after growth
  // finds the arguments as they were and the result is complete.
  TestHost small;
  EngineContext* c = small.ctx();
  ASSERT_EQ(pushRealScalar(c, 300), 0);
  ASSERT_EQ(pushRealScalar(c, 7), 0);
  ASSERT_EQ(pushByteString(c, -1, "int16"), 0);
  // The result needs 300 x 7 = 2100 int16 elements, or 4200 bytes.
  ASSERT_EQ(small.run([](EngineContext* x) { return createFilledArray(x, 'e', 3); }), 0);
  // A block larger than the minimum proves that growth took place; without it the test would pass
  // without ever retrying.
  EXPECT_GT(small.size(), int64_t(getEngineContextHeaderSize()) + EngineMinimumAreaBytes);
  // The assignment is the point of this line: growth can move the block, so the pointer taken
  // before run must not be used again.
  EXPECT_EQ(c = small.ctx(), small.ctx());
  EXPECT_EQ(c->descTop, 3);
  Value v = readValue(c);
  EXPECT_EQ(v.cls, "int16");
  EXPECT_EQ(v.dims, (Dims{300, 7}));
  double sum = 0;
  for (double x : v.re) sum += x;
  // A 300 x 7 identity has min(300, 7) = 7 ones. The second one is in row 1, column 1, at index 1
  // * 7 + 1 = 8.
  EXPECT_EQ(sum, 7);
  EXPECT_EQ(v.re[8], 1);
}

TEST_F(Create, IntegerArraysPastThePusherLimitAreTooLarge) {
  // 20000 x 20000 int8 elements fit the element-count limit but no integer
  // array: growing the block could never help.
  num(20000);
  num(20000);
  text("int8");
  // 20000 x 20000 is 4e8 elements, which still fits an int32. The answer must be the final error
  // 109 and not a request for more room, or a caller that grows and retries would do so for
  // nothing.
  EXPECT_EQ(createFilledArray(ctx(), 'z', 3), 109);
  popValues(ctx(), 3);
  num(20000);
  num(20000);
  EXPECT_EQ(createLogicalFilledArray(ctx(), 't', 2), 109);
  popValues(ctx(), 2);
}

// ---- special values ----

TEST_F(Create, SpecialValues) {
  struct Case {
    int selector;
    double value;
    float single;
  };
  // Infinity, the smallest normal number and the largest finite number, each in both precisions.
  // The single limits are separate constants because narrowing the double ones would give 0 and
  // infinity.
  const Case cases[] = {
      {'i', Inf, INFINITY},
      {'m', 2.2250738585072014e-308, 1.1754943508222875e-38f},
      {'M', 1.7976931348623157e308, 3.4028234663852886e38f},
  };
  for (const Case& c : cases) {
    Value v;
    ASSERT_EQ(call(createSpecialValueArray(ctx(), c.selector, 0), &v), 0);
    EXPECT_EQ(v.re, Reals{c.value});
    text("single");
    ASSERT_EQ(call(createSpecialValueArray(ctx(), c.selector, 1), &v), 0);
    EXPECT_EQ(v.cls, "single");
    // Elements are read back as doubles, so the expected float is widened the same way; float to
    // double is exact.
    EXPECT_EQ(v.re, Reals{double(c.single)});
    num(2);
    text("double");
    ASSERT_EQ(call(createSpecialValueArray(ctx(), c.selector, 2), &v), 0);
    EXPECT_EQ(v.re, Reals(4, c.value));
  }
  Value v;
  num(2);
  ASSERT_EQ(call(createSpecialValueArray(ctx(), 'n', 1), &v), 0);
  // NaN is unequal to itself, so comparing vectors could never succeed here.
  for (double x : v.re) EXPECT_TRUE(std::isnan(x));
  // An unknown selector gives 12. No argument was pushed, so there is nothing to pop.
  EXPECT_EQ(createSpecialValueArray(ctx(), 'x', 0), 12);
}

TEST_F(Create, SpecialValueSizesAndClasses) {
  Value v;
  num(2);
  text("single");
  ASSERT_EQ(call(createSpecialValueArray(ctx(), 'i', 2), &v), 0);
  EXPECT_EQ(v.cls, "single");
  EXPECT_EQ(v.dims, (Dims{2, 2}));
  EXPECT_EQ(v.re, Reals(4, Inf));

  num(0);
  ASSERT_EQ(call(createSpecialValueArray(ctx(), 'i', 1), &v), 0);
  EXPECT_EQ(v.cls, "double");
  EXPECT_EQ(v.dims, (Dims{0, 0}));

  // The named class survives a zero size here, where zeros would return double.
  num(0);
  text("single");
  ASSERT_EQ(call(createSpecialValueArray(ctx(), 'i', 2), &v), 0);
  EXPECT_EQ(v.cls, "single");
  EXPECT_EQ(v.dims, (Dims{0, 0}));

  num(2);
  text("int8");
  // Only floating-point classes can hold these values, so int8, a valid class for zeros and ones,
  // gives 108.
  EXPECT_EQ(createSpecialValueArray(ctx(), 'n', 2), 108);
  popValues(ctx(), 2);
  // The accessors' answer is passed on.
  text("x");
  num(2);
  EXPECT_EQ(createSpecialValueArray(ctx(), 'i', 2), 45);
  popValues(ctx(), 2);
}

TEST_F(Create, Eps) {
  struct Case {
    double x;
    double spacing;
  };
  // The result is the gap to the next number of the same exponent, with the sign of the argument.
  // 1000 lies between 2^9 and 2^10, so its gap is 2^(9 - 52) = 2^-43. Zero and subnormal numbers
  // share the smallest gap, 2^-1074.
  const Case cases[] = {
      {1, 2.220446049250313e-16},   {1000, 1.1368683772161603e-13},    {-1, -2.220446049250313e-16},
      {0, 4.9406564584124654e-324}, {1e-310, 4.9406564584124654e-324}, {1.5, 2.220446049250313e-16},
  };
  for (const Case& c : cases) {
    num(c.x);
    Value v;
    ASSERT_EQ(call(eps(ctx(), 1), &v), 0) << c.x;
    EXPECT_EQ(v.re, Reals{c.spacing}) << c.x;
  }
  Value v;
  num(Inf);
  ASSERT_EQ(call(eps(ctx(), 1), &v), 0);
  EXPECT_TRUE(std::isnan(v.re[0]));

  ASSERT_EQ(call(eps(ctx(), 0), &v), 0);
  EXPECT_EQ(v.re, Reals{0x1p-52});
  // A char argument is taken as a class name and gives the spacing at 1 in that class: 2^-52 for
  // double, 2^-23 for single.
  text("double");
  ASSERT_EQ(call(eps(ctx(), 1), &v), 0);
  EXPECT_EQ(v.re, Reals{0x1p-52});
  text("single");
  ASSERT_EQ(call(eps(ctx(), 1), &v), 0);
  EXPECT_EQ(v.cls, "single");
  EXPECT_EQ(v.re, Reals{0x1p-23});

  // A complex argument keeps its real part; single arrays stay single.
  ASSERT_EQ(pushComplexScalar(ctx(), 1000, 5), 0);
  ASSERT_EQ(call(eps(ctx(), 1), &v), 0);
  EXPECT_EQ(v.re, Reals{1.1368683772161603e-13});
  EXPECT_TRUE(v.im.empty());
  text("single");
  // The single value is left on the stack to become the argument of eps. It is 2^-126, the
  // smallest normal single, whose gap is 2^(-126 - 23) = 2^-149.
  ASSERT_EQ(createSpecialValueArray(ctx(), 'm', 1), 0);
  ASSERT_EQ(call(eps(ctx(), 1), &v), 0);
  EXPECT_EQ(v.cls, "single");
  EXPECT_EQ(v.re, Reals{0x1p-149});

  int8Scalar(1);
  EXPECT_EQ(eps(ctx(), 1), 45);
  popValues(ctx(), 1);
  text("half");
  EXPECT_EQ(eps(ctx(), 1), 108);
  popValues(ctx(), 1);
}

// ---- complex, imag, isempty, integer literals ----

TEST_F(Create, ComplexJoinsRealParts) {
  Value v;
  row({1, 2});
  // A scalar on either side is repeated to the other side's shape, so 3 supplies both imaginary
  // parts.
  num(3);
  ASSERT_EQ(call(complex(ctx()), &v), 0);
  EXPECT_EQ(v.re, (Reals{1, 2}));
  EXPECT_EQ(v.im, (Reals{3, 3}));

  // Only the real part of each argument is used: the 9 is dropped and 4 is repeated over the row.
  ASSERT_EQ(pushComplexScalar(ctx(), 4, 9), 0);
  row({5, 6});
  ASSERT_EQ(call(complex(ctx()), &v), 0);
  EXPECT_EQ(v.re, (Reals{4, 4}));
  EXPECT_EQ(v.im, (Reals{5, 6}));

  row({1, 2});
  row({1, 2, 3});
  // Two non-scalar arguments must agree in shape; lengths 2 and 3 give 20.
  EXPECT_EQ(complex(ctx()), 20);
  popValues(ctx(), 2);
  int8Scalar(1);
  num(1);
  EXPECT_EQ(complex(ctx()), 46);
  popValues(ctx(), 2);
}

TEST_F(Create, ImagInPlace) {
  Value v;
  double *re, *im;
  ASSERT_EQ(pushDoubleMatrix(ctx(), 1, 2, &re, &im), 0);
  // The row is 1 + 3i, 2 - 4i. The imaginary parts must end up as the real elements, with no
  // imaginary part left over.
  re[0] = 1, re[1] = 2, im[0] = 3, im[1] = -4;
  ASSERT_EQ(call(imag(ctx()), &v), 0);
  EXPECT_EQ(v.re, (Reals{3, -4}));
  EXPECT_TRUE(v.im.empty());
  // A real argument gives zeros of the same shape.
  row({7, 8});
  ASSERT_EQ(call(imag(ctx()), &v), 0);
  EXPECT_EQ(v.re, (Reals{0, 0}));
  text("a");
  EXPECT_EQ(imag(ctx()), 46);
  popValues(ctx(), 1);
}

TEST_F(Create, Isempty) {
  // Each use consumes the value pushed just before it. The lambda returns a bool, so it has to use
  // EXPECT, as a gtest ASSERT works only in functions returning void.
  auto truth = [&]() {
    Value v;
    EXPECT_EQ(call(isempty(ctx()), &v), 0);
    EXPECT_EQ(v.cls, "logical");
    return v.re == Reals{1};
  };
  ASSERT_EQ(pushEmptyMatrix(ctx()), 0);
  EXPECT_TRUE(truth());
  num(1);
  EXPECT_FALSE(truth());
  ASSERT_EQ(pushCellArray(ctx(), 0, nullptr), 0);
  EXPECT_TRUE(truth());
  ASSERT_EQ(buildListOrStruct(ctx(), 0, false, nullptr, 0), 0);
  EXPECT_TRUE(truth());
  ASSERT_EQ(pushByteString(ctx(), 0, ""), 0);
  EXPECT_TRUE(truth());
  // The 1 is taken into the value built next, leaving one value on the stack for isempty.
  num(1);
  ASSERT_EQ(buildListOrStruct(ctx(), 1, false, "a", 1), 0);
  EXPECT_FALSE(truth());
  ASSERT_EQ(buildListOrStruct(ctx(), 0, false, "", 0), 0);
  EXPECT_TRUE(truth());
  void* data;
  ASSERT_EQ(pushTypedBlock(ctx(), BlockKindFunctionReference, 8, &data), 0);
  EXPECT_EQ(isempty(ctx()), 46);
  popValues(ctx(), 1);
}

TEST_F(Create, IntegerLiterals) {
  struct Case {
    int size;
    bool isUnsigned;
    int32_t value;
    const char* cls;
    double element;
  };
  // Values wrap to the element size: 300 - 256 = 44, 40000 - 65536 = -25536, and -1 as 32 unsigned
  // bits is 4294967295.
  const Case cases[] = {
      {1, false, -1, "int8", -1},         {1, true, 300, "uint8", 44},
      {2, false, 40000, "int16", -25536}, {4, true, -1, "uint32", 4294967295.0},
      {8, false, -5, "int64", -5},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(pushIntegerLiteral(ctx(), c.size, c.isUnsigned, c.value), 0);
    Value v;
    // The literal is already on the stack, so a status of 0 is passed just to have call check,
    // read and pop it.
    ASSERT_EQ(call(0, &v), 0);
    EXPECT_EQ(v.cls, c.cls);
    EXPECT_EQ(v.re, Reals{c.element}) << c.cls;
  }
  // uint64 takes the sign of the int32 operand into its high word.
  ASSERT_EQ(pushIntegerLiteral(ctx(), 8, true, -2), 0);
  uint64_t bits;
  // The raw bits are compared because 2^64 - 2 has no exact double; read back as an element it
  // would round to 2^64.
  std::memcpy(&bits, blockElements(dataAt(ctx(), 0)), 8);
  EXPECT_EQ(bits, 0xFFFFFFFFFFFFFFFEu);
  popValues(ctx(), 1);
}

// ---- magic ----

TEST_F(Create, MagicSquares) {
  Value v;
  num(3);
  ASSERT_EQ(call(magic(ctx()), &v), 0);
  EXPECT_EQ(v.re, (Reals{8, 1, 6, 3, 5, 7, 4, 9, 2}));
  num(2);
  ASSERT_EQ(call(magic(ctx()), &v), 0);
  // No magic square of order 2 exists, so this is a fixed arrangement with rows 1 3 and 4 2, and
  // the general check below starts at 3.
  EXPECT_EQ(v.re, (Reals{1, 3, 4, 2}));
  num(1);
  ASSERT_EQ(call(magic(ctx()), &v), 0);
  EXPECT_EQ(v.re, Reals{1});
  num(4);
  ASSERT_EQ(call(magic(ctx()), &v), 0);
  Reals four = v.re;
  EXPECT_EQ(Reals(four.begin(), four.begin() + 4), (Reals{16, 2, 3, 13}));
  num(6);
  ASSERT_EQ(call(magic(ctx()), &v), 0);
  // The first row pins down which of the possible squares is produced: it adds up to 6 * 37 / 2 =
  // 111, as any valid first row would.
  EXPECT_EQ(Reals(v.re.begin(), v.re.begin() + 6), (Reals{35, 1, 6, 26, 19, 24}));
  ASSERT_EQ(pushComplexScalar(ctx(), 3, 1), 0);
  ASSERT_EQ(call(magic(ctx()), &v), 0);
  EXPECT_EQ(v.dims, (Dims{3, 3}));
}

TEST_F(Create, EveryOrderIsMagic) {
  // Rows, columns and both diagonals add up to n (n^2 + 1) / 2, and every
  // number from 1 to n^2 occurs once.
  for (int n = 3; n <= 22; n++) {
    std::vector<double> m(size_t(n) * n);
    fillMagicSquare(m.data(), n);
    // For n = 3 this is 3 * 10 / 2 = 15. The sums are small whole numbers, exact in a double, so
    // they can be compared for equality.
    double target = n * (double(n) * n + 1) / 2;
    double d1 = 0, d2 = 0;
    std::vector<bool> seen(size_t(n) * n + 1);
    for (int i = 0; i < n; i++) {
      double r = 0, c = 0;
      for (int j = 0; j < n; j++) {
        r += m[size_t(i) * n + j];
        c += m[size_t(j) * n + i];
        int x = int(m[size_t(i) * n + j]);
        // The range is tested first so that seen is not indexed out of bounds. n^2 cells holding
        // distinct numbers from 1 to n^2 must use each of them once.
        ASSERT_TRUE(x >= 1 && x <= n * n && !seen[size_t(x)]) << n;
        seen[size_t(x)] = true;
      }
      EXPECT_EQ(r, target) << "row " << i << " of " << n;
      EXPECT_EQ(c, target) << "column " << i << " of " << n;
      d1 += m[size_t(i) * n + i];
      d2 += m[size_t(i) * n + (n - 1 - i)];
    }
    EXPECT_EQ(d1, target) << n;
    EXPECT_EQ(d2, target) << n;
  }
}

TEST_F(Create, MagicEdges) {
  Value v;
  // Zero and negative orders give an empty matrix, and negative infinity counts as one of them.
  for (double x : {0.0, -3.0, -double(INFINITY)}) {
    num(x);
    ASSERT_EQ(call(magic(ctx()), &v), 0) << x;
    EXPECT_EQ(v.dims, (Dims{0, 0})) << x;
  }
  // An order is a whole number: a fraction or NaN is refused, not truncated.
  for (double x : {0.5, 4.9, -2.5, double(NAN)}) {
    num(x);
    EXPECT_EQ(magic(ctx()), ErrorNonIntegerArg) << x;
    popValues(ctx(), 1);
  }
  num(16384);
  EXPECT_EQ(magic(ctx()), 109);
  popValues(ctx(), 1);
  row({3, 3});
  EXPECT_EQ(magic(ctx()), 46);
  popValues(ctx(), 1);

  // A square that does not fit leaves its argument for the retry.
  TestHost small;
  ASSERT_EQ(pushRealScalar(small.ctx(), 40), 0);
  ASSERT_EQ(small.run([](EngineContext* c) { return magic(c); }), 0);
  EXPECT_EQ(small.ctx()->descTop, 3);
  v = readValue(small.ctx());
  EXPECT_EQ(v.dims, (Dims{40, 40}));
  // 40 x 40 doubles take 12800 bytes. The first and last elements add up to n^2 + 1 = 1601, which
  // shows that the square was filled to its end after the growth.
  EXPECT_EQ(v.re[0] + v.re[1599], 1601);
}

}  // namespace create_test
