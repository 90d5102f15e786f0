// The dispatch table of the opcodes that only call one native function or
// engine service. Each row names the function and where its int arguments
// come from (the instruction's operands, the frame's library scope or a
// constant selector); an opcode without a row gives 1000 ("notSupported")
// until its native is installed here.
#include <array>

#include "engine/compiler/interp_internal.h"
#include "engine/compiler/opcodes.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/locals.h"
#include "engine/core/status.h"
#include "engine/natives/arith.h"

namespace {

enum NativeArgSource : uint8_t {
  ArgOperand0,
  ArgOperand1,
  ArgOperand2,
  ArgLibrary,   // library scope of the running frame
  ArgConstant,  // a selector fixed by the opcode
};

struct NativeArg {
  uint8_t source;
  int32_t value;
};

constexpr NativeArg operand(int i) { return {uint8_t(ArgOperand0 + i), 0}; }
constexpr NativeArg library() { return {ArgLibrary, 0}; }
constexpr NativeArg constant(int32_t v) { return {ArgConstant, v}; }

enum NativeFlags : uint8_t {
  // Entered with the run position past the instruction; on 0 the loop
  // continues from the run position (the service may have moved it).
  NativeReloadsPc = 1,
  // The conversions report 45; users see 46, which also lets the error path
  // try an overload.
  NativeWrongTypeIs46 = 2,
};

using Fn0 = int (*)(EngineContext*);
using Fn1 = int (*)(EngineContext*, int);
using Fn2 = int (*)(EngineContext*, int, int);
using Fn3 = int (*)(EngineContext*, int, int, int);
using Fn4 = int (*)(EngineContext*, int, int, int, int);
using Fn5 = int (*)(EngineContext*, int, int, int, int, int);

union NativeFunction {
  const void* none;
  Fn0 f0;
  Fn1 f1;
  Fn2 f2;
  Fn3 f3;
  Fn4 f4;
  Fn5 f5;
};

struct NativeOpcodeEntry {
  NativeFunction function{.none = nullptr};
  uint8_t argc = 0;
  uint8_t flags = 0;
  NativeArg args[5] = {};
};

constexpr NativeOpcodeEntry call(Fn0 f, uint8_t flags = 0) {
  return {{.f0 = f}, 0, flags, {}};
}
constexpr NativeOpcodeEntry call(Fn1 f, NativeArg a, uint8_t flags = 0) {
  return {{.f1 = f}, 1, flags, {a}};
}
constexpr NativeOpcodeEntry call(Fn2 f, NativeArg a, NativeArg b, uint8_t flags = 0) {
  return {{.f2 = f}, 2, flags, {a, b}};
}
constexpr NativeOpcodeEntry call(Fn3 f, NativeArg a, NativeArg b, NativeArg c,
                                 uint8_t flags = 0) {
  return {{.f3 = f}, 3, flags, {a, b, c}};
}
constexpr NativeOpcodeEntry call(Fn4 f, NativeArg a, NativeArg b, NativeArg c, NativeArg d,
                                 uint8_t flags = 0) {
  return {{.f4 = f}, 4, flags, {a, b, c, d}};
}
constexpr NativeOpcodeEntry call(Fn5 f, NativeArg a, NativeArg b, NativeArg c, NativeArg d,
                                 NativeArg e, uint8_t flags = 0) {
  return {{.f5 = f}, 5, flags, {a, b, c, d, e}};
}

struct NativeRow {
  int32_t opcode;
  NativeOpcodeEntry entry;
};

// Adapters for services whose parameters are not plain ints.
int callErrorOrWarning(EngineContext* ctx, int n, int isWarning) {
  return raiseUserErrorOrWarning(ctx, n, isWarning != 0);
}
int callLastError(EngineContext* ctx, int nargout, int kind) {
  return pushLastError(ctx, nargout, char(kind));
}
// nargin and nargout: operand 0 asks for the running function's count; 1
// asks for a named function's declared count, which needs the function
// lookup (not installed yet).
int callArgCount(EngineContext* ctx, int form, int wantNargout) {
  if (form == 0) return pushCurrentArgCount(ctx, wantNargout != 0);
  return ErrorNotSupported;
}

// The rows, by opcode. Later natives add their rows here.
constexpr NativeRow nativeRows[] = {
    {OpcodeNargin, call(callArgCount, operand(0), constant(0))},
    {OpcodeNargout, call(callArgCount, operand(0), constant(1))},
    {OpcodeUminus, call(uminus)},
    {OpcodeConj, call(conj)},
    {OpcodeIsdefined, call(isLocalVariableDefined, operand(0))},
    {OpcodePlus, call(applyElementwiseArithmetic, constant(ArithPlus))},
    {OpcodeMinus, call(applyElementwiseArithmetic, constant(ArithMinus))},
    {OpcodeTimes, call(applyElementwiseArithmetic, constant(ArithTimes))},
    {OpcodeRdivide, call(applyElementwiseArithmetic, constant(ArithRdivide))},
    {OpcodeLdivide, call(applyElementwiseArithmetic, constant(ArithLdivide))},
    {OpcodeRem, call(applyElementwiseArithmetic, constant(ArithRem))},
    {OpcodeMod, call(applyElementwiseArithmetic, constant(ArithMod))},
    {OpcodePower, call(applyElementwiseArithmetic, constant(ArithPower))},
    {OpcodeRealpow, call(applyElementwiseArithmetic, constant(ArithRealpow))},
    {OpcodeError, call(callErrorOrWarning, operand(0), constant(0))},
    {OpcodeWarning, call(callErrorOrWarning, operand(0), constant(1))},
    {OpcodeRethrow, call(rethrow)},
    {OpcodeLasterr, call(callLastError, operand(0), constant('l'))},
    {OpcodeLasterror, call(callLastError, constant(1), constant('L'))},
    {OpcodePushCaughtError, call(callLastError, constant(1), constant('M'))},
};

constexpr std::array<NativeOpcodeEntry, OpcodeCount> buildNativeTable() {
  std::array<NativeOpcodeEntry, OpcodeCount> table{};
  for (const NativeRow& row : nativeRows) table[size_t(row.opcode)] = row.entry;
  return table;
}

constexpr std::array<NativeOpcodeEntry, OpcodeCount> nativeOpcodeTable = buildNativeTable();

int argumentValue(EngineContext* ctx, const NativeArg& a, const uint16_t* pc) {
  if (a.source <= ArgOperand2) return int16_t(pc[a.source]);
  if (a.source == ArgLibrary) return currentLibraryScope(ctx);
  return a.value;
}

}  // namespace

