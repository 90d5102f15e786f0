// Breakpoints, the debugging mode, resuming a suspended frame and the trace
// switch.
#include "engine/debug/debugging.h"

#include <cstring>

#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/text/numformat.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/functable.h"
#include "engine/vm/lookup.h"

namespace {

// Keeps a breakpoint list in a heap block, finds functions by name, and describes or resumes a
// frame stopped by the debugger. All state lives in the context: breakpointList is the block, or
// -1 for none, and breakpointCount the entries in use. Names go through findNamedFunction, so
// breakpoints and the trace switch store function indices and not text. A stopped frame carries
// its own saved position, which resumeSuspendedFrame moves into runPosition after unwinding what
// lies above it.
constexpr int32_t BreakpointListStep = 8;

// Exactly 8 bytes, one unit of the heap block, so entry i sits at unit i and the capacity in units
// is also the capacity in entries.
struct BreakpointEntry {
  int32_t function;
  int32_t line;
};

BreakpointEntry loadEntry(EngineContext* ctx, int32_t i) {
  BreakpointEntry e;
  std::memcpy(&e, variableBlockData(ctx, ctx->breakpointList) + i, sizeof e);
  return e;
}

void storeEntry(EngineContext* ctx, int32_t i, BreakpointEntry e) {
  std::memcpy(variableBlockData(ctx, ctx->breakpointList) + i, &e, sizeof e);
}

// Resets block and count together: a list index of 0 or less is taken as no list, so the next
// breakpoint starts a fresh block.
void freeBreakpointList(EngineContext* ctx) {
  freeVariableBlock(ctx, ctx->breakpointList);
  ctx->breakpointList = -1;
  ctx->breakpointCount = 0;
}

// Room for one more entry: a first list of 8, or a list larger by 8 with the
// entries copied (the old block is freed only once the new one exists).
int makeBreakpointRoom(EngineContext* ctx) {
  const bool has = ctx->breakpointList > 0;
  if (has && ctx->breakpointCount < variableBlockUnits(ctx, ctx->breakpointList)) return 0;
  int32_t block = 0;
  // With 8 entries in a block of 8 units this asks for 16. On failure the old list and its count
  // are still in place.
  int st = allocVariableBlock(ctx, ctx->breakpointCount + BreakpointListStep, &block);
  if (st) return st;
  if (has) {
    std::memcpy(variableBlockData(ctx, block), variableBlockData(ctx, ctx->breakpointList),
                8 * size_t(ctx->breakpointCount));
    freeVariableBlock(ctx, ctx->breakpointList);
  }
  ctx->breakpointList = block;
  return 0;
}

// The frame a debugging stop is described by: the innermost, or the one
// before it when the innermost was entered from the host.
int32_t describedFrame(EngineContext* ctx) {
  int32_t fi = ctx->frameIndex;
  if (fi >= 0 && frameAt(ctx, fi)[FrameCallerKind] == 0) {
    int32_t before = previousFrameIndex(ctx, fi);
    if (before >= 0) fi = before;
  }
  return fi;
}

void appendFunctionName(EngineContext* ctx, int32_t function, char* buffer, int32_t capacity,
                        int32_t* position) {
  if (capacity > 32) {
    formatQualifiedFunctionName(ctx, function, buffer, capacity, position);
    return;
  }
  const char* bytes = nullptr;
  int32_t length = 0;
  // A name that cannot be read becomes an empty text; a 12-byte name in a buffer of 10 keeps 9
  // bytes and the NUL.
  if (getFunctionEntryName(ctx, function, &bytes, &length) != 0) length = 0;
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(buffer, bytes, size_t(length));
  buffer[length] = 0;
  *position = length;
}

}  // namespace

int setDebugMode(EngineContext* ctx, bool flag) {
  ctx->debugMode = flag ? 1 : 0;
  ctx->deferredInterrupt = 0;
  return 0;
}

