// The execution entry points: text compiled into temporary units at base
// level, in a frame of its own or inside a running function, code fragments,
// expression texts and inline expressions.
#include "engine/vm/entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/bytecode/opcodes.h"
#include "engine/compiler/scan.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/value_stack.h"
#include "engine/vm/interp.h"
#include "tests/support/assembler.h"
#include "tests/support/test_host.h"

namespace entry_test {

class Entry : public ::testing::Test {
 protected:
  explicit Entry(int64_t area = 1 << 18) : host(area) {
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  // Text at base level, as the command line compiles it.
  int compileBase(const std::string& text) {
    return host.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, true, true, false, false);
    });
  }
  int runBase(const std::string& text) {
    int st = compileBase(text);
    return st ? st : host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }

  const int32_t* baseFrame() { return frameAt(ctx(), 0); }
  std::vector<std::string> baseNames() {
    const int32_t* f = baseFrame();
    const char* names = reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
    std::vector<std::string> out;
    for (int32_t i = 0; i < f[FrameSlotCount]; i++)
      out.emplace_back(names + 32 * i, strnlen(names + 32 * i, 32));
    return out;
  }
  int32_t baseSlot(const std::string& name) {
    std::vector<std::string> names = baseNames();
    for (size_t i = 0; i < names.size(); i++)
      if (names[i] == name) return int32_t(i);
    return -1;
  }
  // The value of a real scalar base variable; NaN when there is none.
  double baseScalar(const std::string& name) {
    int32_t slot = baseSlot(name);
    if (slot < 0) return NAN;
    int32_t block = baseFrame()[FrameHeaderWords + slot];
    if (block <= 0) return NAN;
    const uint64_t* data = variableBlockData(ctx(), block);
    return loadDouble(data + 2);
  }
  double topScalar(int position = 0) { return loadDouble(dataAt(ctx(), position)); }

  TestHost host;
};

TEST_F(Entry, TextAtBaseLevelUsesTheBaseVariables) {
  ASSERT_EQ(runBase("x = 2; y = x * 3;"), 0);
  EXPECT_EQ(baseScalar("y"), 6);
  // Only the base frame is left, and a second text sees the variables.
  EXPECT_EQ(ctx()->frameIndex, 0);
  EXPECT_EQ(ctx()->runPosition.kind, CodeLocationNowhere);
  // Prepared code survives a move of the block: it is found by offsets.
  ASSERT_EQ(compileBase("z = x + y;"), 0);
  host.move();
  ASSERT_EQ(executeBytecode(ctx(), 0), 0);
  EXPECT_EQ(baseScalar("z"), 8);
}

// 40 new names: the reserve of free slots grows by 16 twice.
std::string fortyAssignments() {
  std::string text;
  for (int i = 1; i <= 40; i++) {
    const std::string n = std::to_string(i);
    text += "v";  // appended piece by piece: g++ 12 warns of "v" + a temporary
    text += n + " = " + n + ";";
  }
  return text;
}

TEST_F(Entry, FortyNewVariablesCompileAfterTwoRetries) {
  ASSERT_EQ(runBase(fortyAssignments()), 0);
  EXPECT_EQ(baseFrame()[FrameSlotCount], 41);
  EXPECT_EQ(baseFrame()[FrameNamedSlots], 65);  // 1 + 16, then 32, then 64 free
  EXPECT_EQ(baseScalar("v40"), 40);
  EXPECT_EQ(baseNames()[0], "ans");
}

// In the smallest block the reserve cannot be given at first: growing the
// descriptor stack cures the full variable table.
TEST(EntrySmallBlock, FullVariableTableGrowsTheBlock) {
  TestHost host;
  ASSERT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
  resetToBaseFrame(host.ctx());
  std::string text = fortyAssignments();
  int64_t before = host.size();
  ASSERT_EQ(host.run([&text](EngineContext* c) {
    return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false, true,
                             true, true, false, false);
  }),
            0);
  EXPECT_GT(host.size(), before);
  ASSERT_EQ(host.run([](EngineContext* c) { return executeBytecode(c, 0); }), 0);
  EXPECT_EQ(frameAt(host.ctx(), 0)[FrameSlotCount], 41);
}

TEST_F(Entry, ClearedBaseVariableIsGoneAfterTheNextText) {
  ASSERT_EQ(runBase("x = 1; y = 2;"), 0);
  int32_t slot = baseSlot("x");
  ASSERT_EQ(slot, 1);
  int32_t* slots = frameAt(ctx(), 0) + FrameHeaderWords;
  freeVariableBlock(ctx(), slots[slot]);
  slots[slot] = -1;
  ASSERT_EQ(runBase("z = 3;"), 0);
  EXPECT_EQ(baseNames(), (std::vector<std::string>{"ans", "y", "z"}));
  EXPECT_EQ(baseScalar("y"), 2);
  EXPECT_EQ(baseScalar("z"), 3);
}

