/*
 * Exercises variables kept in frame slots, each slot holding the index of a heap block or -1 when
 * undefined. A store takes the top of the value stack into a block, and a load pushes the value
 * back for the test to inspect and pop. A slot may instead hold a link block, in which case loads,
 * stores and clearing act on the value index in a function-table entry. The last test needs no
 * slots: it hands packed values directly to the layout readers.
 */
#include "engine/core/locals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace locals_test {

const BuiltinRecord engineErrorRecords[] = {
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

class LocalsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetToBaseFrame(ctx()); }
  EngineContext* ctx() { return host.ctx(); }
  // The reference points into the frame itself, so use it at once: entering a frame or growing the
  // host can make it stale.
  int32_t& slot(int n) { return frameAt(ctx(), findVariableFrame(ctx()))[FrameHeaderWords + n]; }
  // Uses EXPECT because a fatal assertion needs a function returning void. Popping the loaded
  // value puts the stack back to its earlier depth.
  double load(int n) {
    EXPECT_EQ(loadLocalVariable(ctx(), n), 0);
    double x = loadDouble(dataAt(ctx(), 0));
    popValues(ctx(), 1);
    return x;
  }
  void store(int n, double x) {
    ASSERT_EQ(pushRealScalar(ctx(), x), 0);
    ASSERT_EQ(storeLocalVariable(ctx(), n), 0);
  }
  // A global variable's function-table entry and a link to it in slot n.
  int32_t linkGlobal(int n) {
    int32_t entry = ctx()->funcTableEntries++;
    int32_t* words = functionEntry(ctx(), entry);
    // Word 2 is the index of the global's value block; -1 marks it as undefined until the first
    // store through a link.
    words[0] = 1;
    words[1] = 0;
    words[2] = -1;
    words[3] = -1;
    int32_t link;
    // Six units of 8 bytes hold the twelve words below: a four-word head, whose second word counts
    // the four cells after it, then those cells with the entry and slot numbers.
    EXPECT_EQ(allocVariableBlock(ctx(), 6, &link), 0);
    int32_t data[12] = {ValueFlagReference, 4, 0, 0, 0, 1, entry, 0, 0, 0, n, 0};
    std::memcpy(variableBlockData(ctx(), link), data, sizeof data);
    slot(n) = link;
    return entry;
  }
  TestHost host{int64_t(1) << 16};
};

TEST_F(LocalsTest, StoreReusesABlockOfTheSameSize) {
  store(1, 3.5);
  int32_t block = slot(1);
  store(1, 4.5);
  EXPECT_EQ(slot(1), block);
  EXPECT_EQ(load(1), 4.5);
  // Another size takes a new block and frees the old one.
  ASSERT_EQ(pushZeroMatrix(ctx(), 1, 3, false), 0);
  ASSERT_EQ(storeLocalVariable(ctx(), 1), 0);
  // The new block is taken before the old one is given up. Freed first, the old block would merge
  // with the free room after it and first fit would return the same index.
  EXPECT_NE(slot(1), block);
  // A 1 x 3 matrix takes 2 units of head and 3 of data, plus 1 for the heap header: 6, so the
  // scalar's block is no longer counted.
  EXPECT_EQ(countUsedVariableUnits(ctx()), 6);
  // The void value leaves the variable as it was.
  ASSERT_EQ(pushVoidValue(ctx()), 0);
  ASSERT_EQ(storeLocalVariable(ctx(), 1), 0);
  EXPECT_EQ(ctx()->descTop, 166);
  ASSERT_EQ(loadLocalVariable(ctx(), 1), 0);
  EXPECT_EQ(valueCells(ctx(), 0), 3);
  popValues(ctx(), 1);
  // A value sequence cannot be stored.
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  ASSERT_EQ(buildListOrStruct(ctx(), 1, false, nullptr, 0), 0);
  descriptorAt(ctx(), 0)[2] = ContainerKindValueSequence;
  EXPECT_EQ(storeLocalVariable(ctx(), 1), 129);

  ASSERT_EQ(isLocalVariableDefined(ctx(), 1), 0);
  ASSERT_EQ(isLocalVariableDefined(ctx(), 2), 0);
  // Each query pushed one answer, so the one for slot 1 lies at depth 1, below the one for slot 2.
  EXPECT_EQ(*reinterpret_cast<uint8_t*>(blockElements(dataAt(ctx(), 1))), 1);
  EXPECT_EQ(*reinterpret_cast<uint8_t*>(blockElements(dataAt(ctx(), 0))), 0);
}

