/*
 * Runs the reducing natives (statistics, cumulative, any/all, min/max, find, products, transposes)
 * against a real value stack and checks class, shape and elements of what they leave there.
 * Arguments are held as pusher closures rather than values, so that one list can be pushed
 * repeatedly: after the stack block grows, or again to compare the stack before and after a
 * refusal. The fixture clears the stack, pushes, runs the native and then reads results by
 * position. Each test thus starts a call from the same base depth, and results must be read before
 * the next call removes them.
 */
#include "engine/natives/reduce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace reduce_test {

using namespace natives;

using Pusher = std::function<int(EngineContext*)>;
using Native = std::function<int(EngineContext*, int)>;

// Argument pushers. Elements are given in storage order (a matrix row by
// row; N-d arrays with dimension 2 fastest, then 1, then 3 ...).
Pusher arr(const Dims& dims, const Reals& re) {
  // The closure captures by value, so dims and elements outlive the temporaries the test passed
  // and can be pushed again on a rerun.
  return [=](EngineContext* c) { return pushArray(c, "double", dims, re); };
}
Pusher carr(const Dims& dims, const Reals& re, const Reals& im) {
  return [=](EngineContext* c) { return pushArray(c, "double", dims, re, im); };
}
Pusher arr(const std::string& cls, const Dims& dims, const Reals& re, const Reals& im = {}) {
  return [=](EngineContext* c) { return pushArray(c, cls, dims, re, im); };
}
// The column count comes from re alone, so im must be empty or of the same length.
Pusher row(const Reals& re, const Reals& im = {}) { return carr({1, int32_t(re.size())}, re, im); }
Pusher num(double x) {
  return [=](EngineContext* c) { return pushRealScalar(c, x); };
}
Pusher empty() {
  return [](EngineContext* c) { return pushEmptyMatrix(c); };
}
Pusher text(const std::string& t) {
  return [=](EngineContext* c) { return pushText(c, t); };
}
Pusher list(const Reals& xs) {
  return [=](EngineContext* c) { return pushList(c, xs); };
}
Pusher structure() {
  return [](EngineContext* c) { return pushStruct(c, {"a"}, {1}); };
}

// Natives bound to their selector and output count.
Native statistic(int selector) {
  return [=](EngineContext* c, int n) { return reduceStatistic(c, selector, n); };
}
Native anyAll(int flag) {
  return [=](EngineContext* c, int n) { return reduceAnyAll(c, flag, n); };
}
Native cumulative(int flag) {
  return [=](EngineContext* c, int n) { return computeCumulative(c, flag, n); };
}
Native minMax(int flag, int nargout = 1) {
  // The requested output count is bound here because the Native signature carries only the
  // argument count n, which is known once the pushers have run.
  return [=](EngineContext* c, int n) { return computeMinMax(c, flag, n, nargout); };
}
Native finder(int nargout = 1) {
  return [=](EngineContext* c, int n) { return find(c, n, nargout); };
}

// Compares with a tolerance, so it does not tell -0 from +0; tests that care about the sign of
// zero need their own comparison. The size check returns from this helper before got could be
// indexed past its end, but the calling test goes on.
void expectReals(const Reals& got, const Reals& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); i++) {
    // NaN is unequal to itself and would fail any nearness check, so it is matched by kind.
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << what << " element " << i;
    } else {
      // The bound is absolute near zero and relative for large values: 1e-12 for an expected 0,
      // about 6.1e-11 for an expected 60.
      EXPECT_NEAR(got[i], want[i], 1e-12 * (1 + std::fabs(want[i]))) << what << " element " << i;
    }
  }
}

class Reduce : public ::testing::Test {
 protected:
  // The smallest block: the grow-and-retry driver reruns the natives that
  // overflow it.
  Reduce() { base = ctx()->descTop; }
  EngineContext* ctx() { return host.ctx(); }
  // A value takes three steps of descTop, so the distance from base divided by 3 is the number of
  // values the test has on the stack.
  int depth() { return (ctx()->descTop - base) / 3; }

  // Pushes the arguments and runs the native on them; results stay on the
  // stack.
  int call(const std::vector<Pusher>& args, const Native& native) {
    // The closure may be run more than once, so it rebuilds everything from scratch: it first
    // drops whatever lies above base, be it results of an earlier call or arguments of an attempt
    // that overflowed. Without that pop the native would see stale values below its arguments and
    // depth() would be too large.
    return host.run([&](EngineContext* c) {
      popValues(c, (c->descTop - base) / 3);
      for (const Pusher& p : args) {
        int st = p(c);
        // A failed push must reach the driver as a status too, since the arguments themselves may
        // be what does not fit.
        if (st) return st;
      }
      return native(c, int(args.size()));
    });
  }
  // Runs a native that must succeed with one result, and reads it.
  Value one(const std::vector<Pusher>& args, const Native& native) {
    // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function that
    // returns a Value. A failure is recorded, and the read below still takes place.
    EXPECT_EQ(call(args, native), 0);
    EXPECT_EQ(depth(), 1);
    return readValue(ctx());
  }
  // Runs a native that must fail with status and leave its arguments as
  // they were (snapshot of a second push of the same arguments).
  void failsUnchanged(const std::vector<Pusher>& args, const Native& native, int status) {
    // A native that does nothing leaves just the pushed arguments, which gives the reference
    // picture. The call after it pops them and pushes the same list again, so both snapshots cover
    // equal arguments at the same depth.
    ASSERT_EQ(call(args, [](EngineContext*, int) { return 0; }), 0);
    const std::vector<uint64_t> before = snapshotTop(ctx(), int(args.size()));
    EXPECT_EQ(call(args, native), status);
    // Checked before the snapshot, since the comparison means something only if the top
    // args.size() values are the arguments, with no output left above them.
    ASSERT_EQ(depth(), int(args.size()));
    EXPECT_EQ(snapshotTop(ctx(), int(args.size())), before);
  }

