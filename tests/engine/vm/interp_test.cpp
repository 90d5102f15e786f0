// The interpreter loop, driven with hand-assembled units: entry and exits,
// interrupt polling, waiting instructions, built-in dispatch, literals,
// control flow and the error path.
#include "engine/vm/interp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/value_stack.h"
#include "engine/vm/functable.h"
#include "tests/support/assembler.h"
#include "tests/support/test_host.h"

namespace interp_test {

// One value taken off the stack by the "record" built-in.
struct Recorded {
  // Flags and info are descriptor words 0 and 2, copied as they stand so that a test can check a
  // value's type as well as its contents.
  int32_t flags = 0;
  int32_t info = 0;
  // Stays 0 unless the value is an integer or character array block.
  int32_t elementCode = 0;
  std::vector<double> values;  // cells, or the elements of an array block
};

// What the built-ins below saw. The fixture holds one, and GoogleTest builds a new fixture for
// each test, so the counters start at 0 in each test.
struct Probe {
  std::vector<Recorded> values;
  int blockedCalls = 0;
  int overflowCalls = 0;
  int secretCalls = 0;
};
// The built-ins are plain functions and ignore their data argument, so they reach the current
// test's Probe through this pointer. The fixture's constructor sets it.
Probe* probe = nullptr;

// Records its nargin arguments in the order they were pushed: position 0 is the top of the stack,
// so the loop starts at the deepest one, nargin - 1. A value that is neither an array block nor
// plain, such as a list, is recorded with its flags and info but no values.
int recordValue(EngineContext* ctx, int nargin, int, void*) {
  for (int p = nargin - 1; p >= 0; p--) {
    Recorded r;
    const int32_t* d = descriptorAt(ctx, p);
    r.flags = d[0];
    r.info = d[2];
    const uint64_t* data = dataAt(ctx, p);
    if (isArrayBlock(d[0], d[2])) {
      r.elementCode = blockWord(data, 0);
      int64_t n = 1;
      // Block word 1 holds the number of dimensions and the extents follow from word 2, so a 1 by
      // 3 block gives n = 3. An extent of 0 makes n = 0 and leaves values empty.
      for (int i = 0; i < blockWord(data, 1); i++) n *= blockWord(data, 2 + i);
      int size = integerCodeSize(r.elementCode);
      for (int64_t i = 0; i < n; i++)
        r.values.push_back(
            double(loadIntegerElement(blockElements(data), size, r.elementCode > 128, i)));
    } else if (isPlainFlags(d[0])) {
      // For a plain value, descriptor word 1 is the number of double cells in the data area.
      for (int i = 0; i < d[1]; i++) r.values.push_back(loadDouble(data + i));
    }
    probe->values.push_back(r);
  }
  // The pop comes after the loop because d and data point into the stacks.
  popValues(ctx, nargin);
  return 0;
}

// [1 2; 3 4] (elements stored row by row).
int pushTwoByTwo(EngineContext* ctx, int, int, void*) {
  double* re = nullptr;
  int st = pushDoubleMatrix(ctx, 2, 2, &re, nullptr);
  // A failed push hands its status on to the interpreter, and re is not touched.
  if (st) return st;
  const double v[4] = {1, 2, 3, 4};
  std::memcpy(re, v, sizeof v);
  return 0;
}

// A row of the nargin real scalars on top.
int makeRow(EngineContext* ctx, int nargin, int, void*) {
  // The scalars are copied out first, since the matrix pushed after the pop can take the place
  // they occupied. Going from the deepest to the top keeps the order: 1, 2, 3 pushed gives [1 2
  // 3].
  std::vector<double> v;
  for (int p = nargin - 1; p >= 0; p--) v.push_back(loadDouble(dataAt(ctx, p)));
  popValues(ctx, nargin);
  double* re = nullptr;
  int st = pushDoubleMatrix(ctx, 1, nargin, &re, nullptr);
  if (st == 0) std::memcpy(re, v.data(), v.size() * sizeof(double));
  return st;
}

// Without field names buildListOrStruct gives a list; makeShape passes a name and gets a struct.
int makeList(EngineContext* ctx, int nargin, int, void*) {
  return buildListOrStruct(ctx, nargin, false, nullptr, 0);
}

// 502 on the first call, then pushes 7.
int blockOnce(EngineContext* ctx, int, int, void*) {
  // The first call sees 0 and returns before pushing, so the retry finds the stack unchanged. The
  // second call sees 1 and pushes, which leaves the count at 2.
  if (probe->blockedCalls++ == 0) return StatusBlockedRetry;
  return pushRealScalar(ctx, 7);
}

// The data stack is full on the first call.
int overflowOnce(EngineContext*, int, int, void*) {
  // It fails without touching the stack, so running the instruction again after the host has grown
  // is an ordinary second call, which succeeds.
  return probe->overflowCalls++ == 0 ? ErrorDataOverflow : 0;
}

int secret(EngineContext*, int, int, void*) {
  // The count shows whether the function was really entered, whatever status the run returns.
  probe->secretCalls++;
  return 0;
}

// Twice a double scalar; 46 for anything else.
int onlyDouble(EngineContext* ctx, int, int, void*) {
  // The check comes before the pop. On a mismatch the argument is still on the stack, where the
  // interpreter can convert it to double and call again.
  if (valueFlags(ctx, 0) != 0 || valueCells(ctx, 0) != 1) return ErrorWrongType;
  double x = loadDouble(dataAt(ctx, 0));
  popValues(ctx, 1);
  return pushRealScalar(ctx, 2 * x);
}

// An extension object of this table's class 1 holding one double.
int makeObject(EngineContext* ctx, int, int, void*) {
  void* data = nullptr;
  int st = pushExtensionObject(ctx, 8, &data);
  // objectArea doubles this 21, so the method test expects 42.
  if (st == 0) storeDouble(data, 21);
  return st;
}

// The class's method: the double it holds, doubled.
int objectArea(EngineContext* ctx, int nargin, int, void*) {
  void* data = nullptr;
  int size = 0;
  int st = getExtensionObject(ctx, 0, &size, &data);
  if (st) return st;
  // The double is read before the pop, because data points at the object being removed.
  double x = loadDouble(data);
  popValues(ctx, nargin);
  return pushRealScalar(ctx, 2 * x);
}

// The value on top as an object of class "Shape": a struct whose field "a"
// holds it.
int makeShape(EngineContext* ctx, int nargin, int, void*) {
  int st = buildListOrStruct(ctx, nargin, false, "a", 1);
  if (st) return st;
  NameKey key = 0;
  st = internName(ctx, "Shape", 5, 32, &key);
  if (st) return st;
  // The info word of the struct's descriptor is overwritten with the interned class name. That
  // alone makes the value an object of class Shape.
  descriptorAt(ctx, 0)[2] = key;
  return 0;
}

// The nargin values on top as one value sequence.
int makeSequence(EngineContext* ctx, int nargin, int, void*) {
  int st = buildListOrStruct(ctx, nargin, false, nullptr, 0);
  // As in makeShape, the value is built as a list and its kind is changed afterwards through the
  // info word. The status is checked first, because after a failed build there is no new value on
  // top to change.
  if (st == 0) descriptorAt(ctx, 0)[2] = ContainerKindValueSequence;
  return st;
}

// Global indices of the records below (the table is searched first).
enum TestBuiltin {
  // The enumerators must keep the order of the rows in vmTable, since Assembler::builtin is given
  // them as indices. A row inserted in the table needs its enumerator at the same place, or the
  // later tests call the wrong function.
  Record,
  TwoByTwo,
  Row,
  List,
  BlockOnce,
  OverflowOnce,
  Secret,
  OnlyDouble,
  MakeObject,
  Area,
  Shape,
  Sequence
};

// Rows 0 to 11 match TestBuiltin. The third column ties two rows to the extension class: -1 on
// makeobj, which creates the object, and 1 on area, its method; the other rows have 0 there.
const BuiltinRecord vmTable[] = {
    {reinterpret_cast<void*>(&recordValue), 0, 0, "record", 0, 64, 0, 0},
    {reinterpret_cast<void*>(&pushTwoByTwo), 0, 0, "twobytwo", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&makeRow), 0, 0, "row", 0, 64, 1, 1},
    {reinterpret_cast<void*>(&makeList), 0, 0, "list", 0, 64, 1, 1},
    {reinterpret_cast<void*>(&blockOnce), 0, 0, "blockonce", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&overflowOnce), 0, 0, "overflowonce", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&secret), 0, 0, "secret", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&onlyDouble), 0, 0, "onlydouble", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&makeObject), 0, -1, "makeobj", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&objectArea), 0, 1, "area", 1, 1, 0, 1},
    {reinterpret_cast<void*>(&makeShape), 0, 0, "shape", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&makeSequence), 0, 0, "sequence", 0, 64, 1, 1},
    {nullptr, 0, 0, "!safe", 0, 0, 0, 0},
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Gives each test an engine with vmTable registered and a fresh Probe. A test assembles code,
// enters it with start, may then change the frame or context, and calls run. startAndRun joins
// both steps when nothing has to be changed in between.
class Interp : public ::testing::Test {
 protected:
  // The size is chosen well above what these tests need, so that a full stack does not disturb
  // them. The test of stack growth builds its own default-sized TestHost instead.
  Interp() : host(1 << 18) {
    probe = &state;
    // EXPECT is used because ASSERT returns from the enclosing function with a value, which a
    // constructor cannot do.
    EXPECT_EQ(host.registerTable(vmTable), 0);
  }
  EngineContext* ctx() { return host.ctx(); }

