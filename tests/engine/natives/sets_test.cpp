/*
 * Checks unique, the set operations and ismember by pushing operands on the engine's value stack,
 * calling the native and reading what it left there. Arguments go on in order, so the last one is
 * on top, while results come back with the first output at position 0 and the index outputs
 * beneath it. A successful call replaces its arguments by its outputs. A refused or overflowing
 * call has to leave them as they were, which snapshots of the stack top confirm. Blocks within a
 * test share one stack, so each pops its results before the next one pushes.
 */
#include "engine/natives/sets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace sets_test {

using namespace natives;

// The members depend on their order: host is built first, c is taken from it, and base then
// records the stack top before a test pushes anything.
class Sets : public ::testing::Test {
 public:
  TestHost host{int64_t(1) << 20};
  EngineContext* c = host.ctx();
  int32_t base = c->descTop;

  // A value takes three descriptor slots, so this counts the values pushed since the fixture was
  // built; 0 at the end of a test means that nothing was left behind.
  int depth() const { return (c->descTop - base) / 3; }
  void row(const std::string& cls, const Reals& v, const Reals& im = {}) {
    ASSERT_EQ(pushRow(c, cls, v, im), 0);
  }
  void array(const std::string& cls, const Dims& dims, const Reals& v) {
    ASSERT_EQ(pushArray(c, cls, dims, v), 0);
  }
  void strings(const std::vector<std::string>& s, bool cell = false) {
    ASSERT_EQ(pushTexts(c, s, cell), 0);
  }
  std::vector<std::string> texts() { return readTexts(c); }
  Value at(int position) { return readValue(c, position); }
  Reals re(int position) { return readValue(c, position).re; }
};

TEST_F(Sets, UniqueOfDoubles) {
  row("double", {3, 1, 3, 2});
  ASSERT_EQ(unique(c, 3), 0);
  EXPECT_EQ(at(0).dims, (Dims{1, 3}));
  EXPECT_EQ(re(0), (Reals{1, 2, 3}));
  // Positions count from 1 and name the first occurrence: 3 stands at positions 1 and 3, and 1 is
  // reported.
  EXPECT_EQ(re(1), (Reals{2, 4, 1}));
  // The third output rebuilds the input from the distinct values: {3, 1, 3, 2} picks 3, 1, 3, 2
  // out of {1, 2, 3}.
  EXPECT_EQ(re(2), (Reals{3, 1, 3, 2}));
  popValues(c, 3);
  // NaNs sort last and each is its own element.
  row("double", {NaN, 1, NaN});
  ASSERT_EQ(unique(c, 3), 0);
  Reals u = re(0);
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u[0], 1);
  // NaN compares unequal to itself, so these two elements need isnan where the others use
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(u[1]) && std::isnan(u[2]));
  EXPECT_EQ(re(1), (Reals{2, 1, 3}));
  EXPECT_EQ(re(2), (Reals{2, 1, 3}));
  popValues(c, 3);
  // A matrix and an N-d double array give columns; positions in element order.
  array("double", {2, 2}, {4, 4, 2, 1});
  ASSERT_EQ(unique(c, 2), 0);
  EXPECT_EQ(at(0).dims, (Dims{3, 1}));
  EXPECT_EQ(re(0), (Reals{1, 2, 4}));
  // Counted in the order the values are listed above, 1 is at position 4, 2 at position 3 and the
  // first 4 at position 1.
  EXPECT_EQ(re(1), (Reals{4, 3, 1}));
  popValues(c, 2);
  array("double", {1, 2, 2}, {2, 1, 2, 0});
  ASSERT_EQ(unique(c, 1), 0);
  EXPECT_EQ(at(0).dims, (Dims{3, 1}));
  EXPECT_EQ(re(0), (Reals{0, 1, 2}));
  popValues(c, 1);
  EXPECT_EQ(depth(), 0);
}

