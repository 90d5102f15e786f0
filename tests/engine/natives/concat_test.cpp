/*
 * Checks how stack values are joined: operands are pushed, then horzcat, vertcat, cat or
 * buildListLiteral is called with their count, and the single value that replaces them is read
 * back for class, shape and elements. The fixture remembers where the descriptor stack stood
 * before the test, so depth() counts only what the test itself has left there. A refused join
 * keeps its operands on the stack, and the tests rely on this: they pop them, compare them with a
 * snapshot, or hand them to the next call. The later tests shrink the data area or start from the
 * smallest block, to show that a join cut short by lack of room can be repeated.
 */
#include "engine/natives/concat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace concat_test {

using namespace natives;

// A two-dimensional double array block of r x c: the only form in which a
// double value keeps a zero dimension besides its columns (the pushers make
// every such value []).
void pushEmptyDoubleBlock(EngineContext* ctx, int32_t r, int32_t c) {
  void* data;
  // A fatal assertion in a helper leaves only the helper, so after a failure here the calling test
  // would go on without its operand.
  ASSERT_EQ(pushTypedBlock(ctx, BlockKindNumericArray, 16, &data), 0);
  // The block is the element code, the number of dimensions and the two extents, four words of 4
  // bytes. One of r and c must be 0: no element bytes follow, so 16 bytes are the whole value.
  const int32_t words[4] = {ElementCodeDouble, 2, r, c};
  std::memcpy(data, words, 16);
}

// The fixture is built anew for each test, so values that a test leaves on the stack at its end
// cannot disturb the next one.
class Concat : public ::testing::Test {
 protected:
  // base is read in the constructor body, once host has its context, and before the test pushes
  // anything.
  Concat() : host(1 << 16) { base = ctx()->descTop; }
  EngineContext* ctx() { return host.ctx(); }
  // A descriptor takes three words of the stack, so with descTop at base + 6 the depth is 2.
  int depth() { return (ctx()->descTop - base) / 3; }
  TestHost host;
  int32_t base;
};

// ---- classes: the first value decides ----

TEST_F(Concat, ResultTakesTheClassOfTheFirstValue) {
  struct Operand {
    const char* cls;
    std::vector<double> re;
  };
  struct Case {
    Operand a, b;
    const char* cls;
    std::vector<double> expected;
  };
  // Integer classes drop the fraction and then keep the low bits: 300 becomes 300 - 256 = 44 in
  // int8, -2.7 becomes -2, -1 becomes 255 in uint8 and 65537 becomes 1 in int16. The third row
  // shows that even an empty first value decides the class.
  const Case cases[] = {
      {{"char", {'a'}}, {"double", {66}}, "char", {'a', 'B'}},
      {{"double", {65}}, {"char", {'a'}}, "double", {65, 97}},
      {{"double", {}}, {"char", {'a', 'b', 'c'}}, "double", {97, 98, 99}},
      {{"int8", {1}}, {"double", {300}}, "int8", {1, 44}},
      {{"int8", {1}}, {"double", {-2.7}}, "int8", {1, -2}},
      {{"uint8", {200}}, {"int8", {-1}}, "uint8", {200, 255}},
      {{"int16", {1}}, {"uint32", {65537}}, "int16", {1, 1}},
      {{"single", {1}}, {"int32", {7}}, "single", {1, 7}},
      {{"double", {1}}, {"single", {0.5}}, "double", {1, 0.5}},
      {{"char", {'x'}}, {"logical", {1}}, "char", {'x', 1}},
      {{"uint64", {1}}, {"int64", {-1}}, "uint64", {1, double(uint64_t(-1))}},
      // A logical result holds truth values only: non-zero is true.
      {{"logical", {1}}, {"double", {256}}, "logical", {1, 1}},
      {{"logical", {0}}, {"double", {2, 0, -0.5}}, "logical", {0, 1, 0, 1}},
      {{"logical", {1}}, {"int16", {512, 0}}, "logical", {1, 1, 0}},
      {{"logical", {1}}, {"single", {0.25f}}, "logical", {1, 1}},
      {{"logical", {1}}, {"char", {'a'}}, "logical", {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a.cls) + " with " + c.b.cls);
    // An empty first operand is pushed as 0 x 0, not 1 x 0.
    const int32_t rows = c.a.re.empty() ? 0 : 1;
    ASSERT_EQ(pushArray(ctx(), c.a.cls, {rows, int32_t(c.a.re.size())}, c.a.re), 0);
    ASSERT_EQ(pushRow(ctx(), c.b.cls, c.b.re), 0);
    ASSERT_EQ(horzcat(ctx(), 2), 0);
    ASSERT_EQ(depth(), 1);
    Value v = readValue(ctx(), 0);
    EXPECT_EQ(v.cls, c.cls);
    EXPECT_EQ(v.dims, (std::vector<int32_t>{1, int32_t(c.expected.size())}));
    // The expected -1 as uint64 is 2^64 as a double, while the value is read back as -1, so a
    // plain comparison with c.expected would fail here.
    if (std::string(c.cls) == "uint64") {
      // Read back through the signed loader: compare the bits.
      EXPECT_EQ(v.re[0], 1);
      EXPECT_EQ(int64_t(v.re[1]), -1);
    } else {
      EXPECT_EQ(v.re, c.expected);
    }
    // The next case expects depth() to be 1 after its own join, so this result has to go first.
    popValues(ctx(), 1);
  }
}