int callNativeOpcode(EngineContext* ctx, int32_t opcode, const uint16_t* pc, bool* reload) {
  *reload = false;
  if (opcode < 0 || opcode >= OpcodeCount) return ErrorNotSupported;
  const NativeOpcodeEntry& e = nativeOpcodeTable[size_t(opcode)];
  if (e.function.none == nullptr) return ErrorNotSupported;
  int v[5];
  for (int i = 0; i < e.argc; i++) v[i] = argumentValue(ctx, e.args[i], pc);
  if (e.flags & NativeReloadsPc) {
    saveProgramCounter(ctx, pc - 1 + getInstructionLength(pc - 1));
    *reload = true;
  }
  int status;
  switch (e.argc) {
    case 0:
      status = e.function.f0(ctx);
      break;
    case 1:
      status = e.function.f1(ctx, v[0]);
      break;
    case 2:
      status = e.function.f2(ctx, v[0], v[1]);
      break;
    case 3:
      status = e.function.f3(ctx, v[0], v[1], v[2]);
      break;
    case 4:
      status = e.function.f4(ctx, v[0], v[1], v[2], v[3]);
      break;
    default:
      status = e.function.f5(ctx, v[0], v[1], v[2], v[3], v[4]);
      break;
  }
  if (status == ErrorWrongTypeInternal && (e.flags & NativeWrongTypeIs46)) status = ErrorWrongType;
  return status;
}