// Complex values of equal magnitude are told apart by their parts, so every
// value appears once however its copies lie among the others.
TEST_F(Sets, UniqueOfComplexFindsEqualValues) {
  for (const char* cls : {"double", "single"}) {
    // The values are 3, 3i, 3, -3 and 3i, all of magnitude 3. An order by magnitude alone would
    // see ties throughout and leave the two 3s apart with 3i between them, so looking only at
    // neighbours would report 3 twice.
    row(cls, {3, 0, 3, -3, 0}, {0, 3, 0, 0, 3});
    ASSERT_EQ(unique(c, 3), 0) << cls;
    Value u = at(0);
    EXPECT_EQ(u.cls, cls);
    EXPECT_EQ(u.re, (Reals{-3, 0, 3})) << cls;
    EXPECT_EQ(u.im, (Reals{0, 3, 0})) << cls;
    EXPECT_EQ(re(1), (Reals{4, 2, 1})) << cls;
    EXPECT_EQ(re(2), (Reals{3, 2, 3, 1, 2})) << cls;
    popValues(c, 3);
    // NaN values stay apart, after the numbers.
    row(cls, {1, NaN, 2, 1, NaN}, {1, 0, 0, 1, 0});
    ASSERT_EQ(unique(c, 1), 0) << cls;
    u = at(0);
    // Five inputs give four results: the two copies of 1+1i merge, the two NaNs do not.
    ASSERT_EQ(u.re.size(), 4u) << cls;
    EXPECT_EQ(u.re[0], 1);
    EXPECT_EQ(u.im[0], 1);
    EXPECT_EQ(u.re[1], 2);
    EXPECT_TRUE(std::isnan(u.re[2]) && std::isnan(u.re[3])) << cls;
    popValues(c, 1);
  }
  EXPECT_EQ(depth(), 0);
}

TEST_F(Sets, UniqueOfOtherClasses) {
  // One input x of shape dims, with the expected distinct values u in shape udims, the first
  // positions i and the rebuilding indices j.
  struct Case {
    std::string cls;
    Dims dims;
    Reals x, u, i, j;
    Dims udims;
  };
  // The shape of the result depends on the input: the 2 x 2 uint8 gives a column, while the 1 x 2
  // x 2 int8 gives a row, unlike the double array of that shape in UniqueOfDoubles.
  const std::vector<Case> cases = {
      {"int8", {1, 2, 2}, {5, -1, 5, 0}, {-1, 0, 5}, {2, 4, 1}, {3, 1, 3, 2}, {1, 3}},
      {"uint8", {2, 2}, {9, 9, 9, 1}, {1, 9}, {4, 1}, {2, 2, 2, 1}, {2, 1}},
      {"char", {1, 4}, {'b', 'a', 'b', 'c'}, {'a', 'b', 'c'}, {2, 1, 4}, {2, 1, 2, 3}, {1, 3}},
      {"logical", {1, 3}, {1, 0, 1}, {0, 1}, {2, 1}, {2, 1, 2}, {1, 2}},
      {"single", {1, 4}, {NaN, 2, NaN, 2}, {2, NaN, NaN}, {2, 1, 3}, {2, 1, 3, 1}, {1, 3}},
      {"uint64", {1, 3}, {7, 7, 7}, {7}, {1}, {1, 1, 1}, {1, 1}},
  };
  for (const Case& k : cases) {
    array(k.cls, k.dims, k.x);
    ASSERT_EQ(unique(c, 3), 0) << k.cls;
    Value u = at(0);
    EXPECT_EQ(u.cls, k.cls);
    EXPECT_EQ(u.dims, k.udims) << k.cls;
    ASSERT_EQ(u.re.size(), k.u.size()) << k.cls;
    // Elements are compared one by one because the single case expects NaNs, which would make a
    // comparison of whole vectors fail.
    for (size_t e = 0; e < k.u.size(); e++)
      if (std::isnan(k.u[e])) {
        EXPECT_TRUE(std::isnan(u.re[e])) << k.cls;
      } else {
        EXPECT_EQ(u.re[e], k.u[e]) << k.cls;
      }
    EXPECT_EQ(re(1), k.i) << k.cls;
    EXPECT_EQ(re(2), k.j) << k.cls;
    popValues(c, 3);
  }
  EXPECT_EQ(depth(), 0);
}

TEST_F(Sets, UniqueOfStringsAndEmptyValues) {
  strings({"b", "a", "b"});
  ASSERT_EQ(unique(c, 3), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(re(1), (Reals{2, 1}));
  EXPECT_EQ(re(2), (Reals{2, 1, 2}));
  popValues(c, 3);
  strings({"x", "", "x", "", "ab"}, true);
  ASSERT_EQ(unique(c, 3), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"", "ab", "x"}));
  EXPECT_EQ(re(1), (Reals{2, 5, 1}));
  // The empty string is an ordinary element that sorts first, so both of its copies map to 1, "ab"
  // to 2 and both "x" to 3.
  EXPECT_EQ(re(2), (Reals{3, 1, 3, 1, 2}));
  popValues(c, 3);
  // A list holding a number is refused unchanged.
  ASSERT_EQ(pushText(c, "a"), 0);
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  // Gathers the two values just pushed into one list, which leaves a single argument on the stack.
  ASSERT_EQ(buildListOrStruct(c, 2, false, nullptr, 0), 0);
  std::vector<uint64_t> before = snapshotTop(c, 1);
  EXPECT_EQ(unique(c, 2), ErrorWrongTypeInternal);
  EXPECT_EQ(snapshotTop(c, 1), before);
  popValues(c, 1);
  // Empty values come back unchanged with empty index outputs.
  array("int16", {0, 0}, {});
  ASSERT_EQ(unique(c, 3), 0);
  EXPECT_EQ(at(0).cls, "int16");
  EXPECT_TRUE(re(1).empty() && re(2).empty());
  popValues(c, 3);
  EXPECT_EQ(depth(), 0);
}

