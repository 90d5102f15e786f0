// compileUnit: the compile driver.
#include "engine/compiler/compile.h"

#include <cstring>

#include "engine/compiler/compile_emit.h"
#include "engine/compiler/split.h"
#include "engine/vm/functable.h"

namespace {

// Free 32-bit words of the data stack, where pass 1 writes its records.
int32_t* recordArea(EngineContext* ctx, int32_t* words) {
  int64_t free = int64_t(ctx->dataCapacity) - ctx->dataUsed;
  // A stack filled past its capacity, or one not yet allocated, counts as having no room, so pass
  // 1 gets a capacity of 0.
  if (free < 0 || ctx->dataBase == nullptr) free = 0;
  // Each stack slot holds two int32 words, so the cap keeps the doubled count within an int32: 2 x
  // 0x3FFFFFFF = 0x7FFFFFFE.
  if (free > 0x3FFFFFFF) free = 0x3FFFFFFF;
  *words = int32_t(2 * free);
  return reinterpret_cast<int32_t*>(ctx->dataBase + ctx->dataUsed);
}

// Free int32 words of the descriptor stack, for pass 2's block stack.
int32_t* blockArea(EngineContext* ctx, int32_t* words) {
  int64_t free = int64_t(ctx->descCapacity) - ctx->descTop;
  if (free < 0 || ctx->descBase == nullptr) free = 0;
  *words = int32_t(free);
  return ctx->descBase + ctx->descTop;
}

// Removes the name table: the code moves down over it.
void dropNameTable(uint16_t* buffer, int32_t* unitLength) {
  if ((buffer[UnitWordFlags] & UnitFlagNoNameTable) != 0) return;
  int32_t variables = int16_t(buffer[UnitWordVariableCount]);
  // With no variables there is no table to move over; setting the flag is enough.
  if (variables <= 0) {
    buffer[UnitWordFlags] = uint16_t(buffer[UnitWordFlags] | UnitFlagNoNameTable);
    return;
  }
  // Measured while the flag is still clear, so the length includes the table that is about to go.
  int32_t headerLength = getCompiledUnitHeaderLength(buffer);
  // A name takes 32 bytes, which is 16 units: with 3 variables the code moves down by 48 units and
  // the unit gets 48 shorter. The ranges overlap when the code is longer than the table, hence
  // memmove.
  int32_t tableUnits = 16 * variables;
  int32_t codeUnits = *unitLength - headerLength;
  if (codeUnits > 0)
    std::memmove(buffer + headerLength - tableUnits, buffer + headerLength, 2 * size_t(codeUnits));
  buffer[UnitWordFlags] = uint16_t(buffer[UnitWordFlags] | UnitFlagNoNameTable);
  *unitLength -= tableUnits;
}

}  // namespace

// Three unit shapes pass through here: eval text has no header and takes its variable names from
// the caller, an inline expression gets a fixed header written here, and the rest get header and
// name table from pass 1. An early return leaves whatever was already written in the buffer.
int compileUnit(EngineContext* ctx, const char* text, int32_t length, CodeSink sink,
                const UnitOptions& options) {
  uint16_t* buffer = sink.code;
  int32_t capacity = sink.capacity;
  int32_t* unitLength = sink.length;
  int32_t library = options.library;
  char* names = options.names;
  int32_t* variableCount = options.variableCount;
  int32_t unitKind = options.unitKind;
  int32_t line = options.line;
  int32_t nargout = options.nargout;
  ctx->errorIdentifier[0] = 0;
  if (text == nullptr) length = 0;
  if (length < 0 || buffer == nullptr || capacity < 0) return ErrorIllegal;
  capacity = limitCodeCapacity(ctx, buffer, capacity);
  bool isText = unitKind == UnitKindEvalText;
  bool isInlineExpression = unitKind == UnitKindInlineExpression;
  *unitLength = 0;
  if (isInlineExpression) {
    if (capacity < UnitHeaderWords) return 6;
    const uint16_t header[UnitHeaderWords] = {UnitFlagNoNameTable, 0, 0, uint16_t(nargout),
                                              uint16_t(line)};
    std::memcpy(buffer, header, sizeof header);
    *unitLength = UnitHeaderWords;
  }

  int32_t recordCapacity = 0;
  int32_t* records = recordArea(ctx, &recordCapacity);
  int32_t recordWords = 0;
  VariableNameIndex nameIndex;
  int32_t noVariables = 0;
  char* callerNames = isText ? names : nullptr;
  // Units other than eval text count into a local zero, so the caller's variable count stays
  // untouched.
  int32_t* callerCount = isText && variableCount != nullptr ? variableCount : &noVariables;
  int status = splitStatements(
      ctx, records, recordCapacity, &recordWords, text, length, options.stopAtNextHeader, buffer,
      capacity, unitLength, callerNames, callerCount, isText ? options.maxVariables : 0,
      !isText && !isInlineExpression, options.skipFunctionBodies, line, &nameIndex);
  if (status != 0) return status;

  bool hasHeader = !isText && !isInlineExpression;
  // Read only after pass 1, when the header is in place; eval text has no header, so its first
  // units must not be taken for flags.
  bool isDefine = !isText && (buffer[UnitWordFlags] & UnitFlagDefine) != 0;
  int32_t passVariables = 0;
  const char* passNames = nullptr;
  if (isText) {
    // Fetched after pass 1, which receives the count by pointer and can change it.
    passVariables = variableCount != nullptr ? *variableCount : 0;
    passNames = names;
  } else if (hasHeader) {
    passVariables = int16_t(buffer[UnitWordVariableCount]);
    passNames = getCompiledUnitNameTable(buffer);
  }
  int32_t blockCapacity = 0;
  int32_t* blocks = blockArea(ctx, &blockCapacity);
  status = generateStatementCode(ctx, records, recordWords, {buffer, capacity, unitLength},
                                 {.library = library,
                                  .blockStack = blocks,
                                  .blockCapacity = blockCapacity,
                                  .unitKind = unitKind,
                                  .isDefine = isDefine,
                                  .nargout = isDefine ? 1 : nargout,
                                  .expressionCount = options.expressionCount,
                                  .variableNames = passNames,
                                  .variableCount = passVariables,
                                  .isInlineExpression = isInlineExpression,
                                  .assignAns = options.assignAns,
                                  .declareUnknownFunctions = options.declareUnknownFunctions,
                                  .nameIndex = &nameIndex});
  if (status != 0) return status;

  // Must wait for pass 2, whose variable names point into this table, and must precede the jump
  // pass, which finds the start of the code from the final header length.
  if (options.dropNames && !isText) dropNameTable(buffer, unitLength);
  if (ctx->optimizationLevel >= 2) {
    int32_t start = isText ? 0 : getCompiledUnitHeaderLength(buffer);
    if (start < *unitLength)
      threadJumps(buffer + start, *unitLength - start, ctx->optimizationLevel >= 3);
  }
  // Reached only on success; a failed compile returns earlier and leaves the error position as it
  // was set.
  ctx->errorFunction = -1;
  ctx->errorLine = 0;
  return 0;
}

void installCompileUnit() {
  // The whole hook set is read, changed in one field and written back, so the other hooks survive.
  FunctionCompilerHooks hooks = getFunctionCompilerHooks();
  hooks.compileUnit = compileUnit;
  setFunctionCompilerHooks(hooks);
}
