/*
 * Checks the ranges built by colon and by the push functions under it: their elements, counts,
 * classes and error codes. Most tests push start, optional step and end, call colon with the
 * argument count, and let take check and pop the one result; others call a push function directly
 * with plain numbers. The classes of the arguments decide which kind of range is built and which
 * class it has. Refused calls leave their arguments on the stack, so the tests pop them before
 * going on.
 */
#include "engine/natives/ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace ranges_test {

using namespace natives;

class Ranges : public ::testing::Test {
 protected:
  Ranges() : host(1 << 16) {}
  EngineContext* ctx() { return host.ctx(); }
  void num(double x, double im = 0) { ASSERT_EQ(pushComplexScalar(ctx(), x, im), 0); }
  void integer(int size, bool isUnsigned, int64_t x) {
    ASSERT_EQ(pushIntegers(ctx(), integerClassName(size, isUnsigned), {1, 1}, {x}), 0);
  }
  void single(float x, float im = 0) {
    // An imaginary part of 0 is passed as an empty list, so the value pushed is a real single.
    ASSERT_EQ(pushArray(ctx(), "single", {1, 1}, {x}, im != 0 ? Reals{im} : Reals{}), 0);
  }
  // Reads and pops the single value left on the stack.
  Value take() {
    // One value takes three descriptor slots, so 3 means that the arguments are gone and one
    // result is left.
    EXPECT_EQ(ctx()->descTop, 3);
    Value v = readValue(ctx());
    EXPECT_NE(v.cls, "other");
    popValues(ctx(), 1);
    return v;
  }
  TestHost host;
};

TEST_F(Ranges, ElementsAreRepeatedSums) {
  num(0);
  num(0.1);
  num(1);
  ASSERT_EQ(colon(ctx(), 3), 0);
  Value v = take();
  // The count is settled apart from the running sum: ten additions of 0.1 end just below 1, yet
  // there are 11 elements and no twelfth.
  ASSERT_EQ(v.re.size(), 11u);
  EXPECT_EQ(v.dims, (Dims{1, 11}));
  double sum = 0;
  for (int k = 0; k < 10; k++) sum += 0.1;
  EXPECT_EQ(v.re[10], sum);
  EXPECT_EQ(v.re[10], 0.9999999999999999);
  EXPECT_EQ(v.re[3], 0.1 + 0.1 + 0.1);  // not 3 x 0.1
}

TEST_F(Ranges, Counts) {
  struct Case {
    double start, step, end;
    size_t count;
  };
  // In doubles 0.3 / 0.1 is 2.9999999999999996, so plain truncation would lose the fourth point of
  // 0:0.1:0.3. A zero step gives an empty range when the end is not ahead of the start, as in
  // 5:0:1 and 0:0:0.
  const Case cases[] = {
      {1, 1, 0, 0},     {5, 0, 1, 0},   {NAN, 1, 3, 0}, {1, 1, NAN, 0},
      {0, 0.1, 0.3, 4}, {1, 2, 10, 5},  {10, -3, 1, 4}, {3, 1, -Inf, 0},
      {0, 0, 0, 0},     {1, 0.5, 1, 1}, {1, 1, 3.5, 3}, {0, 1e-3, 1, 1001},
  };
  for (const Case& c : cases) {
    // The function takes the end before the step, unlike the fields of Case.
    ASSERT_EQ(pushRangeVector(ctx(), c.start, c.end, c.step, false), 0)
        << c.start << ":" << c.step << ":" << c.end;
    Value v = take();
    EXPECT_EQ(v.re.size(), c.count) << c.start << ":" << c.step << ":" << c.end;
    if (c.count == 0) {
      EXPECT_EQ(v.dims, (Dims{0, 0}));
    }
  }
  // A zero step towards an end that lies ahead, a count beyond 32 signed bits and an infinite
  // start have no finite array to return. The stack must stay empty after all three.
  EXPECT_EQ(pushRangeVector(ctx(), 1, 5, 0, false), 109);
  EXPECT_EQ(pushRangeVector(ctx(), 0, 3e9, 1, false), 109);
  EXPECT_EQ(pushRangeVector(ctx(), -Inf, 3, 1, false), 109);
  EXPECT_EQ(ctx()->descTop, 0);
}

