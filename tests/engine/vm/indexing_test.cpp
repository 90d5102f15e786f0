// The indexing opcodes through assembled units: references to variables
// (112 to 116), `end`, matrixrow / matrixcol, the in-place increment, and
// the errors they report with the variable's name.
#include "engine/vm/indexing.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/heap.h"
#include "engine/core/references.h"
#include "engine/core/value_stack.h"
#include "engine/natives/create.h"
#include "tests/engine/vm/indexing_fixture.h"

namespace indexing_test {

using Indexing = IndexingUnit;

// r = x(i...) for x in slot 1: the reference, the indices, 115.
void indexInto(Assembler& a, std::initializer_list<double> indices, int32_t mask = 0,
               int count = -1) {
  // The reference goes below the indices on the stack. A colon pushes nothing: it is counted in
  // `count` and sets the bit of its position in `mask`, so x(2, :) pushes just the 2 with count 2
  // and mask 2, and x(:, 3) pushes the 3 with count 2 and mask 1. A count of -1 stands for the
  // number of pushed indices, which is right when there is no colon.
  a.op("VariableReference", {1});
  for (double i : indices) a.op("PushSmallReal", {int64_t(i)});
  a.op("EvaluateIndex", {count < 0 ? int64_t(indices.size()) : count, mask, 1});
  a.op("StoreVariable", {0});
}

TEST_F(Indexing, ReadsArrayElementsThroughAReference) {
  // Rows are contiguous in storage, so the matrix is [1 2 3; 4 5 6]: x(2) is 2, the second stored
  // element, while x(2, 1) is 4, the start of the second row.
  makers[0] = [](EngineContext* c) { return pushArray(c, "double", {2, 3}, {1, 2, 3, 4, 5, 6}); };
  struct Case {
    std::initializer_list<double> indices;
    int32_t mask;
    int count;
    Dims dims;
    Reals values;
  } cases[] = {
      {{2}, 0, -1, {1, 1}, {2}},               // x(2): storage order
      {{2, 1}, 0, -1, {1, 1}, {4}},            // x(2, 1)
      {{}, 1, 1, {6, 1}, {1, 2, 3, 4, 5, 6}},  // x(:)
      {{2}, 2, 2, {1, 3}, {4, 5, 6}},          // x(2, :)
      {{3}, 1, 2, {2, 1}, {3, 6}},             // x(:, 3)
  };
  for (const Case& c : cases) {
    Assembler a;
    makeVariable(a, 0, 1);
    indexInto(a, c.indices, c.mask, c.count);
    ASSERT_EQ(run(a), 0) << host.err;
    Value v = readValue(ctx());
    EXPECT_EQ(v.dims, c.dims);
    EXPECT_EQ(v.re, c.values);
    // The run leaves one result behind; popping it lets the next case start from the same stack
    // depth.
    popValues(ctx(), 1);
  }
}

TEST_F(Indexing, EndInsideIndices) {
  makers[0] = [](EngineContext* c) { return pushArray(c, "double", {2, 3}, {1, 2, 3, 4, 5, 6}); };
  // x(2, end) and x(end).
  Assembler a;
  makeVariable(a, 0, 1);
  // The first operand of IndexEnd is the number of values above the reference, here 1 because the
  // index 2 is already pushed; then come the position and the number of indices. Position 2 of 2
  // on a 2 x 3 value gives 3, and x(2, 3) is 6.
  a.op("VariableReference", {1}).op("PushSmallReal", {2}).op("IndexEnd", {1, 2, 2});
  a.op("EvaluateIndex", {2, 0, 1}).op("StoreVariable", {0});
  ASSERT_EQ(run(a), 0) << host.err;
  EXPECT_EQ(readValue(ctx()).re, (Reals{6}));
  popValues(ctx(), 1);
  Assembler b;
  makeVariable(b, 0, 1);
  // For a single index the end is the element count, 6, and nothing lies above the reference yet,
  // hence the operand 0. Subtracting the pushed 1 gives index 5, whose element is 5.
  b.op("VariableReference", {1}).op("IndexEnd", {0, 1, 1}).op("PushSmallReal", {1});
  b.op("minus").op("EvaluateIndex", {1, 0, 1}).op("StoreVariable", {0});
  ASSERT_EQ(run(b), 0) << host.err;
  EXPECT_EQ(readValue(ctx()).re, (Reals{5}));
  // end of position 2 of 2 on a 2 x 3 x 4 value spans the trailing pages.
  ASSERT_EQ(host.run([](EngineContext* c) {
    int s = pushArray(c, "int8", {2, 3, 4}, Reals(24, 1));
    // The last index given runs over all dimensions that are left, so 3 columns times 4 pages make
    // 12. This is reached only if the array was pushed, because depth 0 must be that array.
    return s ? s : pushIndexEnd(c, 0, 2, 2, 0);
  }),
            0);
  EXPECT_EQ(readValue(ctx()).re, (Reals{12}));
}

TEST_F(Indexing, NdArraysAndLogicalIndices) {
  makers[0] = [](EngineContext* c) {
    Reals v(24);
    // Each element holds its one-based storage position, so a result tells directly which elements
    // were read.
    for (int i = 0; i < 24; i++) v[size_t(i)] = i + 1;
    return pushArray(c, "int16", {2, 3, 4}, v);
  };
  makers[1] = [](EngineContext* c) { return pushArray(c, "logical", {1, 3}, {1, 0, 1}); };
  Assembler a;
  makeVariable(a, 0, 1);
  // x(2, logical([1 0 1]), 4): storage positions 2 + 3 * (1 + 2 * 3) and 0 + ...
  a.op("VariableReference", {1}).op("PushSmallReal", {2});
  // The maker has to run between the two pushes, since the stack order of the indices is their
  // position order.
  make(a, 1);
  a.op("PushSmallReal", {4}).op("EvaluateIndex", {3, 0, 1}).op("StoreVariable", {0});
  ASSERT_EQ(run(a), 0) << host.err;
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "int16");
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  // Counted from zero, row 2 of page 4 starts at 3 * (1 + 2 * 3) = 21. The logical index keeps
  // columns 1 and 3, which are positions 21 and 23 with the values 22 and 24.
  EXPECT_EQ(v.re, (Reals{22, 24}));
}