  TestHost host;
  // Value of descTop before the test pushes anything; depth() and the pop in call() both count
  // from it, so it must not change during a test.
  int32_t base;
};

// ---- sum, prod, mean, median, var, std, moment, skewness, kurtosis ----

struct StatCase {
  const char* what;
  // A character code such as 's' for sum, 'v' for variance or 'M' for moment, passed on as an int.
  int selector;
  std::vector<Pusher> args;
  Dims dims;
  Reals re;
  // Left empty, it demands a result with no imaginary part at all; {0} demands a complex result
  // whose imaginary part is zero.
  Reals im = {};
};

TEST_F(Reduce, StatisticsAlongDimensions) {
  // With dimension 2 fastest, the element at zero-based row r, column c, page p is 6p + 3r + c +
  // 1. The first sum along 3 is therefore 1 + 7 + 13 + 19 = 40, and the first along 1 is 1 + 4 =
  // 5.
  const Reals cube = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                      13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  // For 'v' and 't' the second argument picks the divisor and the third the dimension: {1, 2, 3,
  // 4} has squared deviations adding to 5, giving 5/3 by default and 5/4 with 1. For 'M' the
  // second argument is the order. Moments of complex data multiply without conjugation, so i and
  // -i give -1 at order 2, while their variance is the real 2. Skewness of {0, 0, 3} has second
  // and third moments of 2, hence 2 / 2^1.5 = 0.7071.
  const std::vector<StatCase> cases = {
      {"sum matrix", 's', {arr({2, 2}, {1, 2, 3, 4})}, {1, 2}, {4, 6}},
      {"sum rows", 's', {arr({2, 2}, {1, 2, 3, 4}), num(2)}, {2, 1}, {3, 7}},
      {"sum dim 3 of matrix", 's', {arr({2, 2}, {1, 2, 3, 4}), num(3)}, {2, 2}, {1, 2, 3, 4}},
      {"sum dim of size 1", 'm', {row({1, 2}), num(1)}, {1, 2}, {1, 2}},
      {"sum 2x3x4 along 3", 's', {arr({2, 3, 4}, cube), num(3)}, {2, 3}, {40, 44, 48, 52, 56, 60}},
      {"sum 2x3x4 along 1",
       's',
       {arr({2, 3, 4}, cube), num(1)},
       {1, 3, 4},
       {5, 7, 9, 17, 19, 21, 29, 31, 33, 41, 43, 45}},
      {"sum scalar", 's', {num(5)}, {1, 1}, {5}},
      {"sum complex", 's', {row({1, 3}, {2, -1})}, {1, 1}, {4}, {1}},
      {"prod matrix", 'p', {arr({2, 2}, {1, 2, 3, 4})}, {1, 2}, {3, 8}},
      {"prod complex", 'p', {row({1, 1, 0}, {1, -1, 1})}, {1, 1}, {0}, {2}},
      {"mean", 'm', {row({1, 2, 3, 4})}, {1, 1}, {2.5}},
      {"mean complex", 'm', {row({1, 2}, {4, 0})}, {1, 1}, {1.5}, {2}},
      {"median odd", 'd', {row({3, 1, 2})}, {1, 1}, {2}},
      {"median even", 'd', {row({4, 1, 3, 2})}, {1, 1}, {2.5}},
      {"median columns", 'd', {arr({2, 2}, {1, 2, 3, 4})}, {1, 2}, {2, 3}},
      {"median long", 'd', {row({9, 2, 7, 4, 5, 6, 3, 8, 1, 10})}, {1, 1}, {5.5}},
      {"median complex is real", 'd', {row({3, 1, 2}, {1, 1, 1})}, {1, 1}, {2}},
      {"var", 'v', {row({1, 2, 3, 4})}, {1, 1}, {1.6666666666666667}},
      {"var by n", 'v', {row({1, 2, 3, 4}), num(1)}, {1, 1}, {1.25}},
      {"var of one element", 'v', {num(5)}, {1, 1}, {NaN}},
      {"var rows", 'v', {arr({2, 2}, {1, 3, 2, 6}), num(0), num(2)}, {2, 1}, {2, 8}},
      {"var complex is real", 'v', {row({0, 0}, {1, -1})}, {1, 1}, {2}},
      {"std by n", 't', {row({2, 4, 4, 4, 5, 5, 7, 9}), num(1)}, {1, 1}, {2}},
      {"moment 2", 'M', {row({1, 2, 3, 4}), num(2)}, {1, 1}, {1.25}},
      {"moment 3 sign", 'M', {row({0, 0, 3}), num(3)}, {1, 1}, {2}},
      {"moment 0", 'M', {row({1, 5}), num(0)}, {1, 1}, {1}},
      {"moment 1", 'M', {row({1, 5}), num(1)}, {1, 1}, {0}},
      {"moment 1 complex", 'M', {row({1, 5}, {2, 0}), num(1)}, {1, 1}, {0}, {0}},
      {"moment 2 complex", 'M', {row({0, 0}, {1, -1}), num(2)}, {1, 1}, {-1}, {0}},
      {"moment rows", 'M', {arr({2, 2}, {1, 3, 2, 2}), num(2), num(2)}, {2, 1}, {1, 0}},
      {"skewness", 'e', {row({1, 2, 3})}, {1, 1}, {0}},
      {"skewness skewed", 'e', {row({0, 0, 3})}, {1, 1}, {0.7071067811865476}},
      {"kurtosis", 'k', {row({1, 2, 3, 4})}, {1, 1}, {1.64}},
      {"kurtosis complex zero spread", 'k', {row({1, 1}, {1, 1})}, {1, 1}, {NaN}, {0}},
      {"skewness complex", 'e', {row({0, 0, 0}, {1, -1, 0})}, {1, 1}, {0}, {0}},
  };
  for (const StatCase& t : cases) {
    Value v = one(t.args, statistic(t.selector));
    EXPECT_EQ(v.cls, "double") << t.what;
    EXPECT_EQ(v.dims, t.dims) << t.what;
    expectReals(v.re, t.re, t.what);
    if (t.im.empty()) {
      EXPECT_FALSE(v.complex()) << t.what;
    } else {
      EXPECT_TRUE(v.complex()) << t.what;
      // The expectation above does not stop the test, so the imaginary part is compared only when
      // there is one.
      if (v.complex()) expectReals(v.im, t.im, std::string(t.what) + " (imaginary)");
    }
  }
}