TEST_F(Concat, ComplexValuesMakeTheResultComplex) {
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2}), 0);
  ASSERT_EQ(pushComplexScalar(ctx(), 3, 4), 0);
  // The operand is single and complex at once: its class gives way to the leading double, but its
  // imaginary part still counts.
  ASSERT_EQ(pushArray(ctx(), "single", {1, 1}, {5}, {6}), 0);
  ASSERT_EQ(horzcat(ctx(), 3), 0);
  Value v = readValue(ctx(), 0);
  EXPECT_EQ(v.cls, "double");
  EXPECT_EQ(v.re, (std::vector<double>{1, 2, 3, 5}));
  // The real operand supplies zeros for its two elements, so the imaginary parts line up with the
  // real ones.
  EXPECT_EQ(v.im, (std::vector<double>{0, 0, 4, 6}));
  popValues(ctx(), 1);

  // Into an integer class the imaginary parts are dropped.
  ASSERT_EQ(pushRow(ctx(), "int8", {1}), 0);
  ASSERT_EQ(pushComplexScalar(ctx(), 3, 4), 0);
  ASSERT_EQ(vertcat(ctx(), 2), 0);
  v = readValue(ctx(), 0);
  EXPECT_EQ(v.cls, "int8");
  EXPECT_EQ(v.re, (std::vector<double>{1, 3}));
  // A real result is read back with no imaginary parts at all, not with zeros.
  EXPECT_TRUE(v.im.empty());
}

// ---- shapes ----

TEST_F(Concat, RowsAndColumnsJoinInElementOrder) {
  // [1 2; 3 4]
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2}), 0);
  ASSERT_EQ(pushRow(ctx(), "double", {3, 4}), 0);
  ASSERT_EQ(vertcat(ctx(), 2), 0);
  Value v = readValue(ctx(), 0);
  EXPECT_EQ(v.dims, (std::vector<int32_t>{2, 2}));
  // Elements are stored row by row, so stacking two rows simply puts the second after the first.
  EXPECT_EQ(v.re, (std::vector<double>{1, 2, 3, 4}));
  popValues(ctx(), 1);

  // [[1; 2], [3 4; 5 6]]: each row takes the runs of both values.
  ASSERT_EQ(pushArray(ctx(), "int16", {2, 1}, {1, 2}), 0);
  // In row order these four numbers are the matrix [3 4; 5 6].
  ASSERT_EQ(pushArray(ctx(), "double", {2, 2}, {3, 4, 5, 6}), 0);
  ASSERT_EQ(horzcat(ctx(), 2), 0);
  v = readValue(ctx(), 0);
  EXPECT_EQ(v.cls, "int16");
  EXPECT_EQ(v.dims, (std::vector<int32_t>{2, 3}));
  // Row 1 is 1 from the first value and 3 4 from the second, row 2 is 2 and then 5 6. Copying one
  // whole operand after the other would give 1 2 3 4 5 6 instead.
  EXPECT_EQ(v.re, (std::vector<double>{1, 3, 4, 2, 5, 6}));
  popValues(ctx(), 1);

  // A row and a column do not combine.
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2, 3}), 0);
  ASSERT_EQ(pushArray(ctx(), "double", {3, 1}, {1, 2, 3}), 0);
  // Side by side the heights 1 and 3 differ; stacked, the widths 3 and 1 differ. The second call
  // works on the same two operands, which the refused first call must have left in place.
  EXPECT_EQ(horzcat(ctx(), 2), ErrorIncompatibleSize);
  EXPECT_EQ(vertcat(ctx(), 2), ErrorIncompatibleSize);
}