  // Installs the code as a unit with `variables` slots and enters it.
  void start(const Assembler& a, int variables = 1) {
    // No arguments are passed, and the frame gets the given number of variable slots. Code that
    // uses StoreVariable 0 needs at least one, hence the default of 1.
    int32_t offset = installUnit(ctx(), makeUnit(variables, 0, a.code()));
    ASSERT_GT(offset, 0);
    ASSERT_EQ(enterUnit(ctx(), offset, 0), 0);
  }
  // The second argument 0 runs without time slicing; TimeSlicedRunYieldsAtBackwardJumps passes 1.
  int run() { return executeBytecode(ctx(), 0); }
  int startAndRun(const Assembler& a, int variables = 1) {
    start(a, variables);
    return run();
  }
  // The first element of each recorded value. A value without elements becomes NaN, which compares
  // unequal to everything, so an unexpected list or empty value makes the comparison in the test
  // fail.
  std::vector<double> recordedScalars() {
    std::vector<double> out;
    for (const Recorded& r : state.values) out.push_back(r.values.empty() ? NAN : r.values[0]);
    return out;
  }

  TestHost host;
  Probe state;
};

// The body of a loop: store the loop value, record it, go round again.
void loopBody(Assembler& a, const std::string& next) {
  // Expects the loop's state on the stack. The next opcode either pushes the loop value and falls
  // through, or jumps to done when the loop is finished. The state stays below the loop value
  // throughout, so the Pop at done removes it.
  a.label("top").jump(next, "done").op("StoreVariable", {0}).op("LoadVariable", {0});
  a.builtin(Record, 1, 0).jump("Jump", "top").label("done").op("Pop").op("Return");
}

// ---- entry, exits and polling ----

TEST_F(Interp, NothingToRunLeavesTheStacksAlone) {
  // Both stack tops are noted before the run, because the context may already hold data before a
  // unit is entered.
  int32_t top = ctx()->descTop, used = ctx()->dataUsed;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ctx()->descTop, top);
  EXPECT_EQ(ctx()->dataUsed, used);
  EXPECT_EQ(ctx()->running, 0);
}

// Step state 2 makes the Line instruction print its line number and stop with StatusDebugging.
// Further runs return the same status without executing the push or the record.
TEST_F(Interp, DebugStopBlocksEveryRunUntilCleared) {
  Assembler a;
  a.op("Line", {-1, 5}).op("PushSmallReal", {4}).builtin(Record, 1, 0).op("Return");
  start(a);
  // The step state lives in the frame, so it can be set only after start has entered the unit.
  ctx()->descBase[ctx()->frameIndex + FrameStepState] = 2;
  EXPECT_EQ(run(), StatusDebugging);
  EXPECT_EQ(host.err, "<5> \n");
  EXPECT_EQ(run(), StatusDebugging);
  EXPECT_EQ(run(), StatusDebugging);
  EXPECT_TRUE(state.values.empty());
  // The debugger resumes from the saved position once the state is cleared.
  ctx()->descBase[ctx()->frameIndex + FrameStepState] = 0;
  // The stop is also kept as the context's error state, so it is cleared together with the frame's
  // step state before the run goes on.
  clearErrorState(ctx());
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(recordedScalars(), std::vector<double>{4});
}