TEST_F(LocalsTest, GlobalKeepsItsValueWhenTheHeapIsFull) {
  int32_t entry = linkGlobal(2);
  store(2, 8.0);
  int32_t* value = &functionEntry(ctx(), entry)[2];
  EXPECT_GT(*value, 0);
  EXPECT_EQ(load(2), 8.0);
  // Fill the heap: a larger value needs a new block, which does not fit.
  int32_t rest;
  // The 1 taken off is the new block's own header unit, so this request uses up exactly what is
  // left.
  ASSERT_EQ(allocVariableBlock(ctx(), ctx()->heapUnits - countUsedVariableUnits(ctx()) - 1, &rest),
            0);
  ASSERT_EQ(pushZeroMatrix(ctx(), 2, 2, false), 0);
  EXPECT_EQ(storeLocalVariable(ctx(), 2), ErrorHeapOverflow);
  EXPECT_EQ(load(2), 8.0);
  // The failed store left the matrix on the stack, so the retry finds its operand still there.
  EXPECT_EQ(host.run([](EngineContext* c) { return storeLocalVariable(c, 2); }), 0);
  // Fetched again because making room may have moved the engine's memory, leaving the earlier
  // pointer stale.
  value = &functionEntry(ctx(), entry)[2];
  ASSERT_EQ(loadLocalVariable(ctx(), 2), 0);
  EXPECT_EQ(valueCells(ctx(), 0), 4);
  popValues(ctx(), 1);

  // Clearing the linked slot clears the global variable itself.
  int32_t link = slot(2);
  clearLocalVariable(ctx(), 2);
  EXPECT_EQ(slot(2), -1);
  EXPECT_EQ(*value, -1);
  EXPECT_EQ(*heapBlockHeader(ctx(), link) & HeapInUse, 0u);
}

TEST_F(LocalsTest, UndefinedVariableIsReportedByName) {
  ASSERT_EQ(host.registerTable(engineErrorRecords), 0);
  // The base frame's names follow its 16 slot words, 8 words to a name, so this names slot 3.
  std::memcpy(frameAt(ctx(), 0) + FrameHeaderWords + 16 + 8 * 3, "x", 1);
  EXPECT_EQ(loadLocalVariable(ctx(), 3), 120);
  ASSERT_GE(ctx()->pendingErrorRecord, 0);
  EXPECT_NE(std::string(getErrorRecordText(ctx(), ctx()->pendingErrorRecord)).find("'x'"),
            std::string::npos);
  // Stack overflow names the variable too.
  store(3, 1.0);
  int32_t capacity = ctx()->descCapacity;
  // Two words are fewer than a descriptor needs, so the push fails although the variable is
  // defined.
  ctx()->descCapacity = ctx()->descTop + 2;
  EXPECT_EQ(loadLocalVariable(ctx(), 3), ErrorStackOverflowVar);
  ctx()->descCapacity = capacity;
}