TEST_F(Reduce, StatisticsOfEmptyArguments) {
  // With no dimension given, an empty matrix reduces to a scalar: the neutral element for sum and
  // product, NaN for the statistics that would divide by a zero count or pick a middle element.
  const struct {
    int selector;
    double value;
  } cases[] = {{'s', 0},   {'p', 1},   {'m', NaN}, {'d', NaN},
               {'v', NaN}, {'t', NaN}, {'e', NaN}, {'k', NaN}};
  for (const auto& t : cases) {
    Value v = one({empty()}, statistic(t.selector));
    EXPECT_EQ(v.dims, (Dims{1, 1})) << char(t.selector);
    expectReals(v.re, {t.value}, std::string(1, char(t.selector)));
  }
  // Naming a dimension changes the outcome: the result stays 0x0 instead of becoming a scalar. For
  // 'M' the dimension is the third argument, after the order.
  EXPECT_EQ(one({empty(), num(1)}, statistic('s')).dims, (Dims{0, 0}));
  EXPECT_EQ(one({empty(), num(2), num(3)}, statistic('M')).dims, (Dims{0, 0}));
}

TEST_F(Reduce, StatisticsRefuseOtherClassesAndBadArguments) {
  // These statistics take double only; even single and logical are turned away with the status
  // used for lists and structs.
  for (const char* cls : {"single", "int8", "uint16", "char", "logical"})
    failsUnchanged({arr(cls, {1, 2}, {1, 2})}, statistic('s'), 46);
  failsUnchanged({list({1, 2})}, statistic('m'), 46);
  failsUnchanged({structure()}, statistic('s'), 46);
  // The statuses tell the causes apart: 12 for an unknown selector, 34 for dimension 0, 102 for a
  // fractional one, 104 for a dimension that is not a scalar, 103 for a negative moment order. A
  // change in the order of the argument checks can change which one is reported.
  failsUnchanged({row({1, 2})}, statistic('z'), 12);
  failsUnchanged({row({1, 2}), num(0)}, statistic('s'), 34);
  failsUnchanged({row({1, 2}), num(1.5)}, statistic('s'), 102);
  failsUnchanged({row({1, 2}), row({1, 2})}, statistic('s'), 104);
  failsUnchanged({row({1, 2}), num(-1)}, statistic('M'), 103);
  failsUnchanged({row({1, 2}), num(1), list({1})}, statistic('v'), 46);
}

// ---- cumsum and cumprod ----

TEST_F(Reduce, CumulativeSumsAndProducts) {
  // Flag 0 accumulates sums and flag 1 products. The result keeps the shape of the argument, and a
  // row runs along its columns when no dimension is given.
  Value v = one({row({1, 2, 3})}, cumulative(0));
  expectReals(v.re, {1, 3, 6}, "cumsum");
  // Accumulates down each column: the first row stays 1, 2 and the second becomes 1*3 = 3 and 2*4
  // = 8.
  v = one({arr({2, 2}, {1, 2, 3, 4})}, cumulative(1));
  expectReals(v.re, {1, 2, 3, 8}, "cumprod columns");
  v = one({arr({2, 2}, {1, 2, 3, 4}), num(2)}, cumulative(0));
  expectReals(v.re, {1, 3, 3, 7}, "cumsum rows");
  // A matrix has size 1 along dimension 3, so each element is its own running sum and comes back
  // unchanged.
  v = one({arr({2, 2}, {1, 2, 3, 4}), num(3)}, cumulative(0));
  expectReals(v.re, {1, 2, 3, 4}, "cumsum dim 3");
  // The second element is (1+i)(1+i) = 2i, so the real part falls to 0 while the imaginary part
  // becomes 2.
  v = one({row({1, 1}, {1, 1})}, cumulative(1));
  expectReals(v.re, {1, 0}, "cumprod complex");
  expectReals(v.im, {1, 2}, "cumprod complex (imaginary)");
  v = one({row({1, 2}, {1, -3})}, cumulative(0));
  expectReals(v.im, {1, -2}, "cumsum complex (imaginary)");
  EXPECT_EQ(one({empty()}, cumulative(0)).dims, (Dims{0, 0}));
  failsUnchanged({arr("int8", {1, 2}, {1, 2})}, cumulative(0), 46);
  failsUnchanged({row({1, 2}), num(0)}, cumulative(1), 34);
}

