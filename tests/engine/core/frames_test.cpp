#include "engine/core/frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/heap.h"
#include "engine/core/locals.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/planned_frames.h"
#include "engine/core/strings.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace frames_test {

// A compiled-unit header built by hand: flags, variables (outputs first),
// input slots, optional name table, then an end-of-unit instruction.
std::vector<int16_t> makeUnit(int16_t flags, const std::vector<std::string>& vars, int outputs,
                              const std::vector<int16_t>& inputs, bool names = true) {
  if (!names) flags |= UnitFlagNoNameTable;
  std::vector<int16_t> u = {flags, int16_t(vars.size()), int16_t(inputs.size()), int16_t(outputs),
                            1};
  u.insert(u.end(), inputs.begin(), inputs.end());
  if (names) {
    for (const std::string& v : vars) {
      int16_t name[16] = {};
      std::memcpy(name, v.data(), v.size());
      u.insert(u.end(), name, name + 16);
    }
  }
  u.push_back(335);
  return u;
}

NameKey key(EngineContext* ctx, const char* name) {
  NameKey k = 0;
  EXPECT_EQ(internName(ctx, name, int(std::strlen(name)), 32, &k), 0);
  return k;
}

void pushScalars(EngineContext* ctx, std::initializer_list<double> xs) {
  for (double x : xs) ASSERT_EQ(pushRealScalar(ctx, x), 0);
}

double topScalar(EngineContext* ctx) { return loadDouble(dataAt(ctx, 0)); }

// Value of slot n as a real scalar (loads and pops it).
double slotScalar(EngineContext* ctx, int n) {
  EXPECT_EQ(loadLocalVariable(ctx, n), 0);
  double x = topScalar(ctx);
  popValues(ctx, 1);
  return x;
}

int32_t slotWord(EngineContext* ctx, int n) {
  return frameAt(ctx, ctx->frameIndex)[FrameHeaderWords + n];
}

// Scalars held by a list in a variable block.
std::vector<double> listScalars(EngineContext* ctx, int32_t block) {
  const uint64_t* data = variableBlockData(ctx, block);
  EXPECT_EQ(loadInt32(data), ValueFlagContainer);
  std::vector<double> xs;
  int32_t cells = loadInt32(reinterpret_cast<const uint8_t*>(data) + 4);
  for (int32_t at = 0; at < cells;) {
    const uint64_t* rec = data + 2 + at;
    xs.push_back(loadDouble(rec + 2));
    at += 2 + loadInt32(reinterpret_cast<const uint8_t*>(rec) + 4);
  }
  EXPECT_EQ(countListElements(ctx, data), int(xs.size()));
  return xs;
}

struct StackState {
  int32_t descTop, dataUsed, frameIndex, heapUsed;
  bool operator==(const StackState&) const = default;
};
StackState stackState(EngineContext* ctx) {
  return {ctx->descTop, ctx->dataUsed, ctx->frameIndex, countUsedVariableUnits(ctx)};
}

class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override { resetToBaseFrame(ctx()); }
  EngineContext* ctx() { return host.ctx(); }
  int enter(const std::vector<int16_t>& unit, int nargout, int nargin) {
    RunPosition caller{CodeLocationCodeArea, 0, 40};
    return enterFunctionFrame(ctx(), &caller, unit.data(), 0, 0, nargout, nargin, 0, 0, 0);
  }
  TestHost host{int64_t(1) << 16};
};

TEST_F(FramesTest, VararginGathersTheArgumentsBeyondTheFixedInputs) {
  auto unit = makeUnit(UnitFlagVarargin, {"a", "varargin"}, 0, {0, 1});
  pushScalars(ctx(), {1, 2, 3});
  ASSERT_EQ(enter(unit, 0, 3), 0);
  const int32_t* f = frameAt(ctx(), ctx()->frameIndex);
  EXPECT_EQ(ctx()->frameIndex, 166);
  EXPECT_EQ(f[FrameLink], 166);
  EXPECT_EQ(f[FrameSlotCount], 2);
  EXPECT_EQ(f[FrameNargin], 3);
  EXPECT_EQ(ctx()->descTop, 166 + FrameHeaderWords + 2);
  EXPECT_EQ(ctx()->dataUsed, 0);
  EXPECT_EQ(slotScalar(ctx(), 0), 1.0);
  EXPECT_EQ(listScalars(ctx(), slotWord(ctx(), 1)), (std::vector<double>{2, 3}));
  ASSERT_EQ(returnFromFunction(ctx()), 0);
  EXPECT_EQ(ctx()->frameIndex, 0);
  EXPECT_EQ(ctx()->runPosition.pc, 40);

  // f(1) and f(): varargin is an empty list; a stays undefined without arguments.
  pushScalars(ctx(), {1});
  ASSERT_EQ(enter(unit, 0, 1), 0);
  EXPECT_EQ(listScalars(ctx(), slotWord(ctx(), 1)), std::vector<double>{});
  ASSERT_EQ(returnFromFunction(ctx()), 0);
  ASSERT_EQ(enter(unit, 0, 0), 0);
  EXPECT_EQ(slotWord(ctx(), 0), -1);
  EXPECT_EQ(listScalars(ctx(), slotWord(ctx(), 1)), std::vector<double>{});
}