// A global's link block records its slot, which moves down with it.
TEST_F(Entry, GlobalLinkMovesWithItsSlot) {
  ASSERT_EQ(runBase("a = 1; global g; g = 5;"), 0);
  ASSERT_EQ(baseSlot("g"), 2);
  int32_t* slots = frameAt(ctx(), 0) + FrameHeaderWords;
  freeVariableBlock(ctx(), slots[1]);
  slots[1] = -1;
  ASSERT_EQ(runBase("k = g + 1;"), 0);
  ASSERT_EQ(baseSlot("g"), 1);
  int32_t link = frameAt(ctx(), 0)[FrameHeaderWords + 1];
  ASSERT_TRUE(isLinkBlock(ctx(), link));
  EXPECT_EQ(loadInt32(reinterpret_cast<const uint8_t*>(variableBlockData(ctx(), link)) + 40), 1);
  EXPECT_EQ(baseScalar("k"), 6);
}

TEST_F(Entry, CompileErrorAtBaseLevelUnwindsEverything) {
  int32_t used = ctx()->dataUsed;
  int st = compileBase("x = (1");
  EXPECT_NE(st, 0);
  EXPECT_FALSE(isOverflowStatus(st));
  EXPECT_EQ(ctx()->frameIndex, 0);
  // Nothing above the base frame, whose free slots may have grown.
  EXPECT_EQ(ctx()->descTop, FrameHeaderWords + 9 * baseFrame()[FrameNamedSlots]);
  EXPECT_EQ(ctx()->dataUsed, used);
  EXPECT_EQ(ctx()->runPosition.kind, CodeLocationNowhere);
}

// A function frame with one variable "v" (also its output) whose code
// returns; the frame is entered as a call from the host.
int32_t enterFunctionWithVariable(EngineContext* ctx) {
  std::vector<uint16_t> unit = {0, 1, 0, 1, 1};
  uint16_t name[16] = {};
  std::memcpy(name, "v", 1);
  unit.insert(unit.end(), name, name + 16);
  unit.push_back(OpcodeReturn);
  int32_t offset = installUnit(ctx, unit);
  if (offset < 0 || enterUnit(ctx, offset, 1) != 0) return -1;
  return offset;
}

TEST_F(Entry, EvalInsideAFunctionUsesItsVariablesButCreatesNone) {
  ASSERT_GT(enterFunctionWithVariable(ctx()), 0);
  RunPosition before = ctx()->runPosition;
  int32_t frame = ctx()->frameIndex, top = ctx()->descTop, used = ctx()->dataUsed;
  std::string bad = "w = 1;";
  EXPECT_EQ(compileAndRunText(ctx(), bad.data(), int32_t(bad.size()), 0, false, false, 0, false,
                              true, true, false, false, true),
            CompileErrorVarNotFound);
  // The caller finds its frame, stacks and run position as they were.
  EXPECT_EQ(ctx()->frameIndex, frame);
  EXPECT_EQ(ctx()->descTop, top);
  EXPECT_EQ(ctx()->dataUsed, used);
  EXPECT_EQ(ctx()->runPosition.kind, before.kind);
  EXPECT_EQ(ctx()->runPosition.pc, before.pc);

  std::string good = "v = 5;";
  ASSERT_EQ(compileAndRunText(ctx(), good.data(), int32_t(good.size()), 0, false, false, 0, false,
                              true, true, false, false, true),
            0);
  EXPECT_EQ(ctx()->runPosition.kind, CodeLocationDataStack);
  // The text runs, returns into the function, and the function returns v.
  ASSERT_EQ(executeBytecode(ctx(), 0), 0);
  EXPECT_EQ(ctx()->frameIndex, 0);
  EXPECT_EQ(topScalar(), 5);
}

TEST_F(Entry, NewFrameWithVariablesFlagEndsByCollectingThem) {
  std::string text = "a = 1;";
  ASSERT_EQ(compileAndRunText(ctx(), text.data(), int32_t(text.size()), 0, false, true, 0, true,
                              false, false, true, false, false),
            0);
  const int32_t* f = frameAt(ctx(), ctx()->frameIndex);
  EXPECT_NE(ctx()->frameIndex, 0);
  EXPECT_EQ(f[FrameRequested], 1);
  EXPECT_EQ(f[FrameOwnValue], 1);
  // Its own variables: "ans" first, then "a".
  EXPECT_EQ(f[FrameSlotCount], 2);
  const char* names = reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
  EXPECT_STREQ(names, "ans");
  EXPECT_STREQ(names + 32, "a");
  // The code value on top ends with the variables opcode and the end.
  const auto* code = reinterpret_cast<const uint16_t*>(dataAt(ctx(), 0));
  int32_t units = 4 * valueCells(ctx(), 0);
  while (units > 0 && code[units - 1] == 0) units--;
  ASSERT_GE(units, 2);
  EXPECT_EQ(code[units - 2], OpcodeVariables);
  EXPECT_EQ(code[units - 1], OpcodeEnd);
}