// ---- any and all ----

TEST_F(Reduce, AnyAndAll) {
  // Flag 0 is any, flag 1 is all. Over no elements any is false and all is true, and the result is
  // a logical scalar.
  Value v = one({empty()}, anyAll(0));
  EXPECT_EQ(v.cls, "logical");
  expectReals(v.re, {0}, "any([])");
  // Unlike sum, a given dimension does not keep the empty shape here: the result is still 1x1.
  v = one({empty(), num(2)}, anyAll(1));
  EXPECT_EQ(v.dims, (Dims{1, 1}));
  expectReals(v.re, {1}, "all([], 2)");
  v = one({arr({2, 2}, {0, 0, 0, 1})}, anyAll(0));
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  expectReals(v.re, {0, 1}, "any columns");
  v = one({arr({2, 2}, {1, 1, 0, 1}), num(2)}, anyAll(1));
  EXPECT_EQ(v.dims, (Dims{2, 1}));
  expectReals(v.re, {1, 0}, "all rows");
  // Truth means different from zero, so NaN counts as true, and a complex element is true if
  // either part is nonzero.
  expectReals(one({row({0, NaN})}, anyAll(0)).re, {1}, "NaN is true");
  expectReals(one({row({0, 0}, {0, 2})}, anyAll(0)).re, {1}, "imaginary part");
  expectReals(one({arr("int8", {1, 3}, {1, -1, 0})}, anyAll(1)).re, {0}, "int8");
  expectReals(one({arr("uint64", {1, 2}, {1, 2})}, anyAll(1)).re, {1}, "uint64");
  expectReals(one({text("ab")}, anyAll(1)).re, {1}, "char");
  expectReals(one({arr("logical", {1, 2}, {0, 0})}, anyAll(0)).re, {0}, "logical");
  // The single 1 is in page 2 at row 1, column 2, so only that position of the 2x2 result is true.
  v = one({arr({2, 2, 2}, {0, 0, 0, 0, 0, 1, 0, 0}), num(3)}, anyAll(0));
  EXPECT_EQ(v.dims, (Dims{2, 2}));
  expectReals(v.re, {0, 1, 0, 0}, "any along 3");
  // Past the last dimension there is nothing to combine; each element is merely turned into its
  // truth value and the shape stays.
  v = one({row({0, 1}), num(3)}, anyAll(0));
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  expectReals(v.re, {0, 1}, "dimension beyond");
  failsUnchanged({arr("single", {1, 2}, {1, 0})}, anyAll(0), 46);
  failsUnchanged({list({1})}, anyAll(1), 46);
  failsUnchanged({row({1, 0}), num(0)}, anyAll(0), 34);
}

// ---- min and max ----

