// Control-flow pieces of the interpreter: range packing for `for`, the last
// value of an empty-bodied loop, assert, try handlers, line markers (trace,
// breakpoints, single steps, profiling) and time-slice accounting.
#include <cmath>
#include <cstring>

#include "engine/compiler/source_lines.h"
#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/heap.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/numformat.h"
#include "engine/text/streams.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/loops.h"
// Keeps the books of control flow in the value stack, the current frame's words and shared context
// fields. Loop bounds are packed into one row value, from which the last value of an empty-bodied
// loop is worked out. A line marker records function and line in the frame, then serves the
// profiler, the trace and the stepping state in that order, and may suspend execution. Slice
// accounting asks a callback, else a clock, else a plain flag that a single step can raise.
constexpr int ThreadSliceTimeOffset = 112;
constexpr int ThreadTotalTimeOffset = 120;

int runForRange(EngineContext* ctx, int32_t n) {
  if ((n != 2 && n != 3) || !isValidPosition(ctx, n - 1)) return ErrorIllegal;
  const int32_t* top = descriptorAt(ctx, 0);
  // Only the top bound may be complex on the fast path: its imaginary cell is the last on the data
  // stack, so dropping it leaves the bounds adjacent. In a lower bound it would leave a gap.
  bool fast = (top[0] == 0 && top[1] == 1) || (top[0] == ValueFlagComplex && top[1] == 2);
  for (int i = 1; i < n && fast; i++) {
    const int32_t* b = descriptorAt(ctx, i);
    fast = b[0] == 0 && b[1] == 1;
  }
  if (!fast) return packForRange(ctx, n);
  // The n one-cell bounds already lie contiguously on the data stack: one
  // descriptor over all of them makes the row [start, (step,) end].
  if (top[0] == ValueFlagComplex) dropImaginaryPart(ctx);
  // Each descriptor takes three words. For 1:2:9, three scalar descriptors shrink to the lowest
  // one, which then claims 3 cells as a row of 3.
  ctx->descTop -= 3 * (n - 1);
  int32_t* d = descriptorAt(ctx, 0);
  d[1] = n;
  d[2] = n;
  return 0;
}

namespace {

// Last value of an integer range, or false when the loop never runs.
bool lastTypedRangeValue(const void* block, uint64_t* last) {
  int32_t code = blockWord(block, 0);
  int32_t m = blockWord(block, 3);
  int size = integerCodeSize(code);
  bool isUnsigned = code > 128;
  const uint8_t* el = blockElements(block);
  int64_t s = loadIntegerElement(el, size, isUnsigned, 0);
  int64_t t = m == 2 ? 1 : loadIntegerElement(el, size, isUnsigned, 1);
  // Two elements are start and end with step 1, three are start, step and end. With four the end
  // is at index 2, and for an unsigned class the fourth element marks a descending range.
  int64_t e = loadIntegerElement(el, size, isUnsigned, m == 4 ? 2 : m - 1);
  if (t == 0) return false;
  bool descending = isUnsigned ? m == 4 : t < 0;
  bool empty = isUnsigned ? (descending ? uint64_t(s) < uint64_t(e) : uint64_t(s) > uint64_t(e))
                          : (descending ? s < e : s > e);
  if (empty) return false;
  uint64_t magnitude = uint64_t(t);
  if (descending) {
    // The distance of one step down: the negated signed step, or for an
    // unsigned class the step's complement in the class's width.
    magnitude =
        !isUnsigned || size == 8 ? 0 - uint64_t(t) : (uint64_t(1) << (8 * size)) - uint64_t(t);
  }
  // Unsigned arithmetic keeps the span exact even between the lowest and the highest int64. For
  // uint8 start 10, step stored as 253 and end 1, the magnitude is 256 - 253 = 3, the span 9 and
  // the last value 1.
  uint64_t span = descending ? uint64_t(s) - uint64_t(e) : uint64_t(e) - uint64_t(s);
  uint64_t steps = span / magnitude * magnitude;
  *last = descending ? uint64_t(s) - steps : uint64_t(s) + steps;
  return true;
}

}  // namespace

