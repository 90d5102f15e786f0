// The interpreter loop's fast paths for scalar code: instruction sequences
// that the loop runs as one still count every instruction for the interrupt
// poll, and a line marker takes the general path as soon as a profiler,
// trace, breakpoint or single step wants to see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/callqueue.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/value_stack.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "tests/support/assembler.h"
#include "tests/support/test_host.h"

namespace interp_fastpath_test {

// One executed instruction as the poll sees it: counted or not, its effect
// on the stack depth, and the loop variable it stores (0 for none).
struct Step {
  // False for PushZero, PushOne and Pop in the traces below: the instruction after them starts
  // without a new loop head, so no poll can fall there.
  bool counted;
  int delta;
  // The value stored, not the slot. Zero can mean "none" because no trace here stores 0 in the
  // loop variable.
  int setsLoopVariable = 0;
};

// A stack depth and the loop variable's value (-1 while undefined).
using PollPoint = std::pair<int32_t, int32_t>;

// Where the polls fall for an execution trace: a loop head comes first and
// after every counted instruction, and the head that finds the count above
// 501 polls and restarts it.
std::vector<PollPoint> expectedPolls(const std::vector<Step>& trace) {
  std::vector<PollPoint> polls;
  int counter = 0, depth = 0, loopVariable = -1;
  bool head = true;
  for (const Step& s : trace) {
    // The test is made before the increment, so 502 heads pass with counts 0 to 501 and the 503rd
    // polls. The polling head leaves the count at 0, so the next poll comes 503 heads later, at
    // head 1006.
    if (head && counter++ > 501) {
      // The poll comes before the instruction runs, so it sees the depth and the loop variable
      // that the previous steps left.
      polls.emplace_back(depth, loopVariable);
      counter = 0;
    }
    depth += s.delta;
    if (s.setsLoopVariable) loopVariable = s.setsLoopVariable;
    // An uncounted instruction carries on straight into the next one, which therefore does not
    // begin at a head.
    head = s.counted;
  }
  return polls;
}

// The last of the 6 slots each unit gets. defineVariables leaves it alone, so polls report -1 for
// it until a shape or a loop stores it.
constexpr int LoopSlot = 5;
std::vector<PollPoint> polls;
int32_t pollBase = 0;

int recordPoll(EngineContext* ctx, void*) {
  // The frame's header words are followed by one word per variable, which is the variable's block,
  // or not positive while the variable is undefined.
  int32_t slot = ctx->descBase[findVariableFrame(ctx) + FrameHeaderWords + LoopSlot];
  // The two units skipped are the value's header; its first element follows.
  int32_t value = slot > 0 ? int32_t(loadDouble(variableBlockData(ctx, slot) + 2)) : -1;
  // A value takes three descriptor words, so the distance from pollBase is divided by 3 to give a
  // depth in values.
  polls.emplace_back((ctx->descTop - pollBase) / 3, value);
  return 0;
}

// Runs the code as a unit of 6 slots in a fresh engine and gives the polls.
std::vector<PollPoint> runRecordingPolls(const Assembler& a) {
  // A new engine starts with a fresh poll count; sharing one between runs would shift where the
  // first poll falls.
  TestHost host(1 << 18);
  int32_t offset = installUnit(host.ctx(), makeUnit(6, 0, a.code()));
  EXPECT_GT(offset, 0);
  EXPECT_EQ(enterUnit(host.ctx(), offset, 0), 0);
  // The callback appends to a shared vector, so the polls of the previous run have to go first.
  polls.clear();
  // Taken after enterUnit, so that the unit's own frame does not count as stack depth.
  pollBase = host.ctx()->descTop;
  setInterruptPollCallback(host.ctx(), recordPoll, nullptr);
  EXPECT_EQ(executeBytecode(host.ctx(), 0), 0);
  return polls;
}

class FastPaths : public ::testing::Test {
 protected:
  FastPaths() : host(1 << 18) {}
  EngineContext* ctx() { return host.ctx(); }
  // Installs and enters the unit without running it, so a test can still set callbacks or the
  // state of the new frame before it calls executeBytecode. The ASSERT macros leave only this
  // helper, not the calling test.
  void start(const Assembler& a) {
    int32_t offset = installUnit(ctx(), makeUnit(6, 0, a.code()));
    ASSERT_GT(offset, 0);
    ASSERT_EQ(enterUnit(ctx(), offset, 0), 0);
  }
  TestHost host;
};

// Slots 0 and 1 hold 3 and 4, slot 2 a scalar, slot 3 the row 1:10 and slot
// 4 the index 2.
void defineVariables(Assembler& a, std::vector<Step>& trace) {
  a.op("PushSmallReal", {3}).op("StoreVariable", {0});
  a.op("PushSmallReal", {4}).op("StoreVariable", {1});
  a.op("PushZero").op("StoreVariable", {2});
  a.op("PushOne").op("PushSmallReal", {10}).op("colon", {2}).op("StoreVariable", {3});
  a.op("PushSmallReal", {2}).op("StoreVariable", {4});
  // One step for each instruction above, in the same order. The uncounted ones are PushZero and
  // PushOne; any change to the code needs the same change here, or every expected poll after it
  // moves.
  trace.insert(trace.end(), {{true, 1},
                             {true, -1},
                             {true, 1},
                             {true, -1},
                             {false, 1},
                             {true, -1},
                             {false, 1},
                             {true, 1},
                             {true, -1},
                             {true, -1},
                             {true, 1},
                             {true, -1}});
}

// `shift` counted instructions that leave nothing behind, so that the polls
// fall on every position of the sequences that follow.
void shiftPolls(Assembler& a, std::vector<Step>& trace, int shift) {
  for (int k = 0; k < shift; k++) {
    // The push is counted and the Pop is not, so each pair adds exactly one head and moves the
    // later polls one head earlier in the sequences. The depth is unchanged.
    a.op("PushSmallReal", {7}).op("Pop");
    trace.insert(trace.end(), {{true, 1}, {false, -1}});
  }
}

struct StraightShape {
  const char* name;
  // Emits one repetition; `steps` must hold one entry per emitted instruction, in execution order.
  void (*emit)(Assembler&);
  std::vector<Step> steps;
};

TEST_F(FastPaths, FusedSequencesCountEveryInstruction) {
  const StraightShape shapes[] = {
      {"load, load, plus",
       [](Assembler& a) { a.op("LoadVariable", {0}).op("LoadVariable", {1}).op("plus"); },
       {{true, 1}, {true, 1}, {true, -1}}},
      {"plus, store",
       [](Assembler& a) {
         a.op("LoadVariable", {0}).op("PushOne").op("plus").op("StoreVariable", {2});
         // The extra load stays on the stack, so the depth grows by one with each repetition and a
         // poll's depth tells which repetition it fell in. Shapes that end level show only the
         // position within the sequence.
         a.op("LoadVariable", {0});
       },
       {{true, 1}, {false, 1}, {true, -1}, {true, -1}, {true, 1}}},
      {"compare, conditional jump",
       [](Assembler& a) {
         // With 3 and 4 in the slots, 3 < 4 is true and 3 >= 4 is false, so neither jump is taken.
         a.op("LoadVariable", {0}).op("LoadVariable", {1}).op("lt").op("JumpIfFalse", {0});
         a.op("LoadVariable", {0}).op("LoadVariable", {1}).op("ge").op("JumpIfTrue", {0});
         a.op("LoadVariable", {0});
       },
       {{true, 1},
        {true, 1},
        {true, -1},
        {true, -1},
        {true, 1},
        {true, 1},
        {true, -1},
        {true, -1},
        {true, 1}}},
      {"a running result of loads and arithmetic, into a store",
       [](Assembler& a) {
         // The running result goes 3 + 4 = 7, 7 - 3 = 4, 4 * 4 = 16 and reaches slot 2 without
         // staying on the stack.
         a.op("LoadVariable", {0}).op("LoadVariable", {1}).op("plus");
         a.op("LoadVariable", {0}).op("minus").op("LoadVariable", {1}).op("mtimes");
         a.op("StoreVariable", {2});
       },
       {{true, 1},
        {true, 1},
        {true, -1},
        {true, 1},
        {true, -1},
        {true, 1},
        {true, -1},
        {true, -1}}},
      {"a running result that meets a row: pushed, the row's plus the general one",
       [](Assembler& a) {
         // The scalar part gives 3 / 4 * 4 = 3; adding the row 1:10 then needs an array result, so
         // the value held so far must be on the stack for the general plus.
         a.op("LoadVariable", {0}).op("LoadVariable", {1}).op("rdivide");
         a.op("LoadVariable", {1}).op("times").op("LoadVariable", {3}).op("plus").op("Pop");
       },
       {{true, 1},
        {true, 1},
        {true, -1},
        {true, 1},
        {true, -1},
        {true, 1},
        {true, -1},
        {false, -1}}},
      {"load, load, load, times, plus",
       [](Assembler& a) {
         // Both operators work on the top of three loaded values: 4 * 3 = 12, then 3 + 12 = 15.
         a.op("LoadVariable", {0}).op("LoadVariable", {1}).op("LoadVariable", {0});
         a.op("times").op("plus");
       },
       {{true, 1}, {true, 1}, {true, 1}, {true, -1}, {true, -1}}},
      {"load, load, load, minus, mtimes, store",
       [](Assembler& a) {
         a.op("LoadVariable", {0}).op("LoadVariable", {1}).op("LoadVariable", {0});
         a.op("minus").op("mtimes").op("StoreVariable", {2});
       },
       {{true, 1}, {true, 1}, {true, 1}, {true, -1}, {true, -1}, {true, -1}}},
      {"load, store: copies into an undefined slot, in place and into itself",
       [](Assembler& a) {
         a.op("LoadVariable", {3}).op("StoreVariable", {2});
         // In the first repetition slot 5 is still undefined, later ones overwrite its scalar. The
         // step records the 3 stored, so polls before it report -1 and all later ones 3.
         a.op("LoadVariable", {0}).op("StoreVariable", {LoopSlot});
         a.op("LoadVariable", {LoopSlot}).op("StoreVariable", {LoopSlot});
       },
       {{true, 1}, {true, -1}, {true, 1}, {true, -1, 3}, {true, 1}, {true, -1}}},
      {"element read",
       [](Assembler& a) {
         // Slot 4 holds 2, so this reads the second element of the row. Three stack entries in
         // total never exist: reference and index are replaced by the element, a net change of -1.
         a.op("VariableReference", {3}).op("LoadVariable", {4}).op("EvaluateIndex", {1, 0, 1});
       },
       {{true, 1}, {true, 1}, {true, -1}}},
      {"load, push small, minus, mod, store",
       [](Assembler& a) {
         a.op("LoadVariable", {0}).op("PushSmallReal", {1}).op("minus");
         a.op("LoadVariable", {1}).op("PushSmallReal", {3}).op("mod").op("StoreVariable", {2});
       },
       {{true, 1}, {true, 1}, {true, -1}, {true, 1}, {true, 1}, {true, -1}, {true, -1}}},
      {"load, push one, minus, load, push zero, plus",
       [](Assembler& a) {
         // PushOne and PushZero are uncounted, so the minus and the plus right behind them must
         // not be treated as heads although they are counted themselves.
         a.op("LoadVariable", {0}).op("PushOne").op("minus");
         a.op("LoadVariable", {1}).op("PushZero").op("plus").op("plus");
       },
       {{true, 1}, {false, 1}, {true, -1}, {true, 1}, {false, 1}, {true, -1}, {true, -1}}},
      {"load, push small, compare, conditional jump",
       [](Assembler& a) {
         // Here 3 < 2 is false and JumpIfFalse is taken; the steps go on with the next load, so a
         // taken jump with operand 0 must continue there and cost the same as one not taken.
         a.op("LoadVariable", {0}).op("PushSmallReal", {2}).op("lt").op("JumpIfFalse", {0});
         a.op("LoadVariable", {1}).op("PushSmallReal", {9}).op("ge").op("JumpIfTrue", {0});
         a.op("LoadVariable", {0});
       },
       {{true, 1},
        {true, 1},
        {true, -1},
        {true, -1},
        {true, 1},
        {true, 1},
        {true, -1},
        {true, -1},
        {true, 1}}},
      {"element read at k plus a small constant",
       [](Assembler& a) {
         // The index is 2 + 3 = 5, computed above the reference while that waits on the stack.
         a.op("VariableReference", {3}).op("LoadVariable", {4}).op("PushSmallReal", {3});
         a.op("plus").op("EvaluateIndex", {1, 0, 1}).op("Pop");
       },
       {{true, 1}, {true, 1}, {true, 1}, {true, -1}, {true, -1}, {false, -1}}},
      {"load, push one, compare, conditional jump; load, push one, plus, store",
       [](Assembler& a) {
         a.op("LoadVariable", {0}).op("PushOne").op("ne").op("JumpIfFalse", {0});
         a.op("LoadVariable", {1}).op("PushOne").op("plus").op("StoreVariable", {2});
       },
       {{true, 1},
        {false, 1},
        {true, -1},
        {true, -1},
        {true, 1},
        {false, 1},
        {true, -1},
        {true, -1}}},
      {"built-ins of scalars",
       [](Assembler& a) {
         // The one-argument built-ins replace their argument, hence a change of 0. The values are
         // rem(3, 4) = 3, unchanged by abs and floor, then max(3, 4) = 4 and its root 2.
         a.op("LoadVariable", {0}).op("LoadVariable", {1}).op("rem").op("abs").op("floor");
         a.op("LoadVariable", {1}).op("max", {2, 1}).op("sqrt").op("StoreVariable", {2});
       },
       {{true, 1},
        {true, 1},
        {true, -1},
        {true, 0},
        {true, 0},
        {true, 1},
        {true, -1},
        {true, 0},
        {true, -1}}},
      {"element read at a computed index, element write",
       [](Assembler& a) {
         // Reads element 2 - 1 = 1 and stores it as element 2. AssignIndexed takes the value, the
         // reference and the index off the stack, which is the -3 in the last step.
         a.op("VariableReference", {3}).op("LoadVariable", {4}).op("PushOne").op("minus");
         a.op("EvaluateIndex", {1, 0, 1}).op("VariableReferenceCreate", {3});
         a.op("LoadVariable", {4}).op("AssignIndexed", {1, 0});
       },
       {{true, 1},
        {true, 1},
        {false, 1},
        {true, -1},
        {true, -1},
        {true, 1},
        {true, 1},
        {true, -3}}},
  };
  for (const StraightShape& shape : shapes) {
    // Neighbouring shifts differ by one head, so a poll that falls on one instruction of a
    // sequence falls on its neighbours in the other runs.
    for (int shift = 0; shift < 4; shift++) {
      SCOPED_TRACE(std::string(shape.name) + ", shifted by " + std::to_string(shift));
      Assembler a;
      std::vector<Step> trace;
      shiftPolls(a, trace, shift);
      defineVariables(a, trace);
      // The shortest shapes have 3 heads per repetition, so 400 repetitions give 1200, enough to
      // pass the second poll at head 1006.
      for (int k = 0; k < 400; k++) {
        shape.emit(a);
        trace.insert(trace.end(), shape.steps.begin(), shape.steps.end());
      }
      a.op("Return");
      trace.push_back({true, 0});
      std::vector<PollPoint> expected = expectedPolls(trace);
      // Guards against a comparison of two empty or nearly empty lists, which would prove nothing.
      EXPECT_GE(expected.size(), 2u);
      EXPECT_EQ(runRecordingPolls(a), expected);
    }
  }
}

TEST_F(FastPaths, RangeStepAndStoreCountBothInstructions) {
  constexpr int Iterations = 400;
  for (int shift = 0; shift < 4; shift++) {
    SCOPED_TRACE(shift);
    Assembler a;
    std::vector<Step> trace;
    shiftPolls(a, trace, shift);
    a.op("PushOne").op("PushSmallReal", {Iterations}).op("ForRange", {2});
    // ForNextRange pushes the next value, or at the end of the range jumps to "done" without
    // pushing; Pop then removes the range.
    a.label("top").jump("ForNextRange", "done").op("StoreVariable", {LoopSlot});
    a.op("LoadVariable", {LoopSlot}).op("StoreVariable", {2}).jump("Jump", "top");
    a.label("done").op("Pop").op("Return");
    trace.insert(trace.end(), {{false, 1}, {true, 1}, {true, -1}});
    // Five steps for the five instructions of the body. The depth returns to the same level in
    // each pass, so the loop variable is what identifies the iteration of a poll.
    for (int i = 1; i <= Iterations; i++)
      // The backward jump closing the loop is counted.
      trace.insert(trace.end(), {{true, 1}, {true, -1, i}, {true, 1}, {true, -1}, {true, 0}});
    // The last ForNextRange finds the range used up and pushes nothing, followed by Pop and
    // Return.
    trace.insert(trace.end(), {{true, 0}, {false, -1}, {true, 0}});
    std::vector<PollPoint> expected = expectedPolls(trace);
    // The trace has 2004 heads, up to 2007 with the shift; polls fall at heads 503, 1006 and 1509,
    // and the fourth would need head 2012.
    EXPECT_EQ(expected.size(), 3u);
    EXPECT_EQ(runRecordingPolls(a), expected);
  }
}

// A call queued by the host while the interrupt poll asks it runs at the
// next loop head, even in a loop that runs only fused instructions.
int32_t loopValueAtPoll = 0, loopValueAtQueuedCall = 0, queuedCallRuns = 0;

int32_t loopValue(EngineContext* ctx) {
  const int32_t slot = ctx->descBase[findVariableFrame(ctx) + FrameHeaderWords + LoopSlot];
  return slot > 0 ? int32_t(loadDouble(variableBlockData(ctx, slot) + 2)) : -1;
}

void recordQueuedCall(EngineContext* ctx, void*) {
  queuedCallRuns++;
  loopValueAtQueuedCall = loopValue(ctx);
}

int queueOnFirstPoll(EngineContext* ctx, void*) {
  // Zero means that no poll has come yet: loopValue gives -1 or a loop value of at least 1, so the
  // call is queued just once.
  if (loopValueAtPoll == 0) {
    loopValueAtPoll = loopValue(ctx);
    CallQueueInterface iface;
    EXPECT_EQ(getCallQueueInterface(ctx, &iface), 0);
    EXPECT_TRUE(queueNativeCall(iface, recordQueuedCall, nullptr));
  }
  return 0;
}

TEST_F(FastPaths, ACallQueuedDuringThePollRunsAtTheNextHead) {
  Assembler a;
  a.op("PushOne").op("PushSmallReal", {2000}).op("ForRange", {2});
  a.label("top").jump("ForNextRange", "done").op("StoreVariable", {LoopSlot});
  a.op("LoadVariable", {LoopSlot}).op("PushOne").op("plus").op("StoreVariable", {2});
  a.jump("Jump", "top").label("done").op("Pop").op("Return");
  start(a);
  // These globals are shared between tests, so they are reset before the callback can run.
  loopValueAtPoll = loopValueAtQueuedCall = queuedCallRuns = 0;
  setInterruptPollCallback(ctx(), queueOnFirstPoll, nullptr);
  EXPECT_EQ(executeBytecode(ctx(), 0), 0);
  EXPECT_EQ(queuedCallRuns, 1);
  // Also rules out -1, a poll before the loop variable was first stored.
  ASSERT_GT(loopValueAtPoll, 0);
  // Within the iteration of the poll or the next one, not a poll later.
  EXPECT_GE(loopValueAtQueuedCall, loopValueAtPoll);
  // An iteration has 6 heads, so a call delayed until the next poll would come about 84 iterations
  // later and fail here.
  EXPECT_LE(loopValueAtQueuedCall, loopValueAtPoll + 1);
}

// A trace that the host turns on while the poll asks it is written from the
// next line marker on, even in a loop that runs only fused instructions.
int traceOnFirstPoll(EngineContext* ctx, void*) {
  if (loopValueAtPoll == 0) {
    loopValueAtPoll = loopValue(ctx);
    ctx->traceFunction = -2;
    ctx->traceOption = 1;
  }
  return 0;
}

// The source lines a trace shows, from line 10 on (what a function
// compiler's line reader gives).
int readSourceText(const char* text, char* buffer, int32_t capacity, int32_t* length,
                   int32_t* line) {
  const int32_t n = int32_t(std::strlen(text));
  // Checked before anything is written. One byte more than the text is demanded although no
  // terminator is copied; the length is handed back separately.
  if (capacity < n + 1) return ErrorDataOverflow;
  std::memcpy(buffer, text, size_t(n));
  *length = n;
  *line = 10;
  return 0;
}

int readOneLine(EngineContext*, int32_t, char* buffer, int32_t capacity, int32_t* length,
                int32_t* line) {
  return readSourceText("x = i;\n", buffer, capacity, length, line);
}

TEST_F(FastPaths, ATraceTurnedOnDuringThePollStartsAtTheNextMarker) {
  constexpr int Iterations = 400;
  Assembler a;
  a.op("PushOne").op("PushSmallReal", {Iterations}).op("ForRange", {2});
  a.label("top").jump("ForNextRange", "done").op("StoreVariable", {LoopSlot});
  a.op("Line", {0, 10}).op("LoadVariable", {LoopSlot}).op("StoreVariable", {1});
  a.op("Line", {0, 10}).op("LoadVariable", {1}).op("StoreVariable", {2});
  a.jump("Jump", "top").label("done").op("Pop").op("Return");
  FunctionCompilerHooks saved = getFunctionCompilerHooks();
  // The hooks are set without an engine context, so they outlive this test's engine. Only the line
  // reader is replaced; the compiler hook stays.
  setFunctionCompilerHooks({saved.compileUnit, readOneLine});
  start(a);
  loopValueAtPoll = 0;
  setInterruptPollCallback(ctx(), traceOnFirstPoll, nullptr);
  EXPECT_EQ(executeBytecode(ctx(), 0), 0);
  // Reached even when the run fails, since the checks before it in this test are EXPECTs.
  setFunctionCompilerHooks(saved);
  ASSERT_GT(loopValueAtPoll, 0);
  // Two markers an iteration from the iteration of the poll on, less those
  // of that iteration that ran before it.
  const int64_t traced = std::count(host.out.begin(), host.out.end(), '\n');
  // With the first poll in iteration 60, for example, iterations 60 to 400 hold 682 markers. At
  // most the two of iteration 60 ran before the poll, so between 680 and 682 lines are traced.
  EXPECT_LE(traced, 2 * (Iterations - loopValueAtPoll + 1));
  EXPECT_GE(traced, 2 * (Iterations - loopValueAtPoll));
}

// ---- line markers in a loop: for i = 1:3, [line 10] x = i; [line 11] y = x; end ----

constexpr int LoopCount = 3;

Assembler markedLoop(int32_t function) {
  Assembler a;
  a.op("PushOne").op("PushSmallReal", {LoopCount}).op("ForRange", {2});
  a.label("top").jump("ForNextRange", "done").op("StoreVariable", {0});
  // The function number in the markers is what the profiler settings and the breakpoint entry are
  // matched with, so each test passes the number it sets up.
  a.op("Line", {function, 10}).op("LoadVariable", {0}).op("StoreVariable", {1});
  a.op("Line", {function, 11}).op("LoadVariable", {1}).op("StoreVariable", {2});
  a.jump("Jump", "top").label("done").op("Pop").op("Return");
  return a;
}

// Every reading reports one second, so a line's accumulated time equals the number of times it was
// charged.
long double oneSecond(void*, int, int) { return 1.0L; }

TEST_F(FastPaths, ProfilerIsChargedAtEveryLineMarker) {
  int32_t counters;
  ASSERT_EQ(allocVariableBlock(ctx(), 2, &counters), 0);
  // The block's two units are one double per profiled line, and all-zero bytes make both 0.0.
  std::memset(variableBlockData(ctx(), counters), 0, 16);
  ctx()->profileCounters = counters;
  ctx()->profiledFunction = 0;
  ctx()->profiledFirstLine = 10;
  ctx()->profiledLineCount = 2;
  ctx()->profiledCurrentLine = -1;
  ctx()->profilingOn = 1;
  setEngineClockCallback(ctx(), oneSecond, nullptr, 0);
  start(markedLoop(0));
  EXPECT_EQ(executeBytecode(ctx(), 0), 0);
  // Each marker charges a second to the line entered before it; the return
  // charges the last one.
  const uint64_t* time = variableBlockData(ctx(), counters);
  EXPECT_EQ(loadDouble(time), LoopCount);
  EXPECT_EQ(loadDouble(time + 1), LoopCount);
}

int readLines(EngineContext*, int32_t, char* buffer, int32_t capacity, int32_t* length,
              int32_t* line) {
  return readSourceText("x = i;\ny = x;\n", buffer, capacity, length, line);
}

TEST_F(FastPaths, TraceWritesEveryLineOfEveryIteration) {
  FunctionCompilerHooks saved = getFunctionCompilerHooks();
  setFunctionCompilerHooks({saved.compileUnit, readLines});
  ctx()->traceFunction = -2;
  ctx()->traceOption = 1;
  start(markedLoop(0));
  EXPECT_EQ(executeBytecode(ctx(), 0), 0);
  setFunctionCompilerHooks(saved);
  std::string expected;
  for (int i = 0; i < LoopCount; i++) expected += "x = i;\ny = x;\n";
  std::string shown;
  // Each output line has 22 characters in front of the source text; they are cut off and the
  // newline is kept, so the rest can be compared as one string.
  for (size_t at = 0; at < host.out.size();) {
    size_t end = host.out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    shown += host.out.substr(at + 22, end + 1 - (at + 22));  // the text after name and number
    at = end + 1;
  }
  EXPECT_EQ(shown, expected);
}

TEST_F(FastPaths, BreakpointStopsOnEveryIteration) {
  int32_t list;
  ASSERT_EQ(allocVariableBlock(ctx(), 1, &list), 0);
  // A breakpoint entry is a function number and a line in one 8-byte unit. The -1 matches the
  // markers of markedLoop(-1), and 11 is the second marker of the body.
  const int32_t pair[2] = {-1, 11};
  std::memcpy(variableBlockData(ctx(), list), pair, 8);
  ctx()->breakpointList = list;
  ctx()->breakpointCount = 1;
  start(markedLoop(-1));
  int stops = 0;
  // A stop returns StatusDebugging to the caller, and calling executeBytecode again continues the
  // same frame; the loop ends with the first other status.
  while (executeBytecode(ctx(), 0) == StatusDebugging) {
    stops++;
    // The debugger resumes: the frame goes on from the saved position.
    ctx()->descBase[ctx()->frameIndex + FrameStepState] = 0;
    clearErrorState(ctx());
    // Ends the test if a stop repeats without progress, which would otherwise loop forever.
    ASSERT_LE(stops, LoopCount);
  }
  EXPECT_EQ(stops, LoopCount);
  EXPECT_EQ(host.err, "<11> \n<11> \n<11> \n");
}

TEST_F(FastPaths, SingleStepPrintsEveryLineOfEveryIteration) {
  // The step state lives in the unit's frame, so it can be set only after start() has entered the
  // unit.
  start(markedLoop(-1));
  ctx()->descBase[ctx()->frameIndex + FrameStepState] = 1;
  // Stepping in this state prints the markers and goes on: one call runs the whole loop and
  // returns 0.
  EXPECT_EQ(executeBytecode(ctx(), 0), 0);
  EXPECT_EQ(host.err, "<10> \n<11> \n<10> \n<11> \n<10> \n<11> \n");
}

}  // namespace interp_fastpath_test
