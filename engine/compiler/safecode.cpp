// Whether compiled code is harmless enough to run without a sandbox: every
// instruction up to the end of the unit is a literal, a constant or one of a
// few pure constructors and operators, and every built-in it calls is one
// of those core functions or a record of a safe section.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/frames.h"
#include "engine/core/tables.h"
#include "engine/vm/interp.h"

namespace {

// The safe opcodes, ended by OpcodeEndThread.
constexpr int16_t SafeOpcodes[] = {
    OpcodeNop,
    OpcodePushZero,
    OpcodePushOne,
    OpcodeI,
    OpcodePi,
    OpcodeGoldenratio,
    OpcodePushEmpty,
    OpcodeSingle,
    OpcodeInt8,
    OpcodeInt16,
    OpcodeInt32,
    OpcodeUint8,
    OpcodeUint16,
    OpcodeUint32,
    OpcodeInt64,
    OpcodeUint64,
    OpcodeVertcat,
    OpcodeHorzcat,
    OpcodeColon,
    OpcodeUminus,
    OpcodeCtranspose,
    OpcodeTranspose,
    OpcodePlus,
    OpcodeMinus,
    OpcodeTimes,
    OpcodeMtimes,
    OpcodeStr2fun,
    OpcodeMakeFunctionReference,
    OpcodeLogical,
    OpcodeEps,
    OpcodeInf,
    OpcodeNan,
    OpcodeTrue,
    OpcodeFalse,
    OpcodeMakeList,
    OpcodeJoin,  // a list literal of more than 1,024 values joins its parts
    OpcodePushSmallReal,
    OpcodePushSmallImaginary,
    OpcodePushInt8,
    OpcodePushInt16,
    OpcodePushInt32,
    OpcodePushUint8,
    OpcodePushUint16,
    OpcodePushUint32,
    OpcodePushInt64,
    OpcodePushUint64,
    OpcodeInline,
    OpcodeReshape,
    OpcodeCat,
    OpcodeZeros,
    OpcodeOnes,
    OpcodeEye,
    OpcodeDiag,
    OpcodeStruct,
    OpcodeStructarray,
    OpcodeStruct2cell,
    OpcodeCell2struct,
    OpcodeClass,
    OpcodePushReal,
    OpcodePushImaginary,
    OpcodePushSingle,
    OpcodePushSingleImaginary,
    OpcodePushByteString,
    OpcodePushWideString,
    OpcodePushByteData,
    OpcodeEnd,
    OpcodeLine,
    OpcodeEndThread,
};
static_assert(sizeof SafeOpcodes / sizeof SafeOpcodes[0] == 68);

bool isSafeOpcode(int32_t opcode) {
  for (const int16_t* p = SafeOpcodes; *p != OpcodeEndThread; p++)
    if (*p == opcode) return true;
  return false;
}

// A built-in record is trusted by its name (a whitelisted core function of
// that name) only when it also lies in a safe section: a restricted record
// that shadows a core function is not that function.
bool isSafeRecord(EngineContext* ctx, const BuiltinRecord* r) {
  if (r == nullptr || !isRecordInSafeSection(ctx, r)) return false;
  if (r->flags < 0) return true;
  for (const CoreFunctionRecord* f = CoreFunctionTable; f->name[0] != 0; f++)
    if (std::strncmp(f->name, r->name, sizeof f->name) == 0 && r->name[sizeof f->name - 1] == 0)
      return isSafeOpcode(int32_t(uint16_t(f->opcode)));
  return false;
}

// End of the area that holds the running code, in units.
const uint16_t* runningAreaEnd(EngineContext* ctx) {
  switch (ctx->runPosition.kind) {
    case CodeLocationCodeArea:
      return ctx->codeBase + ctx->codeUnitsUsed;
    case CodeLocationDataStack:
      return reinterpret_cast<const uint16_t*>(ctx->dataBase + ctx->dataUsed);
    default:
      return nullptr;
  }
}

}  // namespace

bool isCompiledCodeSafe(EngineContext* ctx) {
  const uint16_t* pc = getProgramCounterPointer(ctx);
  const uint16_t* end = runningAreaEnd(ctx);
  if (pc == nullptr || end == nullptr) return false;
  while (pc < end && *pc != OpcodeEnd) {
    int32_t opcode = *pc;
    bool safe = opcode < BuiltinOpcodeBase
                    ? isSafeOpcode(opcode)
                    : isSafeRecord(ctx, getBuiltinRecordByIndex(ctx, opcode - BuiltinOpcodeBase));
    int32_t length = getInstructionLength(pc);
    if (!safe || length <= 0 || length > end - pc) return false;
    pc += length;
  }
  if (pc >= end) return false;
  ctx->runPosition.nestedRun = 1;
  return true;
}