TEST_F(FramesTest, NamedArgumentsBindByNameAndReduceTheKeptPositionals) {
  auto unit = makeUnit(UnitFlagVarargin, {"a", "b", "varargin"}, 0, {0, 1, 2});
  pushScalars(ctx(), {1, 2, 3});
  ASSERT_EQ(pushNamedArgMarker(ctx(), key(ctx(), "b")), 0);
  pushScalars(ctx(), {5});
  ASSERT_EQ(enter(unit, 0, 5), 0);
  EXPECT_EQ(slotScalar(ctx(), 0), 1.0);
  EXPECT_EQ(slotScalar(ctx(), 1), 5.0);
  EXPECT_EQ(listScalars(ctx(), slotWord(ctx(), 2)), (std::vector<double>{2, 3}));
  EXPECT_EQ(frameAt(ctx(), ctx()->frameIndex)[FrameNargin], 3);
}

TEST_F(FramesTest, BindingErrorsLeaveTheArgumentsInPlace) {
  auto unit = makeUnit(0, {"a", "b"}, 0, {0, 1});
  struct Case {
    const char* name;  // named argument after the positional 1
    int expected;
  } cases[] = {{"a", 131}, {"z", 130}, {"B", 130}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pushScalars(ctx(), {1});
    ASSERT_EQ(pushNamedArgMarker(ctx(), key(ctx(), c.name)), 0);
    pushScalars(ctx(), {2});
    StackState before = stackState(ctx());
    EXPECT_EQ(enter(unit, 0, 3), c.expected);
    EXPECT_EQ(stackState(ctx()), before);
    popValues(ctx(), 3);
  }
  // Counts above the declaration.
  pushScalars(ctx(), {1, 2, 3});
  EXPECT_EQ(enter(unit, 0, 3), 124);
  EXPECT_EQ(enter(unit, 1, 2), 126);
  // A positional value after a named one lands beyond the inputs.
  popValues(ctx(), 3);
  ASSERT_EQ(pushNamedArgMarker(ctx(), key(ctx(), "a")), 0);
  pushScalars(ctx(), {1, 2});
  EXPECT_EQ(enter(unit, 0, 3), 124);
  // A marker without its value.
  popValues(ctx(), 3);
  pushScalars(ctx(), {1});
  ASSERT_EQ(pushNamedArgMarker(ctx(), key(ctx(), "b")), 0);
  EXPECT_EQ(enter(unit, 0, 2), 130);
  // Without a name table no name can match.
  auto anonymous = makeUnit(0, {"a", "b"}, 0, {0, 1}, false);
  pushScalars(ctx(), {2});
  EXPECT_EQ(enter(anonymous, 0, 3), 130);
  EXPECT_EQ(enter(unit, 0, 3), 0);
  EXPECT_EQ(slotScalar(ctx(), 1), 2.0);
}

TEST_F(FramesTest, PlaceholderInputsDiscardTheirValues) {
  auto unit = makeUnit(0, {"b"}, 0, {-1, 0});
  pushScalars(ctx(), {7, 8});
  ASSERT_EQ(enter(unit, 0, 2), 0);
  EXPECT_EQ(slotScalar(ctx(), 0), 8.0);
  EXPECT_EQ(ctx()->dataUsed, 0);
  EXPECT_EQ(countUsedVariableUnits(ctx()), 4);
}

TEST_F(FramesTest, HeapOverflowWhileBindingFreesWhatWasBoundAndRetries) {
  auto unit = makeUnit(0, {"a", "b", "c"}, 0, {0, 1, 2});
  // Leave room for two of the three blocks only.
  int32_t filler;
  ASSERT_EQ(allocVariableBlock(ctx(), ctx()->heapUnits - 1 - 2 * 4, &filler), 0);
  pushScalars(ctx(), {1, 2, 3});
  StackState before = stackState(ctx());
  EXPECT_EQ(enter(unit, 0, 3), ErrorHeapOverflow);
  EXPECT_EQ(stackState(ctx()), before);
  EXPECT_EQ(topScalar(ctx()), 3.0);
  EXPECT_EQ(host.run([&](EngineContext* c) {
    RunPosition caller{CodeLocationCodeArea, 0, 40};
    return enterFunctionFrame(c, &caller, unit.data(), 0, 0, 0, 3, 0, 0, 0);
  }),
            0);
  EXPECT_EQ(slotScalar(ctx(), 0), 1.0);
  EXPECT_EQ(slotScalar(ctx(), 1), 2.0);
  EXPECT_EQ(slotScalar(ctx(), 2), 3.0);
}

TEST_F(FramesTest, DescriptorOverflowOnEntryIsRetriedAfterGrowth) {
  std::vector<std::string> vars(3000, "v");
  auto unit = makeUnit(0, vars, 0, {});
  StackState before = stackState(ctx());
  EXPECT_EQ(enter(unit, 0, 0), ErrorStackOverflow);
  EXPECT_EQ(stackState(ctx()), before);
  EXPECT_EQ(host.run([&](EngineContext* c) {
    return enterFunctionFrame(c, nullptr, unit.data(), 0, 0, 0, 0, 0, 0, 0);
  }),
            0);
  EXPECT_EQ(frameAt(ctx(), ctx()->frameIndex)[FrameSlotCount], 3000);
}