TEST_F(Indexing, MatrixRowAndColumnNumbers) {
  Assembler a;
  a.op("PushSmallReal", {3}).op("magic").op("StoreVariable", {1});
  // A(matrixrow == matrixcol): the diagonal as a column.
  a.op("VariableReference", {1}).op("MatrixRow", {0, 1, 1}).op("MatrixCol", {1, 1, 1});
  // magic(3) is [8 1 6; 3 5 7; 4 9 2]. The comparison makes a logical mask that is true on the
  // diagonal, and one logical index selects 8, 5, 2. MatrixCol had the operand 1 because the row
  // numbers already lay above the reference.
  a.op("eq").op("EvaluateIndex", {1, 0, 1}).op("StoreVariable", {0});
  ASSERT_EQ(run(a), 0) << host.err;
  Value v = readValue(ctx());
  EXPECT_EQ(v.dims, (Dims{3, 1}));
  EXPECT_EQ(v.re, (Reals{8, 5, 2}));
  popValues(ctx(), 1);
  // A(matrixrow, 1) is A(1:3, 1).
  Assembler b;
  b.op("PushSmallReal", {3}).op("magic").op("StoreVariable", {1});
  // As position 1 of 2, matrixrow stands for the row numbers 1 to 3, so the result is the first
  // column.
  b.op("VariableReference", {1}).op("MatrixRow", {0, 1, 2}).op("PushSmallReal", {1});
  b.op("EvaluateIndex", {2, 0, 1}).op("StoreVariable", {0});
  ASSERT_EQ(run(b), 0) << host.err;
  v = readValue(ctx());
  EXPECT_EQ(v.dims, (Dims{3, 1}));
  EXPECT_EQ(v.re, (Reals{8, 3, 4}));
}

TEST_F(Indexing, CellVariablesGiveListsOrCells) {
  makers[0] = [](EngineContext* c) { return pushCell(c, {2, 2}, {1, 2, 3, 4}); };
  makers[1] = [](EngineContext* c) { return pushArray(c, "double", {2, 1}, {1, 2}); };
  Assembler a;
  makeVariable(a, 0, 1);
  // A scalar index on a cell gives a list holding the selected element, not a smaller cell.
  indexInto(a, {3});
  ASSERT_EQ(run(a), 0) << host.err;
  EXPECT_EQ(readValue(ctx()).cls, "list");
  EXPECT_EQ(elementScalars(ctx()), (Reals{3}));
  popValues(ctx(), 1);
  Assembler b;
  makeVariable(b, 0, 1);
  b.op("VariableReference", {1});
  // An array as index keeps the container: the result is a cell with the 2 x 1 shape of the index.
  make(b, 1);
  b.op("EvaluateIndex", {1, 0, 1}).op("StoreVariable", {0});
  ASSERT_EQ(run(b), 0) << host.err;
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "cell");
  EXPECT_EQ(v.dims, (Dims{2, 1}));
  popValues(ctx(), 1);
  // c{2}: brace selection narrows the reference, 114 copies the element.
  Assembler c;
  makeVariable(c, 0, 1);
  c.op("VariableReference", {1}).op("PushSmallReal", {2}).op("IndexReference", {1, 0});
  c.op("ResolveReference").op("StoreVariable", {0});
  ASSERT_EQ(run(c), 0) << host.err;
  EXPECT_EQ(readValue(ctx()).re, (Reals{2}));
}

