// eval and fun2str. eval keeps its text at the far end of the data stack
// while it compiles: the compiler uses the free space above the values, so
// the text is fenced off by lowering the capacity until compiling is done.
#include "engine/natives/evalfn.h"

#include <cstdio>
#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/locals.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/dump.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/entry_internal.h"

namespace {

// The arguments as they lay on the stack, kept at the far end of the data
// stack during compiling so that a failure can put them back.
struct SavedArguments {
  int n;
  ValueDescriptor values[2];  // deepest first
  int32_t cells;
};

// Puts the arguments back from below the text's place, when the stack is
// where it was without them.
void restoreArguments(EngineContext* ctx, const SavedArguments& a, int32_t base,
                      int32_t textCells) {
  if (ctx->descTop != base || ctx->descTop + 3 * (a.n + 1) > ctx->descCapacity) return;
  int64_t savedAt = int64_t(ctx->dataCapacity) - textCells - a.cells;
  if (int64_t(ctx->dataUsed) + a.cells >= int64_t(ctx->dataCapacity) - textCells) return;
  std::memmove(ctx->dataBase + ctx->dataUsed, ctx->dataBase + savedAt, 8 * size_t(a.cells));
  for (int i = 0; i < a.n; i++) {
    const ValueDescriptor& d = a.values[i];
    commitPush(ctx, d.flags, d.cellCount, d.info);
  }
}

bool isScalarStruct(EngineContext* ctx, int position) {
  return valueFlags(ctx, position) == ValueFlagContainer &&
         valueInfo(ctx, position) == ContainerKindStruct;
}

}  // namespace

namespace {

int runTextArgumentOnce(EngineContext* ctx, int n, int libraryScope, int nargout,
                        const TextArgumentRun& how) {
  if (n < 1 || n > 2 || 3 * n > ctx->descTop) return ErrorIllegal;
  if (!isCharValue(ctx, n - 1)) return ErrorWrongType;
  if (n == 2 && !isScalarStruct(ctx, 0)) return ErrorWrongType;
  SavedArguments saved{n, {}, 0};
  for (int i = 0; i < n; i++) {
    int p = n - 1 - i;
    saved.values[i] = ValueDescriptor{valueFlags(ctx, p), valueCells(ctx, p), valueInfo(ctx, p)};
    saved.cells += valueCells(ctx, p);
  }
  const int32_t base = ctx->descTop - 3 * n;
  const int32_t argumentsStart = dataCellIndexAt(ctx, n - 1);
  const int32_t argumentsEnd = ctx->dataUsed;
  // The conversion rewrites its value: work on a copy so that a failure
  // leaves the argument as it was.
  int st = copyValuesToTop(ctx, n - 1, 1);
  if (st != 0) return st;
  uint8_t* bytes = nullptr;
  int count = 0;
  st = getHostCharsetString(ctx, 0, false, &bytes, &count);
  if (st != 0) {
    popValues(ctx, 1);
    return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  }
  // Room at the far end for the text and, below it, the arguments' cells.
  int32_t textCells = cellsForBytes(count);
  int32_t fenced = textCells + saved.cells;
  if (int64_t(argumentsEnd) + fenced >= ctx->dataCapacity) {
    popValues(ctx, 1);
    return ErrorDataOverflow;
  }
  // The copy may lie below the text's place; memmove copes with an overlap.
  auto* text = reinterpret_cast<char*>(ctx->dataBase + (ctx->dataCapacity - textCells));
  std::memmove(text, bytes, size_t(count));
  popValues(ctx, 1);
  std::memmove(ctx->dataBase + (ctx->dataCapacity - fenced), ctx->dataBase + argumentsStart,
               8 * size_t(saved.cells));
  dropValuesBelowTop(ctx, n - 1, 1);
  if (nargout < 0) {
    // A statement: the call leaves a void value, below the struct of variables.
    st = pushVoidValue(ctx);
    if (st == 0) sinkTopValue(ctx, n);
    nargout = 0;
  }
  ctx->dataCapacity -= fenced;
  if (st == 0)
    st = compileAndRunText(ctx, text, count, how.collectVariables ? 1 : nargout,
                           how.variablesFromStruct, how.collectVariables, libraryScope,
                           how.newFrame, how.compilePending, how.readers, how.assignAns,
                           how.skipFunctionBodies, true);
  ctx->dataCapacity += fenced;
  if (st != 0) {
    // What is left of the void and the struct goes; the arguments come back.
    if (ctx->descTop > base && ctx->descTop <= base + 3 * n)
      popValues(ctx, (ctx->descTop - base) / 3);
    restoreArguments(ctx, saved, base, textCells);
  }
  return st;
}

}  // namespace

