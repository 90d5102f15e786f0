/*
 * Exercises the operations that reorder, remove, copy, pack and transpose values on the engine's
 * stack, along with named arguments. Many tests push rows through pushRow, run one operation, and
 * read the result back with topRows, which also checks that the data cells have no gaps. The
 * StackOps fixture gives a test its own host and remembers the initial descriptor mark, so count()
 * covers the test's own values. Depths count from the top, with 0 as the uppermost value. Room
 * tests lower the capacities in the context directly to hit the limits exactly.
 */
#include "engine/core/stack_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_poison.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace stack_ops_test {

using Row = std::vector<double>;

void pushRow(EngineContext* c, const Row& v) {
  double* re;
  // An empty row becomes a 1 x 0 matrix: it has a descriptor but no data cells.
  ASSERT_EQ(pushDoubleMatrix(c, 1, int(v.size()), &re, nullptr), 0);
  for (size_t i = 0; i < v.size(); i++) re[i] = v[i];
}

// The top n values as rows, deepest first; also checks that their data lie
// contiguously up to the used mark.
std::vector<Row> topRows(EngineContext* c, int n) {
  std::vector<Row> rows;
  int32_t next = dataCellIndexAt(c, n - 1);
  for (int k = n - 1; k >= 0; k--) {
    // Each value must start where the one below it ended, so a gap or an overlap left by an
    // operation fails here even if the contents read right.
    EXPECT_EQ(dataCellIndexAt(c, k), next);
    int32_t cells = valueCells(c, k);
    Row r;
    for (int32_t i = 0; i < cells; i++) r.push_back(loadDouble(dataAt(c, k) + i));
    rows.push_back(r);
    next += cells;
  }
  EXPECT_EQ(next, c->dataUsed);
  return rows;
}

const Row v = {1}, w = {2, 2}, x = {3}, y = {4, 4, 4}, z = {5};

struct StackOps : ::testing::Test {
  TestHost host{1 << 16, false};
  EngineContext* c = host.ctx();
  // Members are initialized in declaration order: host, then c, then this mark, taken before the
  // test pushes anything. count() divides by the three descriptor words of a value.
  int32_t baseTop = c->descTop;
  void pushAll(const std::vector<Row>& rows) {
    for (const Row& r : rows) pushRow(c, r);
  }
  int count() const { return (c->descTop - baseTop) / 3; }
};

TEST_F(StackOps, DropValuesBelowTop) {
  pushAll({v, w, x, y, z});
  dropValuesBelowTop(c, 2, 0);
  EXPECT_EQ(topRows(c, 5), (std::vector<Row>{v, w, x, y, z}));
  // Keeps the top 2 and removes the 2 below them, w and x. With 0 kept, the call further down
  // removes from the very top.
  dropValuesBelowTop(c, 2, 2);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(topRows(c, 3), (std::vector<Row>{v, y, z}));
  dropValuesBelowTop(c, 0, 2);
  EXPECT_EQ(topRows(c, 1), (std::vector<Row>{v}));
}

// In the sanitizer build a removal overwrites the cells it vacates, so a
// pointer kept across it reads a NaN instead of the old value.
TEST_F(StackOps, VacatedCellsArePoisonedInTheSanitizerBuild) {
  if (!PoisonVacatedCells) {
    GTEST_SKIP() << "not a sanitizer build";
  }
  pushAll({v, y, z});
  const uint64_t* kept = dataAt(c, 0);  // z, about to move down by y's cells
  dropValuesBelowTop(c, 1, 1);
  EXPECT_EQ(topRows(c, 2), (std::vector<Row>{v, z}));
  // z moved from cell 4 to cell 1, counted from v, so the kept pointer now lies beyond the used
  // cells.
  EXPECT_TRUE(std::isnan(loadDouble(kept)));
  const uint64_t* top = dataAt(c, 0);
  dropValuesBelowTop(c, 0, 1);
  EXPECT_TRUE(std::isnan(loadDouble(top)));
}

