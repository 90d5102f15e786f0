// Debugger commands that list and trace: the call stack, a function's source
// with its markers, and the trace switch; and the pieces the commands share.
#include <cstring>

#include "engine/compiler/source_lines.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/interrupts.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/debug/debugger.h"
#include "engine/debug/debugger_internal.h"
#include "engine/debug/debugging.h"
#include "engine/text/numformat.h"
#include "engine/text/streams.h"
#include "engine/vm/functable.h"

int formatDebuggerFunctionName(EngineContext* ctx, int32_t function, char* buffer, int capacity) {
  int32_t position = 0;
  if (function == -2) {
    std::strncpy(buffer, "(inline)", size_t(capacity));
    buffer[capacity - 1] = 0;
    return int(std::strlen(buffer));
  }
  formatQualifiedFunctionName(ctx, function, buffer, capacity, &position);
  return position;
}

void writeNameAndLine(EngineContext* ctx, const char* name, int length, int32_t line) {
  char text[DebuggerNameBytes + 16];
  int position = 0;
  if (length > DebuggerNameBytes) length = DebuggerNameBytes;
  std::memcpy(text, name, size_t(length));
  position = length;
  text[position++] = ';';
  formatInt32Decimal(text, &position, line, false, 0, false, false, false, 1, int(sizeof text));
  writeStreamText(ctx, 1, text, position);
  writeStreamNewline(ctx, 1);
}

int finishDebuggerCommand(EngineContext* ctx, int nargin, int nargout) {
  popValues(ctx, nargin);
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

namespace {

// Where the listing of the call stack starts: the innermost frame, or the
// one before it when the innermost was entered from the host.
int32_t listingStartFrame(EngineContext* ctx) {
  int32_t fi = ctx->frameIndex;
  if (fi >= 0 && frameAt(ctx, fi)[FrameCallerKind] == 0) fi = previousFrameIndex(ctx, fi);
  return fi;
}

// One struct {name, line} for a frame, pushed.
int pushFrameStruct(EngineContext* ctx, const char* name, int length, int32_t line) {
  int st = pushByteString(ctx, length, name);
  if (!st) st = buildListOrStruct(ctx, 1, false, "name", 4);
  if (!st) st = pushRealScalar(ctx, line);
  if (!st) st = buildListOrStruct(ctx, 1, true, "line", 4);
  return st;
}

// The frames listed, innermost first: with `asStructs` one struct each on
// top of the stack (*count of them), else their lines written to fd 1.
int walkCallStack(EngineContext* ctx, bool all, bool asStructs, int* count) {
  *count = 0;
  for (int32_t fi = listingStartFrame(ctx); fi >= 0; fi = previousFrameIndex(ctx, fi)) {
    const int32_t* f = frameAt(ctx, fi);
    if (f[FrameLink] <= 0 || (!all && f[FrameCallerKind] == 0)) break;
    const int32_t function = f[FrameFunction], line = f[FrameLine];
    if (function < 0 && function != -2) continue;
    char name[DebuggerNameBytes + 1];
    int length = formatDebuggerFunctionName(ctx, function, name, sizeof name);
    if (!asStructs) {
      writeNameAndLine(ctx, name, length, line);
      continue;
    }
    int st = pushFrameStruct(ctx, name, length, line);
    if (st) return st;
    ++*count;
  }
  return 0;
}

// The place of the source listing that a line of the line number takes:
// the number right-aligned in 4 columns (wider past 9999).
void appendListingPrefix(char* text, int* position, bool current, bool breakpoint, int32_t line) {
  text[(*position)++] = current ? '>' : ' ';
  text[(*position)++] = breakpoint ? '#' : ' ';
  formatInt32Decimal(text, position, line, false, 4, false, false, false, 1, 32);
  text[(*position)++] = ' ';
}

bool hasBreakpointOn(EngineContext* ctx, int32_t function, int32_t line, bool firstListed) {
  for (int32_t i = 0; i < getBreakpointCount(ctx); i++) {
    int32_t f = -1, at = 0;
    if (getBreakpoint(ctx, i, &f, &at) && f == function && (at == line || (at == 0 && firstListed)))
      return true;
  }
  return false;
}

// The function the listing is of without a name, and its current line
// (-1 none): the innermost frame's, or the one before when the innermost
// runs no function.
int32_t framesFunction(EngineContext* ctx, int32_t* currentLine) {
  *currentLine = -1;
  int32_t fi = ctx->frameIndex;
  if (fi < 0) return -1;
  const int32_t* f = frameAt(ctx, fi);
  if (f[FrameFunction] >= 0) {
    *currentLine = f[FrameLine];
    return f[FrameFunction];
  }
  int32_t before = previousFrameIndex(ctx, fi);
  if (before < 0 || frameAt(ctx, before)[FrameFunction] < 0) return -1;
  *currentLine = frameAt(ctx, before)[FrameLine];
  return frameAt(ctx, before)[FrameFunction];
}

void writeSourceListing(EngineContext* ctx, const FunctionSource& source, int32_t function,
                        int32_t currentLine) {
  setStreamBuffering(ctx, 1, 1);
  int32_t line = source.firstLine;
  int32_t position = 0;
  do {
    char prefix[32];
    int length = 0;
    appendListingPrefix(prefix, &length, line == currentLine,
                        hasBreakpointOn(ctx, function, line, position == 0), line);
    writeStreamText(ctx, 1, prefix, length);
    int32_t end = sourceLineEnd(source, position);
    writeStreamText(ctx, 1, source.text + position, end - position);
    writeStreamNewline(ctx, 1);
    position = nextSourceLine(source, position);
    line++;
  } while (position < source.length && !pollUserInterrupt(ctx) &&
           !lineStartsFunction(ctx, source, position, true));
  setStreamBuffering(ctx, 1, 0);
}

}  // namespace

int listCallStackCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin > 1) return ErrorTooManyArgin;
  bool all = false;
  if (nargin == 1) {
    char word[8];
    int length = 0;
    int st = getShortTextArgument(ctx, 0, word, sizeof word, &length);
    if (st) return st;
    if (std::strcmp(word, "all") != 0) return ErrorUnknownOption;
    all = true;
  }
  const bool asStructs = nargout > 0;
  // Built above the argument, which goes last: a failure leaves the stack
  // as it was.
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  int count = 0;
  int st = walkCallStack(ctx, all, asStructs, &count);
  if (!st && asStructs) st = buildListOrStruct(ctx, count, false, nullptr, 0);
  if (!st && asStructs) st = convertStructListToStructArray(ctx);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  if (!asStructs) return finishDebuggerCommand(ctx, nargin, nargout);
  dropValuesBelowTop(ctx, 1, nargin);
  return 0;
}

int listSourceCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin > 1) return ErrorTooManyArgin;
  int32_t currentLine = -1;
  int32_t function = framesFunction(ctx, &currentLine);
  if (nargin == 1) {
    char name[DebuggerNameBytes];
    int length = 0;
    int32_t named = -1;
    int st = getShortTextArgument(ctx, 0, name, sizeof name, &length);
    if (!st) st = findNamedFunction(ctx, name, length, &named);
    if (st) return st;
    if (named != function) currentLine = -1;
    function = named;
  }
  if (function < 0) return finishDebuggerCommand(ctx, nargin, nargout);
  // The source lies in free space above the argument, which removing the
  // argument leaves where it is.
  FunctionSource source;
  int st = readFunctionSourceIntoFreeSpace(ctx, function, false, &source);
  if (st) return st;
  popValues(ctx, nargin);
  writeSourceListing(ctx, source, function, currentLine);
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

// trace([name,] on [, fd]): the switch is "on"/"off" in any case or a truth
// value; the descriptor is 2 unless the last of two or more arguments reads
// as an integer scalar.
int traceCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin < 1) return ErrorTooFewArgin;
  for (int p = 0; p < nargin; p++)
    if (isObjectValue(ctx, p)) return ErrorWrongType;
  int n = nargin;
  int32_t fd = 2;
  if (n > 1) {
    int st = getIntegerScalar(ctx, 0, false, &fd);
    if (st == 0) {
      n--;
    } else {
      if (n > 2) return st;
      fd = 2;
    }
  }
  if (n > 2) return ErrorTooManyArgin;
  const int at = nargin - n;  // the switch's position
  bool on = false;
  if (isCharValue(ctx, at)) {
    char word[8];
    int length = 0;
    getShortTextArgument(ctx, at, word, sizeof word, &length);
    for (int i = 0; i < length; i++)
      if (word[i] >= 'A' && word[i] <= 'Z') word[i] = char(word[i] - 'A' + 'a');
    if (std::strcmp(word, "on") == 0)
      on = true;
    else if (std::strcmp(word, "off") != 0)
      return ErrorUnknownOption;
  } else {
    int st = getLogicalScalar(ctx, at, &on);
    if (st) return st;
  }
  char name[DebuggerNameBytes];
  int length = 0;
  if (n == 2) {
    int st = getShortTextArgument(ctx, nargin - 1, name, sizeof name, &length);
    if (st) return st;
  }
  int st = setExecutionTrace(ctx, on, n == 2 ? name : nullptr, length, fd);
  return st ? st : finishDebuggerCommand(ctx, nargin, nargout);
}
