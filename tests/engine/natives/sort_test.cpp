#include "engine/natives/sort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/sets.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace sort_test {

using namespace natives;

class Sort : public ::testing::Test {
 public:
  TestHost host;
  EngineContext* c = host.ctx();
  int32_t base = c->descTop;

  int depth() const { return (c->descTop - base) / 3; }
  void row(const std::string& cls, const Reals& v, const Reals& im = {}) {
    ASSERT_EQ(pushRow(c, cls, v, im), 0);
  }
  void text(const char* s) { ASSERT_EQ(pushText(c, s), 0); }
  void scalar(double x) { ASSERT_EQ(pushRealScalar(c, x), 0); }
  // A list of the given strings; a cell array when cell is set.
  void strings(const std::vector<std::string>& s, bool cell = false) {
    ASSERT_EQ(pushTexts(c, s, cell), 0);
  }
  // The strings of the list on top.
  std::vector<std::string> texts() { return readTexts(c); }
  Reals top(int position = 0) { return readValue(c, position).re; }
};

TEST_F(Sort, RowsColumnsAndDimensions) {
  struct Case {
    Dims dims;
    Reals x;  // in storage order: row by row
    std::vector<double> dim;
    Reals want;
  };
  const std::vector<Case> cases = {
      {{1, 3}, {3, 1, 2}, {}, {1, 2, 3}},
      {{2, 2}, {1, 2, 0, 5}, {}, {0, 2, 1, 5}},   // [1 2; 0 5] by columns
      {{2, 2}, {2, 1, 1, 0}, {2}, {1, 2, 0, 1}},  // [2 1; 1 0] by rows
      {{2, 2}, {2, 1, 1, 0}, {3}, {2, 1, 1, 0}},  // beyond the dimensions: unchanged
      {{3, 1}, {NaN, -Inf, 4}, {}, {-Inf, 4, NaN}},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(pushArray(c, "double", k.dims, k.x), 0);
    for (double d : k.dim) scalar(d);
    ASSERT_EQ(sort(c, 1 + int(k.dim.size()), 1), 0);
    Value v = readValue(c);
    EXPECT_EQ(v.dims, k.dims);
    for (size_t e = 0; e < k.want.size(); e++)
      if (std::isnan(k.want[e])) {
        EXPECT_TRUE(std::isnan(v.re[e]));
      } else {
        EXPECT_EQ(v.re[e], k.want[e]) << e;
      }
    popValues(c, 1);
  }
  EXPECT_EQ(depth(), 0);
}

TEST_F(Sort, PermutationIsStableInBothDirections) {
  row("double", {2, 1, 2});
  ASSERT_EQ(sort(c, 1, 2), 0);
  EXPECT_EQ(top(0), (Reals{1, 2, 2}));
  EXPECT_EQ(top(1), (Reals{2, 1, 3}));
  popValues(c, 2);
  row("double", {2, 1, 2});
  text("descend");
  ASSERT_EQ(sort(c, 2, 2), 0);
  EXPECT_EQ(top(0), (Reals{2, 2, 1}));
  EXPECT_EQ(top(1), (Reals{1, 3, 2}));
  popValues(c, 2);
  // The permutation of a matrix counts within each slice.
  ASSERT_EQ(pushArray(c, "int16", {2, 2}, {4, 1, 3, 2}), 0);  // [4 1; 3 2]
  scalar(2);
  ASSERT_EQ(sort(c, 2, 2), 0);
  EXPECT_EQ(top(0), (Reals{1, 4, 2, 3}));
  EXPECT_EQ(top(1), (Reals{2, 1, 2, 1}));
  popValues(c, 2);
  // Along the third dimension of a 1 x 2 x 2 array: slices of stride 2.
  ASSERT_EQ(pushArray(c, "int8", {1, 2, 2}, {5, 1, 3, 4}), 0);
  scalar(3);
  ASSERT_EQ(sort(c, 2, 2), 0);
  EXPECT_EQ(top(0), (Reals{3, 1, 5, 4}));
  EXPECT_EQ(readValue(c, 1).dims, (Dims{1, 2, 2}));
  EXPECT_EQ(top(1), (Reals{2, 1, 1, 2}));
  popValues(c, 2);
  ASSERT_EQ(pushArray(c, "double", {2, 2}, {4, 1, 3, 2}), 0);
  text("d");
  ASSERT_EQ(sort(c, 2, 2), 0);
  EXPECT_EQ(top(0), (Reals{4, 2, 3, 1}));
  EXPECT_EQ(top(1), (Reals{1, 2, 2, 1}));
  popValues(c, 2);
  EXPECT_EQ(depth(), 0);
}