TEST_F(StackOps, RotateAndReverse) {
  struct Case {
    // Number of values taken from the bottom of the group to its top: k = 1 turns x, y, z into y,
    // z, x. A k of 0 or of the group's size changes nothing.
    int k;
    std::vector<Row> after;
  } cases[] = {{1, {y, z, x}}, {2, {z, x, y}}, {3, {x, y, z}}, {0, {x, y, z}}};
  for (const Case& k : cases) {
    pushAll({x, y, z});
    rotateTopValues(c, 3, k.k);
    EXPECT_EQ(topRows(c, 3), k.after) << "k = " << k.k;
    dropValuesBelowTop(c, 0, 3);
  }
  // Values without data take part too.
  pushAll({w, {}, y});
  rotateTopValues(c, 3, 1);
  EXPECT_EQ(topRows(c, 3), (std::vector<Row>{{}, y, w}));
  dropValuesBelowTop(c, 0, 3);

  pushAll({w, x, y, z});
  reverseTopValues(c, 4);
  EXPECT_EQ(topRows(c, 4), (std::vector<Row>{z, y, x, w}));
}

TEST_F(StackOps, SinkAndRepush) {
  pushAll({x, y});
  pushRow(c, {7, 7});
  sinkTopValue(c, 3);
  // The sunk value's content is not kept, only its place and size.
  EXPECT_EQ(valueCells(c, 2), 2);
  EXPECT_EQ(valueCells(c, 1), 1);
  EXPECT_EQ(loadDouble(dataAt(c, 1)), 3.0);
  EXPECT_EQ(topRows(c, 1), (std::vector<Row>{y}));

  popValues(c, 1);
  // The popped value comes back whole because nothing was pushed in between.
  repushPoppedValue(c);
  EXPECT_EQ(topRows(c, 1), (std::vector<Row>{y}));
}

TEST_F(StackOps, CopyValuesToTop) {
  pushAll({x, y, z});
  // The first number is the depth of the uppermost value to copy, the second how many: y at depth
  // 1 and x below it, copied in their old order.
  ASSERT_EQ(copyValuesToTop(c, 1, 2), 0);
  EXPECT_EQ(topRows(c, 5), (std::vector<Row>{x, y, z, x, y}));

  // Room failures leave the stacks as they were.
  int32_t top = c->descTop, used = c->dataUsed;
  // The two values need 6 descriptor words and 1 + 3 data cells, so 5 words and then 3 cells are
  // each one short.
  c->descCapacity = top + 5;
  EXPECT_EQ(copyValuesToTop(c, 0, 2), ErrorStackOverflow);
  c->descCapacity = top + 6;
  c->dataCapacity = used + 3;
  EXPECT_EQ(copyValuesToTop(c, 0, 2), ErrorDataOverflow);
  EXPECT_EQ(c->descTop, top);
  EXPECT_EQ(c->dataUsed, used);
  // Exact fill is allowed.
  c->dataCapacity = used + 4;
  EXPECT_EQ(copyValuesToTop(c, 0, 2), 0);
}

TEST_F(StackOps, PackedValues) {
  ASSERT_EQ(pushRealScalar(c, 5), 0);
  int cells = 0;
  ASSERT_EQ(getPackedValueSize(c, 0, &cells), 0);
  EXPECT_EQ(cells * 8, 24);
  alignas(8) uint8_t buffer[64];
  ASSERT_EQ(copyValueToBuffer(c, 0, buffer), 0);
  int32_t head[4];
  std::memcpy(head, buffer, 16);
  EXPECT_EQ(std::vector<int32_t>(head, head + 4), (std::vector<int32_t>{0, 1, 1, 0}));
  EXPECT_EQ(loadDouble(buffer + 16), 5.0);

  pushRow(c, {8, 9});
  int32_t top = c->descTop, used = c->dataUsed;
  c->dataCapacity = used;
  EXPECT_EQ(pushValueFromBuffer(c, buffer), ErrorDataOverflow);
  EXPECT_EQ(c->descTop, top);
  EXPECT_EQ(c->dataUsed, used);
  c->dataCapacity = used + 1;
  ASSERT_EQ(pushValueFromBuffer(c, buffer), 0);
  EXPECT_EQ(topRows(c, 3), (std::vector<Row>{{5}, {8, 9}, {5}}));
}