TEST_F(Concat, EmptyValuesAndTheReferenceShape) {
  // [zeros(3,0); [1 2]]: the 3 x 0 value is the reference, width 0 != 2.
  pushEmptyDoubleBlock(ctx(), 3, 0);
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2}), 0);
  EXPECT_EQ(vertcat(ctx(), 2), ErrorIncompatibleSize);
  // The join was refused, so both operands are still there to be popped.
  popValues(ctx(), 2);

  // [[1 2]; zeros(3,0)]: a value without columns does not take part.
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2}), 0);
  pushEmptyDoubleBlock(ctx(), 3, 0);
  ASSERT_EQ(vertcat(ctx(), 2), 0);
  Value v = readValue(ctx(), 0);
  EXPECT_EQ(v.dims, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(v.re, (std::vector<double>{1, 2}));
  popValues(ctx(), 1);

  // [zeros(0,3), 5] and [5, zeros(0,3)] are both 5.
  for (int order = 0; order < 2; order++) {
    // Pass 0 pushes the empty block and then 5, pass 1 pushes 5 first; the single push of the
    // block between the two conditions serves both orders.
    if (order) {
      ASSERT_EQ(pushRealScalar(ctx(), 5), 0);
    }
    pushEmptyDoubleBlock(ctx(), 0, 3);
    if (!order) {
      ASSERT_EQ(pushRealScalar(ctx(), 5), 0);
    }
    ASSERT_EQ(horzcat(ctx(), 2), 0);
    v = readValue(ctx(), 0);
    EXPECT_EQ(v.dims, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(v.re, (std::vector<double>{5}));
    popValues(ctx(), 1);
  }

  // [zeros(0,3), zeros(0,2)]: no reference, the result is the double [].
  pushEmptyDoubleBlock(ctx(), 0, 3);
  pushEmptyDoubleBlock(ctx(), 0, 2);
  ASSERT_EQ(horzcat(ctx(), 2), 0);
  // The double [] has flags, cells and info all zero, so the three columns of the first operand
  // leave no trace in the result.
  EXPECT_EQ(valueFlags(ctx(), 0), 0);
  EXPECT_EQ(valueCells(ctx(), 0), 0);
  EXPECT_EQ(valueInfo(ctx(), 0), 0);
  popValues(ctx(), 1);

  // An empty integer array keeps its class.
  ASSERT_EQ(pushArray(ctx(), "int8", {0, 0}, {}), 0);
  ASSERT_EQ(pushArray(ctx(), "int8", {0, 0}, {}), 0);
  ASSERT_EQ(horzcat(ctx(), 2), 0);
  v = readValue(ctx(), 0);
  EXPECT_EQ(v.cls, "int8");
  // Here the shape is 0 x 0 with the class still recorded, unlike the plain [] above.
  EXPECT_EQ(v.dims, (std::vector<int32_t>{0, 0}));
}

TEST_F(Concat, CatAlongHigherDimensions) {
  // cat(4, [1 2], [3 4]) is 1 x 2 x 1 x 2.
  ASSERT_EQ(pushRealScalar(ctx(), 4), 0);
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2}), 0);
  ASSERT_EQ(pushRow(ctx(), "double", {3, 4}), 0);
  // The count includes the dimension, which lies below the values to be joined: 4 and two rows
  // make 3.
  ASSERT_EQ(cat(ctx(), 3), 0);
  ASSERT_EQ(depth(), 1);
  Value v = readValue(ctx(), 0);
  // The operands have two dimensions; the missing third and fourth count as 1, and the fourth then
  // adds up to 1 + 1 = 2.
  EXPECT_EQ(v.dims, (std::vector<int32_t>{1, 2, 1, 2}));
  EXPECT_EQ(v.re, (std::vector<double>{1, 2, 3, 4}));
  popValues(ctx(), 1);

  // cat(1) of a 2 x 2 x 2 and a 1 x 2 x 2 array: per page, the rows of both.
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  // Pages follow one another, each stored by rows: page 1 is [1 2; 3 4] and page 2 is [5 6; 7 8].
  ASSERT_EQ(pushArray(ctx(), "double", {2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}), 0);
  ASSERT_EQ(pushArray(ctx(), "double", {1, 2, 2}, {9, 10, 11, 12}), 0);
  ASSERT_EQ(cat(ctx(), 3), 0);
  v = readValue(ctx(), 0);
  EXPECT_EQ(v.dims, (std::vector<int32_t>{3, 2, 2}));
  // Page 1 takes 1 2 3 4 and then the row 9 10, page 2 takes 5 6 7 8 and then 11 12, so the second
  // operand is split between the pages.
  EXPECT_EQ(v.re, (std::vector<double>{1, 2, 3, 4, 9, 10, 5, 6, 7, 8, 11, 12}));
  popValues(ctx(), 1);

  // cat(3) of two matrices, then a page that does not match.
  ASSERT_EQ(pushArray(ctx(), "int32", {1, 1}, {3}), 0);
  // The dimension below is an int32 value, so it need not be a double, and its class has no say in
  // the class of the result.
  ASSERT_EQ(pushArray(ctx(), "char", {1, 2}, {'a', 'b'}), 0);
  ASSERT_EQ(pushArray(ctx(), "char", {1, 2}, {'c', 'd'}), 0);
  ASSERT_EQ(cat(ctx(), 3), 0);
  v = readValue(ctx(), 0);
  EXPECT_EQ(v.cls, "char");
  EXPECT_EQ(v.dims, (std::vector<int32_t>{1, 2, 2}));
  EXPECT_EQ(v.re, (std::vector<double>{'a', 'b', 'c', 'd'}));
  popValues(ctx(), 1);
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  ASSERT_EQ(pushArray(ctx(), "double", {1, 2, 2}, {1, 2, 3, 4}), 0);
  ASSERT_EQ(pushRow(ctx(), "double", {5, 6}), 0);
  // Along dimension 2 the other extents must agree, but the first value has 2 pages and the plain
  // row counts as having 1.
  EXPECT_EQ(cat(ctx(), 3), ErrorIncompatibleSize);
}