TEST_F(Ranges, RangeLiteralTakesTheBytecodeOrder) {
  // Here the step comes second and the end last, whereas pushRangeVector takes the end second.
  ASSERT_EQ(pushRangeLiteral(ctx(), 1, 2, 10), 0);  // 1:2:10
  EXPECT_EQ(take().re, (Reals{1, 3, 5, 7, 9}));
  ASSERT_EQ(pushRangeLiteral(ctx(), -2, -1, -4), 0);
  EXPECT_EQ(take().re, (Reals{-2, -3, -4}));
}

TEST_F(Ranges, ColonWithDoubles) {
  num(1);
  num(3);
  ASSERT_EQ(colon(ctx(), 2), 0);
  EXPECT_EQ(take().re, (Reals{1, 2, 3}));
  num(1);
  num(0);
  ASSERT_EQ(colon(ctx(), 2), 0);
  EXPECT_EQ(take().dims, (Dims{0, 0}));
  num(1);
  num(0);
  num(5);
  EXPECT_EQ(colon(ctx(), 3), 109);
  popValues(ctx(), 3);
  num(5);
  num(0);
  num(1);
  ASSERT_EQ(colon(ctx(), 3), 0);
  EXPECT_EQ(take().dims, (Dims{0, 0}));
  num(NAN);
  num(3);
  ASSERT_EQ(colon(ctx(), 2), 0);
  EXPECT_EQ(take().dims, (Dims{0, 0}));
}

TEST_F(Ranges, ComplexRanges) {
  // The points 1, 2+i and 3+2i are measured by their projection on the line from start to end.
  // 3+2i projects exactly onto the end and is kept; the next point would lie beyond it.
  num(1);
  num(1, 1);
  num(3);
  ASSERT_EQ(colon(ctx(), 3), 0);
  Value v = take();
  EXPECT_EQ(v.re, (Reals{1, 2, 3}));
  EXPECT_EQ(v.im, (Reals{0, 1, 2}));

  // Only the end complex: its imaginary part is not used.
  num(1);
  num(3, 1);
  ASSERT_EQ(colon(ctx(), 2), 0);
  v = take();
  EXPECT_EQ(v.re, (Reals{1, 2, 3}));
  EXPECT_TRUE(v.im.empty());

  // Equal complex ends give the start itself, with its imaginary part.
  num(2, 1);
  num(2, 1);
  ASSERT_EQ(colon(ctx(), 2), 0);
  v = take();
  EXPECT_EQ(v.re, Reals{2});
  EXPECT_EQ(v.im, Reals{1});

  // A step across the segment: one point; a step away from the end: none.
  num(0, 1);
  num(0, 1);
  num(2, 1);
  ASSERT_EQ(colon(ctx(), 3), 0);
  v = take();
  EXPECT_EQ(v.re, Reals{0});
  EXPECT_EQ(v.im, Reals{1});
  // The step -1 points away from 2+i, so not even the start is returned.
  num(0, 1);
  num(-1, 0);
  num(2, 1);
  ASSERT_EQ(colon(ctx(), 3), 0);
  EXPECT_EQ(take().dims, (Dims{0, 0}));
}

TEST_F(Ranges, ComplexRangeStopsWhenItsPointsOverflow) {
  // From the third point on the imaginary parts are infinite and the
  // projection NaN: the range ends there instead of filling the stack.
  ASSERT_EQ(pushComplexRangeVector(ctx(), 0, 0, 1, 0, 1, 1e308, false), 0);
  Value v = take();
  EXPECT_EQ(v.re, (Reals{0, 1}));
  EXPECT_EQ(v.im, (Reals{0, 1e308}));
}