bool isDebugMode(EngineContext* ctx) { return ctx->debugMode != 0; }

bool isSuspendedInDebugger(EngineContext* ctx) {
  return ctx->frameIndex >= 0 && frameAt(ctx, ctx->frameIndex)[FrameDebugKind] != 0;
}

// Only a frame that holds a saved position is resumed: without one,
// unwinding would drop every frame of the code that runs.
int resumeSuspendedFrame(EngineContext* ctx) {
  bool suspended = false;
  for (int32_t fi = ctx->frameIndex; fi >= 0 && !suspended; fi = previousFrameIndex(ctx, fi))
    suspended = frameAt(ctx, fi)[FrameDebugKind] != 0;
  if (!suspended) return ErrorBadContext;
  int st = unwindFramesToMark(ctx, -1);
  if (st) return st;
  // The unwinding has to leave the suspended frame innermost, since its saved position is read
  // through frameIndex.
  if (!isSuspendedInDebugger(ctx)) return ErrorBadContext;
  int32_t* frame = frameAt(ctx, ctx->frameIndex);
  ctx->runPosition = RunPosition{frame[FrameDebugKind], 0, frame[FrameDebugPc]};
  // Cleared only after the copy into runPosition; left set, the frame would still count as
  // suspended and could be resumed twice.
  frame[FrameDebugKind] = 0;
  return 0;
}

int findNamedFunction(EngineContext* ctx, const char* name, int32_t nameLength, int32_t* function) {
  char text[LookupNameMaxBytes + 1];
  // Copied because the name need not end in NUL; longer names are cut to LookupNameMaxBytes and a
  // negative length counts as 0.
  int32_t n = nameLength < LookupNameMaxBytes ? nameLength : LookupNameMaxBytes;
  if (n < 0) n = 0;
  std::memcpy(text, name, size_t(n));
  text[n] = 0;
  *function = -1;
  int st = findFunctionByScopedName(ctx, text, n, 0, function);
  // A function whose file a reader has, though it was never called.
  if (!st && *function < 0 && std::strchr(text, ':') == nullptr) {
    st = declareReadableFunction(ctx, text, 0);
    // The declaration returns only a status, so a second lookup supplies the index.
    if (!st) st = findFunctionByScopedName(ctx, text, n, 0, function);
  }
  if (st) return st;
  if (*function < 0) return reportEngineError(ctx, ErrorUndefinedFunction, -1, 0, -1, text);
  return 0;
}

int addBreakpoint(EngineContext* ctx, const char* name, int32_t nameLength, int32_t line) {
  int32_t function = -1;
  int st = findNamedFunction(ctx, name, nameLength, &function);
  if (!st) st = makeBreakpointRoom(ctx);
  if (st) return st;
  // The count grows only once the name is resolved and room exists, so a failure leaves the
  // entries unchanged. Equal entries are not merged: adding the same line twice stores two.
  storeEntry(ctx, ctx->breakpointCount++, BreakpointEntry{function, line});
  return 0;
}

int removeBreakpoints(EngineContext* ctx, const char* name, int32_t nameLength, int32_t line) {
  if (ctx->breakpointCount <= 0 || ctx->breakpointList <= 0) return 0;
  const bool named = name != nullptr && nameLength > 0;
  if (!named && line >= ctx->breakpointCount) return ErrorArgOutOfRange;
  int32_t function = -1;
  if (named) {
    int st = findNamedFunction(ctx, name, nameLength, &function);
    if (st) return st;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < ctx->breakpointCount; i++) {
    BreakpointEntry e = loadEntry(ctx, i);
    bool goes =
        named ? e.function == function && (line < 0 || e.line == line) : line < 0 || i == line;
    // Compacts in place: kept never exceeds i, so no unread entry is overwritten. Removing index 1
    // of 3 moves entry 2 to slot 1, and later indices shift down by one.
    if (!goes) storeEntry(ctx, kept++, e);
  }
  ctx->breakpointCount = kept;
  if (kept == 0) freeBreakpointList(ctx);
  return 0;
}