TEST_F(Sort, EveryClassThroughItsComparator) {
  struct Case {
    std::string cls;
    Reals x, want;
    bool descending;
  };
  const std::vector<Case> cases = {
      {"int8", {-1, 5, -7}, {-7, -1, 5}, false},
      {"uint8", {200, 3}, {3, 200}, false},
      {"int16", {-300, 300, 0}, {300, 0, -300}, true},
      {"uint16", {60000, 1}, {1, 60000}, false},
      {"int32", {-2e9, 2e9, 1}, {-2e9, 1, 2e9}, false},
      {"uint32", {4e9, 1}, {1, 4e9}, false},
      {"int64", {-5, 3, -(1LL << 40)}, {-(1LL << 40), -5, 3}, false},
      {"uint64", {7, 1, 1e15}, {1e15, 7, 1}, true},
      {"logical", {1, 0, 1}, {0, 1, 1}, false},
      {"single", {NaN, 2, 1}, {1, 2, NaN}, false},
      {"single", {NaN, 2, 1}, {2, 1, NaN}, true},
  };
  for (const Case& k : cases) {
    row(k.cls, k.x);
    if (k.descending) text("d");
    ASSERT_EQ(sort(c, k.descending ? 2 : 1, 1), 0) << k.cls;
    Value v = readValue(c);
    EXPECT_EQ(v.cls, k.cls);
    ASSERT_EQ(v.re.size(), k.want.size());
    for (size_t e = 0; e < k.want.size(); e++)
      if (std::isnan(k.want[e])) {
        EXPECT_TRUE(std::isnan(v.re[e])) << k.cls;
      } else {
        EXPECT_EQ(v.re[e], k.want[e]) << k.cls << " " << e;
      }
    popValues(c, 1);
  }
  text("hello");
  ASSERT_EQ(sort(c, 1, 1), 0);
  EXPECT_EQ(readText(c), "ehllo");
  popValues(c, 1);
  // uint64 above 2^63 sorts after the small values; int64 with the same
  // high word is ordered by the unsigned low word.
  ASSERT_EQ(pushIntegers(c, "uint64", {1, 3}, {int64_t(0x8000000000000000ULL), 5, 4}), 0);
  ASSERT_EQ(sort(c, 1, 1), 0);
  EXPECT_EQ(readValue(c).ints, (std::vector<int64_t>{4, 5, int64_t(0x8000000000000000ULL)}));
  popValues(c, 1);
  ASSERT_EQ(pushIntegers(c, "int64", {1, 2}, {int64_t(0x1FFFFFFFF), int64_t(0x100000000)}), 0);
  ASSERT_EQ(sort(c, 1, 1), 0);
  EXPECT_EQ(readValue(c).ints, (std::vector<int64_t>{0x100000000, 0x1FFFFFFFF}));
  popValues(c, 1);
}

TEST_F(Sort, ComplexOrdering) {
  // Doubles: magnitude, then |Re|, then Im: 3i, -3, 3 all of magnitude 3.
  row("double", {3, -3, 0, 1}, {0, 0, 3, 0});
  ASSERT_EQ(sort(c, 1, 2), 0);
  Value v = readValue(c);
  EXPECT_EQ(v.re, (Reals{1, 0, 3, -3}));
  EXPECT_EQ(v.im, (Reals{0, 3, 0, 0}));
  EXPECT_EQ(top(1), (Reals{4, 3, 1, 2}));
  popValues(c, 2);
  // Singles: squared magnitude only, so equal magnitudes keep their order.
  row("single", {0, -3, 3, 1}, {3, 0, 0, 0});
  ASSERT_EQ(sort(c, 1, 2), 0);
  v = readValue(c);
  EXPECT_EQ(v.re, (Reals{1, 0, -3, 3}));
  EXPECT_EQ(v.im, (Reals{0, 3, 0, 0}));
  EXPECT_EQ(top(1), (Reals{4, 1, 2, 3}));
  popValues(c, 2);
}

