// apply, map and cellfun driven entry by entry: the first entries that make
// no call, and re-entries with hand-built state and results, as the
// interpreter leaves them after a call.
#include "engine/natives/apply.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace apply_test {

using namespace natives;

// The natives get their kind as a character packed into the pointer argument, which is not an
// address and must not be followed. 'm' selects map and 'c' cellfun.
void* mapKind() { return reinterpret_cast<void*>(intptr_t('m')); }
void* cellfunKind() { return reinterpret_cast<void*>(intptr_t('c')); }

// Tests build the stack by hand, call the native once and inspect what it left. base is taken
// after the host is set up, so depth() counts just the test's own values.
class ApplyMap : public ::testing::Test {
 protected:
  ApplyMap() : host(1 << 16) { base = ctx()->descTop; }
  EngineContext* ctx() { return host.ctx(); }
  // One value takes three steps of descTop.
  int depth() { return (ctx()->descTop - base) / 3; }
  // A function value (its name) at the bottom of a call.
  void pushFunction() { ASSERT_EQ(pushText(ctx(), "f"), 0); }
  TestHost host;
  int32_t base;
};

// A negative argument count marks a re-entry after a call: ~2 is -3 and says that two results lie
// on top. Below them the function value waits to be replaced, so [f, 2, 1] becomes the list {1,
// 2}.
TEST_F(ApplyMap, ApplyCollectsResultsFirstFirstInPlaceOfTheFunction) {
  pushFunction();
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);  // second result
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);  // first result, on top
  ASSERT_EQ(apply(ctx(), ~2, 1, nullptr), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(readValue(ctx()).cls, "list");
  EXPECT_EQ(elementScalars(ctx()), (Reals{1, 2}));
  // No result: an empty list.
  popValues(ctx(), 1);
  pushFunction();
  // ~0 is -1, which keeps a return without results apart from a first entry with 0 arguments.
  ASSERT_EQ(apply(ctx(), ~0, 1, nullptr), 0);
  EXPECT_EQ(readValue(ctx()).cls, "list");
  EXPECT_TRUE(elementScalars(ctx()).empty());
}

// The snapshots compare the values before and after, so a refusal must not have popped or changed
// an argument. Here 65537 and -1 are both out of range, and a scalar in place of the list is the
// wrong type.
TEST_F(ApplyMap, ApplyRefusesBadArgumentsLeavingThemAlone) {
  struct {
    double count;
    int status;
  } counts[] = {{65537, ErrorArgOutOfRange}, {-1, ErrorArgOutOfRange}};
  for (auto c : counts) {
    pushFunction();
    ASSERT_EQ(pushList(ctx(), {1}), 0);
    ASSERT_EQ(pushRealScalar(ctx(), c.count), 0);
    auto before = snapshotTop(ctx(), 3);
    EXPECT_EQ(apply(ctx(), 3, 1, nullptr), c.status) << c.count;
    EXPECT_EQ(snapshotTop(ctx(), 3), before);
    popValues(ctx(), 3);
  }
  pushFunction();
  ASSERT_EQ(pushRealScalar(ctx(), 5), 0);
  auto before = snapshotTop(ctx(), 2);
  EXPECT_EQ(apply(ctx(), 2, 1, nullptr), ErrorWrongType);
  EXPECT_EQ(snapshotTop(ctx(), 2), before);
}

// Without elements the function is not called, and the first entry finishes with status 0. Map
// leaves one empty list for each output asked for, none for zero outputs, and cellfun leaves an
// empty double array.
TEST_F(ApplyMap, NothingToMapGivesEmptyOutputs) {
  pushFunction();
  ASSERT_EQ(pushList(ctx(), {}), 0);
  ASSERT_EQ(mapFunctionOverElements(ctx(), 2, 2, mapKind()), 0);
  ASSERT_EQ(depth(), 2);
  EXPECT_EQ(readValue(ctx(), 0).cls, "list");
  EXPECT_EQ(readValue(ctx(), 1).cls, "list");
  popValues(ctx(), 2);

  pushFunction();
  ASSERT_EQ(pushList(ctx(), {}), 0);
  ASSERT_EQ(mapFunctionOverElements(ctx(), 2, 0, mapKind()), 0);
  EXPECT_EQ(depth(), 0);

  pushFunction();
  ASSERT_EQ(pushCell(ctx(), {0, 0}, {}), 0);
  ASSERT_EQ(mapFunctionOverElements(ctx(), 2, 1, cellfunKind()), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(readValue(ctx()).cls, "double");
  EXPECT_TRUE(readValue(ctx()).re.empty());
}

// Lists of 2 and 3 elements cannot be walked together, and a number is no container. In both cases
// the arguments stay on the stack.
TEST_F(ApplyMap, MapRefusesMismatchedCountsAndNonContainers) {
  pushFunction();
  ASSERT_EQ(pushList(ctx(), {1, 2}), 0);
  ASSERT_EQ(pushList(ctx(), {1, 2, 3}), 0);
  EXPECT_EQ(mapFunctionOverElements(ctx(), 3, 1, mapKind()), ErrorIncompatibleSize);
  EXPECT_EQ(depth(), 3);
  popValues(ctx(), 3);
  pushFunction();
  ASSERT_EQ(pushRealScalar(ctx(), 5), 0);
  EXPECT_EQ(mapFunctionOverElements(ctx(), 2, 1, mapKind()), ErrorWrongTypeInternal);
  EXPECT_EQ(depth(), 2);
}

// [f, c, L, n, d] with the two results of the last call on top: the one
// list of results takes both, and ends split into one list per output.
TEST_F(ApplyMap, MapAppendsEachResultToItsOutputAndEnds) {
  pushFunction();
  ASSERT_EQ(pushList(ctx(), {7}), 0);
  ASSERT_EQ(pushList(ctx(), {}), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);  // n
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);  // d
  // Results lie with the first on top, so 10 belongs to output 1 and 20 to output 2. The outputs
  // are left in the same order, which is why 10 is read first.
  ASSERT_EQ(pushRealScalar(ctx(), 20), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 10), 0);
  ASSERT_EQ(mapFunctionOverElements(ctx(), ~2, 2, mapKind()), 0);
  ASSERT_EQ(depth(), 2);
  EXPECT_EQ(elementScalars(ctx()), (Reals{10}));
  popValues(ctx(), 1);
  EXPECT_EQ(elementScalars(ctx()), (Reals{20}));
}