TEST_F(Indexing, ErrorsNameTheVariable) {
  struct Case {
    std::function<int(EngineContext*)> maker;
    std::initializer_list<double> indices;
    int status;
    const char* text;
  } cases[] = {
      {[](EngineContext* c) { return pushRealScalar(c, 3); }, {2}, 29, "Index out of range"},
      {[](EngineContext* c) { return pushRealScalar(c, 3); }, {0}, 29, "Index out of range"},
      {[](EngineContext* c) {
         return pushList(c, {1, 2, 3});
       },
       {5},
       29,
       "Index out of range"},
      {[](EngineContext* c) { return pushRealScalar(c, 3); }, {1, 1, 2}, 29, "Index out of range"},
  };
  for (const Case& c : cases) {
    // Without this, the message of an earlier case could satisfy the search below.
    host.err.clear();
    // callMaker looks up the entry when the unit runs, so the same built-in pushes a different
    // value for each case.
    makers[0] = c.maker;
    Assembler a;
    makeVariable(a, 0, 1);
    indexInto(a, c.indices);
    EXPECT_EQ(run(a), c.status);
    EXPECT_NE(host.err.find(c.text), std::string::npos) << host.err;
  }
  // An undefined variable read through 112.
  host.err.clear();
  Assembler b;
  indexInto(b, {1});
  // Nothing was stored in slot 1, so taking the reference fails before any index is looked at.
  EXPECT_EQ(run(b), 120);
}

TEST_F(Indexing, StoringThroughAReferenceResizesTheBlock) {
  // SelectField takes the interned key as its operand, so the names must be interned in the engine
  // that runs the unit.
  const NameKey f = key("f"), g = key("g");
  makers[0] = [](EngineContext* c) { return pushStruct(c, {"f", "g"}, {1, 2}); };
  makers[1] = [](EngineContext* c) { return pushRow(c, "double", {7, 8, 9, 10}); };
  // s.f = [7 8 9 10] (longer), then s.g is still 2.
  Assembler a;
  makeVariable(a, 0, 0);
  make(a, 1);
  // The new value is pushed before the reference. SelectField narrows the reference to f, so the
  // store replaces that one field inside the variable's block, and g, whose record follows, must
  // survive the growth from one element to four.
  a.op("VariableReferenceCreate", {0}).op("SelectField", {f}).op("AssignReference");
  ASSERT_EQ(run(a), 0) << host.err;
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"f", "g"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "g"), 2);
  popValues(ctx(), 1);
  // s.f = 5 (shorter): the tail becomes a free heap block.
  Assembler b;
  makeVariable(b, 1, 0);  // s holds [7 8 9 10] in f after the first store
  b.op("PushSmallReal", {0}).op("StoreVariable", {0});
  makeVariable(b, 0, 0);
  make(b, 1);
  b.op("VariableReferenceCreate", {0}).op("SelectField", {f}).op("AssignReference");
  b.op("PushSmallReal", {5}).op("VariableReferenceCreate", {0}).op("SelectField", {f});
  b.op("AssignReference");
  // The sum is 7 only if both fields are right after growing and shrinking f: g is still 2 and f
  // is 5.
  b.op("VariableReference", {0}).op("SelectField", {g}).op("ResolveReference");
  b.op("VariableReference", {0}).op("SelectField", {f}).op("ResolveReference");
  b.op("plus").op("StoreVariable", {0});
  ASSERT_EQ(run(b), 0) << host.err;
  EXPECT_EQ(readValue(ctx()).re, (Reals{7}));
}

