/*
 * Checks the queries for size, ndims, length and numel, and then the natives that join values into
 * lists. Each helper pushes one kind of value or runs a query and pops its answer, so a typical
 * check is a push followed by a comparison. The queries consume their argument, which is why the
 * same value is pushed again before each one. sizeOf and scalarOf also check the stack depth
 * against base, so they need their argument to be the only value above it.
 */
#include "engine/natives/size.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace size_test {

using namespace natives;

class Size : public ::testing::Test {
 protected:
  // base is set in the body because it can be read only once host exists.
  Size() : host(1 << 16) { base = ctx()->descTop; }
  EngineContext* ctx() { return host.ctx(); }
  int depth() { return (ctx()->descTop - base) / 3; }

  // The leading :: is needed here and in the helpers below, as the member of the same name hides
  // the global function. No element values are given, because the tests that use this look only at
  // the shape.
  void pushArray(const Dims& dims) { ASSERT_EQ(::pushArray(ctx(), "double", dims, {}), 0); }
  // A plain 0 x c matrix: no data, c columns.
  void pushNoRows(int32_t c) {
    ASSERT_EQ(pushEmptyMatrix(ctx()), 0);
    // The third descriptor slot holds the column count of a plain matrix, so the empty matrix
    // becomes 0 x c without needing any data.
    descriptorAt(ctx(), 0)[2] = c;
  }
  // A list of 1..n; a struct with a = 1; a cell array of the scalars xs.
  void pushList(int n) {
    Reals xs;
    // Elements are numbered from 1, so a wrong order shows in the join tests; n = 0 gives the
    // empty list.
    for (int i = 0; i < n; i++) xs.push_back(i + 1);
    ASSERT_EQ(::pushList(ctx(), xs), 0);
  }
  void pushStruct() { ASSERT_EQ(::pushStruct(ctx(), {"a"}, {1}), 0); }
  void pushCell(const Dims& dims, const Reals& xs) { ASSERT_EQ(::pushCell(ctx(), dims, xs), 0); }

  // The top value as a row of doubles, popped.
  std::vector<double> popRow() {
    int rows = 0, columns = 0;
    double* re = nullptr;
    EXPECT_EQ(getDoubleMatrix(ctx(), 0, &rows, &columns, &re, nullptr), 0);
    // Copied before the pop, since re points into the value that is about to go.
    std::vector<double> v(re, re + int64_t(rows) * columns);
    popValues(ctx(), 1);
    return v;
  }
  // The top k scalars, the first result on top, popped.
  std::vector<double> popScalars(int k) {
    std::vector<double> v;
    // The first result is on top, so popping in turn gives the vector in output order.
    for (int i = 0; i < k; i++) {
      double x = -1;
      EXPECT_EQ(popRealScalar(ctx(), &x), 0);
      v.push_back(x);
    }
    return v;
  }
  // size with nargout outputs (and a dimension when dim > -1000).
  std::vector<double> sizeOf(int nargout, double dim = -1000) {
    int nargin = 1;
    // The default of -1000 stands for no dimension argument; anything above it is pushed and
    // passed on, even 0 or a negative number.
    if (dim > -1000) {
      EXPECT_EQ(pushRealScalar(ctx(), dim), 0);
      nargin = 2;
    }
    EXPECT_EQ(size(ctx(), nargin, nargout), 0);
    // An output count of 0 still yields one value.
    EXPECT_EQ(depth(), nargout < 1 ? 1 : nargout);
    // A single output without a dimension is one row holding all sizes; otherwise each output is a
    // scalar. For a 2 x 3 x 4 array sizeOf(1) pops the row {2, 3, 4}, while sizeOf(2) pops 2 and
    // then 3.
    return nargout <= 1 && nargin == 1 ? popRow() : popScalars(nargout < 1 ? 1 : nargout);
  }
  // Runs a query that leaves one scalar and pops it. ndims takes no selector, so callers wrap it
  // in a lambda that ignores the second argument.
  double scalarOf(int (*fn)(EngineContext*, int), int selector) {
    EXPECT_EQ(fn(ctx(), selector), 0);
    EXPECT_EQ(depth(), 1);
    return popScalars(1)[0];
  }

  TestHost host;
  int32_t base;
};

using Row = std::vector<double>;