TEST_F(Reduce, MinMaxAlongADimension) {
  // Hands results back through pointers because ASSERT needs a lambda that returns void. The
  // extremes are at position 0 and their one-based indices at position 1.
  auto withIndex = [&](const std::vector<Pusher>& args, int flag, Value* m, Value* i) {
    ASSERT_EQ(call(args, minMax(flag, 2)), 0);
    ASSERT_EQ(depth(), 2);
    *m = readValue(ctx(), 0);
    *i = readValue(ctx(), 1);
  };
  Value m, i;
  withIndex({row({1, NaN, 3})}, 1, &m, &i);
  expectReals(m.re, {3}, "max skips NaN");
  expectReals(i.re, {3}, "max index");
  // With no number to choose, the result is NaN and the index points at the first element.
  withIndex({row({NaN, NaN})}, 0, &m, &i);
  expectReals(m.re, {NaN}, "min of NaNs");
  expectReals(i.re, {1}, "min of NaNs index");
  withIndex({row({NaN, 2, 1})}, 1, &m, &i);
  expectReals(m.re, {2}, "NaN first");
  expectReals(i.re, {2}, "NaN first index");
  withIndex({row({2, 5, 5})}, 1, &m, &i);
  expectReals(m.re, {5}, "tie");
  expectReals(i.re, {2}, "tie keeps the first");
  // Both elements have magnitude sqrt(2), so this is a tie and the first one is expected, with
  // both its parts.
  withIndex({row({1, -1}, {1, -1})}, 1, &m, &i);
  expectReals(m.re, {1}, "complex by magnitude");
  expectReals(m.im, {1}, "complex by magnitude (imaginary)");
  expectReals(i.re, {1}, "complex tie index");
  // The dimension is the third argument; the empty matrix holds the second place, which otherwise
  // takes an array to compare with. Row 1 is {1, 2} and row 2 is {0, 4}, so the minima are 1 and
  // 0.
  withIndex({arr({2, 2}, {1, 2, 0, 4}), empty(), num(2)}, 0, &m, &i);
  EXPECT_EQ(m.dims, (Dims{2, 1}));
  expectReals(m.re, {1, 0}, "min rows");
  expectReals(i.re, {1, 1}, "min rows index");
  withIndex({empty()}, 1, &m, &i);
  EXPECT_EQ(m.re.size(), 0u);
  EXPECT_EQ(i.re.size(), 0u);

  // The result of char data is not char but uint16, with 98 the code of 'b'; logical data likewise
  // comes back as uint8.
  Value v = one({text("ab")}, minMax(1));
  EXPECT_EQ(v.cls, "uint16");
  expectReals(v.re, {98}, "max char");
  v = one({arr("logical", {1, 2}, {0, 1})}, minMax(0));
  EXPECT_EQ(v.cls, "uint8");
  v = one({arr("int8", {2, 2}, {-5, 3, 7, -8})}, minMax(0));
  EXPECT_EQ(v.cls, "int8");
  expectReals(v.re, {-5, -8}, "min int8");
  // As an unsigned 64-bit value -1 is the largest possible, so it must beat 1; a signed comparison
  // would return 1. The check reads ints because a double cannot hold that value exactly.
  ASSERT_EQ(call({[](EngineContext* c) {
                   return pushIntegers(c, "uint64", {1, 2}, {1, int64_t(-1)});
                 }},
                 minMax(1)),
            0);
  EXPECT_EQ(readValue(ctx()).ints, (std::vector<int64_t>{-1})) << "uint64 compared unsigned";
  v = one({arr("single", {1, 3}, {2, NaN, -1})}, minMax(0));
  EXPECT_EQ(v.cls, "single");
  expectReals(v.re, {-1}, "min single");
  // Compares the two pages position by position: max(3, 2) = 3 and max(1, 4) = 4. The reduced
  // third dimension is last and disappears from the shape.
  v = one({arr({2, 1, 2}, {3, 1, 2, 4}), empty(), num(3)}, minMax(1));
  EXPECT_EQ(v.dims, (Dims{2, 1}));
  expectReals(v.re, {3, 4}, "max along 3");

  // A second array and a dimension exclude each other; only an empty second argument may go with a
  // dimension.
  failsUnchanged({arr({2, 2}, {1, 2, 0, 4}), num(5), num(2)}, minMax(0), 21);
  failsUnchanged({list({1, 2})}, minMax(0), 46);
  failsUnchanged({row({1, 2}), empty(), num(0)}, minMax(1), 34);
}

// Along dimension 1 the columns of a matrix are reduced together, row by
// row; each column keeps its own order, so NaNs and signed zeros come out
// as they do line by line.
TEST_F(Reduce, ColumnsWithNaNAndSignedZeros) {
  const double z = -0.0;
  // Read by column: numbers with a -0 between them, all -0, a number between NaNs, and -0 followed
  // by NaNs. The columns take different paths at once, so state leaking from one to its neighbour
  // would show.
  const Reals x = {1, z, NaN, z,    //
                   z, z, 2,   NaN,  //
                   3, z, NaN, NaN};
  // Exact comparison that also checks the sign bit, because -0 == +0 holds and would hide a wrong
  // zero. NaNs need only be NaN; their sign is not compared.
  auto expectBits = [](const Reals& got, const Reals& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(std::isnan(got[i]), std::isnan(want[i])) << what << " element " << i;
      if (!std::isnan(want[i])) {
        EXPECT_EQ(got[i], want[i]) << what << " element " << i;
        EXPECT_EQ(std::signbit(got[i]), std::signbit(want[i])) << what << " element " << i;
      }
    }
  };
  // A sum starts from +0, so a column of -0 sums to +0.
  expectBits(one({arr({3, 4}, x)}, statistic('s')).re, {4, 0, NaN, NaN}, "sum");
  expectBits(one({arr({3, 4}, x), num(1)}, statistic('m')).re, {4.0 / 3, 0, NaN, NaN}, "mean");
  Value m, i;
  ASSERT_EQ(call({arr({3, 4}, x)}, minMax(1, 2)), 0);
  m = readValue(ctx(), 0);
  i = readValue(ctx(), 1);
  EXPECT_EQ(m.dims, (Dims{1, 4}));
  // NaNs are skipped; a leading NaN gives way to the first number; -0 ties.
  expectBits(m.re, {3, z, 2, z}, "max");
  expectBits(i.re, {3, 1, 2, 1}, "max index");
}

