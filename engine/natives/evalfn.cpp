// eval and fun2str. eval keeps its text at the far end of the data stack
// while it compiles: the compiler uses the free space above the values, so
// the text is fenced off by lowering the capacity until compiling is done.
#include "engine/natives/evalfn.h"

#include <cstring>

#include "engine/compiler/callbyname.h"
#include "engine/compiler/entry.h"
#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"

namespace {

// The argument as it lay on the stack, kept at the far end of the data
// stack during compiling so that a failure can put it back.
struct SavedArgument {
  int32_t flags, cells, info;
};

void restoreArgument(EngineContext* ctx, const SavedArgument& a, int32_t descTop) {
  if (ctx->descTop != descTop || !hasDescriptorRoom(ctx)) return;
  if (int64_t(ctx->dataUsed) + a.cells >= ctx->dataCapacity) return;
  uint64_t* saved = ctx->dataBase + (ctx->dataCapacity - a.cells);
  std::memmove(ctx->dataBase + ctx->dataUsed, saved, 8 * size_t(a.cells));
  commitPush(ctx, a.flags, a.cells, a.info);
}

}  // namespace

int eval(EngineContext* ctx, int libraryScope, int nargout) {
  if (3 > ctx->descTop) return ErrorIllegal;
  if (!isCharValue(ctx, 0)) return ErrorWrongType;
  SavedArgument argument{valueFlags(ctx, 0), valueCells(ctx, 0), valueInfo(ctx, 0)};
  // The conversion rewrites its value: work on a copy so that a failure
  // leaves the argument as it was.
  int st = copyValuesToTop(ctx, 0, 1);
  if (st != 0) return st;
  uint8_t* bytes = nullptr;
  int count = 0;
  st = getHostCharsetString(ctx, 0, false, &bytes, &count);
  if (st != 0) {
    popValues(ctx, 1);
    return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  }
  // Room at the far end for the text and, below it, the argument's cells.
  int32_t textCells = cellsForBytes(count);
  int32_t fenced = textCells + argument.cells;
  int32_t argumentEnd = ctx->dataUsed - valueCells(ctx, 0);
  if (int64_t(argumentEnd) + fenced >= ctx->dataCapacity) {
    popValues(ctx, 1);
    return ErrorDataOverflow;
  }
  // The copy lies below the text's place; memmove copes with an overlap.
  auto* text = reinterpret_cast<char*>(ctx->dataBase + (ctx->dataCapacity - textCells));
  std::memmove(text, bytes, size_t(count));
  popValues(ctx, 1);
  uint64_t* savedCells = ctx->dataBase + (ctx->dataCapacity - fenced);
  std::memmove(savedCells, dataAt(ctx, 0), 8 * size_t(argument.cells));
  popValues(ctx, 1);
  int32_t below = ctx->descTop;
  if (nargout < 0) {
    st = pushVoidValue(ctx);
    nargout = 0;
  }
  int32_t mark = ctx->descTop;
  ctx->dataCapacity -= fenced;
  if (st == 0)
    st = compileAndRunText(ctx, text, count, nargout, false, false, libraryScope, false, false,
                           true, false, false, true);
  ctx->dataCapacity += fenced;
  if (st != 0) {
    if (ctx->descTop == mark && mark != below) popValues(ctx, 1);
    // Put the argument back where the text's cells no longer matter.
    ctx->dataCapacity -= textCells;
    restoreArgument(ctx, argument, below);
    ctx->dataCapacity += textCells;
  }
  return st;
}

int fun2str(EngineContext* ctx) {
  int kind = 0;
  int byteSize = 0;
  void* data = nullptr;
  if (getTypedBlock(ctx, 0, &kind, &byteSize, &data) != 0) return ErrorWrongType;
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
