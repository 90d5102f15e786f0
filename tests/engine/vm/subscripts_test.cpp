// Subscript arithmetic, index analysis and element selection of arrays and
// container values, driven directly on the value stack.
#include "engine/vm/subscripts.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/vm/indexing.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace subscripts_test {

using namespace natives;

constexpr int32_t Colon0 = 1, Colon1 = 2;

// 1 .. n: the kit's pushers write elements in storage order (dimension 2
// fastest), so element k holds its own storage position + 1.
Reals storageNumbered(const Dims& dims) {
  int64_t n = 1;
  for (int32_t d : dims) n *= d;
  Reals v(size_t(n), 0);
  for (int64_t e = 0; e < n; e++) v[size_t(e)] = double(e + 1);
  return v;
}

class Subscripts : public ::testing::Test {
 protected:
  Subscripts() : host(1 << 18) {}
  EngineContext* ctx() { return host.ctx(); }

  // Pushes the source and its indices, selects, and reads the result.
  int select(const std::function<int(EngineContext*)>& push, int n, int32_t mask, Value* out) {
    int st = host.run([&](EngineContext* c) {
      c->descTop = base.first;
      c->dataUsed = base.second;
      int s = push(c);
      return s ? s : selectValueElements(c, n, mask);
    });
    if (st == 0 && out) *out = readValue(ctx());
    return st;
  }
  void SetUp() override { base = {ctx()->descTop, ctx()->dataUsed}; }

  TestHost host;
  std::pair<int32_t, int32_t> base;
};

TEST(SubscriptArithmetic, StorageOrderRoundTripsAndStrides) {
  const int32_t dims[3] = {2, 3, 4};
  // (i1, i2, i3) -> i2 + 3 * (i1 + 2 * i3).
  const int32_t subs[3] = {1, 2, 3};
  EXPECT_EQ(subscriptsToLinearIndex(3, dims, 3, subs), 2 + 3 * (1 + 2 * 3));
  EXPECT_EQ(subscriptsToLinearIndex(3, dims, 1, subs), 1);
  EXPECT_EQ(subscriptsToLinearIndex(3, dims, 0, subs), 0);
  // A single dimension: dimension 2 counts as 1.
  const int32_t one[1] = {5};
  const int32_t pair[2] = {3, 0};
  EXPECT_EQ(subscriptsToLinearIndex(1, one, 2, pair), 3);
  for (int64_t p = 0; p < 24; p++) {
    int32_t back[3];
    linearIndexToSubscripts(3, dims, p, back);
    EXPECT_EQ(subscriptsToLinearIndex(3, dims, 3, back), p);
  }
  struct Case {
    int dim;
    int32_t slices, stride, length, chosen;
  } cases[] = {
      {0, 4, 3, 2, 0}, {1, 8, 1, 3, 1}, {2, 1, 6, 4, 2}, {5, 1, 24, 1, 5}, {-1, 4, 3, 2, 0},
  };
  for (const Case& c : cases) {
    int dim = c.dim;
    int32_t out[3];
    getDimensionStrides(3, dims, &dim, out);
    EXPECT_EQ(dim, c.chosen);
    EXPECT_EQ(out[0], c.slices) << c.dim;
    EXPECT_EQ(out[1], c.stride) << c.dim;
    EXPECT_EQ(out[2], c.length) << c.dim;
  }
  // A negative dimension picks the first one above 1.
  const int32_t row[2] = {1, 7};
  int dim = -1;
  int32_t out[3];
  getDimensionStrides(2, row, &dim, out);
  EXPECT_EQ(dim, 1);
  EXPECT_EQ(out[2], 7);
}

TEST_F(Subscripts, NdSelectionShapes) {
  const Dims a234 = {2, 3, 4};
  Value v;
  // A(1, :) on 2 x 3 x 4: the trailing colon spans the rest.
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushArray(c, "double", a234, storageNumbered(a234));
                  return s ? s : pushScalar(c, "double", 2);
                },
                2, Colon1, &v),
            0);
  EXPECT_EQ(v.dims, (Dims{1, 3, 4}));
  // Row 2 of each page: storage positions 3..5, 9..11, ...
  EXPECT_EQ(v.re[0], 4);
  EXPECT_EQ(v.re[2], 6);
  EXPECT_EQ(v.re[3], 10);
  // A(:, 1) has fewer positions than dimensions without a trailing colon.
  EXPECT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushArray(c, "double", a234, storageNumbered(a234));
                  return s ? s : pushScalar(c, "double", 1);
                },
                2, Colon0, nullptr),
            32);
  // A(:) is a column in storage order.
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  return pushArray(c, "double", {2, 3}, {1, 2, 3, 4, 5, 6});
                },
                1, Colon0, &v),
            0);
  EXPECT_EQ(v.dims, (Dims{6, 1}));
  EXPECT_EQ(v.re, (Reals{1, 2, 3, 4, 5, 6}));
  // ... and 0 x 0 for an array without rows.
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  return pushArray(c, "int8", {0, 3}, {});
                },
                1, Colon0, &v),
            0);
  EXPECT_EQ(v.dims, (Dims{0, 0}));
  // A(2, [3 1], 4) keeps the index order.
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushArray(c, "double", a234, storageNumbered(a234));
                  if (!s) s = pushScalar(c, "double", 2);
                  if (!s) s = pushRow(c, "double", {3, 1});
                  return s ? s : pushScalar(c, "double", 4);
                },
                3, 0, &v),
            0);
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  EXPECT_EQ(v.re, (Reals{3 + 3 * (1 + 2 * 3), 1 + 3 * (1 + 2 * 3)}));
}