// Number of values on the stack at each poll. As each counted instruction in the test pushes one
// value, this equals the number of instructions executed before the poll.
std::vector<int32_t> pollDepths;
int32_t pollBase = 0;
int countingPoll(EngineContext* ctx, void*) {
  // A descriptor takes three words, so the growth of descTop since pollBase is divided by 3: 1506
  // words are 502 values.
  pollDepths.push_back((ctx->descTop - pollBase) / 3);
  return 0;
}

// The first poll comes after 502 pushes and the next 503 later, at 1005. A third would come at
// 1508, which 1100 pushes do not reach.
TEST_F(Interp, InterruptPollEveryFiveHundredThirdCountedInstruction) {
  Assembler a;
  for (int k = 0; k < 1100; k++) a.op("PushSmallReal", {k});
  a.op("Return");
  start(a);
  pollDepths.clear();
  // Taken after start, so that the frame's own header and slots are not counted as pushed values.
  pollBase = ctx()->descTop;
  setInterruptPollCallback(ctx(), countingPoll, nullptr);
  EXPECT_EQ(run(), 0);
  // Polled before the 503rd and the 1006th push.
  EXPECT_EQ(pollDepths, (std::vector<int32_t>{502, 1005}));
}

TEST_F(Interp, ForwardJumpsAndLineMarkersAreNeverPolled) {
  Assembler a;
  // Each of the four instructions occurs 1000 times. If even one kind were counted, the count
  // would pass 503 and the poll would be called. Jump 0 goes to the instruction right after it.
  for (int k = 0; k < 1000; k++)
    a.op("Jump", {0}).op("Line", {-1, k + 1}).op("Nop").op("Skip", {9});
  a.op("Return");
  start(a);
  pollDepths.clear();
  setInterruptPollCallback(ctx(), countingPoll, nullptr);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(pollDepths.empty());
}

// A nonzero result asks the interpreter to end the run; countingPoll returns 0 to let it continue.
int stopAtOnce(EngineContext*, void*) { return 1; }

// A loop of a backward jump alone, or of a line marker and the jump (an
// empty loop body), is counted and can be interrupted.
TEST_F(Interp, EmptyLoopsReachTheInterruptPoll) {
  Assembler jumpOnly, lineAndJump;
  // Jump offsets count code words from the end of the jump. The jump itself is two words, so -2
  // returns to its own start.
  jumpOnly.op("Jump", {-2}).op("Return");
  // Line takes three words and Jump two, so -5 leads back to the line marker.
  lineAndJump.op("Line", {-1, 1}).op("Jump", {-5}).op("Return");
  for (const Assembler* a : {&jumpOnly, &lineAndJump}) {
    start(*a);
    setInterruptPollCallback(ctx(), stopAtOnce, nullptr);
    // Without the poll these loops would never end, so a failure here can show up as a test that
    // hangs.
    EXPECT_EQ(run(), StatusHalted);
  }
}

TEST_F(Interp, UserInterruptEndsTheRunUncaught) {
  Assembler a;
  a.jump("Try", "catch");
  // 600 pushes are enough to reach the first poll inside the try block, and each Pop keeps the
  // stack from growing.
  for (int k = 0; k < 600; k++) a.op("PushSmallReal", {k}).op("Pop");
  // Try with 0, 0 closes the block opened by the first Try; on the normal path the code then
  // returns before the catch label.
  a.op("Try", {0, 0}).op("Return").label("catch").builtin(Record, 0, 0).op("Return");
  start(a);
  setInterruptPollCallback(ctx(), stopAtOnce, nullptr);
  EXPECT_EQ(run(), StatusHalted);
  EXPECT_TRUE(state.values.empty());
  EXPECT_EQ(ctx()->runPosition.kind, 0);
  EXPECT_EQ(ctx()->running, 0);
}

// The run ends with StatusSuspended and the position stays on the blocked instruction. The 1
// pushed earlier is kept as well, so the second run records 1 and then 7, with blockOnce called
// twice.
TEST_F(Interp, BlockedInstructionRunsAgainOnTheNextCall) {
  Assembler a;
  a.op("PushOne").builtin(BlockOnce, 0, 1).builtin(Record, 2, 0).op("Return");
  start(a);
  EXPECT_EQ(run(), StatusSuspended);
  const uint16_t* pc = getProgramCounterPointer(ctx());
  ASSERT_NE(pc, nullptr);
  // Calls of built-ins are encoded as opcodes above the regular ones: OpcodeCount plus the
  // record's global index.
  EXPECT_EQ(pc[0], OpcodeCount + BlockOnce);
  EXPECT_EQ(ctx()->running, 0);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(state.blockedCalls, 2);
  EXPECT_EQ(recordedScalars(), (std::vector<double>{1, 7}));
}

// Step state 1 prints the line as state 2 does, but the run goes on to the end.
TEST_F(Interp, SingleStepLinePrintsAndContinues) {
  Assembler a;
  a.op("Line", {-1, 12}).op("PushSmallReal", {4}).builtin(Record, 1, 0).op("Return");
  start(a);
  ctx()->descBase[ctx()->frameIndex + FrameStepState] = 1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.err, "<12> \n");
  EXPECT_EQ(recordedScalars(), std::vector<double>{4});
}

// Sum of the weights of the calls made, so two calls with weight 10 give 20.
int queuedCalls = 0;
void queuedCallback(EngineContext*, void* data) { queuedCalls += *static_cast<int*>(data); }

TEST_F(Interp, QueuedNativeCallsRunOnePerTurn) {
  // The queue keeps only the address, so the variable has to live until the run makes the calls.
  static int weight = 10;
  queuedCalls = 0;
  ctx()->callQueue[0] = CallQueueEntry{queuedCallback, &weight};
  ctx()->callQueue[1] = CallQueueEntry{queuedCallback, &weight};
  ctx()->callQueueLength = 2;
  Assembler a;
  // Three instructions give the loop more turns than there are queued calls.
  a.op("PushOne").op("Pop").op("Return");
  EXPECT_EQ(startAndRun(a), 0);
  EXPECT_EQ(queuedCalls, 20);
  EXPECT_EQ(ctx()->callQueueLength, 0);
}