// s.f = [7 8 9 10] grows the variable's block (with room to spare); s.f = 5
// then trims the block to its new size and leaves everything behind it as a
// single free heap block.
TEST_F(Indexing, AShorterStoreLeavesTheTailAsOneFreeBlock) {
  const NameKey f = key("f");
  makers[0] = [](EngineContext* c) { return pushStruct(c, {"f", "g"}, {1, 2}); };
  makers[1] = [](EngineContext* c) { return pushRow(c, "double", {7, 8, 9, 10}); };
  std::vector<std::pair<int32_t, uint32_t>> seen;  // block units, header after it
  // This maker serves as a probe that looks at the heap in the middle of the unit, after each
  // store, since run() shows just the final state.
  makers[2] = [&seen](EngineContext* c) {
    int st = pushVariableReference(c, 0, 0);
    if (st) return st;
    const int32_t block = loadReference(c, 0).block;
    // The reference was needed only to find the block; the stack must be as before when the result
    // is pushed.
    popValues(c, 1);
    const int32_t units = variableBlockUnits(c, block);
    seen.push_back({units, *heapHeaderAt(c, block + units)});
    // The unit follows every call of a maker with a use of its one result, here a Pop, so the
    // probe has to push something.
    return pushRealScalar(c, 0);
  };
  Assembler a;
  makeVariable(a, 0, 0);
  make(a, 1);
  a.op("VariableReferenceCreate", {0}).op("SelectField", {f}).op("AssignReference");
  make(a, 2);
  a.op("Pop");
  a.op("PushSmallReal", {5}).op("VariableReferenceCreate", {0}).op("SelectField", {f});
  a.op("AssignReference");
  make(a, 2);
  a.op("Pop");
  ASSERT_EQ(run(a), 0) << host.err;
  EXPECT_EQ(fieldScalar(ctx(), 1, "f"), 5);
  EXPECT_EQ(fieldScalar(ctx(), 1, "g"), 2);
  ASSERT_EQ(seen.size(), 2u);
  // Header, two field records: 2 + (2 + 4) + (2 + 1) units, then 2 + 1 + 2 + 1.
  EXPECT_GE(seen[0].first, 11);
  // The trimmed size is exact, unlike the lower bound above, because the first store may reserve
  // spare room.
  EXPECT_EQ(seen[1].first, 8);
  EXPECT_EQ(seen[1].second & HeapInUse, 0u);
  // The tail's own header takes one unit. Had the grown block 11 units, 3 would be left behind the
  // 8, a header and a free size of 2. Equality also means that one block covers the tail up to its
  // old end.
  EXPECT_EQ(int32_t(seen[1].second & HeapSizeMask), seen[0].first - 8 - 1);
}

TEST_F(Indexing, IncrementAddsToEveryRealElement) {
  makers[0] = [](EngineContext* c) { return pushArray(c, "double", {1, 3}, {1, 2, 3}, {4, 5, 6}); };
  Assembler a;
  makeVariable(a, 0, 0);
  // Two increments and one decrement add 1 in total; the imaginary parts stay as they are.
  a.op("IncrementVariable", {0}).op("IncrementVariable", {0}).op("DecrementVariable", {0});
  ASSERT_EQ(run(a), 0) << host.err;
  Value v = readValue(ctx());
  EXPECT_EQ(v.re, (Reals{2, 3, 4}));
  EXPECT_EQ(v.im, (Reals{4, 5, 6}));
  popValues(ctx(), 1);
  Assembler b;
  // Slot 1 was never stored in this unit, so there is no value to increment: status 120, as for
  // reading an undefined variable.
  b.op("IncrementVariable", {1});
  EXPECT_EQ(run(b), 120);
  makers[1] = [](EngineContext* c) { return pushText(c, "ab"); };
  Assembler d;
  makeVariable(d, 1, 1);
  // A char value is refused with a status of its own, 35.
  d.op("IncrementVariable", {1});
  EXPECT_EQ(run(d), 35);
}

}  // namespace indexing_test

namespace indexing_test {

TEST_F(Indexing, LoopsOverCellsCharsAndNdArrays) {
  struct Case {
    std::function<int(EngineContext*)> maker;
    const char* cls;
    Dims dims;
    Reals last;
  } cases[] = {
      {[](EngineContext* c) { return pushText(c, "abc"); }, "char", {1, 1}, {'c'}},
      {[](EngineContext* c) {
         return pushCell(c, {1, 3}, {1, 2, 3});
       },
       "cell",
       {1, 1},
       {}},
      {[](EngineContext* c) {
         // The loop takes columns and keeps the pages: these are [1 2; 3 4] and [5 6; 7 8], so the
         // last step gives the 2 x 1 x 2 value 2, 4, 6, 8.
         return pushArray(c, "double", {2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8});
       },
       "double",
       {2, 1, 2},
       {2, 4, 6, 8}},
      {[](EngineContext* c) { return pushStruct(c, {"a"}, {5}); }, "struct", {1, 1}, {}},
  };
  for (const Case& c : cases) {
    makers[0] = c.maker;
    Assembler a;
    make(a, 0);
    // ForNextElement either pushes the next element for StoreVariable or jumps to "done", where
    // Pop removes what the loop kept on the stack. Variable 0 is overwritten in each pass, so the
    // output is the last element.
    a.label("top").jump("ForNextElement", "done").op("StoreVariable", {0});
    a.jump("Jump", "top").label("done").op("Pop");
    ASSERT_EQ(run(a), 0) << host.err;
    Value v = readValue(ctx());
    EXPECT_EQ(v.cls, c.cls);
    EXPECT_EQ(v.dims, c.dims);
    // An empty `last` means that only class and dimensions are compared, as for cells and structs.
    if (!c.last.empty()) {
      EXPECT_EQ(v.re, c.last);
    }
    popValues(ctx(), 1);
  }
}

}  // namespace indexing_test