TEST_F(Subscripts, LinearIndexShapeRules) {
  struct Case {
    Dims source;
    Dims index;
    Dims result;
  } cases[] = {
      {{1, 1}, {1, 3}, {3, 1}},  // x = 5; x([1 1 1]) is a column
      {{1, 1}, {3, 1}, {1, 3}},  // x([1; 1; 1]) a row
      {{2, 2}, {1, 3}, {1, 3}},  // other sources take the index's shape
      {{3, 1}, {1, 2}, {2, 1}}, {{1, 4}, {2, 1}, {1, 2}}, {{2, 2}, {2, 2}, {2, 2}},
  };
  for (const Case& c : cases) {
    Value v;
    int64_t n = int64_t(c.index[0]) * c.index[1];
    ASSERT_EQ(select(
                  [&](EngineContext* e) {
                    int s = pushArray(e, "double", c.source,
                                      Reals(size_t(c.source[0] * c.source[1]), 5));
                    return s ? s : pushArray(e, "double", c.index, Reals(size_t(n), 1));
                  },
                  1, 0, &v),
              0);
    EXPECT_EQ(v.dims, c.result);
  }
}

TEST_F(Subscripts, ClassesMasksAndComplexParts) {
  Value v;
  // A char row keeps its class; a logical mask selects the true elements of
  // a row as a row.
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushText(c, "hello");
                  return s ? s : pushArray(c, "logical", {1, 5}, {1, 0, 1, 1, 0});
                },
                1, 0, &v),
            0);
  EXPECT_EQ(v.cls, "char");
  EXPECT_EQ(readText(ctx()), "hll");
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushArray(c, "int16", {2, 2}, {1, 3, -2, 4});
                  return s ? s : pushArray(c, "logical", {2, 2}, {1, 0, 1, 1});
                },
                1, 0, &v),
            0);
  EXPECT_EQ(v.cls, "int16");
  EXPECT_EQ(v.dims, (Dims{3, 1}));
  EXPECT_EQ(v.re, (Reals{1, -2, 4}));  // storage order: 1 -2 ; 3 4
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushArray(c, "double", {1, 3}, {1, 2, 3}, {4, 5, 6});
                  return s ? s : pushRow(c, "double", {3, 1});
                },
                1, 0, &v),
            0);
  EXPECT_EQ(v.re, (Reals{3, 1}));
  EXPECT_EQ(v.im, (Reals{6, 4}));
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushArray(c, "single", {2, 2}, {1, 2, 3, 4});
                  if (!s) s = pushArray(c, "logical", {1, 2}, {0, 1});
                  return s ? s : pushScalar(c, "double", 2);
                },
                2, 0, &v),
            0);
  EXPECT_EQ(v.cls, "single");
  EXPECT_EQ(v.re, (Reals{4}));
}

TEST_F(Subscripts, IndexErrors) {
  auto on2x2 = [&](const std::function<int(EngineContext*)>& index, int n, int32_t mask) {
    return select(
        [&](EngineContext* c) {
          int s = pushArray(c, "double", {2, 2}, {1, 2, 3, 4});
          return s ? s : index(c);
        },
        n, mask, nullptr);
  };
  EXPECT_EQ(on2x2([](EngineContext* c) { return pushScalar(c, "double", 0); }, 1, 0), 29);
  EXPECT_EQ(on2x2([](EngineContext* c) { return pushScalar(c, "double", -3); }, 1, 0), 29);
  EXPECT_EQ(on2x2([](EngineContext* c) { return pushScalar(c, "double", 5); }, 1, 0), 29);
  EXPECT_EQ(on2x2([](EngineContext* c) { return pushScalar(c, "double", 1.5); }, 1, 0), 28);
  EXPECT_EQ(on2x2([](EngineContext* c) { return pushList(c, {1}); }, 1, 0), 27);
  EXPECT_EQ(on2x2(
                [](EngineContext* c) {
                  return pushArray(c, "logical", {1, 3}, {1, 1, 1});
                },
                1, 0),
            33);
  EXPECT_EQ(on2x2(
                [](EngineContext* c) {
                  return pushArray(c, "logical", {1, 3}, {1, 1, 1});
                },
                2, Colon0),
            33);
  EXPECT_EQ(on2x2([](EngineContext* c) { return pushScalar(c, "double", 3); }, 2, Colon1), 29);
  // Seventeen positions (all colons here) are refused.
  EXPECT_EQ(on2x2([](EngineContext*) { return 0; }, 17, 0x1FFFF), 34);
}