// [f, c, array, i, n, d] with the result of call i on top.
class CellfunEntry : public ApplyMap {
 protected:
  // The cell is 1 by n and filled with ones, and the empty matrix stands where the result array
  // will be.
  void pushState(double i, double n) {
    pushFunction();
    ASSERT_EQ(pushCell(ctx(), {1, int32_t(n)}, Reals(size_t(n), 1.0)), 0);
    ASSERT_EQ(pushEmptyMatrix(ctx()), 0);
    ASSERT_EQ(pushRealScalar(ctx(), i), 0);
    ASSERT_EQ(pushRealScalar(ctx(), n), 0);
    ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  }
};

// Call 0 of 1 is both first and last, so a single entry creates the array from the class of the
// result and finishes it. The second case is 4 + 1i and must keep its imaginary part.
TEST_F(CellfunEntry, OneResultMakesAnArrayOfItsClass) {
  struct {
    const char* cls;
    Reals re, im;
  } results[] = {{"double", {4}, {}}, {"double", {4}, {1}}, {"logical", {1}, {}},
                 {"int16", {-3}, {}}, {"char", {65}, {}},   {"single", {2.5}, {}}};
  for (auto& r : results) {
    pushState(0, 1);
    ASSERT_EQ(pushArray(ctx(), r.cls, {1, 1}, r.re, r.im), 0);
    ASSERT_EQ(mapFunctionOverElements(ctx(), ~1, 1, cellfunKind()), 0) << r.cls;
    ASSERT_EQ(depth(), 1);
    Value v = readValue(ctx());
    EXPECT_EQ(v.cls, r.cls);
    EXPECT_EQ(v.dims, (Dims{1, 1}));
    EXPECT_EQ(v.re, r.re);
    EXPECT_EQ(v.im, r.im) << r.cls;
    popValues(ctx(), 1);
  }
}

// Each result must be exactly one element, so 1 by 2 and 0 by 0 are refused, as are a missing
// result and a list.
TEST_F(CellfunEntry, RefusesResultsThatCannotBeStored) {
  struct {
    const char* cls;
    Dims dims;
    int status;
  } cases[] = {{"double", {1, 2}, ErrorBadSize}, {"double", {0, 0}, ErrorBadSize}};
  for (auto& c : cases) {
    pushState(0, 2);
    ASSERT_EQ(pushArray(ctx(), c.cls, c.dims, Reals(size_t(c.dims[0] * c.dims[1]), 1.0)), 0);
    EXPECT_EQ(mapFunctionOverElements(ctx(), ~1, 1, cellfunKind()), c.status);
    // Pops whatever is there, because the test does not fix how many values a failed entry leaves.
    popValues(ctx(), depth());
  }
  pushState(0, 1);
  EXPECT_EQ(mapFunctionOverElements(ctx(), ~0, 1, cellfunKind()), ErrorTooManyArgout);
  popValues(ctx(), depth());
  pushState(0, 1);
  ASSERT_EQ(pushList(ctx(), {1}), 0);
  EXPECT_EQ(mapFunctionOverElements(ctx(), ~1, 1, cellfunKind()), ErrorWrongTypeInternal);
}

// After the first of two results: [f, c, complex double array, 1, 2, 1].
class CellfunSecondEntry : public ApplyMap {
 protected:
  void pushState() {
    pushFunction();
    ASSERT_EQ(pushCell(ctx(), {1, 2}, {1, 1}), 0);
    ASSERT_EQ(pushArray(ctx(), "double", {1, 2}, {5, 0}, {0, 0}), 0);
    ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
    ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
    ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  }
};

// The 7 goes into the second place of [5, 0]. All imaginary parts are zero by then, so the
// finished array drops them.
TEST_F(CellfunSecondEntry, LastResultEndsWithARealArray) {
  pushState();
  ASSERT_EQ(pushRealScalar(ctx(), 7), 0);
  ASSERT_EQ(mapFunctionOverElements(ctx(), ~1, 1, cellfunKind()), 0);
  ASSERT_EQ(depth(), 1);
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "double");
  EXPECT_EQ(v.re, (Reals{5, 7}));
  EXPECT_FALSE(v.complex());
}

// The array is already double after the first call, so a char result cannot join it.
TEST_F(CellfunSecondEntry, ResultOfAnotherClassIsRefused) {
  pushState();
  ASSERT_EQ(pushText(ctx(), "a"), 0);
  EXPECT_EQ(mapFunctionOverElements(ctx(), ~1, 1, cellfunKind()), ErrorWrongTypeInternal);
}

}  // namespace apply_test