TEST_F(Reduce, MinMaxOfTwoArrays) {
  // A NaN on either side loses to the number, whichever operand comes first.
  expectReals(one({num(3), num(NaN)}, minMax(1)).re, {3}, "max(3, NaN)");
  expectReals(one({num(NaN), num(3)}, minMax(0)).re, {3}, "min(NaN, 3)");
  expectReals(one({row({1, 5}), num(3)}, minMax(0)).re, {1, 3}, "min with scalar");
  // The common class is uint8, and -2 is carried over by its bits, not clamped to 0: it becomes
  // 254 and wins over 200. The scalar is used against both elements.
  Value v = one({arr("int8", {1, 2}, {1, -2}), arr("uint8", {1, 1}, {200})}, minMax(1));
  EXPECT_EQ(v.cls, "uint8");
  expectReals(v.re, {200, 254}, "uint8 common class");
  v = one({arr("int16", {1, 2}, {-3, 4}), arr("int16", {1, 2}, {2, 2})}, minMax(0));
  expectReals(v.re, {-3, 2}, "min int16");
  // When one operand is complex, magnitudes decide: |1+i| is about 1.41 and |-2| is 2, so max
  // takes -2. The result stays complex although the chosen element has a zero imaginary part.
  v = one({[](EngineContext* c) { return pushComplexScalar(c, 1, 1); }, num(-2)}, minMax(1));
  EXPECT_TRUE(v.complex());
  expectReals(v.re, {-2}, "max(1+1i, -2)");
  expectReals(v.im, {0}, "max(1+1i, -2) (imaginary)");
  v = one({[](EngineContext* c) { return pushComplexScalar(c, 1, 1); }, num(-2)}, minMax(0));
  expectReals(v.re, {1}, "min(1+1i, -2)");
  expectReals(v.im, {1}, "min(1+1i, -2) (imaginary)");
  // |3+4i| and |-5| are both 5, and the tie goes to the first operand. In the second pair the
  // other operand has a NaN part, so the first is kept again.
  v = one({row({3, 0}, {4, 1}), row({-5, 0}, {0, NaN})}, minMax(1));
  expectReals(v.re, {3, 0}, "complex pair: tie keeps x, NaN y gives x");
  expectReals(v.im, {4, 1}, "complex pair (imaginary)");
  // Mixing single with double gives double, unlike the integer case above where the first operand
  // was also converted.
  v = one({arr("single", {1, 2}, {1, NaN}), num(2)}, minMax(1));
  EXPECT_EQ(v.cls, "double");
  expectReals(v.re, {2, 2}, "single with double");
  EXPECT_EQ(one({empty(), num(2)}, minMax(0)).re.size(), 0u);
  // An index output makes sense only when reducing along a dimension, so asking for two outputs
  // with two arrays is refused.
  failsUnchanged({num(1), num(2)}, minMax(0, 2), 126);
  // Only a scalar is expanded; a row and a column of equal length do not match.
  failsUnchanged({row({1, 2, 3}), arr({3, 1}, {1, 2, 3})}, minMax(1), 20);
  failsUnchanged({structure(), num(1)}, minMax(1), 46);
}

// ---- find and nnz ----

TEST_F(Reduce, FindPositionsAndValues) {
  // A row argument gives a row of one-based positions; the matrix below gives a column.
  Value v = one({row({0, 3, 0, 5})}, finder());
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  expectReals(v.re, {2, 4}, "find row");
  // Elements are visited in storage order, row by row: 3 at row 1, column 2 is position 2 and 5 at
  // row 2, column 1 is position 3. The row and column outputs further down list the same two
  // elements in the same order.
  v = one({arr({2, 2}, {0, 3, 5, 0})}, finder());
  EXPECT_EQ(v.dims, (Dims{2, 1}));
  expectReals(v.re, {2, 3}, "find matrix");
  ASSERT_EQ(call({arr({2, 2}, {0, 3, 5, 0})}, finder(2)), 0);
  ASSERT_EQ(depth(), 2);
  expectReals(readValue(ctx(), 0).re, {1, 2}, "rows");
  expectReals(readValue(ctx(), 1).re, {2, 1}, "columns");
  // The third output holds the elements themselves and keeps the argument's class.
  ASSERT_EQ(call({arr("int16", {2, 2}, {0, -3, 5, 0})}, finder(3)), 0);
  ASSERT_EQ(depth(), 3);
  EXPECT_EQ(readValue(ctx(), 2).cls, "int16");
  expectReals(readValue(ctx(), 2).re, {-3, 5}, "values");
  // Searching from the end returns positions in the order they are met, so the last comes first.
  v = one({row({1, 1, 1, 1}), num(2), text("last")}, finder());
  expectReals(v.re, {4, 3}, "last two");
  v = one({row({1, 1, 1, 1}), num(-1), text("")}, finder());
  expectReals(v.re, {1, 2, 3, 4}, "negative count finds all");
  // The elements are i, NaN and 1, all true; the count of 2 stops the search before the third.
  v = one({row({0, NaN, 1}, {1, 0, 0}), num(2)}, finder());
  expectReals(v.re, {1, 2}, "complex and NaN are true");
  // Finding nothing gives 0x0 and not an empty row, and so does a requested count of 0.
  EXPECT_EQ(one({row({0, 0})}, finder()).dims, (Dims{0, 0}));
  EXPECT_EQ(one({row({1, 1}), num(0)}, finder()).dims, (Dims{0, 0}));
  v = one({arr("char", {1, 3}, {97, 0, 98})}, finder());
  expectReals(v.re, {1, 3}, "char");
  failsUnchanged({row({1, 1}), num(1), text("x")}, finder(), 108);
  failsUnchanged({row({1, 1}), num(1), num(3)}, finder(), 46);
  // Row and column outputs are refused for an array with a third dimension.
  failsUnchanged({arr({1, 1, 2}, {1, 0})}, finder(2), 21);
  failsUnchanged({list({1})}, finder(), 46);
}