TEST_F(Subscripts, GrownDimensionsForAssignment) {
  IndexAnalysis a;
  auto analyze = [&](Dims source, Reals index, bool grown) {
    return host.run([&](EngineContext* c) {
      c->descTop = base.first;
      c->dataUsed = base.second;
      int s = pushRow(c, "double", index);
      int q = 0;
      if (!s) s = checkIndexArguments(c, 1, 0, &q, false);
      return s ? s
               : analyzeIndices(c, int(source.size()), source.data(), 0, nullptr, 1, 0, false,
                                grown, &a);
    });
  };
  ASSERT_EQ(analyze({1, 2}, {5, 3}, true), 0);
  EXPECT_TRUE(a.grow);
  EXPECT_EQ(a.grown[0], 1);
  EXPECT_EQ(a.grown[1], 5);
  EXPECT_EQ(analyze({2, 2}, {5}, true), 29);
  EXPECT_EQ(analyze({1, 2}, {5}, false), 29);
  // Sorting makes the list unique.
  ASSERT_EQ(host.run([&](EngineContext* c) {
    c->descTop = base.first;
    c->dataUsed = base.second;
    int s = pushRow(c, "double", {4, 2, 4, 1});
    int q = 0;
    if (!s) s = checkIndexArguments(c, 1, 0, &q, false);
    const int32_t src[2] = {1, 5};
    return s ? s : analyzeIndices(c, 2, src, 0, nullptr, 1, 0, true, false, &a);
  }),
            0);
  EXPECT_EQ(a.resultCount, 3);
  EXPECT_EQ(a.lists[0][0], 1);
  EXPECT_EQ(a.lists[0][2], 4);
}

TEST_F(Subscripts, ContainerValues) {
  Value v;
  // Zero elements of a cell give an empty list, of a struct array an empty
  // struct.
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushCell(c, {2, 2}, {1, 2, 3, 4});
                  return s ? s : pushArray(c, "double", {0, 0}, {});
                },
                1, 0, &v),
            0);
  EXPECT_EQ(v.cls, "list");
  EXPECT_EQ(v.dims, (Dims{0, 0}));
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushStruct(c, {"a"}, {1});
                  if (!s) s = pushStruct(c, {"a"}, {2});
                  if (!s) s = horzcat(c, 2);
                  return s ? s : pushArray(c, "double", {0, 0}, {});
                },
                1, 0, &v),
            0);
  EXPECT_EQ(v.cls, "struct");
  // A row index on a cell gives a list; a column index a cell of its shape;
  // two indices keep a cell.
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushCell(c, {2, 2}, {1, 2, 3, 4});
                  return s ? s : pushRow(c, "double", {4, 1});
                },
                1, 0, &v),
            0);
  EXPECT_EQ(v.cls, "list");
  EXPECT_EQ(elementScalars(ctx()), (Reals{4, 1}));
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushCell(c, {2, 2}, {1, 2, 3, 4});
                  return s ? s : pushArray(c, "double", {2, 1}, {2, 3});
                },
                1, 0, &v),
            0);
  EXPECT_EQ(v.cls, "cell");
  EXPECT_EQ(v.dims, (Dims{2, 1}));
  ASSERT_EQ(select(
                [&](EngineContext* c) {
                  int s = pushCell(c, {2, 2}, {1, 2, 3, 4});
                  return s ? s : pushScalar(c, "double", 2);
                },
                2, Colon1, &v),
            0);
  EXPECT_EQ(v.cls, "cell");
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  EXPECT_EQ(elementScalars(ctx()), (Reals{3, 4}));
}

