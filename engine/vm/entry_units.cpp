// The entry points for ready-made code and for expressions: a code fragment
// run in a frame of its own, expression text that the host evaluates once,
// and inline expressions kept as values.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/entry_internal.h"

namespace {

// Turns bytecode or expression text into something the engine can run next. A fragment or an
// expression gets a unit frame on the descriptor stack and its code on the data stack, and
// runPosition is pointed at that code; running it is left to the caller. An inline expression only
// becomes a typed block, without a frame. Both compiling routes lend the compiler half of the free
// data cells, keep what was written and give the rest back.
int32_t textLength(const char* text, int32_t length) {
  if (text == nullptr) return 0;
  return length < 0 ? int32_t(std::strlen(text)) : length;
}

bool hasFunctionReader(EngineContext* ctx) {
  return findBuiltinRecord(ctx, HookKindReadFunction, nullptr, 0, nullptr) != nullptr;
}

// Adds n undefined local slots to the innermost frame: everything above its
// header moves up.
void addFrameSlots(EngineContext* ctx, int32_t n) {
  int32_t fi = ctx->frameIndex;
  int32_t* d = ctx->descBase;
  int32_t from = fi + FrameHeaderWords;
  std::memmove(d + from + n, d + from, 4 * size_t(ctx->descTop - from));
  for (int32_t i = 0; i < n; i++) d[from + i] = -1;
  d[fi + FrameSlotCount] += n;
  ctx->descTop += n;
}

// Leaves the innermost unit frame without results.
void discardFrame(EngineContext* ctx) {
  frameAt(ctx, ctx->frameIndex)[FrameRequested] = 0;
  leaveUnitFrame(ctx);
}

}  // namespace

// Asks for the frame header, the extra slots and the three words of the code's descriptor, then
// for the code in 8-byte cells, end opcode included. A count of 4 gives 5 units, 10 bytes, so 2
// cells. The sums are 64-bit so that a large count or slot number cannot wrap.
int checkCodeFragmentRoom(EngineContext* ctx, int32_t count, int32_t extraSlots) {
  if (int64_t(ctx->descTop) + FrameHeaderWords + extraSlots + 3 > ctx->descCapacity)
    return ErrorStackOverflow;
  return hasDataRoom(ctx, (2 * (int64_t(count) + 1) + 7) / 8) ? 0 : ErrorDataOverflow;
}

int runCodeFragment(EngineContext* ctx, const uint16_t* code, int32_t count, int32_t nargin,
                    int32_t nargout, int32_t extraSlots, int32_t libraryScope,
                    bool saveRunPosition) {
  if ((code == nullptr && count > 0) || count < 0 || nargin < 0 || extraSlots < 0)
    return ErrorIllegal;
  if (3 * int64_t(nargin) > ctx->descTop) return ErrorIllegal;
  const int32_t units = count + 1;
  // Room is checked before anything moves, so a retry finds the inputs as
  // they were.
  int st = checkCodeFragmentRoom(ctx, count, extraSlots);
  if (st) return st;
  RunPosition caller = ctx->runPosition;
  st = enterFunctionFrame(ctx, saveRunPosition ? &caller : nullptr, nullptr, libraryScope, 0,
                          nargout < 0 ? 1 : nargout, nargin, 0, 0, 0);
  if (st) return st;
  if (extraSlots > 0) addFrameSlots(ctx, extraSlots);
  // The units are written to the free cells at dataUsed first and claimed by pushCodeValue after;
  // memmove allows for a source that overlaps them.
  auto* buffer = reinterpret_cast<uint16_t*>(ctx->dataBase + ctx->dataUsed);
  if (count > 0) std::memmove(buffer, code, 2 * size_t(count));
  buffer[count] = OpcodeEnd;
  st = pushCodeValue(ctx, ctx->dataUsed, units);
  if (st) return st;
  rotateTopValues(ctx, nargin + 1, nargin);  // the code goes under the inputs
  // Looked up after the rotation, when the code sits below the inputs: a, b, code has become code,
  // a, b for two of them. The run position is a byte offset from dataBase.
  auto* at = reinterpret_cast<uint8_t*>(dataAt(ctx, nargin));
  ctx->runPosition = RunPosition{CodeLocationDataStack, 0,
                                 int32_t(at - reinterpret_cast<uint8_t*>(ctx->dataBase))};
  ctx->errorLine = 0;
  ctx->errorFunction = -1;
  return 0;
}