TEST_F(Reduce, CountsNonZeros) {
  // nnz takes no argument count, so the lambda drops it to fit the Native signature. NaN counts as
  // nonzero here as it does in find.
  expectReals(one({row({0, NaN, 2})}, [](EngineContext* c, int) { return nnz(c); }).re, {2}, "nnz");
  expectReals(
      one({arr("single", {1, 3}, {0, 1, 1})}, [](EngineContext* c, int) { return nnz(c); }).re, {2},
      "nnz single");
  failsUnchanged(
      {list({1})}, [](EngineContext* c, int) { return nnz(c); }, 46);
}

// ---- cov, trace, cross, dot ----

TEST_F(Reduce, CovarianceAndTrace) {
  auto covariance = [](EngineContext* c, int n) { return cov(c, n); };
  // Rows are observations and columns variables. Both columns deviate from their mean by -2, 0, 2,
  // so each product sum is 8 and 8/2 = 4; the flag 1 used next divides by 3 instead.
  Value v = one({arr({3, 2}, {1, 2, 3, 4, 5, 6})}, covariance);
  EXPECT_EQ(v.dims, (Dims{2, 2}));
  expectReals(v.re, {4, 4, 4, 4}, "cov");
  v = one({arr({3, 2}, {1, 2, 3, 4, 5, 6}), num(1)}, covariance);
  expectReals(v.re, {8.0 / 3, 8.0 / 3, 8.0 / 3, 8.0 / 3}, "cov by n");
  // A row is one observation of three variables, not three observations of one, so the result is a
  // 3x3 matrix of zeros.
  v = one({row({1, 2, 3})}, covariance);
  EXPECT_EQ(v.dims, (Dims{3, 3}));
  expectReals(v.re, Reals(9, 0), "cov of one observation");
  // The deviations i and -i are multiplied by conjugates, giving (1 + 1) / 1 = 2 with no imaginary
  // part.
  v = one({carr({2, 1}, {0, 0}, {1, -1})}, covariance);
  EXPECT_FALSE(v.complex());
  expectReals(v.re, {2}, "cov complex");
  failsUnchanged({arr("int8", {2, 2}, {1, 2, 3, 4})}, covariance, 46);

  auto tr = [](EngineContext* c, int) { return trace(c); };
  // The matrix need not be square: the diagonal ends with the shorter side, here 1 + 5.
  expectReals(one({arr({2, 3}, {1, 2, 3, 4, 5, 6})}, tr).re, {6}, "trace");
  v = one({carr({2, 2}, {1, 0, 0, 2}, {1, 0, 0, 3})}, tr);
  expectReals(v.re, {3}, "trace complex");
  expectReals(v.im, {4}, "trace complex (imaginary)");
  // The imaginary parts 1 and -1 cancel, and the result is then a real value, not a complex one
  // with a zero part.
  EXPECT_FALSE(one({carr({2, 2}, {1, 0, 0, 2}, {1, 0, 0, -1})}, tr).complex());
  expectReals(one({empty()}, tr).re, {0}, "trace([])");
  failsUnchanged({arr("single", {1, 1}, {1})}, tr, 46);
}

TEST_F(Reduce, CrossAndDot) {
  auto cr = [](EngineContext* c, int n) { return cross(c, n); };
  auto dt = [](EngineContext* c, int n) { return dot(c, n); };
  Value v = one({row({1, 0, 0}), row({0, 1, 0})}, cr);
  EXPECT_EQ(v.dims, (Dims{1, 3}));
  expectReals(v.re, {0, 0, 1}, "cross");
  // Vectors of different orientation are accepted if both have three elements, and the result
  // takes the shape of the first. The first component is 2*6 - 3*5 = -3.
  v = one({row({1, 2, 3}), arr({3, 1}, {4, 5, 6})}, cr);
  EXPECT_EQ(v.dims, (Dims{1, 3}));
  expectReals(v.re, {-3, 6, -3}, "row with column");
  // Works along the dimension of size 3, here within each row: (1,0,0) x (0,1,0) = (0,0,1) and
  // (0,1,0) x (0,0,1) = (1,0,0).
  v = one({arr({2, 3}, {1, 0, 0, 0, 1, 0}), arr({2, 3}, {0, 1, 0, 0, 0, 1})}, cr);
  expectReals(v.re, {0, 0, 1, 1, 0, 0}, "row by row");
  v = one({arr({3, 2}, {1, 0, 0, 1, 0, 0}), arr({3, 2}, {0, 0, 1, 0, 0, 1})}, cr);
  expectReals(v.re, {0, 1, 0, 0, 1, 0}, "column by column");
  // Both dimensions have size 3, so the explicit 1 decides. The column pairs are e1 x e3 = -e2, e2
  // x e1 = -e3 and e3 x e2 = -e1; working along rows would give positive entries instead.
  v = one(
      {arr({3, 3}, {1, 0, 0, 0, 1, 0, 0, 0, 1}), arr({3, 3}, {0, 1, 0, 0, 0, 1, 1, 0, 0}), num(1)},
      cr);
  expectReals(v.re, {0, 0, -1, -1, 0, 0, 0, -1, 0}, "cross along 1");
  // Status 21 means that the working dimension does not have size 3, either because there is none
  // or because the one named has another size; 20 is for shapes that do not match.
  failsUnchanged({arr({2, 2}, {1, 1, 1, 1}), arr({2, 2}, {1, 1, 1, 1})}, cr, 21);
  failsUnchanged({arr({2, 3}, {1, 1, 1, 1, 1, 1}), arr({3, 2}, {1, 1, 1, 1, 1, 1})}, cr, 20);
  failsUnchanged({row({1, 2, 3}), row({1, 2, 3}), num(1)}, cr, 21);
  failsUnchanged({row({1, 2, 3}, {1, 0, 0}), row({1, 2, 3})}, cr, 46);

  expectReals(one({row({1, 2, 3}), arr({3, 1}, {4, 5, 6})}, dt).re, {32}, "dot vectors");
  v = one({arr({2, 2}, {1, 2, 3, 4}), arr({2, 2}, {1, 2, 3, 4})}, dt);
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  expectReals(v.re, {10, 20}, "dot columns");
  v = one({arr({2, 2}, {1, 2, 3, 4}), arr({2, 2}, {1, 2, 3, 4}), num(2)}, dt);
  EXPECT_EQ(v.dims, (Dims{2, 1}));
  expectReals(v.re, {5, 25}, "dot rows");
  // For this 1x2x2 array the default is the last dimension, not the first one longer than 1: 1 + 3
  // = 4 and 2 + 4 = 6, whereas dimension 2 would give 3 and 7.
  v = one({arr({1, 2, 2}, {1, 2, 3, 4}), arr({1, 2, 2}, {1, 1, 1, 1})}, dt);
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  expectReals(v.re, {4, 6}, "dot along the last dimension");
  failsUnchanged({row({1, 2}, {1, 1}), row({1, 2})}, dt, 46);
  // Four elements on each side are not enough; only vectors may differ in shape.
  failsUnchanged({arr({2, 2}, {1, 2, 3, 4}), row({1, 2, 3, 4})}, dt, 20);
}