TEST_F(Concat, CatDimensionAndCounts) {
  struct Case {
    double dim;
    int status;
  };
  // Whole numbers out of range and a number that is not whole are reported with different codes.
  for (const Case& c : {Case{0, ErrorBadDimension}, Case{17, ErrorBadDimension},
                        Case{-1, ErrorBadDimension}, Case{1.5, ErrorNonIntegerArg}}) {
    ASSERT_EQ(pushRealScalar(ctx(), c.dim), 0);
    ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
    ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
    EXPECT_EQ(cat(ctx(), 3), c.status) << c.dim;
    // A refused cat leaves the dimension on the stack as well, so three values are popped, not
    // two.
    popValues(ctx(), 3);
  }
  // A dimension that is not numeric lets an overload be tried.
  ASSERT_EQ(pushList(ctx(), {1}), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  EXPECT_EQ(cat(ctx(), 2), ErrorWrongType);
  popValues(ctx(), 2);
  ASSERT_EQ(pushArray(ctx(), "int8", {1, 2}, {1, 2}), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  // An int8 row is numeric, so it passes the check on the kind and is refused for having two
  // elements.
  EXPECT_EQ(cat(ctx(), 2), ErrorNonScalarArg);
  popValues(ctx(), 2);

  // cat(2) and horzcat() give []; one value is returned as it is, even one
  // that could never be joined.
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  ASSERT_EQ(cat(ctx(), 1), 0);
  // The dimension itself is consumed: only the new [] is left.
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(valueCells(ctx(), 0), 0);
  popValues(ctx(), 1);
  ASSERT_EQ(horzcat(ctx(), 0), 0);
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(valueCells(ctx(), 0), 0);
  popValues(ctx(), 1);
  void* data;
  ASSERT_EQ(pushTypedBlock(ctx(), BlockKindFunctionReference, 8, &data), 0);
  // The seven characters written out and the terminating zero fill the block of 8 bytes exactly.
  std::memcpy(data, "sin\0\0\0\0", 8);
  const std::vector<uint64_t> before = snapshotTop(ctx(), 1);
  ASSERT_EQ(horzcat(ctx(), 1), 0);
  EXPECT_EQ(snapshotTop(ctx(), 1), before);
  ASSERT_EQ(pushRealScalar(ctx(), 3), 0);
  // The function value is already on the stack when the 3 is pushed, so the two change places to
  // put the dimension below it.
  rotateTopValues(ctx(), 2, 1);
  ASSERT_EQ(cat(ctx(), 2), 0);
  EXPECT_EQ(depth(), 1);
  // Equal snapshots show that cat took the dimension from under the value without altering the
  // value.
  EXPECT_EQ(snapshotTop(ctx(), 1), before);
}

TEST_F(Concat, UnjoinableKindsGive46WithArgumentsUnchanged) {
  using Pusher = int (*)(EngineContext*);
  // Lambdas without captures convert to plain function pointers, so the table below can hold
  // operands that are pushed only when their pair is tested.
  const Pusher cell1 = [](EngineContext* c) { return pushCell(c, {1, 1}, {1}); };
  const Pusher two = [](EngineContext* c) { return pushRealScalar(c, 2); };
  const Pusher empty = [](EngineContext* c) { return pushEmptyMatrix(c); };
  const Pusher structA = [](EngineContext* c) { return pushStruct(c, {"a"}, {1}); };
  const Pusher funRef = [](EngineContext* c) {
    void* d;
    return pushTypedBlock(c, BlockKindFunctionReference, 8, &d);
  };
  // An empty matrix beside a cell array is refused in either order; unlike an empty value among
  // numeric ones, it is not skipped.
  const Pusher pairs[][2] = {{cell1, two},   {empty, cell1},   {cell1, empty},
                             {structA, two}, {cell1, structA}, {two, funRef}};
  for (const auto& p : pairs) {
    ASSERT_EQ(p[0](ctx()), 0);
    ASSERT_EQ(p[1](ctx()), 0);
    const std::vector<uint64_t> before = snapshotTop(ctx(), 2);
    EXPECT_EQ(horzcat(ctx(), 2), ErrorWrongType);
    EXPECT_EQ(snapshotTop(ctx(), 2), before);
    popValues(ctx(), 2);
  }
}

// ---- containers ----

TEST_F(Concat, CellsAndListsJoinIntoCellArrays) {
  // [{1, 2}, {3}] is a 1 x 3 cell array.
  ASSERT_EQ(pushCell(ctx(), {1, 2}, {1, 2}), 0);
  ASSERT_EQ(pushCell(ctx(), {1, 1}, {3}), 0);
  ASSERT_EQ(horzcat(ctx(), 2), 0);
  ASSERT_EQ(depth(), 1);
  Value v = readValue(ctx(), 0);
  EXPECT_EQ(v.cls, "cell");
  EXPECT_EQ(v.dims, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(elementScalars(ctx()), (std::vector<double>{1, 2, 3}));
  popValues(ctx(), 1);

  // [{1, 2}; {3, 4}] is 2 x 2; [{1, 2}; {3}] does not fit.
  ASSERT_EQ(pushCell(ctx(), {1, 2}, {1, 2}), 0);
  ASSERT_EQ(pushCell(ctx(), {1, 2}, {3, 4}), 0);
  ASSERT_EQ(vertcat(ctx(), 2), 0);
  v = readValue(ctx(), 0);
  EXPECT_EQ(v.dims, (std::vector<int32_t>{2, 2}));
  // Cell arrays keep their elements in row order too, so the second row follows the first.
  EXPECT_EQ(elementScalars(ctx()), (std::vector<double>{1, 2, 3, 4}));
  popValues(ctx(), 1);
  ASSERT_EQ(pushCell(ctx(), {1, 2}, {1, 2}), 0);
  ASSERT_EQ(pushCell(ctx(), {1, 1}, {3}), 0);
  // The widths 2 and 1 differ; cells follow the same size rule as numbers.
  EXPECT_EQ(vertcat(ctx(), 2), ErrorIncompatibleSize);
  popValues(ctx(), 2);

  // Two lists give a cell array, never a list; columns join side by side.
  ASSERT_EQ(pushList(ctx(), {1, 2}), 0);
  ASSERT_EQ(pushList(ctx(), {3}), 0);
  ASSERT_EQ(horzcat(ctx(), 2), 0);
  EXPECT_EQ(readValue(ctx(), 0).cls, "cell");
  EXPECT_EQ(elementScalars(ctx()), (std::vector<double>{1, 2, 3}));
  popValues(ctx(), 1);
  ASSERT_EQ(pushCell(ctx(), {2, 1}, {1, 2}), 0);
  ASSERT_EQ(pushCell(ctx(), {2, 1}, {3, 4}), 0);
  ASSERT_EQ(horzcat(ctx(), 2), 0);
  EXPECT_EQ(readValue(ctx(), 0).dims, (std::vector<int32_t>{2, 2}));
  // The columns {1; 2} and {3; 4} side by side give the rows 1 3 and 2 4.
  EXPECT_EQ(elementScalars(ctx()), (std::vector<double>{1, 3, 2, 4}));
  popValues(ctx(), 1);

  // Nothing at all gives the empty list.
  ASSERT_EQ(pushList(ctx(), {}), 0);
  ASSERT_EQ(pushList(ctx(), {}), 0);
  ASSERT_EQ(horzcat(ctx(), 2), 0);
  // Flags and kind tell the empty list from the double [], which also has no cells but whose flags
  // are 0.
  EXPECT_EQ(valueFlags(ctx(), 0), ValueFlagContainer);
  EXPECT_EQ(valueCells(ctx(), 0), 0);
  EXPECT_EQ(valueInfo(ctx(), 0), ContainerKindList);
}

TEST_F(Concat, StructsJoinWithTheUnionOfTheirFields) {
  // Fields a, b and b, c give a 1 x 2 struct array with fields b, c, a.
  ASSERT_EQ(pushStruct(ctx(), {"a", "b"}, {1, 2}), 0);
  ASSERT_EQ(pushStruct(ctx(), {"b", "c"}, {3, 4}), 0);
  ASSERT_EQ(horzcat(ctx(), 2), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(valueInfo(ctx(), 0), ContainerKindStructArray);
  EXPECT_EQ(readValue(ctx(), 0).dims, (std::vector<int32_t>{1, 2}));
  // The fields of the last value come first in their own order, then those that only the earlier
  // value has: b and c, then a.
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "a"), 1);
  EXPECT_EQ(fieldScalar(ctx(), 1, "b"), 2);
  // A field that an element did not have is filled with [], which fieldScalar reports as NaN. Its
  // element index starts at 1.
  EXPECT_TRUE(std::isnan(fieldScalar(ctx(), 1, "c")));
  EXPECT_TRUE(std::isnan(fieldScalar(ctx(), 2, "a")));
  EXPECT_EQ(fieldScalar(ctx(), 2, "b"), 3);
  EXPECT_EQ(fieldScalar(ctx(), 2, "c"), 4);

  // That struct array with a further struct below it: 3 x 1 from a column.
  ASSERT_EQ(pushStruct(ctx(), {"c"}, {5}), 0);
  // A 1 x 2 array above a single struct differs in width. The refused call leaves both in place
  // for the horzcat that follows.
  EXPECT_EQ(vertcat(ctx(), 2), ErrorIncompatibleSize);
  ASSERT_EQ(horzcat(ctx(), 2), 0);
  EXPECT_EQ(readValue(ctx(), 0).dims, (std::vector<int32_t>{1, 3}));
  // The same rule again: c from the last struct leads, followed by b and a in the order they had.
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(fieldScalar(ctx(), 2, "c"), 4);
  EXPECT_EQ(fieldScalar(ctx(), 3, "c"), 5);
  EXPECT_TRUE(std::isnan(fieldScalar(ctx(), 3, "b")));
  popValues(ctx(), 1);

  // Structs without any field give the empty struct.
  ASSERT_EQ(pushStruct(ctx(), {}, {}), 0);
  ASSERT_EQ(pushStruct(ctx(), {}, {}), 0);
  ASSERT_EQ(vertcat(ctx(), 2), 0);
  // With no fields to store, the result is of the plain struct kind, not a struct array of 2 x 1.
  EXPECT_EQ(valueInfo(ctx(), 0), ContainerKindStruct);
  EXPECT_EQ(valueCells(ctx(), 0), 0);
}

TEST_F(Concat, ConformStructFields) {
  ASSERT_EQ(pushStruct(ctx(), {"a", "b"}, {1, 2}), 0);
  // a and b are looked up after a struct using them has been pushed; z belongs to no value yet, so
  // it is entered separately.
  NameKey a = lookupNameKey(ctx(), "a", 1), b = lookupNameKey(ctx(), "b", 1), z;
  ASSERT_EQ(internName(ctx(), "z", 1, 32, &z), 0);
  // Already in that order: nothing is rebuilt.
  std::vector<uint64_t> before = snapshotTop(ctx(), 1);
  const NameKey same[] = {a, b};
  ASSERT_EQ(conformStructFields(ctx(), same, 2), 0);
  EXPECT_EQ(snapshotTop(ctx(), 1), before);
  // Reordered, one left out, one added as [].
  const NameKey keys[] = {z, b};
  ASSERT_EQ(conformStructFields(ctx(), keys, 2), 0);
  // The result follows the keys given: a is gone, z is new and b keeps its value 2 in its new
  // place.
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"z", "b"}));
  EXPECT_TRUE(std::isnan(fieldScalar(ctx(), 1, "z")));
  EXPECT_EQ(fieldScalar(ctx(), 1, "b"), 2);
  // No room: the value stays as it was.
  before = snapshotTop(ctx(), 1);
  const int32_t capacity = ctx()->dataCapacity;
  // Two units of free room are too few for a struct of three fields, so the rebuild must stop with
  // an overflow.
  ctx()->dataCapacity = ctx()->dataUsed + 2;
  const NameKey more[] = {a, b, z};
  EXPECT_EQ(conformStructFields(ctx(), more, 3), ErrorDataOverflow);
  EXPECT_EQ(snapshotTop(ctx(), 1), before);
  // The real limit has to be back before the next push, which needs room of its own.
  ctx()->dataCapacity = capacity;
  // A struct array keeps its dimensions and records the new field count.
  ASSERT_EQ(pushStruct(ctx(), {"b"}, {3}), 0);
  // The struct with z and b above one with only b gives a 2 x 1 array, whose elements are then
  // both rebuilt with three fields.
  ASSERT_EQ(vertcat(ctx(), 2), 0);
  ASSERT_EQ(conformStructFields(ctx(), more, 3), 0);
  EXPECT_EQ(readValue(ctx(), 0).dims, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"a", "b", "z"}));
  EXPECT_EQ(fieldScalar(ctx(), 2, "b"), 3);
  EXPECT_TRUE(std::isnan(fieldScalar(ctx(), 2, "a")));
  // Not a struct.
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  EXPECT_EQ(conformStructFields(ctx(), keys, 2), ErrorWrongTypeInternal);
}