int compileExpressionText(EngineContext* ctx, const char* text, int32_t length, int32_t* results) {
  length = textLength(text, length);
  int32_t fi = findVariableFrame(ctx);
  char* names = fi >= 0 ? const_cast<char*>(frameNameTable(ctx, fi)) : nullptr;
  int32_t count = names != nullptr ? frameAt(ctx, fi)[FrameSlotCount] : 0;
  if (int64_t(ctx->descCapacity) - ctx->descTop <= int64_t(length) + FrameHeaderWords)
    return ErrorStackOverflow;
  if ((ctx->dataCapacity - ctx->dataUsed) / 2 < 1) return ErrorDataOverflow;
  // A refused text leaves the caller where it was: a built-in that compiles
  // text is run again after growth from its own instruction.
  const RunPosition caller = ctx->runPosition;
  int st = enterFunctionFrame(ctx, nullptr, nullptr, 0, 0, 1, 0, 0, 0, 0);
  if (st) return st;
  int32_t start = ctx->dataUsed;
  // Half of the free cells go to the code and the rest stays free above dataUsed while compiling.
  // With 100 free cells, 50 are reserved: 200 units, of which 199 may be filled.
  int32_t reserved = (ctx->dataCapacity - start) / 2;
  ctx->dataUsed = start + reserved;
  ctx->runPosition = RunPosition{CodeLocationDataStack, 0, 8 * start};
  ctx->errorFunction = -1;
  auto* code = reinterpret_cast<uint16_t*>(ctx->dataBase + start);
  int32_t units = 0, found = 0;
  st = compileUnit(ctx, text, length, {code, 4 * reserved - 1, &units},
                   {.names = names,
                    .variableCount = &count,
                    .unitKind = UnitKindEvalText,
                    .nargout = 1,
                    .expressionCount = &found,
                    .declareUnknownFunctions = hasFunctionReader(ctx)});
  // The reservation is dropped first so that pushCodeValue starts at the code and claims just the
  // units written.
  ctx->dataUsed = start;
  if (st == 0) st = pushCodeValue(ctx, start, units);
  if (st) {
    ctx->errorLine = 0;
    ctx->errorFunction = -1;
    discardFrame(ctx);
    ctx->runPosition = caller;
    return bufferOverflowStatus(ctx, st);
  }
  // The frame asks for as many results as the text has expressions, a number known only after
  // compiling; until then it was entered with 1.
  frameAt(ctx, ctx->frameIndex)[FrameRequested] = found;
  if (results != nullptr) *results = found;
  return 0;
}

int compileInlineExpression(EngineContext* ctx, const char* text, int32_t length,
                            int32_t libraryScope, int32_t nargout, int32_t firstLine) {
  length = textLength(text, length);
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  int32_t cells = (ctx->dataCapacity - ctx->dataUsed) / 2;
  if (cells < 1) return ErrorDataOverflow;
  void* data = nullptr;
  int st = pushTypedBlock(ctx, BlockKindInlineFunction, 8 * cells, &data);
  if (st) return st;
  auto* words = static_cast<uint16_t*>(data);
  int32_t capacity = 4 * cells - 1;  // after the length word
  int32_t units = 0, noVariables = 0;
  ctx->errorFunction = -2;
  st = compileUnit(ctx, text, length, {words + 1, capacity, &units},
                   {.library = libraryScope,
                    .variableCount = &noVariables,
                    .unitKind = UnitKindInlineExpression,
                    .line = firstLine > 0 ? firstLine : 1,
                    .nargout = nargout});
  if (st == 0 && units + 2 > 4 * cells) st = ErrorDataOverflow;  // no room for the text length
  if (st == 0 && units > INT16_MAX) st = ErrorIllegal;           // the length word is 16-bit
  if (st) {
    popValues(ctx, 1);
    return bufferOverflowStatus(ctx, st);
  }
  words[0] = uint16_t(units);
  words[units + 1] = 0;
  // Length word, code and the zero text length make units + 2 units, rounded up to cells: 5 units
  // of code give 14 bytes and 2 cells, and the 2 bytes left over are zeroed.
  int32_t used = (2 * (units + 2) + 7) / 8;
  auto* bytes = static_cast<uint8_t*>(data);
  std::memset(bytes + 2 * (units + 2), 0, 8 * size_t(used) - 2 * size_t(units + 2));
  descriptorAt(ctx, 0)[1] = used;
  // The block was pushed last, so its unused tail ends at dataUsed and can be handed back: with 50
  // cells taken and 2 used, 48 return.
  ctx->dataUsed -= cells - used;
  return 0;
}