TEST_F(Entry, CodeFragmentTakesItsInputsAndOwnSlots) {
  // v = input; v + v
  Assembler a;
  a.op("StoreVariable", {0}).op("LoadVariable", {0}).op("LoadVariable", {0}).op("plus");
  std::vector<uint16_t> code = a.code();
  int32_t top = ctx()->descTop;
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  ASSERT_EQ(runCodeFragment(ctx(), code.data(), int32_t(code.size()), 1, 1, 1, 0, false), 0);
  EXPECT_EQ(frameAt(ctx(), ctx()->frameIndex)[FrameSlotCount], 1);
  ASSERT_EQ(executeBytecode(ctx(), 0), 0) << host.err;
  EXPECT_EQ(ctx()->frameIndex, 0);
  EXPECT_EQ(ctx()->descTop, top + 3);
  EXPECT_EQ(topScalar(), 4);
}

TEST(EntrySmallBlock, CodeFragmentWithoutRoomLeavesItsInputs) {
  TestHost host;
  ASSERT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
  resetToBaseFrame(host.ctx());
  ASSERT_EQ(pushRealScalar(host.ctx(), 7), 0);
  // A fragment larger than the data stack: nop units, then the input stays.
  std::vector<uint16_t> code(4 * size_t(host.ctx()->dataCapacity), OpcodeNop);
  int32_t top = host.ctx()->descTop, used = host.ctx()->dataUsed;
  EXPECT_TRUE(isOverflowStatus(
      runCodeFragment(host.ctx(), code.data(), int32_t(code.size()), 1, 1, 0, 0, false)));
  EXPECT_EQ(host.ctx()->descTop, top);
  EXPECT_EQ(host.ctx()->dataUsed, used);
  ASSERT_EQ(host.run([&code](EngineContext* c) {
    return runCodeFragment(c, code.data(), int32_t(code.size()), 1, 1, 0, 0, false);
  }),
            0);
  ASSERT_EQ(executeBytecode(host.ctx(), 0), 0);
  EXPECT_EQ(loadDouble(dataAt(host.ctx(), 0)), 7);
}

TEST_F(Entry, ExpressionTextLeavesEachValueInOrder) {
  ASSERT_EQ(runBase("x = 4;"), 0);
  int32_t results = 0;
  ASSERT_EQ(compileExpressionText(ctx(), "x + 1, 2 * x", -1, &results), 0);
  EXPECT_EQ(results, 2);
  ASSERT_EQ(executeBytecode(ctx(), 0), 0);
  EXPECT_EQ(ctx()->frameIndex, 0);
  EXPECT_EQ(topScalar(0), 8);
  EXPECT_EQ(topScalar(1), 5);
}

TEST_F(Entry, FailedExpressionTextDiscardsItsFrame) {
  int32_t top = ctx()->descTop, used = ctx()->dataUsed;
  int32_t results = -1;
  // Expression text creates no variables.
  EXPECT_NE(compileExpressionText(ctx(), "y = 1", -1, &results), 0);
  EXPECT_EQ(ctx()->frameIndex, 0);
  EXPECT_EQ(ctx()->descTop, top);
  EXPECT_EQ(ctx()->dataUsed, used);
  EXPECT_EQ(ctx()->errorLine, 0);
}

TEST_F(Entry, InlineExpressionHoldsNoSourceText) {
  int32_t used = ctx()->dataUsed;
  ASSERT_EQ(compileInlineExpression(ctx(), "2 * 3", -1, 0, 1), 0);
  EXPECT_EQ(valueFlags(ctx(), 0), ValueFlagTypedBlock);
  EXPECT_EQ(valueInfo(ctx(), 0), BlockKindInlineFunction);
  const auto* words = reinterpret_cast<const int16_t*>(dataAt(ctx(), 0));
  int32_t n = words[0];
  ASSERT_GE(n, 6);
  EXPECT_EQ(words[1 + UnitWordFlags], UnitFlagNoNameTable);
  EXPECT_EQ(words[1 + UnitWordVariableCount], 0);
  EXPECT_EQ(words[1 + UnitWordOutputCount], 1);
  EXPECT_EQ(words[1 + n], 0);  // text length
  // The value shrank to the cells it needs.
  EXPECT_EQ(valueCells(ctx(), 0), (2 * (n + 2) + 7) / 8);
  EXPECT_EQ(ctx()->dataUsed, used + valueCells(ctx(), 0));
}

}  // namespace entry_test