TEST_F(Sets, UnionIntersectSetdiffSetxor) {
  // The four operations share one signature, so a table can hold them as function pointers. The
  // fields ia and ib are the expected positions in a and b, compared only when nargout asks for
  // them.
  struct Case {
    int (*op)(EngineContext*, int);
    Reals a, b;
    int nargout;
    Reals cv;
    Dims cdims;
    Reals ia, ib;
  };
  // A value found in both sets of a union is credited to a: {1, 2} with {2, 3} gives ia {1, 2} and
  // only position 2 of b, the 3. Repeats report their first position, as for 9 in {2, 9, 9, 0}.
  // NaN matches nothing, so intersect keeps just the 1. Two rows give a column, except for
  // setdiff, which keeps the row shape of a.
  const std::vector<Case> cases = {
      {setUnion, {1, 2}, {2, 3}, 3, {1, 2, 3}, {3, 1}, {1, 2}, {2}},
      {setUnion, {3, 3}, {3}, 3, {3}, {1, 1}, {1}, {}},
      {intersect, {5, 1, 5}, {5, 7}, 3, {5}, {1, 1}, {1}, {1}},
      {intersect, {4, 2, 9, 2}, {2, 9, 9, 0}, 3, {2, 9}, {2, 1}, {2, 3}, {1, 2}},
      {intersect, {}, {}, 3, {}, {0, 0}, {}, {}},
      {intersect, {NaN, 1}, {NaN, 1}, 1, {1}, {1, 1}, {}, {}},
      {setdiff, {4, 1, 4, 2}, {2}, 2, {1, 4}, {1, 2}, {2, 1}, {}},
      {setdiff, {1, 2}, {2, 1}, 2, {}, {0, 0}, {}, {}},
      {setxor, {1, 2, 3}, {3, 4}, 3, {1, 2, 4}, {3, 1}, {1, 2}, {2}},
      {setxor, {5, 1}, {1, 0, 0}, 3, {0, 5}, {2, 1}, {1}, {2}},
  };
  for (size_t k = 0; k < cases.size(); k++) {
    const Case& t = cases[k];
    row("double", t.a);
    row("double", t.b);
    ASSERT_EQ(t.op(c, t.nargout), 0) << k;
    ASSERT_EQ(depth(), t.nargout) << k;
    EXPECT_EQ(re(0), t.cv) << k;
    EXPECT_EQ(at(0).dims, t.cdims) << k;
    // Outputs that were not requested are not on the stack, so reading their positions would reach
    // below the results.
    if (t.nargout >= 2) {
      EXPECT_EQ(re(1), t.ia) << k;
    }
    if (t.nargout >= 3) {
      EXPECT_EQ(re(2), t.ib) << k;
    }
    popValues(c, depth());
  }
}

TEST_F(Sets, SetsOfMixedClassesAndShapes) {
  // The stacked set takes the class of the first set.
  row("int8", {3, 1});
  row("double", {1, 2});
  ASSERT_EQ(setUnion(c, 1), 0);
  EXPECT_EQ(at(0).cls, "int8");
  EXPECT_EQ(re(0), (Reals{1, 2, 3}));
  popValues(c, 1);
  // A column a gives a column setdiff; a matrix counts in element order.
  array("double", {2, 2}, {8, 6, 7, 6});
  row("double", {7});
  ASSERT_EQ(setdiff(c, 2), 0);
  EXPECT_EQ(at(0).dims, (Dims{2, 1}));
  EXPECT_EQ(re(0), (Reals{6, 8}));
  // The 6 stands at positions 2 and 4 and the first is reported; the 8 is at position 1.
  EXPECT_EQ(re(1), (Reals{2, 1}));
  popValues(c, 2);
  row("char", {'c', 'a', 't'});
  row("char", {'a', 'x'});
  ASSERT_EQ(setdiff(c, 1), 0);
  // The characters left over come back in sorted order and still as char, so they can be read as
  // text.
  EXPECT_EQ(readText(c), "ct");
  popValues(c, 1);
  EXPECT_EQ(depth(), 0);
}