// ---- value sequences and the list literal ----

// A value sequence of scalars (as c{:} leaves it).
int pushSequence(EngineContext* ctx, const std::vector<double>& xs) {
  int st = pushList(ctx, xs);
  // A sequence is built as a list and differs only in the kind, the third word of its descriptor.
  // This is done only after a successful push, as otherwise the top descriptor would belong to
  // another value.
  if (!st) descriptorAt(ctx, 0)[2] = ContainerKindValueSequence;
  return st;
}

TEST_F(Concat, ValueSequencesAreExpandedInPlace) {
  // [c{:}, 5, d{:}]
  ASSERT_EQ(pushSequence(ctx(), {1, 2}), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 5), 0);
  ASSERT_EQ(pushSequence(ctx(), {6, 7, 8}), 0);
  // A sequence counts as one argument however many values it holds: 3 arguments here, but 2 + 1 +
  // 3 = 6 elements.
  ASSERT_EQ(horzcat(ctx(), 3), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(readValue(ctx(), 0).re, (std::vector<double>{1, 2, 5, 6, 7, 8}));
  popValues(ctx(), 1);
  // An empty sequence contributes nothing; {c{:}, 3} is a list.
  ASSERT_EQ(pushSequence(ctx(), {}), 0);
  ASSERT_EQ(pushSequence(ctx(), {1, 2}), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 3), 0);
  // The empty sequence is still counted among the 3 arguments although it adds no element.
  ASSERT_EQ(buildListLiteral(ctx(), 3), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(valueInfo(ctx(), 0), ContainerKindList);
  EXPECT_EQ(elementScalars(ctx()), (std::vector<double>{1, 2, 3}));
}