TEST_F(Sort, ListsOfStrings) {
  strings({"b", "ab", "a"});
  ASSERT_EQ(sort(c, 1, 2), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "ab", "b"}));
  EXPECT_EQ(top(1), (Reals{3, 2, 1}));
  popValues(c, 2);
  strings({"b", "ab", "a"});
  text("descend");
  ASSERT_EQ(sort(c, 2, 2), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"b", "ab", "a"}));
  EXPECT_EQ(top(1), (Reals{1, 2, 3}));
  popValues(c, 2);
  // Equal strings keep list order in both directions; a cell gives a list.
  for (bool descending : {false, true}) {
    strings({"x", "", "x", "a"}, true);
    if (descending) text("d");
    ASSERT_EQ(sort(c, descending ? 2 : 1, 2), 0);
    EXPECT_EQ(texts(), descending ? (std::vector<std::string>{"x", "x", "a", ""})
                                  : (std::vector<std::string>{"", "a", "x", "x"}));
    EXPECT_EQ(top(1), descending ? (Reals{1, 3, 4, 2}) : (Reals{2, 4, 1, 3}));
    popValues(c, 2);
  }
  strings({});
  ASSERT_EQ(sort(c, 1, 1), 0);
  EXPECT_EQ(readValue(c).cls, "list");
  popValues(c, 1);
  EXPECT_EQ(depth(), 0);
}

TEST_F(Sort, ErrorsLeaveArgumentsAlone) {
  struct Case {
    std::function<void()> push;
    int nargin;
    int status;
  };
  const std::vector<Case> cases = {
      {[&] {
         row("double", {1, 2}), text("x");
       },
       2, ErrorUnknownOption},
      {[&] {
         row("double", {1, 2}), scalar(0);
       },
       2, ErrorBadDimension},
      {[&] {
         row("double", {1, 2}), scalar(1.5);
       },
       2, ErrorNonIntegerArg},
      {[&] {
         strings({"a", "b"}), scalar(1);
       },
       2, ErrorWrongTypeInternal},
      {[&] {
         strings({"a", "b"}), scalar(1), scalar(1);
       },
       3, ErrorTooManyArgin},
      {[&] {
         ASSERT_EQ(pushList(c, {1, 2}), 0);
       },
       1, ErrorWrongTypeInternal},
      {[&] {
         row("double", {1, 2}), scalar(1), scalar(1);
       },
       3, ErrorTooManyArgin},
      // An object (a container whose kind is a class key) goes to its overload.
      {[&] {
         ASSERT_EQ(pushList(c, {2, 1}), 0);
         descriptorAt(c, 0)[2] = -3;
         text("d");
       },
       2, ErrorWrongType},
  };
  for (size_t k = 0; k < cases.size(); k++) {
    cases[k].push();
    const std::vector<uint64_t> before = snapshotTop(c, cases[k].nargin);
    EXPECT_EQ(sort(c, cases[k].nargin, 2), cases[k].status) << k;
    EXPECT_EQ(snapshotTop(c, cases[k].nargin), before) << k;
    popValues(c, depth());
  }
}

TEST_F(Sort, ModeAndDimensionForms) {
  // An empty mode is ascending; the mode may precede the dimension.
  row("double", {2, 3, 1});
  text("");
  ASSERT_EQ(sort(c, 2, 1), 0);
  EXPECT_EQ(top(), (Reals{1, 2, 3}));
  popValues(c, 1);
  ASSERT_EQ(pushArray(c, "double", {2, 2}, {1, 2, 3, 4}), 0);  // [1 2; 3 4]
  text("descend");
  scalar(2);
  ASSERT_EQ(sort(c, 3, 1), 0);
  EXPECT_EQ(top(), (Reals{2, 1, 4, 3}));
  popValues(c, 1);
  // nargout 0 drops the arguments.
  row("double", {2, 1});
  ASSERT_EQ(sort(c, 1, 0), 0);
  EXPECT_EQ(depth(), 0);
  // nargout -1, a statement's value for ans, gives the sorted value.
  row("double", {2, 1});
  ASSERT_EQ(sort(c, 1, -1), 0);
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(top(), (Reals{1, 2}));
  popValues(c, 1);
  // Empty values keep their class and give an empty permutation.
  ASSERT_EQ(pushArray(c, "int8", {0, 0}, {}), 0);
  ASSERT_EQ(sort(c, 1, 2), 0);
  EXPECT_EQ(readValue(c).cls, "int8");
  EXPECT_EQ(readValue(c, 1).re.size(), 0u);
  popValues(c, 2);
}

