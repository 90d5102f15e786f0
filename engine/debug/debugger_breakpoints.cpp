// Debugger commands over breakpoints and stepping: set, clear and list
// breakpoints, halt, continue, step and quit.
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/debug/debugger.h"
#include "engine/debug/debugger_internal.h"
#include "engine/debug/debugging.h"
#include "engine/text/streams.h"
#include "engine/vm/functable.h"

namespace {

constexpr char InterruptWord[] = "-interrupt";

// The line argument at `position`: a number, or a text of decimal digits;
// 107 for anything else.
int getLineArgument(EngineContext* ctx, int position, int32_t* line) {
  char text[16];
  int length = 0;
  if (isCharValue(ctx, position)) {
    if (getShortTextArgument(ctx, position, text, sizeof text, &length) != 0 || length == 0 ||
        length > 9)
      return ErrorBadArgument;
    int32_t n = 0;
    for (int i = 0; i < length; i++) {
      if (text[i] < '0' || text[i] > '9') return ErrorBadArgument;
      n = 10 * n + (text[i] - '0');
    }
    *line = n;
    return 0;
  }
  double x = 0;
  if (getRealScalar(ctx, position, &x) != 0 || !(x >= 0) || x > 2147483647.0 || x != std::floor(x))
    return ErrorBadArgument;
  *line = int32_t(x);
  return 0;
}

// The name and optional line of set and clear; *interrupt for "-interrupt".
int getBreakpointArguments(EngineContext* ctx, int nargin, char* name, int* nameLength,
                           int32_t* line, bool* interrupt) {
  if (nargin > 2) return ErrorTooManyArgin;
  int st = getShortTextArgument(ctx, nargin - 1, name, DebuggerNameBytes, nameLength);
  *line = 0;
  if (!st && nargin == 2) st = getLineArgument(ctx, 0, line);
  if (st) return st;
  *interrupt = std::strcmp(name, InterruptWord) == 0;
  return *interrupt && nargin == 2 ? int(ErrorTooManyArgin) : 0;
}

// The innermost frame whose step word is set, or the base frame; -1 when
// there is no frame.
int32_t findSteppingFrame(EngineContext* ctx) {
  int32_t fi = ctx->frameIndex;
  while (fi >= 0) {
    const int32_t* f = frameAt(ctx, fi);
    if (f[FrameStepState] != 0 || f[FrameLink] <= 0) break;
    fi -= f[FrameLink];
  }
  return fi;
}

}  // namespace

int setBreakpointCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin < 1) return ErrorTooFewArgin;
  char name[DebuggerNameBytes];
  int length = 0;
  int32_t line = 0;
  bool interrupt = false;
  int st = getBreakpointArguments(ctx, nargin, name, &length, &line, &interrupt);
  if (st) return st;
  st = interrupt ? setDebugMode(ctx, true) : addBreakpoint(ctx, name, length, line);
  return st ? st : finishDebuggerCommand(ctx, nargin, nargout);
}

// A name alone removes its line-0 breakpoint only.
int clearBreakpointCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  int st = 0;
  if (nargin == 0) {
    st = removeBreakpoints(ctx, nullptr, 0, -1);
  } else {
    char name[DebuggerNameBytes];
    int length = 0;
    int32_t line = 0;
    bool interrupt = false;
    st = getBreakpointArguments(ctx, nargin, name, &length, &line, &interrupt);
    if (!st) st = interrupt ? setDebugMode(ctx, false) : removeBreakpoints(ctx, name, length, line);
  }
  return st ? st : finishDebuggerCommand(ctx, nargin, nargout);
}

int listBreakpointsCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin > 1) return ErrorTooManyArgin;
  int32_t only = -1;
  if (nargin == 1) {
    char name[DebuggerNameBytes];
    int length = 0;
    int st = getShortTextArgument(ctx, 0, name, sizeof name, &length);
    if (!st) st = findNamedFunction(ctx, name, length, &only);
    if (st) return st;
  } else if (isDebugMode(ctx)) {
    writeStreamText(ctx, 1, "Interrupt key enters debugging mode", -1);
    writeStreamNewline(ctx, 1);
  }
  for (int32_t i = 0; i < getBreakpointCount(ctx); i++) {
    int32_t function = -1, line = 0;
    if (!getBreakpoint(ctx, i, &function, &line) || (only >= 0 && function != only)) continue;
    char name[DebuggerNameBytes + 1];
    int length = formatDebuggerFunctionName(ctx, function, name, sizeof name);
    writeNameAndLine(ctx, name, length, line);
  }
  return finishDebuggerCommand(ctx, nargin, nargout);
}

int haltForDebugCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin > 0) return ErrorTooManyArgin;
  int st = finishDebuggerCommand(ctx, 0, nargout);
  if (st) return st;
  if (ctx->frameIndex >= 0) frameAt(ctx, ctx->frameIndex)[FrameStepState] = 2;
  return StatusDebugging;
}

// Resuming drops the frames above the suspended one with everything on them,
// so nothing is pushed for the call.
int continueCommand(EngineContext* ctx, int nargin, int, void*) {
  if (nargin > 0) return ErrorTooManyArgin;
  int st = resumeSuspendedFrame(ctx);
  if (st) return st;
  int32_t fi = findSteppingFrame(ctx);
  if (fi >= 0) frameAt(ctx, fi)[FrameStepState] = 0;
  return 0;
}

// The argument goes with the frames that resuming drops.
int stepCommand(EngineContext* ctx, int nargin, int, void*) {
  if (nargin > 1) return ErrorTooManyArgin;
  char mode = 's';
  if (nargin == 1) {
    char word[8];
    int length = 0;
    int st = getShortTextArgument(ctx, 0, word, sizeof word, &length);
    if (st) return st;
    if (std::strcmp(word, "in") == 0)
      mode = 'i';
    else if (std::strcmp(word, "out") == 0)
      mode = 'o';
    else
      return ErrorUnknownOption;
  }
  int st = resumeSuspendedFrame(ctx);
  if (st) return st;
  int32_t fi = findSteppingFrame(ctx);
  if (fi < 0) return 0;
  int32_t* frame = frameAt(ctx, fi);
  if (mode != 'o') {
    frame[FrameStepState] = mode == 'i' ? 3 : 2;
    return 0;
  }
  frame[FrameStepState] = 0;
  if (frame[FrameLink] < 0) return 0;
  int32_t before = previousFrameIndex(ctx, fi);
  if (before >= 0 && frameAt(ctx, before)[FrameFunction] >= 0)
    frameAt(ctx, before)[FrameStepState] = 2;
  return 0;
}

// Every frame above the base frame goes and the run stops.
int quitDebugCommand(EngineContext* ctx, int nargin, int, void*) {
  if (nargin > 0) return ErrorTooManyArgin;
  return unwindFramesToMark(ctx, 0);
}
