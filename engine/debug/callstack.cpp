// Writing the chain of callers to the error stream. Frames are walked from
// the caller of the failing frame outward; a frame entered from the host
// (caller kind 0) is the last one shown.
#include "engine/debug/callstack.h"

#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/names.h"
#include "engine/text/streams.h"
#include "engine/vm/functable.h"

namespace {

constexpr int32_t MaxFrameSteps = 1000000;
constexpr int LineCapacity = 160;

struct Line {
  char text[LineCapacity];
  int length = 0;
};

void append(Line& line, const char* bytes, int32_t length) {
  for (int32_t i = 0; i < length && line.length < LineCapacity; i++)
    line.text[line.length++] = bytes[i];
}

void appendText(Line& line, const char* text) {
  while (*text != 0 && line.length < LineCapacity) line.text[line.length++] = *text++;
}

// Decimal text of an int32 (line numbers and counts), exact at any size.
void appendInteger(Line& line, int32_t value) {
  char digits[12];
  int n = 0;
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) append(line, "-", 1);
  while (n > 0) append(line, &digits[--n], 1);
}

void writeLine(EngineContext* ctx, const Line& line) {
  writeStreamText(ctx, StreamFdError, line.text, line.length);
  writeStreamNewline(ctx, StreamFdError);
}

void writeRecursionCount(EngineContext* ctx, int32_t repeats) {
  Line line;
  appendInteger(line, repeats + 1);
  appendText(line, " recursive calls");
  writeLine(ctx, line);
}

// "lib/" or "lib/." when the function belongs to a library, "file>" when it
// is a local function of a function file.
void appendLibraryPart(EngineContext* ctx, Line& line, int32_t function) {
  char prefix[2 * FunctionNameMaxBytes + 4];
  int32_t length = 0;
  formatFunctionPrefix(ctx, function, prefix, int32_t(sizeof prefix), &length);
  append(line, prefix, length);
}

void writeFrameLine(EngineContext* ctx, const int32_t* frame, int32_t lineNumber) {
  int32_t function = frame[FrameFunction];
  Line line;
  appendText(line, "-> ");
  if (function == -2) {
    appendText(line, "(inline)");
  } else {
    if (isFunctionIndex(ctx, function)) appendLibraryPart(ctx, line, function);
    NameKey classKey = frame[FrameMethodClass];
    const char* bytes = nullptr;
    int length = 0;
    if (classKey < 0 && classKey >= ctx->namePoolSize &&
        getNameByKey(ctx, classKey, &bytes, &length) == 0) {
      append(line, bytes, length);
      appendText(line, "::");
    }
    int32_t nameLength = 0;
    if (getFunctionEntryName(ctx, function, &bytes, &nameLength) == 0)
      append(line, bytes, nameLength);
  }
  appendText(line, ";");
  appendInteger(line, lineNumber);
  writeLine(ctx, line);
}

// The place a frame shows in the trace: a function's or inline function's
// line. An anonymous function of one line stands on its caller's line, as
// its errors do: it is not shown when its caller, a function, is (the same
// place), and takes its caller's line otherwise (a script or evaluated text
// that the trace does not show). False for frames without a place.
// *function is the function whose line it is (-1: a script's).
bool framePlace(EngineContext* ctx, int32_t fi, int32_t* function, int32_t* line) {
  const int32_t* frame = frameAt(ctx, fi);
  *function = frame[FrameFunction];
  *line = frame[FrameLine];
  if (frame[FrameFunction] >= 0) return true;
  if (frame[FrameFunction] != -2) return false;
  if (frameHasOwnPlace(frame)) return true;
  int32_t caller = frame[FrameCallerKind] != 0 ? previousFrameIndex(ctx, fi) : -1;
  if (caller < 0) return true;
  const int32_t* callerFrame = frameAt(ctx, caller);
  if (callerFrame[FrameFunction] >= 0) return false;
  *function = callerFrame[FrameFunction];
  *line = callerFrame[FrameLine];
  return true;
}

bool isAnonymousFrame(const int32_t* frame) {
  return frame[FrameFunction] == -2 && !frameHasOwnPlace(frame);
}

}  // namespace

void printCallStackAfterError(EngineContext* ctx, int32_t code) {
  printEngineError(ctx, code, false);
  int32_t fi = ctx->frameIndex;
  if (fi < 0 || fi >= ctx->descTop) return;
  const int32_t* frame = frameAt(ctx, fi);
  if (frame[FrameLink] < 0 || frame[FrameCallerKind] == 0) return;
  const int32_t* previous = nullptr;
  int32_t previousLine = 0;
  int32_t repeats = 0;
  // An error inside an anonymous function is placed where it was called,
  // which the message names: the first frame at that place (the anonymous
  // function, or the function that called it) is not told again.
  bool anonymous = isAnonymousFrame(frame);
  bool first = true;
  for (int32_t steps = 0; steps < MaxFrameSteps; steps++) {
    fi = previousFrameIndex(ctx, fi);
    if (fi < 0) break;
    frame = frameAt(ctx, fi);
    // Frames of code outside functions (evaluated text, code fragments) have
    // no line: they end a run of repeats but are never one.
    int32_t line = 0, function = 0;
    bool shown = framePlace(ctx, fi, &function, &line);
    anonymous = anonymous || isAnonymousFrame(frame);
    if (shown && first) {
      first = false;
      if (anonymous && function == ctx->errorFunction && line == ctx->errorLine) shown = false;
    }
    bool same = shown && previous != nullptr && frame[FrameFunction] == previous[FrameFunction] &&
                line == previousLine;
    if (same) {
      repeats++;
    } else {
      if (repeats > 0) writeRecursionCount(ctx, repeats);
      repeats = 0;
      if (shown) writeFrameLine(ctx, frame, line);
    }
    previous = frame;
    previousLine = line;
    if (frame[FrameCallerKind] == 0) break;  // entered from the host
  }
  if (repeats > 0) writeRecursionCount(ctx, repeats);
}