int getBreakpointCount(EngineContext* ctx) { return ctx->breakpointCount; }

bool getBreakpoint(EngineContext* ctx, int32_t n, int32_t* function, int32_t* line) {
  if (n < 0 || n >= ctx->breakpointCount || ctx->breakpointList <= 0) return false;
  BreakpointEntry e = loadEntry(ctx, n);
  *function = e.function;
  *line = e.line;
  return true;
}

int describeBreakpoint(EngineContext* ctx, int32_t n, bool withLine, char* buffer, int32_t capacity,
                       int32_t* line) {
  if (buffer == nullptr || capacity <= 0) return ErrorBadArgument;
  int32_t function = -1, at = 0;
  bool showLine = withLine;
  if (n < 0) {
    if (!isSuspendedInDebugger(ctx)) return ErrorBadArgument;
    const int32_t* frame = frameAt(ctx, describedFrame(ctx));
    function = frame[FrameFunction];
    at = frame[FrameLine];
  } else {
    if (!getBreakpoint(ctx, n, &function, &at)) return ErrorArgOutOfRange;
    showLine = withLine && at > 0;
  }
  int32_t position = 0;
  appendFunctionName(ctx, function, buffer, capacity, &position);
  if (showLine) {
    int p = position;
    // The semicolon needs a byte beyond itself for the NUL, and the number is given capacity - 1
    // as its limit for the same reason.
    if (p + 1 < capacity) buffer[p++] = ';';
    formatInt32Decimal(buffer, &p, at, false, 0, false, false, false, 1, capacity - 1);
    buffer[p] = 0;
  }
  if (line != nullptr) *line = at;
  return 0;
}

int countFunctions(EngineContext* ctx) {
  int count = 0;
  for (int32_t i = 0; i < ctx->funcTableEntries; i++)
    if (isFunctionIndex(ctx, i)) count++;
  return count;
}

int getNthUserFunctionName(EngineContext* ctx, int32_t n, char* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0 || n < 0) return ErrorBadArgument;
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    // n drops only on real functions, as the left test short-circuits. For n = 1 the first
    // function takes it to 0 and the second is named.
    if (!isFunctionIndex(ctx, i) || n-- > 0) continue;
    int32_t position = 0;
    formatQualifiedFunctionName(ctx, i, buffer, capacity, &position);
    return 0;
  }
  return ErrorBadArgument;
}

int setExecutionTrace(EngineContext* ctx, bool on, const char* name, int32_t nameLength,
                      int32_t option) {
  if (!on) {
    ctx->traceFunction = -1;
    return 0;
  }
  // -2 stands for every function, -1 for none. The name is resolved before anything is stored, so
  // a failed lookup keeps the earlier trace setting.
  int32_t function = -2;
  if (name != nullptr && nameLength > 0) {
    int st = findNamedFunction(ctx, name, nameLength, &function);
    if (st) return st;
  }
  ctx->traceFunction = function;
  ctx->traceOption = option;
  return 0;
}

int getShortTextArgument(EngineContext* ctx, int position, char* buffer, int capacity,
                         int* length) {
  const uint8_t* units = nullptr;
  int count = 0;
  if (capacity <= 0 || getCharArrayUnits(ctx, position, &units, &count) != 0) return ErrorWrongType;
  if (count > capacity - 1) count = capacity - 1;
  for (int i = 0; i < count; i++) {
    uint16_t u;
    // Copied bytewise because units is a byte pointer with no promised alignment. Only the low
    // byte is kept: 0x0141 becomes 0x41, the letter A.
    std::memcpy(&u, units + 2 * i, 2);
    buffer[i] = char(u & 0xFF);
  }
  buffer[count] = 0;
  *length = count;
  return 0;
}