TEST_F(Concat, ListLiteral) {
  // A single function value is still a list.
  void* data;
  ASSERT_EQ(pushTypedBlock(ctx(), BlockKindFunctionReference, 8, &data), 0);
  ASSERT_EQ(buildListLiteral(ctx(), 1), 0);
  EXPECT_EQ(valueInfo(ctx(), 0), ContainerKindList);
  popValues(ctx(), 1);
  ASSERT_EQ(buildListLiteral(ctx(), 0), 0);
  EXPECT_EQ(valueFlags(ctx(), 0), ValueFlagContainer);
  EXPECT_EQ(valueCells(ctx(), 0), 0);
  popValues(ctx(), 1);

  // {x=1, y=[1 2], x=3}: a struct; a repeated name is a further field.
  NameKey x, y;
  ASSERT_EQ(internName(ctx(), "x", 1, 32, &x), 0);
  ASSERT_EQ(internName(ctx(), "y", 1, 32, &y), 0);
  ASSERT_EQ(pushNamedArgMarker(ctx(), x), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  ASSERT_EQ(pushNamedArgMarker(ctx(), y), 0);
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2}), 0);
  ASSERT_EQ(pushNamedArgMarker(ctx(), x), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 3), 0);
  // A marker is a stack entry of its own, directly below its value, so three named fields make 6
  // arguments.
  ASSERT_EQ(buildListLiteral(ctx(), 6), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(valueInfo(ctx(), 0), ContainerKindStruct);
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"x", "y", "x"}));
  // The field is pushed on top of the struct, which stays below; hence two values are popped
  // afterwards.
  ASSERT_EQ(pushStructField(ctx(), 0, "y", 1), 0);
  EXPECT_EQ(readValue(ctx(), 0).re, (std::vector<double>{1, 2}));
  popValues(ctx(), 2);

  // Markers out of place: {1, x=2}, {x=1, 2}, {x=1, y=2, 3}, {1, x}.
  using Build = void (*)(EngineContext*, NameKey);
  const Build bad[] = {
      [](EngineContext* c, NameKey k) {
        pushRealScalar(c, 1);
        pushNamedArgMarker(c, k);
        pushRealScalar(c, 2);
      },
      [](EngineContext* c, NameKey k) {
        pushNamedArgMarker(c, k);
        pushRealScalar(c, 1);
        pushRealScalar(c, 2);
      },
      [](EngineContext* c, NameKey k) {
        pushRealScalar(c, 3);
        pushNamedArgMarker(c, k);
        pushRealScalar(c, 1);
        pushNamedArgMarker(c, k);
        pushRealScalar(c, 2);
      },
      [](EngineContext* c, NameKey k) {
        pushRealScalar(c, 1);
        pushNamedArgMarker(c, k);
      },
  };
  for (Build build : bad) {
    build(ctx(), x);
    // The builders push different numbers of entries, so the count is taken from depth(). This
    // works only because the stack was emptied before the loop and is emptied after each pass.
    const int n = depth();
    const std::vector<uint64_t> before = snapshotTop(ctx(), n);
    EXPECT_EQ(buildListLiteral(ctx(), n), ErrorNamedArgNotAccepted);
    EXPECT_EQ(snapshotTop(ctx(), n), before);
    popValues(ctx(), n);
  }
}