TEST_F(Size, SizeWithOneTwoAndThreeOutputsAndADimension) {
  // zeros(3)
  struct Case {
    int nargout;
    double dim;
    Row expected;
  };
  // Outputs and dimensions past the last one answer 1, as the third does for a 3 x 3 matrix.
  const Case cases[] = {
      {1, -1000, {3, 3}}, {2, -1000, {3, 3}}, {3, -1000, {3, 3, 1}},
      {1, 1, {3}},        {1, 2, {3}},        {1, 3, {1}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(pushZeroMatrix(ctx(), 3, 3, false), 0);
    EXPECT_EQ(sizeOf(c.nargout, c.dim), c.expected) << c.nargout << " " << c.dim;
  }
  // A 2 x 3 x 4 array: extra dimensions are not folded into the last output.
  const Case nd[] = {{1, -1000, {2, 3, 4}},
                     {2, -1000, {2, 3}},
                     {4, -1000, {2, 3, 4, 1}},
                     {1, 3, {4}},
                     {1, 5, {1}}};
  // Folding the rest into the last output would give {2, 12} for two outputs; {2, 3} is expected.
  for (const Case& c : nd) {
    pushArray({2, 3, 4});
    EXPECT_EQ(sizeOf(c.nargout, c.dim), c.expected) << c.nargout << " " << c.dim;
  }
  // [] answers 0 beyond its dimensions; a 0 x 3 matrix keeps its width.
  ASSERT_EQ(pushEmptyMatrix(ctx()), 0);
  EXPECT_EQ(sizeOf(4), (Row{0, 0, 0, 0}));
  ASSERT_EQ(pushEmptyMatrix(ctx()), 0);
  EXPECT_EQ(sizeOf(1, 3), (Row{0}));
  pushNoRows(3);
  EXPECT_EQ(sizeOf(1), (Row{0, 3}));
  pushNoRows(3);
  EXPECT_EQ(sizeOf(1, 2), (Row{3}));
}

TEST_F(Size, SizeOfAConcatenation) {
  // size(cat(4, [1 2], [3 4])) is [1 2 1 2]; its ndims 4, numel 4, length 2.
  for (int query = 0; query < 4; query++) {
    // The dimension goes below the two operands, which makes three arguments for cat.
    ASSERT_EQ(pushRealScalar(ctx(), 4), 0);
    for (double x : {1.0, 2.0}) {
      double* re;
      ASSERT_EQ(pushDoubleMatrix(ctx(), 1, 2, &re, nullptr), 0);
      // x = 1 fills the row 1 2 and x = 2 the row 3 4.
      re[0] = 2 * x - 1;
      re[1] = 2 * x;
    }
    ASSERT_EQ(cat(ctx(), 3), 0);
    if (query == 0) {
      EXPECT_EQ(sizeOf(1), (Row{1, 2, 1, 2}));
    }
    if (query == 1) {
      EXPECT_EQ(scalarOf([](EngineContext* c, int) { return ndims(c); }, 0), 4);
    }
    if (query == 2) {
      // The count is the product 1 * 2 * 1 * 2 = 4, while the length below is the largest factor,
      // 2.
      EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectNumel), 4);
    }
    if (query == 3) {
      EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectLength), 2);
    }
  }
}

TEST_F(Size, SizeOfContainers) {
  pushList(3);
  EXPECT_EQ(sizeOf(1), (Row{1, 3}));
  pushList(3);
  EXPECT_EQ(sizeOf(3), (Row{1, 3, 1}));
  pushList(3);
  EXPECT_EQ(sizeOf(1, 2), (Row{3}));
  // A list of n is 1 x n, but the empty list is 0 x 0 and not 1 x 0.
  pushList(0);
  EXPECT_EQ(sizeOf(1), (Row{0, 0}));
  pushList(0);
  EXPECT_EQ(sizeOf(1, 1), (Row{0}));
  pushStruct();
  EXPECT_EQ(sizeOf(1), (Row{1, 1}));
  pushCell({2, 1, 3}, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(sizeOf(1), (Row{2, 1, 3}));
}

TEST_F(Size, SizeErrors) {
  ASSERT_EQ(pushZeroMatrix(ctx(), 2, 3, false), 0);
  struct Case {
    double dim;
    int nargout;
    int status;
  };
  // Dimensions below 1 and fractions are refused with different codes, and a dimension allows only
  // one output.
  for (const Case& c : {Case{0, 1, ErrorBadDimension}, Case{-2, 1, ErrorBadDimension},
                        Case{1.5, 1, ErrorNonIntegerArg}, Case{1, 2, ErrorTooManyArgout}}) {
    ASSERT_EQ(pushRealScalar(ctx(), c.dim), 0);
    EXPECT_EQ(size(ctx(), 2, c.nargout), c.status) << c.dim;
    // The refused call leaves both arguments, so popping the dimension uncovers the matrix for the
    // next case.
    popValues(ctx(), 1);
  }
  // A function value is one value: 1 x 1.
  void* data;
  ASSERT_EQ(pushTypedBlock(ctx(), BlockKindFunctionReference, 8, &data), 0);
  // The block's 8 bytes are zeroed so that the value has definite contents.
  std::memset(data, 0, 8);
  EXPECT_EQ(size(ctx(), 1, 1), 0);
  // The 2 x 3 matrix from the start of the test still lies beneath, so a depth of 2 is that matrix
  // and one result.
  EXPECT_EQ(depth(), 2);
  popValues(ctx(), 1);
  ASSERT_EQ(pushTypedBlock(ctx(), BlockKindFunctionReference, 8, &data), 0);
  std::memset(data, 0, 8);
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  EXPECT_EQ(size(ctx(), 2, 1), 0);
  EXPECT_EQ(depth(), 2);
}

TEST_F(Size, NdimsLengthAndNumel) {
  // Each query consumes the array, so it is rebuilt every time: 3 dimensions, the largest 4, and 2
  // * 3 * 4 = 24 elements.
  auto nd = [this] { pushArray({2, 3, 4}); };
  nd();
  EXPECT_EQ(scalarOf([](EngineContext* c, int) { return ndims(c); }, 0), 3);
  nd();
  EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectLength), 4);
  nd();
  EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectNumel), 24);
  // length(zeros(0,3)) is 3: the largest dimension, even beside a 0.
  pushNoRows(3);
  EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectLength), 3);
  pushNoRows(3);
  EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectNumel), 0);
  pushStruct();
  EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectLength), 1);
  pushStruct();
  EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectNumel), 1);
  pushStruct();
  // A struct has one dimension here, although size answers 1 x 1 for it.
  EXPECT_EQ(scalarOf([](EngineContext* c, int) { return ndims(c); }, 0), 1);
  pushList(5);
  EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectNumel), 5);
  pushList(5);
  EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectLength), 5);
  pushCell({2, 3}, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(scalarOf(computeLengthOrNumel, SelectLength), 3);
  ASSERT_EQ(pushZeroMatrix(ctx(), 2, 5, false), 0);
  EXPECT_EQ(scalarOf([](EngineContext* c, int) { return ndims(c); }, 0), 2);
}