// Every data and descriptor room from none upwards: each call either succeeds with the
// right result or fails with an overflow code and the arguments unchanged.
TEST_F(Sort, OverflowLeavesArgumentsForTheRetry) {
  const std::vector<std::function<void()>> pushes = {
      [&] {
        ASSERT_EQ(pushArray(c, "double", {2, 3}, {5, 1, 4, 2, 3, 0}), 0);
      },
      [&] {
        ASSERT_EQ(pushArray(c, "int32", {2, 3}, {5, 1, 4, 2, 3, 0}), 0);
      },
      [&] {
        strings({"c", "a", "b", "a"});
      },
  };
  for (size_t p = 0; p < pushes.size(); p++) {
    std::vector<uint64_t> want;
    pushes[p]();
    text("d");
    ASSERT_EQ(sort(c, 2, 2), 0);
    want = snapshotTop(c, 2);
    popValues(c, 2);
    for (int32_t* limit : {&c->dataCapacity, &c->descCapacity}) {
      const int32_t capacity = *limit;
      for (int slack = 0;; slack++) {
        pushes[p]();
        text("d");
        const std::vector<uint64_t> before = snapshotTop(c, 2);
        *limit = limit == &c->dataCapacity ? c->dataUsed + slack : c->descTop + 3 * slack;
        const int st = sort(c, 2, 2);
        *limit = capacity;
        if (st == 0) {
          EXPECT_EQ(snapshotTop(c, 2), want) << p;
          popValues(c, 2);
          break;
        }
        ASSERT_TRUE(st == ErrorDataOverflow || st == ErrorStackOverflow) << st;
        ASSERT_EQ(depth(), 2);
        EXPECT_EQ(snapshotTop(c, 2), before) << p << " slack " << slack;
        popValues(c, 2);
      }
    }
    EXPECT_EQ(depth(), 0);
  }
}

// Two hundred strings, so that the sort's tail (a key, an entry of
// workspace and one of the table of cells per string) is the largest need:
// sort and unique either succeed or fail before the list is taken apart,
// for every data room.
TEST(SortRoom, ManyStringsFailBeforeTheListIsTakenApart) {
  TestHost host(256 * 1024);
  EngineContext* c = host.ctx();
  const int32_t base = c->descTop;
  auto depth = [&] { return (c->descTop - base) / 3; };
  std::vector<std::string> many;
  for (int k = 0; k < 200; k++) many.push_back(std::string(size_t(k * 7 % 13), char('a' + k % 3)));
  for (bool isSort : {true, false}) {
    const int nargin = isSort ? 2 : 1, nargout = isSort ? 2 : 3;
    auto push = [&] {
      ASSERT_EQ(pushTexts(c, many, true), 0);
      if (isSort) {
        ASSERT_EQ(pushText(c, "d"), 0);
      }
    };
    auto call = [&] { return isSort ? natives::sort(c, 2, 2) : natives::unique(c, 3); };
    push();
    ASSERT_EQ(call(), 0);
    const std::vector<uint64_t> want = snapshotTop(c, nargout);
    popValues(c, depth());
    const int32_t capacity = c->dataCapacity;
    for (int slack = 0;; slack++) {
      push();
      const std::vector<uint64_t> before = snapshotTop(c, nargin);
      c->dataCapacity = c->dataUsed + slack;
      const int st = call();
      c->dataCapacity = capacity;
      if (st == 0) {
        EXPECT_EQ(snapshotTop(c, nargout), want) << isSort;
        popValues(c, depth());
        break;
      }
      ASSERT_EQ(st, ErrorDataOverflow) << isSort;
      ASSERT_EQ(depth(), nargin) << isSort << " slack " << slack;
      EXPECT_EQ(snapshotTop(c, nargin), before) << isSort << " slack " << slack;
      popValues(c, nargin);
    }
  }
}

TEST_F(Sort, SurvivesBlockMoves) {
  row("uint16", {3, 1, 2});
  host.move();
  c = host.ctx();
  ASSERT_EQ(sort(c, 1, 2), 0);
  EXPECT_EQ(top(), (Reals{1, 2, 3}));
  EXPECT_EQ(top(1), (Reals{2, 3, 1}));
}

}  // namespace sort_test