// Replaces the packed range on top with its last value or the void value. The result is pushed
// first and the range removed from beneath it, so the range is not dropped when the push fails.
int runRangeLastValue(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  const int32_t* d = descriptorAt(ctx, 0);
  const uint64_t* p = dataAt(ctx, 0);
  int st;
  if (d[0] == ValueFlagTypedBlock && d[2] == BlockKindNumericArray) {
    uint64_t last = 0;
    if (!lastTypedRangeValue(p, &last)) {
      st = pushVoidValue(ctx);
    } else {
      int32_t code = blockWord(p, 0), dims[2] = {1, 1};
      void* out = nullptr;
      st = pushIntegerArray(ctx, 2, dims, integerCodeSize(code), code > 128, &out);
      if (st == 0) storeIntegerElement(out, integerCodeSize(code), 0, last);
    }
  } else {
    int32_t n = d[2];
    bool complex = (d[0] & ValueFlagComplex) != 0;
    if (!isPlainFlags(d[0]) || n < 2 || n > 3 || d[1] != (complex ? 2 * n : n))
      return ErrorWrongType;
    double s = loadDouble(p), t = n == 3 ? loadDouble(p + 1) : 1.0, e = loadDouble(p + n - 1);
    // A zero or NaN step fails both sign tests and a NaN bound fails the comparison, so none of
    // them reaches the division. For 1:2:8 the result is 1 + 2 * floor(3.5) = 7.
    bool runs = t > 0 ? s <= e : (t < 0 ? e <= s : false);
    // A loop that never runs leaves its variable alone: the void value makes
    // the store that follows do nothing.
    st = runs ? pushRealScalar(ctx, s + t * std::floor((e - s) / t)) : pushVoidValue(ctx);
  }
  if (st) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return 0;
}

// The condition lies deepest, at n - 1, with the message arguments above it. Success pops all n
// values; failure with a message hands on just the n - 1 upper ones.
int runAssert(EngineContext* ctx, int32_t n) {
  if (n < 1 || !isValidPosition(ctx, n - 1)) return ErrorIllegal;
  bool truth = false;
  int st = isValueTrue(ctx, n - 1, &truth);
  if (st) return st;
  if (truth) {
    popValues(ctx, n);
    return 0;
  }
  if (n == 1) return ErrorAssertionFailed;
  return raiseUserErrorOrWarning(ctx, n - 1, false);
}

// pc addresses two operands: the distance to the handler, counted from the word after them, and
// the keep count. A distance of 10 stores the offset of pc + 12; zero or less clears the kind, yet
// the keep count is still written.
void runTryInstruction(EngineContext* ctx, const uint16_t* pc) {
  if (ctx->frameIndex < 0) return;
  int32_t* f = ctx->descBase + ctx->frameIndex;
  int32_t d = int16_t(pc[0]);
  if (d > 0) {
    f[FrameTryKind] = ctx->runPosition.kind;
    f[FrameTryPc] = programCounterOffset(ctx, pc + 2 + d);
  } else {
    f[FrameTryKind] = 0;
  }
  f[FrameTryKeep] = int16_t(pc[1]);
}

// ---- profiler ----

static double profilerElapsed(EngineContext* ctx) {
  if (ctx->clockCallback == nullptr) return 0;
  auto* state = static_cast<uint8_t*>(ctx->clockUserData);
  // The profiler uses a second clock state behind the first, so its readings stay apart from those
  // of sliceExpired.
  if (state != nullptr) state += ctx->clockStateSize;
  return double(ctx->clockCallback(state, 1, 1));
}

static bool profilesFunction(EngineContext* ctx, int32_t f) {
  // The test for a non-negative function keeps a frame default of -1 from matching an unset
  // profiled function.
  return ctx->profileCounters > 0 && ctx->profiledFunction >= 0 && ctx->profiledFunction == f;
}