TEST_F(FramesTest, VarargoutDeliversOutputsWithTheFirstOnTop) {
  auto unit = makeUnit(UnitFlagVarargout, {"y", "varargout"}, 2, {});
  ASSERT_EQ(enter(unit, 3, 0), 0);
  const int32_t* f = frameAt(ctx(), ctx()->frameIndex);
  EXPECT_EQ(f[FrameRequested], 3);
  EXPECT_EQ(f[FrameOutputs], 1);
  pushScalars(ctx(), {10});
  ASSERT_EQ(storeLocalVariable(ctx(), 0), 0);
  pushScalars(ctx(), {20, 30});
  ASSERT_EQ(buildListOrStruct(ctx(), 2, false, nullptr, 0), 0);
  ASSERT_EQ(storeLocalVariable(ctx(), 1), 0);
  host.move();               // frames and slots hold no pointers
  pushScalars(ctx(), {99});  // a leftover value of the callee
  ASSERT_EQ(returnFromFunction(ctx()), 0);
  EXPECT_EQ(ctx()->frameIndex, 0);
  EXPECT_EQ(ctx()->descTop, 166 + 9);
  EXPECT_EQ(ctx()->dataUsed, 3);
  EXPECT_EQ(loadDouble(dataAt(ctx(), 0)), 10.0);
  EXPECT_EQ(loadDouble(dataAt(ctx(), 1)), 20.0);
  EXPECT_EQ(loadDouble(dataAt(ctx(), 2)), 30.0);
  EXPECT_EQ(countUsedVariableUnits(ctx()), 0);

  // A one-element varargout for two extra outputs gives 128, frame intact.
  popValues(ctx(), 3);
  ASSERT_EQ(enter(unit, 3, 0), 0);
  pushScalars(ctx(), {10, 20});
  ASSERT_EQ(buildListOrStruct(ctx(), 1, false, nullptr, 0), 0);
  ASSERT_EQ(storeLocalVariable(ctx(), 1), 0);
  ASSERT_EQ(storeLocalVariable(ctx(), 0), 0);
  int32_t frame = ctx()->frameIndex;
  EXPECT_EQ(returnFromFunction(ctx()), 128);
  EXPECT_EQ(ctx()->frameIndex, frame);
}

TEST_F(FramesTest, ReturnWithoutRequestedOutputs) {
  auto unit = makeUnit(0, {"y"}, 1, {});
  // No output count given: the first output when defined, else void.
  ASSERT_EQ(enter(unit, -1, 0), 0);
  EXPECT_EQ(frameAt(ctx(), ctx()->frameIndex)[FrameRequested], -1);
  ASSERT_EQ(pushCurrentArgCount(ctx(), true), 0);
  EXPECT_EQ(topScalar(ctx()), 0.0);  // nargout of a call without outputs
  popValues(ctx(), 1);
  ASSERT_EQ(returnFromFunction(ctx()), 0);
  EXPECT_EQ(valueFlags(ctx(), 0), ValueFlagVoid);
  popValues(ctx(), 1);

  ASSERT_EQ(enter(unit, -1, 0), 0);
  pushScalars(ctx(), {4});
  ASSERT_EQ(storeLocalVariable(ctx(), 0), 0);
  ASSERT_EQ(returnFromFunction(ctx()), 0);
  EXPECT_EQ(topScalar(ctx()), 4.0);
  popValues(ctx(), 1);

  // A requested output left undefined: 120 with the frame still in place.
  ASSERT_EQ(enter(unit, 1, 0), 0);
  int32_t frame = ctx()->frameIndex;
  EXPECT_EQ(returnFromFunction(ctx()), 120);
  EXPECT_EQ(ctx()->frameIndex, frame);
}

TEST_F(FramesTest, ReturnChecksRoomBeforePoppingTheFrame) {
  auto unit = makeUnit(0, {"y"}, 1, {});
  ASSERT_EQ(enter(unit, 1, 0), 0);
  ASSERT_EQ(pushZeroMatrix(ctx(), 1, ctx()->dataCapacity - 2, false), 0);
  ASSERT_EQ(storeLocalVariable(ctx(), 0), 0);
  // Fill the data stack below the frame so the output no longer fits.
  int32_t frame = ctx()->frameIndex;
  ctx()->dataUsed = 2;
  EXPECT_EQ(returnFromFunction(ctx()), ErrorDataOverflowVar);
  EXPECT_EQ(ctx()->frameIndex, frame);
  ctx()->dataUsed = 0;
  ASSERT_EQ(returnFromFunction(ctx()), 0);
  EXPECT_EQ(valueCells(ctx(), 0), ctx()->dataCapacity - 2);
}

TEST_F(FramesTest, LeaveUnitFrameKeepsRequestedValuesContiguous) {
  pushScalars(ctx(), {7});  // a value of the caller
  // The frame's own value (its code) is its one argument, kept above it.
  ASSERT_EQ(pushZeroMatrix(ctx(), 1, 3, false), 0);
  RunPosition caller{CodeLocationCodeArea, 0, 12};
  ASSERT_EQ(enterFunctionFrame(ctx(), &caller, nullptr, 0, 0, 1, 1, 0, 0, 0), 0);
  frameAt(ctx(), ctx()->frameIndex)[FrameOwnValue] = 1;
  EXPECT_EQ(countFrameStackValues(ctx()), 1);
  pushScalars(ctx(), {5});
  ASSERT_EQ(leaveUnitFrame(ctx()), 0);
  EXPECT_EQ(ctx()->frameIndex, 0);
  EXPECT_EQ(ctx()->descTop, 166 + 6);
  EXPECT_EQ(ctx()->dataUsed, 2);
  EXPECT_EQ(loadDouble(dataAt(ctx(), 0)), 5.0);
  EXPECT_EQ(loadDouble(dataAt(ctx(), 1)), 7.0);
  EXPECT_EQ(ctx()->runPosition.kind, CodeLocationCodeArea);
  EXPECT_EQ(ctx()->runPosition.pc, 12);
}