// A native whose second output does not fit takes its first one off again:
// the retry after growth must find only the arguments on the stack.
TEST_F(Reduce, PartialOutputsAreTakenBackOnOverflow) {
  struct Case {
    const char* what;
    int freeCells;  // room left above the argument
    Native native;
    int nargout;
  };
  // With four matches, each output of find needs 4 cells, so 6 free cells take the first and leave
  // 2, too few for the second. For max both outputs are scalars, so 1 free cell holds the maximum
  // but not its index.
  const Case cases[] = {{"find", 6, finder(3), 3}, {"max", 1, minMax(1, 2), 2}};
  for (const Case& t : cases) {
    popValues(ctx(), depth());
    // Measured anew for each case, after the previous filler and argument have been popped.
    const int32_t room = ctx()->dataCapacity - ctx()->dataUsed;
    double* filler;
    // The filler takes all the room except 4 cells for the argument's elements and the free cells
    // the case wants to leave.
    ASSERT_EQ(pushDoubleMatrix(ctx(), 1, room - 4 - t.freeCells, &filler, nullptr), 0);
    ASSERT_EQ(row({1, 1, 1, 1})(ctx()), 0);
    const std::vector<uint64_t> before = snapshotTop(ctx(), 1);
    // Called directly and not through call(), whose driver would grow the block and retry, hiding
    // the overflow status 3 and the stack as the native left it.
    EXPECT_EQ(t.native(ctx(), 1), 3) << t.what;
    // The filler and the argument, with no output above them.
    EXPECT_EQ(depth(), 2) << t.what;
    EXPECT_EQ(snapshotTop(ctx(), 1), before) << t.what;
  }
}

// ---- transpose and ctranspose ----

TEST_F(Reduce, Transposes) {
  auto tp = [](EngineContext* c, int) { return transpose(c); };
  auto ctp = [](EngineContext* c, int) { return ctranspose(c); };
  Value v = one({arr({2, 3}, {1, 2, 3, 4, 5, 6})}, tp);
  EXPECT_EQ(v.dims, (Dims{3, 2}));
  expectReals(v.re, {1, 4, 2, 5, 3, 6}, "transpose");
  Reals cube;
  for (int i = 1; i <= 24; i++) cube.push_back(i);
  // Only the first two dimensions are swapped and the pages stay in place, so the first six
  // elements are the transpose of page 1, equal to the matrix result above.
  v = one({arr({2, 3, 4}, cube)}, tp);
  EXPECT_EQ(v.dims, (Dims{3, 2, 4}));
  expectReals(Reals(v.re.begin(), v.re.begin() + 6), {1, 4, 2, 5, 3, 6}, "N-d transpose");
  // Conjugates as well as transposes: the imaginary part 2 becomes -2 while the real parts are
  // unchanged.
  v = one({row({1, 3}, {2, 0})}, ctp);
  EXPECT_EQ(v.dims, (Dims{2, 1}));
  expectReals(v.re, {1, 3}, "ctranspose");
  expectReals(v.im, {-2, 0}, "ctranspose (imaginary)");
  v = one({arr("single", {1, 2, 2}, {1, 2, 3, 4}, {1, 1, 1, 1})}, ctp);
  EXPECT_EQ(v.dims, (Dims{2, 1, 2}));
  expectReals(v.im, {-1, -1, -1, -1}, "N-d single ctranspose");
  EXPECT_EQ(one({arr("int8", {1, 3}, {1, 2, 3})}, ctp).dims, (Dims{3, 1}));
  // Pushes a raw binary block, which no array pusher can make, to check that a value that is not
  // an array is refused.
  failsUnchanged({[](EngineContext* c) {
                   void* data;
                   return pushTypedBlock(c, BlockKindBinary, 8, &data);
                 }},
                 tp, 46);
}

}  // namespace reduce_test