TEST_F(StackOps, ScratchSpace) {
  int bytes = 0;
  void* p = nullptr;
  ASSERT_EQ(getDataStackFreeSpace(c, &bytes, &p), 0);
  EXPECT_EQ(bytes, (c->dataCapacity - c->dataUsed) * 8);
  EXPECT_EQ(p, c->dataBase + c->dataUsed);
  ASSERT_EQ(getDataStackTail(c, 4, &p), 0);
  // The tail is taken from the end of the capacity, not from the used mark, and may be at most as
  // large as the free space.
  EXPECT_EQ(p, c->dataBase + c->dataCapacity - 4);
  EXPECT_EQ(getDataStackTail(c, c->dataCapacity - c->dataUsed + 1, &p), ErrorDataOverflow);
}

TEST_F(StackOps, NamedArguments) {
  NameKey k = 0, other = 0;
  ASSERT_EQ(internName(c, "tol", 3, 31, &k), 0);
  ASSERT_EQ(internName(c, "other", 5, 31, &other), 0);
  // 1, tol=2, 3
  pushRow(c, {1});
  ASSERT_EQ(pushNamedArgMarker(c, k), 0);
  pushAll({{2}, {3}});
  EXPECT_TRUE(hasNamedArgs(c, 4));
  EXPECT_FALSE(hasNamedArgs(c, 2));
  // The marker is a value of its own, so the depths are 0 for 3, 1 for 2, 2 for the marker and 3
  // for 1. The result is the depth of the argument's value, not of its marker.
  EXPECT_EQ(findNamedArg(c, 4, k), 1);
  EXPECT_EQ(findNamedArg(c, 4, 0), -1);
  EXPECT_EQ(findNamedArg(c, 4, other), -1);
  double value = 0;
  EXPECT_EQ(takeNamedRealArg(c, 4, other, &value), ErrorUnknownNamedArg);
  ASSERT_EQ(takeNamedRealArg(c, 4, k, &value), 0);
  EXPECT_EQ(value, 2.0);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(topRows(c, 2), (std::vector<Row>{{1}, {3}}));

  // A marker on top has no value above it and is not a named argument.
  ASSERT_EQ(pushNamedArgMarker(c, k), 0);
  EXPECT_EQ(findNamedArg(c, 3, k), -1);
  popValues(c, 1);

  // A value of the wrong type is reported and nothing is removed.
  ASSERT_EQ(pushNamedArgMarker(c, k), 0);
  pushRow(c, {1, 2});
  int32_t integer = 0;
  EXPECT_EQ(takeNamedIntegerArg(c, 4, k, false, &integer), ErrorWrongTypeInternal);
  EXPECT_EQ(count(), 4);
  bool truth = false;
  EXPECT_EQ(takeNamedLogicalArg(c, 4, k, &truth), ErrorWrongTypeInternal);
}

TEST_F(StackOps, MoveNamedArgsToTop) {
  NameKey a = 0, b = 0, d = 0;
  ASSERT_EQ(internName(c, "a", 1, 31, &a), 0);
  ASSERT_EQ(internName(c, "b", 1, 31, &b), 0);
  ASSERT_EQ(internName(c, "d", 1, 31, &d), 0);
  // 1, a=10, 2, b=20, d=30, 3
  pushRow(c, {1});
  pushNamedArgMarker(c, a);
  pushAll({{10}, {2}});
  pushNamedArgMarker(c, b);
  pushRow(c, {20});
  pushNamedArgMarker(c, d);
  pushAll({{30}, {3}});
  // The plain values 1, 2, 3 sink below the marker and value pairs, and both groups keep their
  // order.
  moveNamedArgsToTop(c, 9);
  std::vector<int32_t> markers;
  // Flags of 32 identify a marker, whose info word then holds the name key; other values are
  // listed as 0.
  for (int k = 8; k >= 0; k--) markers.push_back(valueFlags(c, k) == 32 ? valueInfo(c, k) : 0);
  EXPECT_EQ(markers, (std::vector<int32_t>{0, 0, 0, a, 0, b, 0, d, 0}));
  double x0;
  std::vector<double> values;
  for (int k = 8; k >= 0; k--)
    if (getRealScalar(c, k, &x0) == 0) values.push_back(x0);
  EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 10, 20, 30}));
}