// ismember takes no output count: it replaces both arguments by one logical value in the shape of
// the first, telling for each element whether the second holds it.
TEST_F(Sets, IsMember) {
  array("double", {2, 2}, {1, 2, 3, 4});
  row("double", {4, 1});
  ASSERT_EQ(ismember(c), 0);
  Value t = at(0);
  EXPECT_EQ(t.cls, "logical");
  EXPECT_EQ(t.dims, (Dims{2, 2}));
  EXPECT_EQ(t.ints, (std::vector<int64_t>{1, 0, 0, 1}));
  popValues(c, 1);
  row("double", {NaN, 2});
  row("double", {NaN, 2});
  ASSERT_EQ(ismember(c), 0);
  // NaN is no member even of a set that holds NaN, so only the 2 is found.
  EXPECT_EQ(at(0).ints, (std::vector<int64_t>{0, 1}));
  popValues(c, 1);
  strings({"b", "q", "a"});
  // One operand is a list and the other a cell array; the two kinds may be mixed.
  strings({"a", "b"}, true);
  ASSERT_EQ(ismember(c), 0);
  EXPECT_EQ(at(0).ints, (std::vector<int64_t>{1, 0, 1}));
  popValues(c, 1);
  EXPECT_EQ(depth(), 0);
}

TEST_F(Sets, ListsOfStrings) {
  strings({"x"});
  strings({"y", "x"});
  ASSERT_EQ(setUnion(c, 3), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(re(1), (Reals{1}));
  // "x" is in both lists and counts for the first, so the second contributes only "y", at its
  // position 1.
  EXPECT_EQ(re(2), (Reals{1}));
  popValues(c, 3);
  strings({"pear", "fig", "apple", "fig"});
  strings({"fig", "kiwi", "apple"}, true);
  ASSERT_EQ(intersect(c, 3), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"apple", "fig"}));
  // "apple" is at position 3 of both operands; "fig" is first at 2 in one and at 1 in the other.
  EXPECT_EQ(re(1), (Reals{3, 2}));
  EXPECT_EQ(re(2), (Reals{3, 1}));
  popValues(c, 3);
  strings({"pear", "fig"});
  strings({"fig"});
  ASSERT_EQ(setxor(c, 1), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"pear"}));
  popValues(c, 1);
  EXPECT_EQ(depth(), 0);
}

TEST_F(Sets, RefusalsLeaveArgumentsAlone) {
  // A list with an array, a list holding a number, three outputs of setdiff,
  // an object (a container whose kind is a class key).
  const std::vector<std::function<int()>> calls = {
      [&] { return setUnion(c, 1); },
      [&] { return intersect(c, 3); },
      [&] { return setdiff(c, 3); },
      [&] { return ismember(c); },
  };
  // Entry k belongs to calls[k] and to branch k of the loop below, so the three have to be
  // reordered together.
  const std::vector<int> want = {ErrorWrongType, ErrorWrongTypeInternal, ErrorTooManyArgout,
                                 ErrorWrongType};
  for (size_t k = 0; k < calls.size(); k++) {
    if (k == 0) {
      strings({"a"});
      row("double", {1});
    } else if (k == 1) {
      ASSERT_EQ(pushList(c, {1}), 0);
      strings({"a"});
    } else if (k == 2) {
      row("double", {1});
      row("double", {2});
    } else {
      ASSERT_EQ(pushList(c, {1}), 0);
      // Overwriting the kind in the third descriptor slot turns the list into an object. It has to
      // happen before the next push, while the list is still at position 0.
      descriptorAt(c, 0)[2] = -3;
      row("double", {2});
    }
    ASSERT_EQ(depth(), 2);
    const std::vector<uint64_t> before = snapshotTop(c, 2);
    EXPECT_EQ(calls[k](), want[k]) << k;
    EXPECT_EQ(snapshotTop(c, 2), before) << k;
    popValues(c, depth());
  }
}