TEST_F(Ranges, ComplexRangeLargerThanTheStackAsksForGrowth) {
  TestHost small;
  EngineContext* c = small.ctx();
  // The arguments are start i, end 4000+i and step 1+0.5i. The projection advances by 1 per point,
  // which gives 4001 points, the last with imaginary part 1 + 4000 * 0.5 = 2001.
  int st = small.run(
      [](EngineContext* x) { return pushComplexRangeVector(x, 0, 1, 4000, 1, 1, 0.5, false); });
  ASSERT_EQ(st, 0);
  c = small.ctx();
  double *re, *im;
  ASSERT_EQ(getDoubleMatrix(c, 0, nullptr, nullptr, &re, &im), 0);
  // Real and imaginary parts take one cell per element each.
  ASSERT_EQ(valueCells(c, 0), 2 * 4001);
  EXPECT_EQ(re[4000], 4000);
  EXPECT_EQ(im[4000], 2001);
}

TEST_F(Ranges, SingleRanges) {
  single(0);
  single(0.25f);
  single(1);
  ASSERT_EQ(colon(ctx(), 3), 0);
  Value v = take();
  EXPECT_EQ(v.cls, "single");
  EXPECT_EQ(v.re, (Reals{0, 0.25, 0.5, 0.75, 1}));

  // An int8 and a single argument meet as single; a double makes double.
  integer(1, false, 1);
  single(3);
  ASSERT_EQ(colon(ctx(), 2), 0);
  v = take();
  EXPECT_EQ(v.cls, "single");
  EXPECT_EQ(v.re, (Reals{1, 2, 3}));
  num(1);
  single(3);
  ASSERT_EQ(colon(ctx(), 2), 0);
  EXPECT_EQ(take().cls, "double");

  single(0, 1);
  single(1, 1);
  single(2, 3);
  ASSERT_EQ(colon(ctx(), 3), 0);
  v = take();
  EXPECT_EQ(v.cls, "single");
  EXPECT_EQ(v.re, (Reals{0, 1, 2}));
  EXPECT_EQ(v.im, (Reals{1, 2, 3}));

  // Non-scalar arguments: 104 for singles, the accessor's 45 for doubles.
  int32_t dims[2] = {1, 2};
  float* re;
  ASSERT_EQ(pushSingleArray(ctx(), 2, dims, &re, nullptr), 0);
  re[0] = re[1] = 1;
  single(3);
  EXPECT_EQ(colon(ctx(), 2), 104);
  popValues(ctx(), 2);
  double* dre;
  ASSERT_EQ(pushDoubleMatrix(ctx(), 1, 2, &dre, nullptr), 0);
  dre[0] = dre[1] = 1;
  num(3);
  EXPECT_EQ(colon(ctx(), 2), 45);
  popValues(ctx(), 2);
}

TEST_F(Ranges, IntegerRanges) {
  struct Case {
    const char* name;
    int size;
    bool isUnsigned;
    std::vector<int64_t> args;  // start, [step,] end
    Reals elements;
  };
  // The last element must be found without stepping past the class: after 253 a uint8 would wrap
  // to 0, and after 2147483646 an int32 would overflow. Doubles just below 2^63 are 1024 apart, so
  // the three int64 elements read as the same double and that case checks their count.
  const Case cases[] = {
      {"int8 1:2:6", 1, false, {1, 2, 6}, {1, 3, 5}},
      {"int8 6:-2:1", 1, false, {6, -2, 1}, {6, 4, 2}},
      {"int8 1:0:5", 1, false, {1, 0, 5}, {}},
      {"uint8 5:1", 1, true, {5, 1}, {}},
      {"uint8 250:3:255", 1, true, {250, 3, 255}, {250, 253}},
      {"int16 -3:-1", 2, false, {-3, -1}, {-3, -2, -1}},
      {"int32 wide",
       4,
       false,
       {-2147483647 - 1, 2147483647, 2147483647},
       {-2147483648.0, -1, 2147483646}},
      {"uint32 past 2^31",
       4,
       true,
       {4294967290, 4294967295},
       {4294967290, 4294967291, 4294967292, 4294967293, 4294967294, 4294967295}},
      {"int64 top",
       8,
       false,
       {INT64_MAX - 2, INT64_MAX},
       {9223372036854775805.0, 9223372036854775806.0, 9223372036854775807.0}},
      {"uint64 5:1", 8, true, {5, 1}, {}},
  };
  for (const Case& c : cases) {
    for (int64_t a : c.args) integer(c.size, c.isUnsigned, a);
    ASSERT_EQ(colon(ctx(), int(c.args.size())), 0) << c.name;
    Value v = take();
    EXPECT_EQ(v.cls, std::string(c.isUnsigned ? "uint" : "int") + std::to_string(8 * c.size))
        << c.name;
    EXPECT_EQ(v.re, c.elements) << c.name;
    // An empty integer range is 0 x 0, not 1 x 0, and keeps its integer class.
    Dims expected = c.elements.empty() ? Dims{0, 0} : Dims{1, int32_t(c.elements.size())};
    EXPECT_EQ(v.dims, expected) << c.name;
  }
}