TEST_F(StackOps, TransposePlainMatrices) {
  pushRow(c, {1, 2, 3});
  uint64_t* before = dataAt(c, 0);
  ASSERT_EQ(transposeTopValue(c), 0);
  EXPECT_EQ(valueInfo(c, 0), 1);
  // A row vector has the same cell order as a column, so no data moves.
  EXPECT_EQ(dataAt(c, 0), before);

  // An empty value stays [].
  ASSERT_EQ(pushZeroMatrix(c, 0, 0, false), 0);
  descriptorAt(c, 0)[2] = 5;  // a 0 x 5 matrix
  ASSERT_EQ(transposeTopValue(c), 0);
  EXPECT_EQ(valueInfo(c, 0), 0);
  popValues(c, 1);

  double *re, *im;
  ASSERT_EQ(pushDoubleMatrix(c, 2, 2, &re, nullptr), 0);
  re[0] = 1, re[1] = 2, re[2] = 3, re[3] = 4;
  ASSERT_EQ(transposeTopValue(c), 0);
  EXPECT_EQ(count(), 2);
  // Elements are stored row by row: the rows 1 2 and 3 4 become 1 3 and 2 4.
  EXPECT_EQ(topRows(c, 1), (std::vector<Row>{{1, 3, 2, 4}}));
  EXPECT_EQ(valueInfo(c, 0), 2);

  // Non-conjugate: the imaginary parts keep their signs.
  ASSERT_EQ(pushDoubleMatrix(c, 2, 3, &re, &im), 0);
  for (int i = 0; i < 6; i++) re[i] = i + 1, im[i] = -(i + 1);
  ASSERT_EQ(transposeTopValue(c), 0);
  EXPECT_EQ(valueInfo(c, 0), 2);
  EXPECT_EQ(topRows(c, 1), (std::vector<Row>{{1, 4, 2, 5, 3, 6, -1, -4, -2, -5, -3, -6}}));
}

TEST_F(StackOps, TransposeBlocksAndOtherValues) {
  int32_t d23[] = {2, 3};
  uint16_t* units;
  ASSERT_EQ(pushCharArray(c, 2, d23, &units), 0);
  for (int i = 0; i < 6; i++) units[i] = uint16_t('a' + i);
  ASSERT_EQ(transposeTopValue(c), 0);
  EXPECT_TRUE(isCharValue(c, 0));
  const void* block = dataAt(c, 0);
  EXPECT_EQ(blockWord(block, 2), 3);
  EXPECT_EQ(blockWord(block, 3), 2);
  const uint16_t* t = reinterpret_cast<const uint16_t*>(blockElements(block));
  // The 2 x 3 array with rows abc and def turns into the rows ad, be, cf.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t), 6), u"adbecf");
  // The tail of the last cell stays zero.
  EXPECT_EQ(t[6] | t[7], 0);

  // Vectors only swap their dimensions.
  int32_t d14[] = {1, 4};
  void* data;
  ASSERT_EQ(pushIntegerArray(c, 2, d14, 4, false, &data), 0);
  ASSERT_EQ(transposeTopValue(c), 0);
  EXPECT_EQ(blockWord(dataAt(c, 0), 2), 4);
  EXPECT_EQ(blockWord(dataAt(c, 0), 3), 1);

  int32_t d222[] = {2, 2, 2};
  ASSERT_EQ(pushIntegerArray(c, 3, d222, 1, false, &data), 0);
  EXPECT_EQ(transposeTopValue(c), ErrorNonMatrix);
  double* re;
  ASSERT_EQ(pushDoubleArray(c, 3, d222, &re, nullptr), 0);
  EXPECT_EQ(transposeTopValue(c), ErrorNonMatrix);

  ASSERT_EQ(pushRealScalar(c, 1), 0);
  ASSERT_EQ(buildListOrStruct(c, 1, false, nullptr, 0), 0);
  EXPECT_EQ(transposeTopValue(c), ErrorWrongTypeInternal);
}

}  // namespace stack_ops_test