// ---- join ----

TEST_F(Size, JoinListsAndCells) {
  // A list of two and a 1 x 3 cell array: a list of five.
  pushList(2);
  pushCell({1, 3}, {7, 8, 9});
  ASSERT_EQ(join(ctx(), 2), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(valueInfo(ctx(), 0), ContainerKindList);
  // Elements keep the order of the operands, lowest on the stack first, and the cell array is
  // spread into its elements instead of being nested.
  EXPECT_EQ(elementScalars(ctx()), (Row{1, 2, 7, 8, 9}));
  popValues(ctx(), 1);
  // Cells in the middle and on top, in their storage order.
  pushCell({2, 1}, {4, 5});
  pushList(1);
  pushCell({1, 1}, {6});
  ASSERT_EQ(join(ctx(), 3), 0);
  EXPECT_EQ(elementScalars(ctx()), (Row{4, 5, 1, 6}));
  popValues(ctx(), 1);
  // join() is the empty list.
  ASSERT_EQ(join(ctx(), 0), 0);
  EXPECT_EQ(valueFlags(ctx(), 0), ValueFlagContainer);
  EXPECT_EQ(valueCells(ctx(), 0), 0);
  EXPECT_EQ(valueInfo(ctx(), 0), ContainerKindList);
  popValues(ctx(), 1);
  // A matrix among them: 46 before anything changes.
  pushCell({1, 1}, {6});
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  const int32_t used = ctx()->dataUsed;
  // A cell array turned into a list before the type check of the later operand would show as a
  // changed kind.
  const int32_t cellKind = valueInfo(ctx(), 1);
  EXPECT_EQ(join(ctx(), 2), ErrorWrongType);
  EXPECT_EQ(ctx()->dataUsed, used);
  EXPECT_EQ(valueInfo(ctx(), 1), cellKind);
}

TEST_F(Size, AppendValuesToList) {
  // {1, 2, L{:}} with L = {7, 8, 9} as a cell array.
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  pushCell({1, 3}, {7, 8, 9});
  // The values below the trailing container become elements ahead of its own, so 1 and 2 come
  // before 7, 8 and 9.
  ASSERT_EQ(appendValuesToList(ctx(), 3), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(elementScalars(ctx()), (Row{1, 2, 7, 8, 9}));
  popValues(ctx(), 1);
  // Only the trailing list.
  pushList(2);
  ASSERT_EQ(appendValuesToList(ctx(), 1), 0);
  EXPECT_EQ(elementScalars(ctx()), (Row{1, 2}));
  popValues(ctx(), 1);
  // A last operand that is no list.
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  EXPECT_EQ(appendValuesToList(ctx(), 2), ErrorWrongType);
}

TEST_F(Size, ConvertCellToListInPlace) {
  pushCell({3, 1}, {1, 2, 3});
  const int32_t cells = valueCells(ctx(), 0);
  ASSERT_EQ(convertCellToListInPlace(ctx()), 0);
  EXPECT_EQ(valueInfo(ctx(), 0), ContainerKindList);
  // The list form takes fewer data cells than the cell array with the same elements, so the value
  // has to shrink.
  EXPECT_LT(valueCells(ctx(), 0), cells);
  EXPECT_EQ(elementScalars(ctx()), (Row{1, 2, 3}));
  // The value is a list by now, and a second conversion is refused instead of passing as a no-op.
  EXPECT_EQ(convertCellToListInPlace(ctx()), ErrorWrongTypeInternal);
}

}  // namespace size_test