TEST_F(FramesTest, UnwindToMarkZeroNeverRemovesTheBaseFrame) {
  auto unit = makeUnit(0, {"a"}, 0, {0});
  pushScalars(ctx(), {1});
  ASSERT_EQ(enter(unit, 0, 1), 0);
  pushScalars(ctx(), {2, 3});
  ASSERT_EQ(enter(unit, 0, 1), 0);
  int32_t inner = ctx()->frameIndex;
  pushScalars(ctx(), {4});
  ctx()->runPosition = RunPosition{CodeLocationCodeArea, 1, 100};

  // A positive mark pops the frames at or above it.
  ASSERT_EQ(unwindFramesToMark(ctx(), inner), 0);
  EXPECT_EQ(ctx()->frameIndex, 166);
  EXPECT_EQ(ctx()->descTop, inner);
  EXPECT_EQ(ctx()->dataUsed, 1);

  ASSERT_EQ(unwindFramesToMark(ctx(), 0), 0);
  EXPECT_EQ(ctx()->frameIndex, 0);
  EXPECT_EQ(ctx()->descTop, 166);
  EXPECT_EQ(ctx()->dataUsed, 0);
  EXPECT_EQ(ctx()->runPosition.kind, 0);
  EXPECT_EQ(countUsedVariableUnits(ctx()), 0);
  ASSERT_EQ(unwindFramesToMark(ctx(), 0), 0);
  EXPECT_EQ(ctx()->frameIndex, 0);
  EXPECT_FALSE(isInsideFunctionCall(ctx()));
}

TEST_F(FramesTest, UnwindToEnclosingTry) {
  auto unit = makeUnit(0, {"a"}, 0, {0});
  pushScalars(ctx(), {1});
  ASSERT_EQ(enter(unit, 0, 1), 0);
  int32_t outer = ctx()->frameIndex;
  int32_t* f = frameAt(ctx(), outer);
  f[FrameTryKind] = CodeLocationCodeArea;
  f[FrameTryPc] = 200;
  f[FrameTryKeep] = 1;
  pushScalars(ctx(), {10, 11, 12});
  ASSERT_EQ(enter(unit, 0, 1), 0);
  pushScalars(ctx(), {13});
  EXPECT_TRUE(isInsideFunctionCall(ctx()));

  // Asked to pass over sandboxed frames, a sandboxed handler does not catch.
  frameAt(ctx(), outer)[FrameSandboxed] = 1;
  StackState before = stackState(ctx());
  RunPosition at{};
  EXPECT_FALSE(unwindToEnclosingTry(ctx(), true, &at));
  EXPECT_EQ(stackState(ctx()), before);
  EXPECT_TRUE(unwindToEnclosingTry(ctx(), false, nullptr));
  EXPECT_EQ(stackState(ctx()), before);

  ASSERT_TRUE(unwindToEnclosingTry(ctx(), false, &at));
  EXPECT_EQ(at.kind, CodeLocationCodeArea);
  EXPECT_EQ(at.pc, 200);
  EXPECT_EQ(ctx()->frameIndex, outer);
  EXPECT_EQ(countFrameStackValues(ctx()), 1);
  EXPECT_EQ(topScalar(ctx()), 10.0);
  EXPECT_EQ(ctx()->dataUsed, 1);
  EXPECT_EQ(countUsedVariableUnits(ctx()), 4);  // only the outer frame's a
}

// Inline block: int16 n, the unit, int16 text length 0, padding, then the
// captured values as one PackedValue when given (here a real scalar).
void pushInlineBlock(EngineContext* ctx, const std::vector<int16_t>& unit, const double* captured) {
  int32_t codeBytes = 2 + 2 * int32_t(unit.size()) + 2;
  int32_t packedAt = (codeBytes + 7) / 8 * 8;
  void* block;
  ASSERT_EQ(pushTypedBlock(ctx, BlockKindInlineFunction, packedAt + (captured ? 24 : 0), &block),
            0);
  auto* bytes = static_cast<uint8_t*>(block);
  int16_t n = int16_t(unit.size());
  std::memcpy(bytes, &n, 2);
  std::memcpy(bytes + 2, unit.data(), 2 * unit.size());
  std::memset(bytes + 2 + 2 * unit.size(), 0, 2);
  if (captured == nullptr) return;
  int32_t head[4] = {0, 1, 1, 0};
  std::memcpy(bytes + packedAt, head, 16);
  storeDouble(bytes + packedAt + 16, *captured);
}

TEST_F(FramesTest, InlineCalleeWithCapturedValues) {
  auto unit = makeUnit(0, {"y", "c", "x"}, 1, {1, 2});
  double six = 6;
  pushInlineBlock(ctx(), unit, &six);
  pushScalars(ctx(), {9});
  RunPosition caller{CodeLocationCodeArea, 0, 8};
  ASSERT_EQ(enterFunctionFrame(ctx(), &caller, nullptr, 0, 0, 1, 1, 1, 0, 0), 0);
  const int32_t* f = frameAt(ctx(), ctx()->frameIndex);
  EXPECT_EQ(f[FrameOwnValue], 1);
  EXPECT_EQ(f[FrameFunction], -2);
  EXPECT_EQ(f[FrameNargin], 2);
  EXPECT_LT(f[FrameNameTable], -1);
  EXPECT_EQ(countFrameStackValues(ctx()), 1);  // the inline value itself
  EXPECT_EQ(slotScalar(ctx(), 1), 6.0);
  EXPECT_EQ(slotScalar(ctx(), 2), 9.0);
  EXPECT_STREQ(getLocalVariableName(ctx(), 2), "x");
  const char* text;
  int length;
  EXPECT_EQ(getFrameVariableName(ctx(), 2, &text, &length), ErrorIndexOutOfRange);
}