// Every data and descriptor room from none upwards: each call either succeeds with the
// right result or fails with an overflow code and its arguments unchanged.
TEST_F(Sets, OverflowLeavesArgumentsForTheRetry) {
  // push puts nargin arguments on the stack and call replaces them by nargout results. They are
  // separate so that the limit can be lowered between the two.
  struct Case {
    std::function<void()> push;
    std::function<int()> call;
    int nargin, nargout;
  };
  const std::vector<Case> cases = {
      {[&] {
         row("double", {3, 1, 3, 2, 0});
       },
       [&] { return unique(c, 3); }, 1, 3},
      {[&] {
         row("double", {3, 1, 3}, {1, 0, 1});
       },
       [&] { return unique(c, 3); }, 1, 3},
      {[&] {
         row("int32", {3, 1, 3, 2, 0});
       },
       [&] { return unique(c, 3); }, 1, 3},
      {[&] {
         strings({"b", "a", "b"});
       },
       [&] { return unique(c, 3); }, 1, 3},
      {[&] {
         row("uint8", {4, 1, 4}), row("double", {4, 7});
       },
       [&] { return intersect(c, 3); }, 2, 3},
      {[&] {
         strings({"b", "a"}), strings({"a", "c"});
       },
       [&] { return setxor(c, 3); }, 2, 3},
      {[&] {
         // Here the call leaves fewer values than it takes, two arguments against one result.
         row("double", {1, 2}), row("double", {2});
       },
       [&] { return ismember(c); }, 2, 1},
  };
  for (size_t k = 0; k < cases.size(); k++) {
    const Case& t = cases[k];
    // A first run with full room supplies the result that every later success has to equal.
    t.push();
    ASSERT_EQ(t.call(), 0) << k;
    const std::vector<uint64_t> want = snapshotTop(c, t.nargout);
    popValues(c, depth());
    // Data cells, then descriptor slots.
    for (int32_t* limit : {&c->dataCapacity, &c->descCapacity}) {
      const int32_t capacity = *limit;
      // Slack counts the free data cells, or the free descriptors of three slots, beyond the
      // pushed arguments. The loop has no bound of its own: it ends at the first success or at a
      // failed assertion.
      for (int slack = 0;; slack++) {
        t.push();
        const std::vector<uint64_t> before = snapshotTop(c, t.nargin);
        *limit = limit == &c->dataCapacity ? c->dataUsed + slack : c->descTop + 3 * slack;
        const int st = t.call();
        *limit = capacity;
        // The limit is already back at its old value here, so the pushes of the next round have
        // full room.
        if (st == 0) {
          EXPECT_EQ(snapshotTop(c, t.nargout), want) << k;
          popValues(c, depth());
          break;
        }
        ASSERT_TRUE(st == ErrorDataOverflow || st == ErrorStackOverflow) << k << ": " << st;
        // A failed call has to keep exactly its arguments, with no partial result above them,
        // since a retry would read them again.
        ASSERT_EQ(depth(), t.nargin) << k;
        EXPECT_EQ(snapshotTop(c, t.nargin), before) << k << " slack " << slack;
        popValues(c, depth());
      }
    }
  }
}

// Grow-and-retry from the smallest block: union of two 300-element rows.
TEST(SetsGrowth, RetryFromTheSmallestBlockGivesTheResult) {
  TestHost host;
  const int32_t base = host.ctx()->descTop;
  const int n = 300;
  int status = host.run([&](EngineContext* c) {
    // The function may run again after an overflow, so it first drops whatever an earlier attempt
    // left above base.
    popValues(c, (c->descTop - base) / 3);
    Reals a(n), b(n);
    for (int k = 0; k < n; k++) {
      // 7 and 300 share no factor, so a holds each of 0 to 299 once in scrambled order, while b
      // holds 150 to 449.
      a[size_t(k)] = (k * 7) % n;
      b[size_t(k)] = n / 2 + k;
    }
    int st = pushRow(c, "double", a);
    // The pushes can overflow too, so their status is returned to the host for a retry instead of
    // being asserted.
    if (!st) st = pushRow(c, "double", b);
    return st ? st : setUnion(c, 3);
  });
  ASSERT_EQ(status, 0);
  // The context is fetched after the run, because the block has grown since the host was built.
  EngineContext* c = host.ctx();
  EXPECT_GT(host.size(), EngineHeaderSize + EngineMinimumAreaBytes);
  ASSERT_EQ(c->descTop, base + 9);
  Value u = readValue(c);
  // The union is 0 to 449, 450 values. All 300 values of a are credited to a, which leaves 150
  // positions for b, those of 300 to 449.
  ASSERT_EQ(u.re.size(), size_t(n + n / 2));
  for (int k = 0; k < n + n / 2; k++) EXPECT_EQ(u.re[size_t(k)], k);
  EXPECT_EQ(readValue(c, 1).re.size(), size_t(n));
  EXPECT_EQ(readValue(c, 2).re.size(), size_t(n / 2));
}

}  // namespace sets_test