// Text run in the frame of a script may create more variables than the
// base frame has spare slots for: with the arguments back where they were,
// the base frame grows by a step and the text is compiled again.
int runTextArgument(EngineContext* ctx, int n, int libraryScope, int nargout,
                    const TextArgumentRun& how) {
  constexpr int32_t SlotStep = 16;
  for (;;) {
    int st = runTextArgumentOnce(ctx, n, libraryScope, nargout, how);
    if (st != CompileErrorVarTableOverflow || how.newFrame) return st;
    int grown = growOuterVariableTable(ctx, SlotStep);
    if (grown != 0) return grown == ErrorStackOverflow ? grown : st;
  }
}

namespace {

// A fault of the text's own syntax, which growth does not cure.
bool isTextSyntaxError(int st) {
  return st >= CompileErrorSyntax && st <= CompileErrorNameTooLong &&
         st != CompileErrorOutOfMemory && st != CompileErrorTooManyUserFun &&
         st != CompileErrorVarTableOverflow && st != CompileErrorExprTooLarge;
}

// A syntax error of the text that carries no message of its own is told
// with the line of the text, at the place of the call.
int reportTextSyntaxError(EngineContext* ctx, int st, const char* function) {
  const int textLine = ctx->errorLine > 0 ? ctx->errorLine : 1;
  const ErrorTableRow* row = findErrorTableRow(ctx, st, false);
  if (row == nullptr || row->message == nullptr) return st;
  char text[ErrorMessageCapacity];
  std::snprintf(text, sizeof text, "%s in line %d of the text of %s", row->message, textLine,
                function);
  setErrorLocation(ctx, st, 0);
  return reportErrorWithText(ctx, st, text);
}

}  // namespace

int natives::eval(EngineContext* ctx, int libraryScope, int nargout) {
  const int st = runTextArgument(ctx, 1, libraryScope, nargout,
                                 TextArgumentRun{false, false, false, true, true, false, false});
  if (isTextSyntaxError(st) && ctx->pendingErrorRecord <= 0)
    return reportTextSyntaxError(ctx, st, "eval");
  return st;
}

int natives::variables(EngineContext* ctx) { return dumpOrCollectVariables(ctx, -1, false, false); }

int natives::fun2str(EngineContext* ctx) {
  int kind = 0;
  int byteSize = 0;
  void* data = nullptr;
  if (getTypedBlock(ctx, 0, &kind, &byteSize, &data) != 0) return ErrorWrongType;
  // A value made by sandboxed code gives dumpvar's text, which keeps the
  // mark: the function wrapped in sandboxed(...), so that reading the text
  // back (str2fun, eval) never makes a value with full rights.
  if (isSandboxedFunctionValue(ctx, 0)) return replaceTopValueBySource(ctx);
  const char* text = nullptr;
  int32_t length = 0;
  if (kind == BlockKindFunctionReference) {
    text = getFunctionReferenceName(data, &length);
    if (length < 0 || 4 + int64_t(length) > byteSize) return ErrorWrongTypeInternal;
  } else if (kind == BlockKindInlineFunction) {
    // int16 n; n code units; int16 text length; the text.
    const auto* block = static_cast<const uint8_t*>(data);
    int16_t units = 0;
    int16_t n = 0;
    std::memcpy(&units, block, 2);
    int64_t at = 2 + 2 * int64_t(units);
    if (units < 0 || at + 2 > byteSize) return ErrorWrongTypeInternal;
    std::memcpy(&n, block + at, 2);
    if (n <= 0 || at + 2 + n > byteSize) return ErrorWrongTypeInternal;
    text = reinterpret_cast<const char*>(block + at + 2);
    length = n;
  } else {
    return ErrorWrongType;
  }
  // The row goes above the argument, then the argument is dropped below it.
  int32_t offset = int32_t(text - reinterpret_cast<const char*>(ctx->dataBase));
  uint16_t* units = nullptr;
  int st = pushCharRow(ctx, length, &units);
  if (st != 0) return st;
  const auto* source = reinterpret_cast<const uint8_t*>(ctx->dataBase) + offset;
  for (int32_t i = 0; i < length; i++) units[i] = source[i];
  dropValuesBelowTop(ctx, 1, 1);
  return 0;
}