TEST_F(FramesTest, InlineDefinitionIsEnteredWithoutHeader) {
  auto unit = makeUnit(UnitFlagDefine, {}, 0, {});
  pushInlineBlock(ctx(), unit, nullptr);
  pushScalars(ctx(), {1});
  EXPECT_EQ(enterFunctionFrame(ctx(), nullptr, nullptr, 0, 0, -1, 1, 1, 0, 0), 124);
  popValues(ctx(), 1);
  EXPECT_EQ(enterFunctionFrame(ctx(), nullptr, nullptr, 0, 0, 2, 0, 1, 0, 0), 126);
  ASSERT_EQ(enterFunctionFrame(ctx(), nullptr, nullptr, 0, 0, -1, 0, 1, 0, 0), 0);
  const int32_t* f = frameAt(ctx(), ctx()->frameIndex);
  EXPECT_EQ(f[FrameSlotCount], 0);
  EXPECT_EQ(f[FrameRequested], 1);
  EXPECT_EQ(f[FrameFunction], -2);
  EXPECT_EQ(countFrameStackValues(ctx()), 1);
}

TEST_F(FramesTest, NamedVariablesFrameFromAStruct) {
  ASSERT_EQ(buildListOrStruct(ctx(), 0, false, "", 0), 0);
  pushScalars(ctx(), {1});
  ASSERT_EQ(appendElementWithKey(ctx(), key(ctx(), "x")), 0);
  pushScalars(ctx(), {2});
  ASSERT_EQ(appendElementWithKey(ctx(), key(ctx(), "longer_name")), 0);
  EXPECT_EQ(enterFunctionFrame(ctx(), nullptr, nullptr, 0, 0, 0, 1, 0, 1, 0), ErrorIllegal);
  ASSERT_EQ(enterFunctionFrame(ctx(), nullptr, nullptr, 0, 0, 0, 0, 0, 1, 0), 0);
  const int32_t* f = frameAt(ctx(), ctx()->frameIndex);
  EXPECT_EQ(f[FrameNamedSlots], 2);
  EXPECT_EQ(f[FrameSlotCount], 2);
  EXPECT_EQ(f[FrameNameTable], 0);
  EXPECT_EQ(ctx()->descTop, 166 + FrameHeaderWords + 18);
  EXPECT_EQ(ctx()->dataUsed, 0);
  EXPECT_EQ(slotScalar(ctx(), 0), 1.0);
  EXPECT_EQ(slotScalar(ctx(), 1), 2.0);
  EXPECT_STREQ(getLocalVariableName(ctx(), 1), "longer_name");
}

TEST_F(FramesTest, FrameWithoutHeaderKeepsItsArguments) {
  pushScalars(ctx(), {1, 2});
  ASSERT_EQ(enterFunctionFrame(ctx(), nullptr, nullptr, 3, 0, 1, 2, 0, 0, 0), 0);
  const int32_t* f = frameAt(ctx(), ctx()->frameIndex);
  EXPECT_EQ(f[FrameCallerKind], 0);
  EXPECT_EQ(f[FrameLibrary], 3);
  EXPECT_EQ(f[FrameNargin], 2);
  EXPECT_EQ(f[FrameNameTable], -1);
  EXPECT_EQ(countFrameStackValues(ctx()), 2);
  EXPECT_EQ(topScalar(ctx()), 2.0);
  // Once it holds its code, as every such frame does, slot operations reach
  // the base frame's variables.
  frameAt(ctx(), ctx()->frameIndex)[FrameOwnValue] = 1;
  EXPECT_STREQ(getLocalVariableName(ctx(), 0), "ans");
  ASSERT_EQ(pushCurrentArgCount(ctx(), false), 0);
  EXPECT_EQ(topScalar(ctx()), 2.0);
}