// Code that asks an instruction for more values than lie above its frame
// (the code of a damaged packed application) gets 1001; the frame's header
// and slots below them are never taken for values. Instructions that only
// move values leave the stack as it was; the one value above the frame is
// still there for the record after them.
TEST_F(Interp, InstructionsNeverTakeValuesBelowTheirFrame) {
  // Code to run with a single value, 5, above the frame, and the status expected. A case with
  // status 0 must also record exactly one 5.
  struct Case {
    const char* name;
    std::function<void(Assembler&)> code;
    int status;
  } cases[] = {
      {"horzcat of 2", [](Assembler& a) { a.op("horzcat", {2}); }, ErrorIllegal},
      {"vertcat of 3", [](Assembler& a) { a.op("vertcat", {3}); }, ErrorIllegal},
      {"plus", [](Assembler& a) { a.op("plus"); }, ErrorIllegal},
      {"a built-in of 2", [](Assembler& a) { a.builtin(Record, 2, 0); }, ErrorIllegal},
      {"a call of a value",
       [](Assembler& a) {
         // Asks for more values than the single one above the frame.
         a.op("CallValue", {3, 1});
       },
       ErrorIllegal},
      {"copies",
       [](Assembler& a) {
         a.op("CopyValues", {2, 1});
       },
       ErrorIllegal},
      {"a rotation",
       [](Assembler& a) {
         // A rotation of two values with only one present changes nothing, so the record still
         // finds the 5.
         a.op("RotateValues", {2, 1}).builtin(Record, 1, 0);
       },
       0},
      {"two pops",
       [](Assembler& a) { a.op("Pop").op("Pop").op("PushSmallReal", {5}).builtin(Record, 1, 0); },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case keeps the error state of one from reaching the next.
    TestHost fresh(1 << 18);
    ASSERT_EQ(fresh.registerTable(vmTable), 0);
    // The fixture's Probe is shared by the cases, so it is emptied here. The pointer used by the
    // built-ins still refers to it.
    state = Probe{};
    Assembler a;
    a.op("PushSmallReal", {5});
    c.code(a);
    a.op("Return");
    const int32_t offset = installUnit(fresh.ctx(), makeUnit(1, 0, a.code()));
    ASSERT_GT(offset, 0);
    ASSERT_EQ(enterUnit(fresh.ctx(), offset, 0), 0);
    EXPECT_EQ(executeBytecode(fresh.ctx(), 0), c.status);
    // Taking values from below the frame could bring the count of used data cells below zero.
    EXPECT_GE(fresh.ctx()->dataUsed, 0);
    if (c.status == 0) {
      EXPECT_EQ(recordedScalars(), std::vector<double>{5});
    }
  }
}

// The loop's own arithmetic of two real scalars takes no value from below
// the frame either, where the header's last words read as a real scalar's
// descriptor (a frame of function 0 that steps printing: words 19-21 are
// 0, 1 and the name table's place).
TEST_F(Interp, ScalarArithmeticNeverTakesTheFrameHeaderForAValue) {
  for (const char* op : {"plus", "times"}) {
    SCOPED_TRACE(op);
    TestHost fresh(1 << 18);
    ASSERT_EQ(fresh.registerTable(vmTable), 0);
    Assembler a;
    a.op("PushSmallReal", {5}).op(op).op("Return");
    // With no variable slots nothing lies between the frame's header and the pushed 5, so the
    // header's last words are exactly where a second operand's descriptor would be.
    const int32_t offset = installUnit(fresh.ctx(), makeUnit(0, 0, a.code()));
    ASSERT_GT(offset, 0);
    ASSERT_EQ(enterUnit(fresh.ctx(), offset, 0), 0);
    int32_t* frame = frameAt(fresh.ctx(), fresh.ctx()->frameIndex);
    // Function 0 and step state 1 make those words read as flags 0 and one cell, the pattern of a
    // real scalar. The operator therefore has to check the frame's limit and cannot rely on the
    // descriptor looking wrong.
    frame[FrameFunction] = 0;
    frame[FrameStepState] = 1;
    EXPECT_EQ(executeBytecode(fresh.ctx(), 0), ErrorIllegal);
  }
}

// The slot stays undefined: isdefined pushes a logical false, recorded as 0, and nothing is
// printed.
TEST_F(Interp, StoreDisplayOfTheVoidValueDoesNothing) {
  Assembler a;
  a.op("PushVoid").op("StoreDisplay", {0}).op("isdefined", {0}).builtin(Record, 1, 0);
  a.op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_TRUE(host.out.empty());
  ASSERT_EQ(state.values.size(), 1u);
  EXPECT_EQ(state.values[0].info, BlockKindLogicalArray);
  EXPECT_EQ(state.values[0].values, std::vector<double>{0});
}

// Each of the three elements is stored and shown in turn, so the slot ends up with the last one,
// 33.
TEST_F(Interp, StoreDisplayOfASequenceShowsEveryElement) {
  Assembler a;
  a.op("PushSmallReal", {11}).op("PushSmallReal", {22}).op("PushSmallReal", {33});
  a.builtin(Sequence, 3, 1).op("StoreDisplay", {0}).op("LoadVariable", {0});
  a.builtin(Record, 1, 0).op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_EQ(recordedScalars(), std::vector<double>{33});
  size_t first = host.out.find("11"), second = host.out.find("22"), third = host.out.find("33");
  // The npos checks come first, because npos is the largest size_t and a missing number could
  // otherwise pass the order checks.
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(host.out.find("="), std::string::npos);
}

// The record of 6 shows that the run continued after the display. The text itself is not fixed
// here, only that there is some and that no error was written.
TEST_F(Interp, ObjectWithoutDispMethodUsesTheBuiltInDisplay) {
  Assembler a;
  a.op("PushSmallReal", {5}).builtin(Shape, 1, 1).op("DisplayResult", {0});
  a.op("PushSmallReal", {6}).builtin(Record, 1, 0).op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_TRUE(host.err.empty()) << host.err;
  EXPECT_FALSE(host.out.empty());
  EXPECT_EQ(recordedScalars(), std::vector<double>{6});
}

TEST_F(Interp, OperatorOnObjectWithoutMethodIsUndefinedFunction) {
  Assembler a;
  a.op("PushSmallReal", {5}).builtin(Shape, 1, 1).op("PushOne").op("plus").op("Return");
  EXPECT_EQ(startAndRun(a), ErrorUndefinedFunction);
  // The identifier names the class and the operator whose method was looked up.
  EXPECT_EQ(std::string(ctx()->errorIdentifier), "Shape::plus");
  EXPECT_NE(host.err.find("Undefined function"), std::string::npos);
}

// With running set, a call returns 0 without executing anything, and the entered unit stays ready.
// Setting nestedRun lets the next call run it.
TEST_F(Interp, SecondEntryWhileRunningReturnsAtOnce) {
  ctx()->running = 1;
  Assembler a;
  a.op("PushOne").builtin(Record, 1, 0).op("Return");
  start(a);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(state.values.empty());
  ctx()->runPosition.nestedRun = 1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(recordedScalars(), std::vector<double>{1});
  // The flag was set by hand, so it is also cleared by hand.
  ctx()->running = 0;
}

// ---- built-in dispatch ----

TEST_F(Interp, UnusedCallOpcodeIsNotSupported) {
  Assembler a;
  a.op("UnusedCall", {0, 0, 0}).op("Return");
  EXPECT_EQ(startAndRun(a), ErrorNotSupported);
  EXPECT_NE(host.err.find("Not supported"), std::string::npos);
  EXPECT_EQ(ctx()->runPosition.kind, 0);
}

// The same code runs once from an ordinary frame and once from a sandboxed one. The count staying
// at 1 shows that the refusal comes before the function is entered.
TEST_F(Interp, RestrictedRecordFromSandboxedFrame) {
  Assembler a;
  a.builtin(Secret, 0, 0).op("Return");
  EXPECT_EQ(startAndRun(a), 0);
  EXPECT_EQ(state.secretCalls, 1);
  start(a);
  // The mark belongs to the current frame, so it must follow start.
  setCurrentFrameSandboxed(ctx());
  EXPECT_EQ(run(), ErrorSecurityViolation);
  EXPECT_EQ(state.secretCalls, 1);
  EXPECT_NE(host.err.find("Security violation"), std::string::npos);
}

TEST_F(Interp, BuiltinPastEveryTableIsNotSupported) {
  Assembler a;
  a.builtin(5000, 0, 0).op("Return");
  EXPECT_EQ(startAndRun(a), ErrorNotSupported);
}

TEST_F(Interp, RunPositionHelpers) {
  // The second argument is a bit mask of colon indices. Mask 5 marks the first and third of three
  // and leaves 1. Mask 4 marks only a third index, which does not exist among two, so both count.
  EXPECT_EQ(countNonColonIndices(3, 5), 1);
  EXPECT_EQ(countNonColonIndices(2, 4), 2);
  // Kind 6 has no position in the code area: the pointer is null and setting it leaves pc at 40.
  ctx()->runPosition = RunPosition{6, 0, 40};
  EXPECT_EQ(getProgramCounterPointer(ctx()), nullptr);
  setProgramCounterPointer(ctx(), ctx()->codeBase);
  EXPECT_EQ(ctx()->runPosition.pc, 40);
  ctx()->runPosition = RunPosition{CodeLocationCodeArea, 0, 0};
  setProgramCounterPointer(ctx(), ctx()->codeBase + 12);
  // pc is a byte offset while the pointer counts 16-bit words, so word 12 is byte 24.
  EXPECT_EQ(ctx()->runPosition.pc, 24);
  // Because the position is kept as an offset, it still leads to word 12 from the new codeBase
  // after the block has moved.
  host.move();
  EXPECT_EQ(getProgramCounterPointer(ctx()), ctx()->codeBase + 12);
  ctx()->runPosition.kind = 0;
}

// ---- literals ----

TEST_F(Interp, IntegerLiteralsCutToTheirClass) {
  Assembler a;
  // Only the low byte of the operand counts: 0x01FF gives 255 as uint8, and 0x0080 gives -128 as
  // int8.
  a.op("PushUint8", {0x01FF}).op("PushInt8", {0x0080}).op("info").builtin(Record, 3, 0);
  a.op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  ASSERT_EQ(state.values.size(), 3u);
  EXPECT_EQ(state.values[0].elementCode, ElementCodeUint8);
  EXPECT_EQ(state.values[0].values, std::vector<double>{255});
  EXPECT_EQ(state.values[1].elementCode, ElementCodeInt8);
  EXPECT_EQ(state.values[1].values, std::vector<double>{-128});
  EXPECT_EQ(state.values[2].info, BlockKindCharArray);
  std::string text;
  for (double c : state.values[2].values) text += char(c);
  EXPECT_EQ(text, "Nuvex 6.0");
}

TEST_F(Interp, EchoAndByteData) {
  Assembler a;
  a.bytes("EchoByteString", "hi ").wide("EchoWideString", u"ok");
  a.bytes("PushByteData", "").bytes("PushByteData", "abc").builtin(Record, 2, 0).op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  // Wide text is written as two bytes per character, low byte first. The length 7 (three bytes
  // plus two characters of two) is given because the string would otherwise end at its first zero
  // byte.
  EXPECT_EQ(host.out, std::string("hi o\0k\0", 7));
  ASSERT_EQ(state.values.size(), 2u);
  EXPECT_TRUE(state.values[0].values.empty());
  EXPECT_EQ(state.values[0].elementCode, ElementCodeUint8);
  EXPECT_EQ(state.values[1].values, (std::vector<double>{'a', 'b', 'c'}));
}

TEST_F(Interp, RealLiteralsAndScalarArithmetic) {
  Assembler a;
  // -7 + 0.5 = -6.5, times pi; then 1 / 0, which gives infinity and no error.
  a.op("PushSmallReal", {-7}).real("PushReal", 0.5).op("plus").op("pi").op("mtimes");
  a.op("PushOne").op("PushZero").op("rdivide").builtin(Record, 2, 0).op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_EQ(recordedScalars(), (std::vector<double>{-6.5 * 3.141592653589793, INFINITY}));
}

// 400 pushes do not fit the default-sized stack. The host grows the block and calls the
// interpreter again, and the interrupted push is repeated, so no value is lost or doubled.
TEST_F(Interp, StackFullInALiteralPushIsRetriedAfterGrowth) {
  TestHost small;
  probe = &state;
  ASSERT_EQ(small.registerTable(vmTable), 0);
  Assembler a;
  for (int k = 0; k < 400; k++) a.op("PushSmallReal", {k});
  a.builtin(Record, 400, 0).op("Return");
  int32_t offset = installUnit(small.ctx(), makeUnit(1, 0, a.code()));
  ASSERT_GT(offset, 0);
  ASSERT_EQ(enterUnit(small.ctx(), offset, 0), 0);
  EXPECT_EQ(small.run([](EngineContext* c) { return executeBytecode(c, 0); }), 0);
  ASSERT_EQ(state.values.size(), 400u);
  EXPECT_EQ(state.values[399].values[0], 399);
  EXPECT_TRUE(small.err.empty());
}

// ---- control flow ----

TEST_F(Interp, OrElseKeepsATrueLeftOperand) {
  // A true left operand stays on the stack and jumps to the label, where 1 is recorded. A false
  // one is removed and the code after the jump runs: it records 99 and leaves 5 as the result.
  for (bool left : {true, false}) {
    state.values.clear();
    Assembler a;
    a.op(left ? "PushOne" : "PushZero").jump("OrElse", "value");
    a.op("PushSmallReal", {99}).builtin(Record, 1, 0).op("PushSmallReal", {5});
    a.label("value").builtin(Record, 1, 0).op("Return");
    ASSERT_EQ(startAndRun(a), 0);
    std::vector<double> expected = left ? std::vector<double>{1} : std::vector<double>{99, 5};
    EXPECT_EQ(recordedScalars(), expected);
  }
}

// Each jump is tried both ways. The skipped pushes are 1 and 3, the executed ones 2 and 4. The
// last test has a list as its condition, which is no truth value and ends the run with an error.
TEST_F(Interp, ConditionalJumps) {
  Assembler a;
  a.op("PushZero").jump("JumpIfFalse", "one").op("PushSmallReal", {1}).builtin(Record, 1, 0);
  a.label("one").op("PushOne").jump("JumpIfFalse", "two").op("PushSmallReal", {2});
  a.builtin(Record, 1, 0).label("two").op("PushOne").jump("JumpIfTrue", "three");
  a.op("PushSmallReal", {3}).builtin(Record, 1, 0).label("three").op("PushZero");
  a.jump("JumpIfTrue", "four").op("PushSmallReal", {4}).builtin(Record, 1, 0);
  a.label("four").op("PushOne").builtin(List, 1, 1).jump("JumpIfTrue", "four").op("Return");
  EXPECT_EQ(startAndRun(a), ErrorWrongBoolType);
  EXPECT_EQ(recordedScalars(), (std::vector<double>{2, 4}));
}

TEST_F(Interp, ForOverRanges) {
  struct Case {
    const char* name;
    // ForRange takes the number of bounds as its operand, 2 or 3; with two the step is 1.
    std::vector<int> bounds;  // start, (step,) end as small reals
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"3:-1:1", {3, -1, 1}, {3, 2, 1}},
      {"1:3", {1, 3}, {1, 2, 3}},
      {"1:0", {1, 0}, {}},
      {"1:0:3 (step 0 is empty)", {1, 0, 3}, {}},
      {"5:-2:0", {5, -2, 0}, {5, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.values.clear();
    Assembler a;
    for (int b : c.bounds) a.op("PushSmallReal", {b});
    a.op("ForRange", {int(c.bounds.size())});
    loopBody(a, "ForNextRange");
    ASSERT_EQ(startAndRun(a), 0);
    EXPECT_EQ(recordedScalars(), c.expected);
  }
}

// The run gives up control at each backward jump. Three values mean three jumps back and three
// suspensions; the fourth run finds the range finished and returns 0. The limit of 10 ends the
// test if the loop never finishes.
TEST_F(Interp, TimeSlicedRunYieldsAtBackwardJumps) {
  Assembler a;
  a.op("PushOne").op("PushSmallReal", {3}).op("ForRange", {2});
  loopBody(a, "ForNextRange");
  start(a);
  int suspensions = 0, st;
  while ((st = executeBytecode(ctx(), 1)) == StatusSuspended && suspensions < 10) suspensions++;
  EXPECT_EQ(st, 0);
  EXPECT_EQ(suspensions, 3);
  EXPECT_EQ(recordedScalars(), (std::vector<double>{1, 2, 3}));
}

TEST_F(Interp, ForOverANaNBoundIsEmpty) {
  Assembler a;
  a.op("PushOne").real("PushReal", NAN).op("ForRange", {2});
  loopBody(a, "ForNextRange");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_TRUE(state.values.empty());
}

// Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16. The loop has to notice that the
// value no longer advances, or it would repeat the first value forever.
TEST_F(Interp, ForWhoseStepIsLostInRoundingEnds) {
  Assembler a;
  a.real("PushReal", 1e16).real("PushReal", 1e16 + 4).op("ForRange", {2});
  loopBody(a, "ForNextRange");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_EQ(recordedScalars(), std::vector<double>{1e16});
}

TEST_F(Interp, ForWithAComplexEndUsesItsRealPart) {
  Assembler a;
  // The end bound is built as 2 + 5i, and the loop runs to 2.
  a.op("PushOne").op("PushSmallReal", {2}).op("PushSmallImaginary", {5}).op("plus");
  a.op("ForRange", {2});
  loopBody(a, "ForNextRange");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_EQ(recordedScalars(), (std::vector<double>{1, 2}));
}

// The value after 255 does not fit in uint8, so the loop must stop at the bound itself rather than
// wait for a value beyond it. The six values are 250 to 255 and keep their class.
TEST_F(Interp, ForOverUint8RangeEndsAtTheTopOfTheClass) {
  Assembler a;
  a.op("PushUint8", {250}).op("PushUint8", {255}).op("ForRange", {2});
  loopBody(a, "ForNextRange");
  ASSERT_EQ(startAndRun(a), 0);
  ASSERT_EQ(state.values.size(), 6u);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(state.values[i].elementCode, ElementCodeUint8);
    EXPECT_EQ(state.values[i].values, std::vector<double>{250.0 + i});
  }
}

TEST_F(Interp, ForOverInt8RangeYieldsInt8Values) {
  Assembler a;
  a.op("PushInt8", {3}).op("PushInt8", {-1}).op("PushInt8", {1}).op("ForRange", {3});
  loopBody(a, "ForNextRange");
  ASSERT_EQ(startAndRun(a), 0);
  ASSERT_EQ(state.values.size(), 3u);
  EXPECT_EQ(state.values[2].elementCode, ElementCodeInt8);
  EXPECT_EQ(state.values[2].values, std::vector<double>{1});
}

// Each turn takes one column, so the matrix stored as 1, 2, 3, 4 gives (1, 3) and then (2, 4). The
// empty value has no columns and the body never runs.
TEST_F(Interp, ForOverMatrixColumnsAndEmpty) {
  Assembler a;
  a.builtin(TwoByTwo, 0, 1);
  loopBody(a, "ForNextElement");
  ASSERT_EQ(startAndRun(a), 0);
  ASSERT_EQ(state.values.size(), 2u);
  EXPECT_EQ(state.values[0].values, (std::vector<double>{1, 3}));
  EXPECT_EQ(state.values[0].info, 1);
  EXPECT_EQ(state.values[1].values, (std::vector<double>{2, 4}));

  state.values.clear();
  Assembler empty;
  empty.op("PushEmpty");
  loopBody(empty, "ForNextElement");
  ASSERT_EQ(startAndRun(empty), 0);
  EXPECT_TRUE(state.values.empty());
}

TEST_F(Interp, ForOverAList) {
  Assembler a;
  a.op("PushSmallReal", {4}).op("PushSmallReal", {5}).op("PushSmallReal", {6});
  a.builtin(List, 3, 1);
  loopBody(a, "ForNextElement");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_EQ(recordedScalars(), (std::vector<double>{4, 5, 6}));
}

TEST_F(Interp, RangeLastValue) {
  Assembler a;
  // 1:0.5:2.2 yields 1, 1.5 and 2; the next value, 2.5, is past the end, so the last value is 2
  // and not the bound.
  a.op("PushOne").real("PushReal", 0.5).real("PushReal", 2.2).op("ForRange", {3});
  a.op("RangeLastValue").builtin(Record, 1, 0);
  a.op("PushSmallReal", {3}).op("PushOne").op("ForRange", {2}).op("RangeLastValue");
  a.builtin(Record, 1, 0).op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  ASSERT_EQ(state.values.size(), 2u);
  EXPECT_EQ(state.values[0].values, std::vector<double>{2});
  // A loop that never runs leaves the void value: its variable keeps its value.
  EXPECT_EQ(state.values[1].flags, ValueFlagVoid);
}

// switch 3 with one case; records 1 when the case matches.
void switchOnThree(Assembler& a, const std::function<void(Assembler&)>& pushCase) {
  // The switch value stays on the stack while the case is tested, so both paths meet at end, where
  // the Pop removes it.
  a.op("PushSmallReal", {3});
  pushCase(a);
  a.jump("CaseTest", "nomatch").op("PushOne").builtin(Record, 1, 0).jump("Jump", "end");
  a.label("nomatch").op("PushZero").builtin(Record, 1, 0).label("end").op("Pop").op("Return");
}

TEST_F(Interp, SwitchCases) {
  struct Case {
    const char* name;
    std::function<void(Assembler&)> pushCase;
    // 1 for a match, 0 for none, and -1 for a case that must fail with an error.
    double expected;
  };
  const Case cases[] = {
      {"{1,3}", [](Assembler& a) { a.op("PushOne").op("PushSmallReal", {3}).builtin(List, 2, 1); },
       1},
      {"[1 2 3]",
       [](Assembler& a) {
         a.op("PushOne").op("PushSmallReal", {2}).op("PushSmallReal", {3}).builtin(Row, 3, 1);
       },
       1},
      {"{1,2}", [](Assembler& a) { a.op("PushOne").op("PushSmallReal", {2}).builtin(List, 2, 1); },
       0},
      {"3", [](Assembler& a) { a.op("PushSmallReal", {3}); }, 1},
      {"int8 3", [](Assembler& a) { a.op("PushInt8", {3}); }, 1},
      {"'a'", [](Assembler& a) { a.bytes("PushByteString", "a"); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.values.clear();
    host.err.clear();
    Assembler a;
    switchOnThree(a, c.pushCase);
    int st = startAndRun(a);
    if (c.expected < 0) {
      // A char case needs a char switch value.
      EXPECT_EQ(st, ErrorWrongTypeInternal);
      // After the error the run has ended and there is no recorded result to compare.
      continue;
    }
    ASSERT_EQ(st, 0);
    EXPECT_EQ(recordedScalars(), std::vector<double>{c.expected});
  }
}

// The text "ab" is compared with each element of the list {"a", "ab"}: the first differs and the
// second matches, so 1 is recorded.
TEST_F(Interp, SwitchOnCharAndEmptyValues) {
  Assembler a;
  a.bytes("PushByteString", "ab").bytes("PushByteString", "a").bytes("PushByteString", "ab");
  a.builtin(List, 2, 1).jump("CaseTest", "no").op("PushOne").builtin(Record, 1, 0);
  a.label("no").op("Pop");
  // switch [] matches nothing.
  a.op("PushEmpty").op("PushEmpty").jump("CaseTest", "no2").op("PushSmallReal", {9});
  a.builtin(Record, 1, 0).label("no2").op("Pop").op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_EQ(recordedScalars(), std::vector<double>{1});
}

// The first element, 1, does not match, so the test goes on to the int8 element. The same int8 3
// is accepted as a case of its own in SwitchCases, but not inside a list.
TEST_F(Interp, ListCaseWithIntegerElementIsNotSupported) {
  Assembler a;
  switchOnThree(a, [](Assembler& b) { b.op("PushOne").op("PushInt8", {3}).builtin(List, 2, 1); });
  EXPECT_EQ(startAndRun(a), ErrorNotSupported);
}

TEST_F(Interp, AssertFalse) {
  Assembler a;
  // The first assertion holds and the run passes it; the second one raises error 401.
  a.op("PushOne").op("assert", {1}).op("PushZero").op("assert", {1}).op("Return");
  EXPECT_EQ(startAndRun(a), 401);
  EXPECT_NE(host.err.find("Assertion is false"), std::string::npos);
}

TEST_F(Interp, ErrorInsideTryContinuesAtCatch) {
  Assembler a;
  // The failed assertion jumps to the catch label, so the closing Try and the jump to end are
  // skipped.
  a.jump("Try", "catch").op("PushZero").op("assert", {1}).op("Try", {0, 0});
  a.jump("Jump", "end").label("catch").op("PushSmallReal", {8}).builtin(Record, 1, 0);
  a.label("end").op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_EQ(recordedScalars(), std::vector<double>{8});
  EXPECT_TRUE(host.err.empty());
  // A caught error prints nothing, but its record stays available as the last error.
  EXPECT_EQ(getErrorRecordCode(ctx(), ctx()->lastErrorRecord), 401);
}

// ---- calls and the error path ----

// The conversion opcodes truncate toward zero and wrap, as cast does.
TEST_F(Interp, IntegerConversions) {
  Assembler a;
  // -3 and 300 fit their classes. In the next line -2.7 is cut to -2, and 300 as uint8 wraps to
  // 300 - 256 = 44.
  a.op("PushSmallReal", {-3}).op("int8").op("PushSmallReal", {300}).op("uint16");
  a.real("PushReal", -2.7).op("int8").op("PushSmallReal", {300}).op("uint8");
  a.builtin(Record, 4, 0).op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  ASSERT_EQ(state.values.size(), 4u);
  const int codes[] = {ElementCodeInt8, ElementCodeUint16, ElementCodeInt8, ElementCodeUint8};
  const double values[] = {-3, 300, -2, 44};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(state.values[i].elementCode, codes[i]) << i;
    EXPECT_EQ(state.values[i].values, std::vector<double>{values[i]}) << i;
  }
}

TEST_F(Interp, RealOfAListReportsWrongType) {
  Assembler a;
  a.op("PushOne").builtin(List, 1, 1).op("real").op("Return");
  EXPECT_EQ(startAndRun(a), ErrorWrongType);
  EXPECT_NE(host.err.find("Wrong type"), std::string::npos);
  EXPECT_EQ(std::string(ctx()->errorIdentifier), "real");
}

TEST_F(Interp, IntegerArgumentRunsAgainAsDouble) {
  Assembler a;
  // onlyDouble refuses the int32 at first. The interpreter converts the argument to double and
  // calls again, which gives 2 * 5 = 10 as a double.
  a.op("PushInt32", {5}).builtin(OnlyDouble, 1, 1).builtin(Record, 1, 0).op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  ASSERT_EQ(state.values.size(), 1u);
  EXPECT_EQ(state.values[0].flags, 0);
  EXPECT_EQ(state.values[0].values, std::vector<double>{10});
  // The first failure left nothing behind for a later error to show.
  EXPECT_EQ(ctx()->errorIdentifier[0], 0);
  EXPECT_LE(ctx()->pendingErrorRecord, 0);
  // A value that stays unusable after conversion reports the error.
  Assembler list;
  // A list cannot be turned into a double, so here the error from the built-in ends the run.
  list.op("PushOne").builtin(List, 1, 1).builtin(OnlyDouble, 1, 1).op("Return");
  EXPECT_EQ(startAndRun(list), ErrorWrongType);
}

// The object made by makeobj carries its class, and the call of area is resolved through that
// argument. The result is 2 * 21 = 42.
TEST_F(Interp, ExtensionMethodIsReachedThroughItsArgumentType) {
  Assembler a;
  a.builtin(MakeObject, 0, 1).builtin(Area, 1, 1).builtin(Record, 1, 0).op("Return");
  ASSERT_EQ(startAndRun(a), 0);
  EXPECT_EQ(recordedScalars(), std::vector<double>{42});
  EXPECT_TRUE(host.err.empty());
}

TEST_F(Interp, RunFunctionByNameOfUnknownName) {
  // Failing before any unit is entered must still leave the context idle, which the checks of kind
  // and running confirm.
  EXPECT_EQ(runFunctionByName(ctx(), "nosuchfn", 0, 0, 0, 0, 0), 121);
  EXPECT_NE(host.err.find("Undefined function"), std::string::npos);
  EXPECT_EQ(ctx()->runPosition.kind, 0);
  EXPECT_EQ(ctx()->running, 0);
}

TEST_F(Interp, RunFunctionByNameEntersTheUnit) {
  Assembler a;
  a.op("PushSmallReal", {42}).builtin(Record, 1, 0).op("Return");
  int32_t offset = installUnit(ctx(), makeUnit(0, 0, a.code()));
  int32_t entry = -1;
  ASSERT_EQ(addFunctionEntry(ctx(), "answer", 6, nullptr, 0, 0, false, false, -1, &entry), 0);
  // Word 2 of a function entry is the place of its code. It must be set before the call by name,
  // which finds the unit through it.
  functionEntry(ctx(), entry)[2] = offset;
  EXPECT_EQ(runFunctionByName(ctx(), "answer", 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(recordedScalars(), std::vector<double>{42});
}

// A full stack is a matter for the host and not an error of the program. The catch block, which
// would record 8, does not run and no message is written; the position stays on the instruction so
// it can be repeated.
TEST_F(Interp, OverflowInsideTryIsNotCaught) {
  Assembler a;
  a.jump("Try", "catch").builtin(OverflowOnce, 0, 0).op("Try", {0, 0});
  a.op("PushSmallReal", {2}).builtin(Record, 1, 0).jump("Jump", "end");
  a.label("catch").op("PushSmallReal", {8}).builtin(Record, 1, 0);
  a.label("end").op("Return");
  start(a);
  EXPECT_EQ(run(), ErrorDataOverflow);
  EXPECT_TRUE(state.values.empty());
  EXPECT_TRUE(host.err.empty());
  // The host grows the block and runs again: the instruction is retried.
  ASSERT_TRUE(host.grow(ErrorDataOverflow));
  // overflowOnce succeeds on this second call, so the try block ends normally and 2 is recorded.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(recordedScalars(), std::vector<double>{2});
}

// The exact status is left open. What counts is that it is nonzero, that a message was written,
// and that the context is idle again.
TEST_F(Interp, UncaughtErrorWritesTheMessageAndEndsTheRun) {
  Assembler a;
  a.bytes("PushByteString", "boom").op("error", {1}).op("Return");
  int st = startAndRun(a);
  EXPECT_NE(st, 0);
  EXPECT_FALSE(host.err.empty());
  EXPECT_EQ(ctx()->runPosition.kind, 0);
  EXPECT_EQ(ctx()->running, 0);
}

}  // namespace interp_test