static void chargeCurrentLine(EngineContext* ctx) {
  // The reading is added as an increment, so it is taken even when no line can be charged; that
  // time would otherwise fall to the next charged line.
  double t = profilerElapsed(ctx);
  int32_t line = ctx->profiledCurrentLine;
  if (ctx->profilingOn && line >= 0 && line < ctx->profiledLineCount) {
    uint64_t* counters = variableBlockData(ctx, ctx->profileCounters);
    storeDouble(counters + line, loadDouble(counters + line) + t);
  }
}

void chargeProfiledLine(EngineContext* ctx) {
  if (!profilesFunction(ctx, currentFrameWord(ctx, FrameFunction, -1))) return;
  chargeCurrentLine(ctx);
  ctx->profiledCurrentLine = -1;
}

// ---- line markers ----

namespace {

// Text of line n of function f's source, read into the free descriptor
// stack; false when the source cannot be read or has no such line.
bool findSourceLine(EngineContext* ctx, int32_t f, int32_t n, const char** text, int* length) {
  FunctionSource source;
  if (f < 0 || readFunctionSourceIntoFreeSpace(ctx, f, true, &source) != 0) return false;
  int32_t position = 0;
  for (int32_t line = source.firstLine; line < n && position < source.length; line++)
    position = nextSourceLine(source, position);
  if (n < source.firstLine || position >= source.length) return false;
  *text = source.text + position;
  *length = sourceLineEnd(source, position) - position;
  return true;
}

void writeTraceLine(EngineContext* ctx, int32_t f, int32_t n) {
  const char* source = nullptr;
  int sourceLength = 0;
  if (!findSourceLine(ctx, f, n, &source, &sourceLength)) return;
  // Name, number and separator fill 16 + 5 + 1 = 22 columns for line numbers up to 99999, which
  // leaves 58 of the 80 bytes for source text.
  char line[80];
  int position = 0;
  const char* name = nullptr;
  int32_t nameLength = 0;
  if (getFunctionEntryName(ctx, f, &name, &nameLength) == 0)
    appendBytes(line, &position, name, nameLength < 16 ? nameLength : 16, int(sizeof line));
  appendRepeatedChar(line, &position, ' ', 16 - position, int(sizeof line));
  formatInt32Decimal(line, &position, n, true, 5, false, false, false, 1, int(sizeof line));
  appendCString(line, &position, " ", int(sizeof line));
  appendBytes(line, &position, source, sourceLength, int(sizeof line));
  writeStreamText(ctx, ctx->traceOption, line, position);
  writeStreamNewline(ctx, ctx->traceOption);
  controlStream(ctx, ctx->traceOption, StreamControlFlush, 0, nullptr, nullptr);
}

void writeStopLine(EngineContext* ctx, int32_t f, int32_t n) {
  // With the name cut to 32 bytes and at most 11 characters for the number, the longest head is 1
  // + 32 + 1 + 11 + 2 = 47 bytes.
  char head[60];
  int position = 0;
  appendCString(head, &position, "<", int(sizeof head));
  const char* name = nullptr;
  int32_t nameLength = 0;
  if (f >= 0 && getFunctionEntryName(ctx, f, &name, &nameLength) == 0) {
    appendBytes(head, &position, name, nameLength < 32 ? nameLength : 32, int(sizeof head));
    appendCString(head, &position, ":", int(sizeof head));
  }
  formatInt32Decimal(head, &position, n, false, 0, false, false, false, 1, int(sizeof head));
  appendCString(head, &position, "> ", int(sizeof head));
  writeStreamText(ctx, StreamFdError, head, position);
  const char* source = nullptr;
  int sourceLength = 0;
  if (findSourceLine(ctx, f, n, &source, &sourceLength))
    writeStreamText(ctx, StreamFdError, source, sourceLength);
  writeStreamNewline(ctx, StreamFdError);
}

// A breakpoint of line 0 stands for the first line that runs in the frame.
bool hasBreakpoint(EngineContext* ctx, int32_t f, int32_t n, bool firstLine) {
  if (ctx->breakpointList <= 0) return false;
  const uint64_t* list = variableBlockData(ctx, ctx->breakpointList);
  for (int32_t i = 0; i < ctx->breakpointCount; i++) {
    int32_t pair[2];
    std::memcpy(pair, list + i, 8);
    if (pair[0] == f && (pair[1] == n || (pair[1] == 0 && firstLine))) return true;
  }
  return false;
}

}  // namespace

