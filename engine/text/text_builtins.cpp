// str2obj and split.
#include "engine/text/text_builtins.h"

#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/strfun_internal.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"

namespace {

// Runs the compiled expression to its end as a nested run.
int runNested(EngineContext* ctx) {
  clearErrorState(ctx);
  int st = 0;
  do {
    st = executeBytecode(ctx, 0);
  } while (st == StatusSuspended);
  return st;
}

// A refusal of the text: what the compiler reported on the way is not the
// error.
int refuse(EngineContext* ctx, int status) {
  storePendingError(ctx, 0, nullptr, 0, false);
  clearErrorState(ctx);
  return status;
}

// The next piece of t from *p at separator s: false when no piece is left.
bool nextPiece(const CharSpan& t, const CharSpan& s, int* p, int* start, int* length) {
  while (*p < t.count) {
    int q = *p;
    while (q + s.count <= t.count && !unitsEqual(t.units + q, s.units, s.count, false)) q++;
    if (q + s.count > t.count) q = t.count;  // no further separator
    *start = *p;
    *length = q - *p;
    *p = q < t.count ? q + s.count : t.count;
    if (*length > 0) return true;
  }
  return false;
}

}  // namespace

int str2obj(EngineContext* ctx, int nargin, int nargout, void*) {
  const uint8_t* units = nullptr;
  int count = 0;
  if (nargin != 1 || getCharArrayUnits(ctx, 0, &units, &count) != StatusOk) return ErrorWrongType;
  if (nargout < 1) nargout = 1;
  // The text, narrowed to bytes, waits at the far end of the data stack
  // while it is compiled: the argument stays as it was for a retry.
  const int32_t cells = cellsForBytes(count);
  if (int64_t(ctx->dataUsed) + cells >= ctx->dataCapacity) return ErrorDataOverflow;
  auto* text = reinterpret_cast<char*>(ctx->dataBase + (ctx->dataCapacity - cells));
  for (int i = 0; i < count; i++) text[i] = char(units[2 * i]);  // low byte, little-endian
  const RunPosition position = ctx->runPosition;
  const uint8_t running = ctx->running;
  int32_t mark = 0;
  getStackMark(ctx, &mark);
  int32_t results = 0;
  ctx->dataCapacity -= cells;
  int st = compileExpressionText(ctx, text, count, &results);
  ctx->dataCapacity += cells;
  if (st != 0) {
    // The compiler left no frame; the run goes on (or is run again after
    // growth) from this call.
    ctx->runPosition = position;
    ctx->running = running;
    // A call for a value of a function that gives none is refused by the
    // compiler already; such a call would not pass the safety check either.
    return st == CompileErrorIncorrectNargout ? refuse(ctx, ErrorBadArgument) : st;
  }
  if (results != nargout || !isCompiledCodeSafe(ctx)) {
    discardEvaluationFrame(ctx);
    ctx->runPosition = position;
    if (results > nargout) return refuse(ctx, ErrorTooFewArgout);
    return refuse(ctx, results < nargout ? ErrorTooManyArgout : ErrorBadArgument);
  }
  // Text parsed as data is untrusted wherever it comes from: the methods
  // it reaches run sandboxed, as the safe evaluation of the kernel runs.
  setCurrentFrameSandboxed(ctx);
  st = runNested(ctx);
  if (st != 0) {
    // A failed run does not return through its frame.
    if (st != StatusDebugging) unwindFramesToMark(ctx, mark);
    ctx->runPosition = position;
    ctx->running = running;
    return st;
  }
  ctx->runPosition = position;
  ctx->running = running;
  dropValuesBelowTop(ctx, results, 1);
  reverseTopValues(ctx, results);
  return StatusOk;
}

int split(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 2) return ErrorWrongType;
  int st = checkArgumentSignature(ctx, 2, "SS");
  if (st) return st;
  CharSpan t, s;
  st = readCharSpan(ctx, 1, &t);
  if (st == 0) st = readCharSpan(ctx, 0, &s);
  if (st) return ErrorWrongType;
  // An empty separator would be found at every place without advancing.
  if (s.count == 0) return ErrorBadArgument;
  int pieces = 0;
  for (int p = 0, start = 0, length = 0; nextPiece(t, s, &p, &start, &length);) {
    uint16_t* out = nullptr;
    st = pushCharRow(ctx, length, &out);
    if (st) break;
    std::memcpy(out, t.units + start, 2 * size_t(length));
    pieces++;
  }
  if (st == 0) st = buildListOrStruct(ctx, pieces, false, nullptr, 0);
  if (st) {
    popValues(ctx, pieces);
    return st;
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}