TEST_F(LocalsTest, SlotNames) {
  EXPECT_STREQ(getLocalVariableName(ctx(), 0), "ans");
  EXPECT_STREQ(getLocalVariableName(ctx(), 5), "");
  EXPECT_EQ(getLocalVariableName(ctx(), 16), nullptr);
  // A function frame whose unit has no name table gives no name.
  int16_t unit[] = {UnitFlagNoNameTable, 2, 0, 0, 1, 335};
  ASSERT_EQ(enterFunctionFrame(ctx(), nullptr, unit, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(getLocalVariableName(ctx(), 1), nullptr);
  const char* text;
  int length;
  // Index 1 is a valid slot but has no name to give, and gets the same error as the indexes
  // outside the unit's two slots.
  EXPECT_EQ(getFrameVariableName(ctx(), 1, &text, &length), ErrorIndexOutOfRange);
  EXPECT_EQ(getFrameVariableName(ctx(), 2, &text, &length), ErrorIndexOutOfRange);
  EXPECT_EQ(getFrameVariableName(ctx(), -1, &text, &length), ErrorIndexOutOfRange);
}

TEST_F(LocalsTest, DebuggerReadsTheInnermostFunctionFrame) {
  int32_t entry = linkGlobal(4);
  int16_t unit[] = {UnitFlagNoNameTable, 2, 0, 0, 1, 335};
  RunPosition caller{CodeLocationCodeArea, 0, 4};
  ASSERT_EQ(enterFunctionFrame(ctx(), &caller, unit, 0, 0, 0, 0, 0, 0, 0), 0);
  frameAt(ctx(), ctx()->frameIndex)[FrameFunction] = 1;
  store(1, 2.5);
  // A unit frame without slots above it is passed over.
  ASSERT_EQ(enterFunctionFrame(ctx(), &caller, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(pushFrameVariableValue(ctx(), 1), 0);
  EXPECT_EQ(loadDouble(dataAt(ctx(), 0)), 2.5);
  popValues(ctx(), 1);
  EXPECT_EQ(pushFrameVariableValue(ctx(), 0), 120);
  EXPECT_EQ(pushFrameVariableValue(ctx(), 2), ErrorIndexOutOfRange);
  (void)entry;
}

TEST_F(LocalsTest, LinkedSlotShowsTheGlobalValueToTheDebugger) {
  linkGlobal(4);
  frameAt(ctx(), 0)[FrameSlotCount] = 5;  // five slots in use at the command line
  store(4, 6.0);
  ASSERT_EQ(pushFrameVariableValue(ctx(), 4), 0);
  // Flags of 0 show that the link was followed and a plain real value pushed, not the reference
  // itself.
  EXPECT_EQ(valueFlags(ctx(), 0), 0);
  EXPECT_EQ(loadDouble(dataAt(ctx(), 0)), 6.0);
}

TEST_F(LocalsTest, ArrayLayoutsOfPackedValues) {
  // A complex 2 x 3 plain matrix.
  alignas(8) uint8_t plain[16 + 12 * 8] = {};
  // The head gives 12 cells and 3 columns but no row count: complex data halves 12 to 6 elements,
  // and 6 / 3 gives 2 rows.
  int32_t head[4] = {ValueFlagComplex, 12, 3, 0};
  std::memcpy(plain, head, 16);
  int ndims;
  int32_t dims[16];
  int32_t count;
  const double *re, *im;
  ASSERT_EQ(getDoubleArrayLayout(ctx(), plain, &ndims, dims, &count, &re, &im), 0);
  EXPECT_EQ(ndims, 2);
  EXPECT_EQ(dims[0], 2);
  EXPECT_EQ(dims[1], 3);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(re), plain + 16);
  EXPECT_EQ(im, re + 6);
  // An empty matrix: no columns, no rows.
  int32_t empty[4] = {0, 0, 0, 0};
  ASSERT_EQ(getDoubleArrayLayout(ctx(), empty, &ndims, dims, &count, &re, &im), 0);
  EXPECT_EQ(dims[0], 0);
  EXPECT_EQ(im, nullptr);

  // A 2 x 2 x 2 single block: code, 3 dims, padding, then 8 floats.
  alignas(8) uint8_t block[16 + 24 + 32] = {};
  // The 7 cells are 56 bytes: 24 for the code, dimensions and padding, then 32 for the floats. The
  // padding word puts the data on an 8-byte boundary, at 16 + 24 = 40.
  int32_t bhead[4] = {ValueFlagTypedBlock, 7, BlockKindNumericArray, 0};
  int32_t words[6] = {ElementCodeSingle, 3, 2, 2, 2, 0};
  std::memcpy(block, bhead, 16);
  std::memcpy(block + 16, words, sizeof words);
  const float *fre, *fim;
  ASSERT_EQ(getSingleArrayLayout(ctx(), block, &ndims, dims, &count, &fre, &fim), 0);
  EXPECT_EQ(ndims, 3);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(fre), block + 40);
  EXPECT_EQ(fim, nullptr);
  EXPECT_EQ(getDoubleArrayLayout(ctx(), block, &ndims, dims, &count, &re, &im), 35);
  EXPECT_EQ(getSingleArrayLayout(ctx(), plain, &ndims, dims, &count, &fre, &fim), 35);
  int32_t list[4] = {ValueFlagContainer, 0, ContainerKindList, 0};
  // The list is refused before any output is written, which is why null output pointers will do
  // here.
  EXPECT_EQ(getDoubleArrayLayout(ctx(), list, nullptr, nullptr, nullptr, nullptr, nullptr), 35);
  EXPECT_EQ(countListElements(ctx(), list), 0);
}

}  // namespace locals_test