// ---- memory growth ----

// [x c{:}] and {x, c{:}} with less room than they need, for every amount of
// room: an overflow leaves the values as they were given (the sequence not
// opened, nothing converted), so the owner's retry after growth joins the
// same values; with room enough the result is the full join.
TEST_F(Concat, OverflowLeavesSequencesAndValuesAsGiven) {
  std::vector<double> xs(40);
  // The values run from -50 to 39 * 3 - 50 = 67, so they fit int8 unchanged and only char needs an
  // adjusted expectation.
  for (int i = 0; i < 40; i++) xs[i] = i * 3 - 50;
  using Native = int (*)(EngineContext*, int);
  // The cast gives both functions one pointer type, so they can share the loop and be compared
  // further down.
  for (Native op : {Native(horzcat), Native(buildListLiteral)}) {
    for (const char* cls : {"int8", "double", "single", "char"}) {
      // The leading value sets the class, so for classes other than double the doubles of the
      // sequences have to be converted during the join.
      ASSERT_EQ(pushRow(ctx(), cls, {1}), 0);
      ASSERT_EQ(pushSequence(ctx(), xs), 0);
      ASSERT_EQ(pushRealScalar(ctx(), 7), 0);
      ASSERT_EQ(pushSequence(ctx(), {2, 3}), 0);
      const std::vector<uint64_t> before = snapshotTop(ctx(), 4);
      // used is taken with the four operands already stored, so room counts only what the join
      // itself may add.
      const int32_t capacity = ctx()->dataCapacity, used = ctx()->dataUsed;
      int st = ErrorDataOverflow;
      // The status starts as an overflow to enter the loop. The room grows by one until the call
      // returns anything else, so a stop at any intermediate point is met.
      for (int32_t room = 0; st == ErrorDataOverflow; room++) {
        // This ends the search if the join keeps reporting an overflow however much room it has.
        ASSERT_LT(room, 1000) << cls;
        ctx()->dataCapacity = used + room;
        st = op(ctx(), 4);
        // The limit applies to the call alone; checks and later pushes work with the real
        // capacity.
        ctx()->dataCapacity = capacity;
        if (st == ErrorDataOverflow) {
          ASSERT_EQ(depth(), 4) << cls << " room " << room;
          ASSERT_EQ(snapshotTop(ctx(), 4), before) << cls << " room " << room;
        }
      }
      ASSERT_EQ(st, 0) << cls;
      ASSERT_EQ(depth(), 1);
      // The expected join is 1, the 40 values of the first sequence, 7 and then 2 and 3, 44
      // elements in all.
      std::vector<double> all{1};
      all.insert(all.end(), xs.begin(), xs.end());
      all.insert(all.end(), {7, 2, 3});
      if (op == Native(buildListLiteral)) {
        EXPECT_EQ(valueInfo(ctx(), 0), ContainerKindList);
      } else {
        Value v = readValue(ctx(), 0);
        EXPECT_EQ(v.cls, cls);
        if (std::string(cls) == "char")
          for (double& x : all) x = double(uint16_t(int32_t(x)));
        // For char the negative numbers wrap to 16 bits: -50 is expected as 65536 - 50 = 65486.
        EXPECT_EQ(v.re, all) << cls;
      }
      popValues(ctx(), 1);
    }
  }
}

