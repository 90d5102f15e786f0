// Built-in dispatch and the run position: calling built-in records by opcode
// or by function pointer with the right data word and extension type, and
// converting the run position's byte offset to and from a pointer.
#include <cstring>

#include "engine/core/frames.h"
#include "engine/core/readonly_code.h"
#include "engine/core/references.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/borrowed_operands.h"
#include "engine/vm/indexing.h"
#include "engine/vm/interp.h"
#include "engine/vm/interp_internal.h"

// Base of the area a CodeLocationKind names; null for kinds without one.
static uint8_t* runPositionBase(EngineContext* ctx, int32_t kind) {
  switch (kind) {
    case CodeLocationCodeArea:
      return reinterpret_cast<uint8_t*>(ctx->codeBase);
    case CodeLocationDataStack:
      return reinterpret_cast<uint8_t*>(ctx->dataBase);
    case CodeLocationHeap:
      return reinterpret_cast<uint8_t*>(ctx->heapBase);
    case CodeLocationReadOnly:
      // Precompiled units in the program's read-only data.
      return reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(readOnlyCodeBase()));
    default:
      // 0, 2, 6 and others have no base.
      return nullptr;
  }
}

const uint16_t* getProgramCounterPointer(EngineContext* ctx) {
  uint8_t* base = runPositionBase(ctx, ctx->runPosition.kind);
  if (base == nullptr) return nullptr;
  return reinterpret_cast<const uint16_t*>(base + ctx->runPosition.pc);
}

int32_t programCounterOffset(EngineContext* ctx, const uint16_t* p) {
  uint8_t* base = runPositionBase(ctx, ctx->runPosition.kind);
  if (base == nullptr) return -1;
  return int32_t(reinterpret_cast<const uint8_t*>(p) - base);
}

void setProgramCounterPointer(EngineContext* ctx, const uint16_t* p) {
  uint8_t* base = runPositionBase(ctx, ctx->runPosition.kind);
  if (base == nullptr) return;
  ctx->runPosition.pc = int32_t(reinterpret_cast<const uint8_t*>(p) - base);
}

void saveProgramCounter(EngineContext* ctx, const uint16_t* p) { setProgramCounterPointer(ctx, p); }

int countNonColonIndices(int32_t count, int32_t colonMask) {
  int32_t colons = 0;
  for (int32_t k = 0; k < count && k < 32; k++) colons += (uint32_t(colonMask) >> k) & 1u;
  return count - colons;
}

// The record of global index `index` and its table position, or null.
static const BuiltinRecord* findRecordByIndex(EngineContext* ctx, int32_t index, int32_t* table) {
  if (index < 0) return nullptr;
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    if (index < e.count) {
      *table = t;
      return e.records + index;
    }
    index -= e.count;
  }
  return nullptr;
}

static bool isCallableName(const char* name) {
  char c = name[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Generic-function hooks take the call in a wider form.
// (context, name, length, library, kind, nargin, nargout, data): kind 1 at
// run time, with no name.
using GenericFunctionHookFn = int (*)(EngineContext* ctx, const char* name, int length, int library,
                                      int kind, int nargin, int nargout, void* data);

int runBuiltinInstruction(EngineContext* ctx, const uint16_t* pc, int32_t opcode) {
  if (opcode < BuiltinOpcodeBase || ctx->tableCount == 0) return ErrorNotSupported;
  int32_t table = 0;
  const BuiltinRecord* r = findRecordByIndex(ctx, opcode - BuiltinOpcodeBase, &table);
  if (r == nullptr) return ErrorNotSupported;
  int32_t nargin = int16_t(pc[0]), nargout = int16_t(pc[1]);
  if (int st = checkBuiltinCallRoom(ctx)) return st;
  // A variable passed borrowed to a record that no longer takes it so (the
  // tables changed since the code was made) becomes a copy first.
  if (nargin >= 1 && isValidPosition(ctx, nargin - 1) && isReferenceAt(ctx, nargin - 1) &&
      !takesBorrowedArgument(r))
    if (int st = resolveReferenceBelow(ctx, nargin - 1)) return st;
  if (currentFrameWord(ctx, FrameSandboxed, 0) != 0 && !isRecordInSafeSection(ctx, r))
    return ErrorSecurityViolation;
  // A method of an extension class is reached only through the type of its
  // arguments (the error path dispatches on them).
  if (r->flags > 0) return ErrorWrongType;
  if (nargin > 0 && !areValuesAboveFrame(ctx, nargin)) return ErrorIllegal;
  saveProgramCounter(ctx, pc + 2);
  ctx->runningExtensionType = computeExtensionTypeId(table, r->flags);
  void* data = getBuiltinRecordData(ctx, r);
  if (isCallableName(r->name)) {
    if (r->function == nullptr) return ErrorNotSupported;
    // `y = fft(x)`: the result may be made straight in y's block.
    if (nargout == 1 && pc[2] == OpcodeStoreVariable)
      if (const ResultIntoVariableFn into = resultIntoVariableOf(r))
        if (int32_t* word = storedSlotWord(ctx, pc + 2)) return into(ctx, nargin, data, word);
    return reinterpret_cast<BuiltinFn>(r->function)(ctx, nargin, nargout, data);
  }
  if (std::strcmp(r->name, HookKindGenericFunction) == 0 && r->function != nullptr)
    return reinterpret_cast<GenericFunctionHookFn>(r->function)(ctx, nullptr, 0, 0, 1, nargin,
                                                                nargout, data);
  return ErrorIllegal;
}

int callBuiltinByOpcode(EngineContext* ctx, int32_t opcode, int32_t nargin, int32_t nargout) {
  int32_t table = 0;
  int32_t index = int32_t(uint16_t(opcode)) - BuiltinOpcodeBase;
  const BuiltinRecord* r = findRecordByIndex(ctx, index, &table);
  if (r == nullptr || r->function == nullptr) return ErrorIllegal;
  ctx->runningExtensionType = computeExtensionTypeId(table, r->flags);
  return reinterpret_cast<BuiltinFn>(r->function)(ctx, nargin, nargout,
                                                  getBuiltinRecordData(ctx, r));
}

int callBuiltinFunction(EngineContext* ctx, void* function, int32_t nargin, int32_t nargout) {
  if (function == nullptr) return ErrorIllegal;
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    for (int32_t i = 0; i < e.count; i++) {
      const BuiltinRecord* r = e.records + i;
      if (r->function != function) continue;
      ctx->runningExtensionType = computeExtensionTypeId(t, r->flags);
      return reinterpret_cast<BuiltinFn>(function)(ctx, nargin, nargout,
                                                   getBuiltinRecordData(ctx, r));
    }
  }
  return reinterpret_cast<BuiltinFn>(function)(ctx, nargin, nargout, ctx->defaultHookUserData);
}