TEST_F(Subscripts, OverflowLeavesInputsForTheRetry) {
  // Pushes a source and index, then selects with no data room: the inputs
  // stay as they were, and the retry with room gives the selection.
  ASSERT_EQ(host.run([&](EngineContext* c) {
    int s = pushCell(c, {1, 3}, {7, 8, 9});
    return s ? s : pushRow(c, "double", {3, 3, 1});
  }),
            0);
  const int32_t top = ctx()->descTop, used = ctx()->dataUsed;
  const int32_t capacity = ctx()->dataCapacity;
  ctx()->dataCapacity = ctx()->dataUsed + 8;
  EXPECT_EQ(selectValueElements(ctx(), 1, 0), 3);
  // Still the two values (the index converted in place to int32).
  EXPECT_EQ(ctx()->descTop, top);
  EXPECT_GE(ctx()->dataUsed, used);
  ctx()->dataCapacity = capacity;
  // The index was converted in place to int32 but reads the same.
  ASSERT_EQ(selectValueElements(ctx(), 1, 0), 0);
  EXPECT_EQ(elementScalars(ctx()), (Reals{9, 9, 7}));
}

// Selection against a reference built from subscriptsToLinearIndex: random
// shapes of two to four dimensions, indexed linearly or with one position
// per dimension, each position a scalar, a list (repeats, any order), a mask
// or a colon.
TEST_F(Subscripts, SelectionMatchesANaiveReferenceOverRandomShapes) {
  std::mt19937 rng(20261213);
  auto below = [&](int n) { return int(rng() % uint32_t(n)); };
  for (int trial = 0; trial < 400; trial++) {
    Dims dims(size_t(2 + below(3)));
    for (int32_t& size : dims) size = 1 + below(4);
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    const int d = int(dims.size());
    int64_t total = 1;
    for (int32_t size : dims) total *= size;
    const int n = below(3) == 0 ? 1 : d;
    // Zero-based picks per position and the index values to push.
    std::vector<std::vector<int32_t>> picks(static_cast<size_t>(n));
    std::vector<Reals> values(static_cast<size_t>(n));
    std::vector<char> kinds(static_cast<size_t>(n));
    int32_t mask = 0;
    for (int k = 0; k < n; k++) {
      const int32_t length = n == 1 ? int32_t(total) : dims[size_t(k)];
      const char kind = "slmc"[below(4)];
      kinds[size_t(k)] = kind;
      if (kind == 's') {
        picks[size_t(k)] = {below(length)};
        values[size_t(k)] = {double(picks[size_t(k)][0] + 1)};
      } else if (kind == 'l') {
        for (int i = below(5); i > 0; i--) {
          picks[size_t(k)].push_back(below(length));
          values[size_t(k)].push_back(double(picks[size_t(k)].back() + 1));
        }
      } else if (kind == 'm') {
        for (int32_t i = 0; i < length; i++) {
          const bool on = below(2) == 1;
          values[size_t(k)].push_back(on ? 1 : 0);
          if (on) picks[size_t(k)].push_back(i);
        }
      } else {
        mask |= 1 << k;
        for (int32_t i = 0; i < length; i++) picks[size_t(k)].push_back(i);
      }
    }
    // The expected elements in storage order (storageNumbered: position + 1).
    Dims counts;
    for (const auto& p : picks) counts.push_back(int32_t(p.size()));
    int64_t count = 1;
    for (int32_t c : counts) count *= c;
    Reals expected;
    for (int64_t e = 0; e < count; e++) {
      if (n == 1) {
        expected.push_back(double(picks[0][size_t(e)] + 1));
        continue;
      }
      int32_t at[MaxArrayDims], subs[MaxArrayDims];
      linearIndexToSubscripts(n, counts.data(), e, at);
      for (int k = 0; k < n; k++) subs[k] = picks[size_t(k)][size_t(at[k])];
      expected.push_back(double(subscriptsToLinearIndex(d, dims.data(), n, subs) + 1));
    }
    Value v;
    const int st = select(
        [&](EngineContext* c) {
          int s = pushArray(c, trial % 2 ? "int16" : "double", dims, storageNumbered(dims));
          for (int k = 0; k < n && s == 0; k++) {
            if (kinds[size_t(k)] == 'c') continue;
            if (kinds[size_t(k)] == 'm')
              s = pushArray(c, "logical", {1, int32_t(values[size_t(k)].size())},
                            values[size_t(k)]);
            else
              s = pushRow(c, "double", values[size_t(k)]);
          }
          return s;
        },
        n, mask, &v);
    ASSERT_EQ(st, 0) << "trial " << trial;
    EXPECT_EQ(v.re, expected) << "trial " << trial;
    if (n > 1 && count > 0) {
      // One result dimension per position, trailing ones dropped. (A mask
      // last on a one-row source with the row picked more than once is left
      // out: there the row rule and the per-position sizes disagree.)
      Dims shape = counts;
      while (shape.size() > 2 && shape.back() == 1) shape.pop_back();
      const bool rowRule = d == 2 && dims[0] == 1 && kinds[0] != 'c' && kinds[1] == 'm';
      if (!rowRule || counts[0] == 1) {
        EXPECT_EQ(v.dims, shape) << "trial " << trial;
      }
    }
  }
}

}  // namespace subscripts_test