TEST_F(Ranges, IntegerRangesTooLargeForAnArray) {
  // Counts that no integer array can hold give 109, never an overflow code
  // that would grow the block in vain (nor a count cut to 32 bits).
  struct Case {
    const char* name;
    int size;
    bool isUnsigned;
    int64_t start, end;
  };
  // The counts are 2^64, 2^32 + 1, 2^32 and 2^31 + 1. Cut to 32 bits they would be 0, 1, 0 and a
  // negative number, which could pass for small or empty ranges.
  const Case cases[] = {
      {"int64 whole range", 8, false, INT64_MIN, INT64_MAX},
      {"uint64 0:2^32", 8, true, 0, int64_t(1) << 32},
      {"int32 whole range", 4, false, INT32_MIN, INT32_MAX},
      {"uint32 0:2^31", 4, true, 0, int64_t(1) << 31},
  };
  for (const Case& c : cases) {
    integer(c.size, c.isUnsigned, c.start);
    integer(c.size, c.isUnsigned, c.end);
    EXPECT_EQ(colon(ctx(), 2), 109) << c.name;
    popValues(ctx(), 2);
  }
}

TEST_F(Ranges, CharAndMixedClasses) {
  // Characters count by their codes, 97 to 101, and the result is uint16 rather than char.
  ASSERT_EQ(pushByteString(ctx(), -1, "a"), 0);
  ASSERT_EQ(pushByteString(ctx(), -1, "e"), 0);
  ASSERT_EQ(colon(ctx(), 2), 0);
  Value v = take();
  EXPECT_EQ(v.cls, "uint16");
  EXPECT_EQ(v.re, (Reals{97, 98, 99, 100, 101}));

  // An integer and a double meet as double.
  integer(1, false, 1);
  num(3);
  ASSERT_EQ(colon(ctx(), 2), 0);
  v = take();
  EXPECT_EQ(v.cls, "double");
  EXPECT_EQ(v.re, (Reals{1, 2, 3}));

  integer(1, false, 1);
  ASSERT_EQ(pushByteString(ctx(), -1, "ab"), 0);
  EXPECT_EQ(colon(ctx(), 2), 104);
  popValues(ctx(), 2);

  ASSERT_EQ(pushEmptyMatrix(ctx()), 0);
  void* data;
  ASSERT_EQ(pushTypedBlock(ctx(), BlockKindFunctionReference, 8, &data), 0);
  // Equal data use before and after shows that the refused call left no temporary cells behind.
  int32_t before = ctx()->dataUsed;
  EXPECT_EQ(colon(ctx(), 2), 46);
  EXPECT_EQ(ctx()->dataUsed, before);
  popValues(ctx(), 2);
}

TEST_F(Ranges, FullStacksLeaveTheArgumentsForTheRetry) {
  TestHost small;
  ASSERT_EQ(pushRealScalar(small.ctx(), 1), 0);
  ASSERT_EQ(pushRealScalar(small.ctx(), 5000), 0);
  // The arguments are pushed once, outside run, so a retry works only if a failed colon left both
  // in place.
  ASSERT_EQ(small.run([](EngineContext* c) { return colon(c, 2); }), 0);
  EngineContext* c = small.ctx();
  EXPECT_EQ(c->descTop, 3);
  double* re;
  int columns = 0;
  ASSERT_EQ(getDoubleMatrix(c, 0, nullptr, &columns, &re, nullptr), 0);
  EXPECT_EQ(columns, 5000);
  EXPECT_EQ(re[4999], 5000);
}

}  // namespace ranges_test