// The frame whose variables code names: frames without header or slots
// (holding their code) pass the walk on; a function frame owns its
// variables even without any, and the walk never passes the frame that
// opens a sandbox.
TEST_F(FramesTest, VariableWalkStopsAtFramesThatOwnVariables) {
  RunPosition caller{CodeLocationCodeArea, 0, 8};
  auto enterText = [&] {
    EXPECT_EQ(enterFunctionFrame(ctx(), &caller, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    frameAt(ctx(), ctx()->frameIndex)[FrameOwnValue] = 1;
    return ctx()->frameIndex;
  };
  int32_t text = enterText();
  EXPECT_EQ(findVariableFrame(ctx()), 0);
  auto empty = makeUnit(0, {}, 0, {});
  ASSERT_EQ(enter(empty, 0, 0), 0);
  int32_t function = ctx()->frameIndex;
  EXPECT_EQ(findVariableFrame(ctx()), function);
  enterText();
  EXPECT_EQ(findVariableFrame(ctx()), function);
  ASSERT_EQ(unwindFramesToMark(ctx(), function), 0);
  frameAt(ctx(), text)[FrameSandboxed] = 1;
  EXPECT_EQ(findVariableFrame(ctx()), text);
  enterText();  // inherits the sandbox: its walk ends at the sandbox's frame
  EXPECT_EQ(frameAt(ctx(), ctx()->frameIndex)[FrameSandboxed], 1);
  EXPECT_EQ(findVariableFrame(ctx()), text);
  EXPECT_EQ(getLocalVariableName(ctx(), 0), nullptr);
}

TEST_F(FramesTest, HeaderWordsInheritedFromTheCaller) {
  auto unit = makeUnit(0, {"a"}, 0, {});
  frameAt(ctx(), 0)[FrameStepState] = 3;
  frameAt(ctx(), 0)[FrameSandboxed] = 1;
  ASSERT_EQ(enter(unit, 0, 0), 0);
  const int32_t* f = frameAt(ctx(), ctx()->frameIndex);
  EXPECT_EQ(f[FrameStepState], 2);
  EXPECT_EQ(f[FrameSandboxed], 1);
  EXPECT_EQ(f[FrameLine], -1);
  EXPECT_EQ(f[FrameFunction], -1);
  EXPECT_EQ(f[FrameRequested], 0);
  EXPECT_EQ(f[FrameNameTable], -1);  // a unit outside the engine's areas
  // Without a caller position nothing is inherited.
  ASSERT_EQ(enterFunctionFrame(ctx(), nullptr, unit.data(), 0, 0, -1, 0, 0, 0, 0), 0);
  f = frameAt(ctx(), ctx()->frameIndex);
  EXPECT_EQ(f[FrameSandboxed], 0);
  EXPECT_EQ(f[FrameRequested], -2);
  setCurrentFrameSandboxed(ctx());
  EXPECT_EQ(f[FrameSandboxed], 1);
}

TEST_F(FramesTest, UnitInTheCodeAreaNamesItsTableByOffset) {
  auto unit = makeUnit(0, {"a", "b"}, 0, {0});
  int32_t offset = ctx()->codeUnitsUsed;
  std::memcpy(ctx()->codeBase + offset, unit.data(), 2 * unit.size());
  const auto* header = reinterpret_cast<const int16_t*>(ctx()->codeBase + offset);
  ASSERT_EQ(enterFunctionFrame(ctx(), nullptr, header, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(frameAt(ctx(), ctx()->frameIndex)[FrameNameTable], offset + 5 + 1);
  EXPECT_STREQ(getLocalVariableName(ctx(), 1), "b");
  const char* text;
  int length;
  ASSERT_EQ(getFrameVariableName(ctx(), 1, &text, &length), 0);
  EXPECT_EQ(std::string(text, size_t(length)), "b");
}

// What a call leaves behind: the frame's header and slot words, the heap in
// use, the stacks' tops.
struct EntryImage {
  std::vector<int32_t> frame;
  std::vector<uint64_t> heap;
  StackState stacks;
  bool operator==(const EntryImage&) const = default;
};

// Enters a function of a unit in the code area with arguments 7 and 'hello'
// (and 5 for a third input), by the general or the plain entry.
EntryImage enterUnitInCodeArea(const std::vector<int16_t>& unit, int nargout, bool plain) {
  TestHost host{int64_t(1) << 16};
  EngineContext* ctx = host.ctx();
  resetToBaseFrame(ctx);
  const int32_t offset = ctx->codeUnitsUsed;
  std::memcpy(ctx->codeBase + offset, unit.data(), 2 * unit.size());
  const auto* header = reinterpret_cast<const int16_t*>(ctx->codeBase + offset);
  const int nargin = unit[UnitWordInputCount];
  EXPECT_EQ(pushRealScalar(ctx, 7), 0);
  EXPECT_EQ(pushByteString(ctx, 5, "hello"), 0);
  if (nargin > 2) {
    EXPECT_EQ(pushRealScalar(ctx, 5), 0);
  }
  RunPosition caller{CodeLocationCodeArea, 0, 40};
  if (plain) {
    EXPECT_TRUE(enterPlainFunctionFrame(ctx, &caller, header, 0, 0, nargout, nargin));
  } else {
    EXPECT_EQ(enterFunctionFrame(ctx, &caller, header, 0, 0, nargout, nargin, 0, 0, 0), 0);
  }
  const int32_t* f = frameAt(ctx, ctx->frameIndex);
  EntryImage image;
  image.frame.assign(f, f + FrameHeaderWords + f[FrameSlotCount]);
  image.heap.assign(ctx->heapBase, ctx->heapBase + getHeapUnitsInUseEnd(ctx));
  image.stacks = stackState(ctx);
  return image;
}

// The short entry of compiled calls makes the general entry's frame word for
// word and takes the same heap blocks in the same order, whether the inputs'
// slots rise with their position or not.
TEST(PlainEntry, MakesTheFrameOfTheGeneralEntry) {
  const struct {
    std::vector<std::string> vars;
    int outputs;
    std::vector<int16_t> inputs;
    int nargout;
  } cases[] = {
      {{"r", "n", "m"}, 1, {1, 2}, 1},      // slots rise
      {{"a", "b"}, 2, {1, 0}, 2},           // slots fall: [a, b] = f(b, a)
      {{"a", "b", "c"}, 2, {2, -1, 0}, 0},  // falling around an unnamed input
      {{"x", "y"}, 0, {0, 1}, -1},          // no output, none asked
  };
  for (const auto& c : cases) {
    auto unit = makeUnit(0, c.vars, c.outputs, c.inputs);
    EntryImage general = enterUnitInCodeArea(unit, c.nargout, false);
    EntryImage plain = enterUnitInCodeArea(unit, c.nargout, true);
    EXPECT_EQ(plain, general) << "inputs " << c.inputs.size() << " first slot " << c.inputs[0];
    EXPECT_GT(general.frame[FrameNameTable], 0);
  }
}

// What a return left: the heap and its hints, the stacks with the output,
// the depth and the caller's position.
struct ReturnImage {
  std::vector<uint64_t> heap;
  StackState stacks;
  std::vector<int32_t> output;
  uint64_t cell = 0;
  int32_t freeHint = 0, depthFrame = 0, depthCount = 0, kind = 0, pc = 0;
  HeapFitHint fit{};
  uint8_t large = 0;
  bool operator==(const ReturnImage& o) const {
    return heap == o.heap && stacks == o.stacks && output == o.output && cell == o.cell &&
           freeHint == o.freeHint && depthFrame == o.depthFrame && depthCount == o.depthCount &&
           kind == o.kind && pc == o.pc && std::memcmp(&fit, &o.fit, sizeof fit) == 0 &&
           large == o.large;
  }
};

// Enters a function of `slots` variables (one output, one input) called
// with 7, gives its slots after the output the values `kinds` names (u
// undefined, s a scalar, m a row of 5, L a block large enough to set the
// large-block flag, d a word naming no block; blocks taken in that order
// after a few others freed below them) and returns from it by the scalar
// return or the plain one.
ReturnImage returnFromFrame(const std::string& kinds, bool scalarWay) {
  TestHost host{int64_t(3) * LargeFreedBlockBytes};
  EngineContext* ctx = host.ctx();
  resetToBaseFrame(ctx);
  const int32_t slots = int32_t(kinds.size()) + 1;
  std::vector<std::string> vars;
  for (int32_t s = 0; s < slots; s++) vars.push_back("v" + std::to_string(s));
  const auto unit = makeUnit(0, vars, 1, {int16_t(slots > 1 ? 1 : 0)});
  const int32_t offset = ctx->codeUnitsUsed;
  std::memcpy(ctx->codeBase + offset, unit.data(), 2 * unit.size());
  const auto* header = reinterpret_cast<const int16_t*>(ctx->codeBase + offset);
  // Free blocks low in the heap, so that the frees move the hints.
  int32_t low[3];
  for (int32_t& b : low) EXPECT_EQ(allocVariableBlock(ctx, 3, &b), 0);
  freeVariableBlock(ctx, low[1]);
  EXPECT_EQ(pushRealScalar(ctx, 7), 0);
  RunPosition caller{CodeLocationCodeArea, 0, 40};
  EXPECT_EQ(enterFunctionFrame(ctx, &caller, header, 0, 0, 1, 1, 0, 0, 0), 0);
  const int32_t fi = ctx->frameIndex;
  auto give = [&](int32_t slot, int32_t cells, double x) {
    int32_t b = 0;
    EXPECT_EQ(allocVariableBlock(ctx, cells + 2, &b), 0);
    uint64_t* d = variableBlockData(ctx, b);
    const int32_t head[4] = {0, cells, 1, 0};
    std::memcpy(d, head, 16);
    for (int32_t c = 0; c < cells; c++) storeDouble(d + 2 + c, x + c);
    ctx->descBase[fi + FrameHeaderWords + slot] = b;
  };
  give(0, 1, 42);
  for (int32_t s = 1; s < slots; s++) {
    switch (kinds[size_t(s - 1)]) {
      case 's':
        give(s, 1, s);
        break;
      case 'm':
        give(s, 5, s);
        break;
      case 'L':
        give(s, int32_t(LargeFreedBlockBytes / 8), s);
        break;
      case 'd':
        ctx->descBase[fi + FrameHeaderWords + s] = ctx->heapUnits + 3;
        break;
      default:
        ctx->descBase[fi + FrameHeaderWords + s] = -1;
    }
  }
  EXPECT_GT(innermostCallDepth(ctx), 1);
  FrameLeft left;
  EXPECT_TRUE(scalarWay ? returnScalarOutput(ctx, fi, &left) : returnPlainOutputs(ctx, fi, &left))
      << kinds;
  EXPECT_EQ(left.frame, ctx->frameIndex);
  ReturnImage image;
  image.heap.assign(ctx->heapBase, ctx->heapBase + ctx->heapUnits);
  image.stacks = stackState(ctx);
  image.output.assign(ctx->descBase + fi, ctx->descBase + fi + 3);
  image.cell = ctx->dataBase[ctx->dataUsed - 1];
  image.freeHint = ctx->heapFreeHint;
  image.fit = ctx->heapFit;
  image.large = ctx->largeBlockFreed;
  image.depthFrame = ctx->depthFrame;
  image.depthCount = ctx->depthCount;
  image.kind = ctx->runPosition.kind;
  image.pc = ctx->runPosition.pc;
  return image;
}

// The return of one scalar output leaves exactly what the plain return of
// outputs leaves, for frames of 1 to 8 slots holding undefined slots,
// scalars, rows, a large block and a damaged word.
TEST(ScalarReturn, LeavesWhatThePlainReturnLeaves) {
  for (const char* kinds :
       {"", "u", "s", "us", "su", "msu", "uLs", "sdu", "uuuuuuu", "smsmsms", "uLmsdus", "ssssss"}) {
    const ReturnImage plain = returnFromFrame(kinds, false);
    EXPECT_EQ(returnFromFrame(kinds, true), plain) << kinds;
    EXPECT_EQ(loadDouble(&plain.cell), 42.0) << kinds;
    EXPECT_EQ(plain.large, std::string(kinds).find('L') != std::string::npos) << kinds;
  }
}

// A call site's plan of a unit serves while the unit at its offset keeps
// the flags, counts and (for consecutive inputs) input slots it was planned
// with; the entry by the plan makes the frame the plain entry makes.
TEST(CallPlanOfUnit, ServesOnlyTheUnitPlanned) {
  TestHost host{int64_t(1) << 16};
  EngineContext* ctx = host.ctx();
  resetToBaseFrame(ctx);
  const int32_t offset = ctx->codeUnitsUsed;
  auto* code = reinterpret_cast<int16_t*>(ctx->codeBase + offset);
  auto place = [&](const std::vector<int16_t>& unit) {
    std::memcpy(code, unit.data(), 2 * unit.size());
  };
  place(makeUnit(0, {"r", "n", "m"}, 1, {1, 2}));
  CallPlan plan;
  ASSERT_TRUE(planCall(code, offset, &plan));
  EXPECT_EQ(plan.firstInput, 1);
  EXPECT_EQ(plan.namePlace, offset + UnitHeaderWords + 2);
  EXPECT_EQ(plan.bodyPc, 2 * (offset + getUnitHeaderLength(code)));
  EXPECT_TRUE(isCallPlanCurrent(ctx, plan));
  code[UnitHeaderWords + 1] = -1;  // the second input now unnamed
  EXPECT_FALSE(isCallPlanCurrent(ctx, plan));
  place(makeUnit(0, {"r", "n", "m", "k"}, 1, {1, 2}));  // one variable more
  EXPECT_FALSE(isCallPlanCurrent(ctx, plan));
  place(makeUnit(0, {"a", "b"}, 2, {1, 0}));  // falling slots: bound by the unit's list
  ASSERT_TRUE(planCall(code, offset, &plan));
  EXPECT_EQ(plan.firstInput, -1);
  place(makeUnit(UnitFlagVarargin, {"a", "varargin"}, 0, {0, 1}));
  EXPECT_FALSE(planCall(code, offset, &plan));
}

TEST_F(FramesTest, BreakpointOnTheFirstLineStopsAtEntry) {
  // Function 1's unit starts with a line marker; a breakpoint {1, 0} stops
  // there, one on a later line or of another function does not.
  auto unit = makeUnit(0, {"a"}, 0, {});
  unit.insert(unit.end() - 1, {343, 1});  // code: 343 1 335
  int32_t offset = ctx()->codeUnitsUsed;
  std::memcpy(ctx()->codeBase + offset, unit.data(), 2 * unit.size());
  const auto* header = reinterpret_cast<const int16_t*>(ctx()->codeBase + offset);
  int32_t* entry = functionEntry(ctx(), ctx()->funcTableEntries++);
  entry[0] = key(ctx(), "f");
  entry[1] = 0;
  entry[2] = offset;
  entry[3] = 0;
  int32_t list;
  ASSERT_EQ(allocVariableBlock(ctx(), 2, &list), 0);
  ctx()->breakpointList = list;
  ctx()->breakpointCount = 2;
  auto* entries = reinterpret_cast<int32_t*>(variableBlockData(ctx(), list));
  struct Case {
    int32_t function, line, step;
  } cases[] = {{1, 0, 2}, {1, 3, 0}, {2, 0, 0}};
  for (const Case& c : cases) {
    entries[0] = 7;  // another function's breakpoint first
    entries[1] = 0;
    entries[2] = c.function;
    entries[3] = c.line;
    ctx()->profilingOn = 1;
    ctx()->profiledFunction = 1;
    ctx()->profiledCurrentLine = 5;
    ASSERT_EQ(enterFunctionFrame(ctx(), nullptr, header, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(frameAt(ctx(), ctx()->frameIndex)[FrameStepState], c.step);
    EXPECT_EQ(ctx()->profiledCurrentLine, -1);
    ASSERT_EQ(returnFromFunction(ctx()), 0);
  }
}

int reenteredNargin = 0, reenteredNargout = 0;
int recordReentry(EngineContext* ctx, int nargin, int nargout, void*) {
  reenteredNargin = nargin;
  reenteredNargout = nargout;
  return ctx->descTop;  // tells the test where the stack stood
}
const BuiltinRecord reentryTable[] = {
    {reinterpret_cast<void*>(&recordReentry), 0, 0, "solver", 0, 4, 0, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

TEST_F(FramesTest, LeavingAFrameReentersTheCallingBuiltin) {
  ASSERT_EQ(host.registerTable(reentryTable), 0);
  // The built-in's instruction [347, 2, 1] ends at the saved position.
  int32_t offset = ctx()->codeUnitsUsed;
  uint16_t instruction[3] = {347, 2, 1};
  std::memcpy(ctx()->codeBase + offset, instruction, 6);
  RunPosition caller{CodeLocationCodeArea, 0, 2 * offset + 6};
  pushScalars(ctx(), {1});  // the built-in's own state
  ASSERT_EQ(enterFunctionFrame(ctx(), &caller, nullptr, 0, 0, 1, 0, 0, 0, 1), 0);
  pushScalars(ctx(), {5});
  EXPECT_EQ(leaveUnitFrame(ctx()), 166 + 6);
  EXPECT_EQ(reenteredNargin, ~1);
  EXPECT_EQ(reenteredNargout, 1);
  EXPECT_EQ(topScalar(ctx()), 5.0);
}

TEST_F(FramesTest, PositionsAndMarks) {
  int32_t mark;
  ASSERT_EQ(getStackMark(ctx(), &mark), 0);
  EXPECT_EQ(mark, 166);
  int32_t pair[2] = {3, 64};
  ctx()->runPosition.nestedRun = 1;
  EXPECT_EQ(setExecutionPosition(ctx(), pair), 64);
  EXPECT_EQ(ctx()->runPosition.nestedRun, 0);
  int32_t back[2];
  ASSERT_EQ(getExecutionPosition(ctx(), back), 0);
  EXPECT_EQ(back[0], 3);
  EXPECT_EQ(back[1], 64);
}

}  // namespace frames_test