int runLineMarker(EngineContext* ctx, const uint16_t* pc) {
  if (ctx->frameIndex < 0 || isLineHighPart(pc)) return 0;
  int32_t f = int16_t(pc[0]), n = markerFullLine(pc);
  int32_t* frame = ctx->descBase + ctx->frameIndex;
  // Must be read before FrameLine is overwritten below, since a negative line is what marks a
  // frame in which no marker has run yet.
  const bool firstLine = frame[FrameLine] < 0;
  frame[FrameFunction] = f;
  frame[FrameLine] = n;
  if (profilesFunction(ctx, f)) {
    // The time so far belongs to the line being left, so it is charged before the current line
    // changes.
    chargeCurrentLine(ctx);
    ctx->profiledCurrentLine = n - ctx->profiledFirstLine;
  }
  if (ctx->traceFunction == -2 || (ctx->traceFunction >= 0 && ctx->traceFunction == f))
    writeTraceLine(ctx, f, n);
  if (ctx->breakpointCount > 0 && frame[FrameStepState] == 0 && hasBreakpoint(ctx, f, n, firstLine))
    frame[FrameStepState] = 2;
  if (frame[FrameStepState] < 1) return 0;
  writeStopLine(ctx, f, n);
  frame = ctx->descBase + ctx->frameIndex;
  if (frame[FrameStepState] >= 2) {
    // State 2 or more suspends. The resume position past the two operands goes into this frame
    // before the switch to the main thread, while frame still addresses the frame that stopped.
    saveProgramCounter(ctx, pc + 2);
    frame[FrameDebugKind] = ctx->runPosition.kind;
    frame[FrameDebugPc] = ctx->runPosition.pc;
    if (!isMainThreadCurrent(ctx)) switchToMainThread(ctx);
    ctx->errorCode = StatusDebugging;
    return StatusDebugging;
  }
  // State 1 prints the line and goes on; the flag makes sliceExpired report true when no clock is
  // set either.
  if (ctx->sliceCallback == nullptr) ctx->sliceCallbackArg = 1;
  return 0;
}

// ---- time slices ----

bool sliceExpired(EngineContext* ctx) {
  if (ctx->sliceCallback != nullptr) return ctx->sliceCallback(ctx, ctx->sliceCallbackArg) != 0;
  if (ctx->clockCallback != nullptr) {
    // The reading is added to the running thread's sums, and the slice ends only when its sum
    // exceeds timeSlice; reaching it exactly is not enough.
    double t = double(ctx->clockCallback(ctx->clockUserData, 0, 1));
    if (ctx->currentThread != 0) {
      // The thread record's slice time and total time follow its saved
      // state, at bytes 112 and 120.
      auto* record = reinterpret_cast<uint8_t*>(variableBlockData(ctx, ctx->currentThread));
      storeDouble(record + ThreadSliceTimeOffset, loadDouble(record + ThreadSliceTimeOffset) + t);
      storeDouble(record + ThreadTotalTimeOffset, loadDouble(record + ThreadTotalTimeOffset) + t);
      return loadDouble(record + ThreadSliceTimeOffset) > ctx->timeSlice;
    }
    ctx->mainThreadSliceTime += t;
    return ctx->mainThreadSliceTime > ctx->timeSlice;
  }
  return ctx->sliceCallbackArg != 0;
}