TEST(ConcatGrowth, RetryAfterGrowthGivesTheSameResult) {
  TestHost host;  // the smallest block
  const int32_t base = host.ctx()->descTop;
  const int n = 400;
  int status = host.run([&](EngineContext* c) {
    // The body may be run again after an overflow, with the values of the broken attempt still on
    // the stack, so it first returns to the starting depth. base is an index, not a pointer, and
    // can be used in any run.
    popValues(c, (c->descTop - base) / 3);
    std::vector<double> a(n), b(n);
    for (int i = 0; i < n; i++) {
      a[i] = i;
      b[i] = 1000 + i;
    }
    int st = pushRow(c, "int16", a);
    if (!st) st = pushRow(c, "double", b);
    if (!st) st = pushCell(c, {1, 1}, {1});
    // The chain stops at the first failing step and hands its status back to run, so no step works
    // on operands that were never pushed.
    if (!st) st = pushCell(c, {1, 1}, {2});
    if (!st) st = horzcat(c, 2);
    if (!st) st = pushStruct(c, {"p", "q"}, {1, 2});
    if (!st) st = pushStruct(c, {"r"}, {3});
    if (!st) st = vertcat(c, 2);
    if (st) return st;
    // The joined cells and the joined structs are only there to use memory and exercise those
    // joins; the two long rows lie below them and become the top again.
    popValues(c, 2);
    return vertcat(c, 2);
  });
  ASSERT_EQ(status, 0);
  // The block must really have grown, or the test would have passed without a retry.
  EXPECT_GT(host.size(), EngineHeaderSize + EngineMinimumAreaBytes);
  // One descriptor of three words above base shows that no attempt left anything behind.
  EXPECT_EQ(host.ctx()->descTop, base + 3);
  Value v = readValue(host.ctx(), 0);
  EXPECT_EQ(v.cls, "int16");
  ASSERT_EQ(v.dims, (std::vector<int32_t>{2, n}));
  for (int i = 0; i < n; i++) {
    EXPECT_EQ(v.re[i], i);
    // The second row starts at element n. Its largest number, 1399, fits int16, so the conversion
    // changes the class but not the values.
    EXPECT_EQ(v.re[n + i], double(int16_t(1000 + i)));
  }
}

}  // namespace concat_test
