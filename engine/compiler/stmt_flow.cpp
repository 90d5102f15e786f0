// break, continue, return, try and catch.
//
//   try A catch err, B, end
//       Try H, n; A; Try L, 0; Jump END; H: Try L, 0; PushCaughtError; Store err; B; END
//
// n is the number of values the blocks around the try keep on the value
// stack; L restores the handler of an enclosing try (0 removes it). Every
// OpcodeTry that must receive a try's handler is linked into that try's
// chain and patched when the handler's position is known.
#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/scan.h"
#include "engine/compiler/split.h"
#include "engine/compiler/stmt.h"

namespace {

bool isLoopBlock(int32_t kind) {
  return kind == ControlBlockWhile || kind == ControlBlockRepeat || kind == ControlBlockFor ||
         kind == ControlBlockParfor || kind == ControlBlockSpmd;
}

}  // namespace

int compileBreak(StatementPass* p, const int32_t* record) {
  bool isContinue = record[RecordWordKind] == StatementKindContinue;
  // Find the loop; the switch values on the way leave the stack first.
  bool leavesTry = false;
  int32_t loop = p->blockTop - ControlBlockWords;
  for (; loop >= 0; loop -= ControlBlockWords) {
    const int32_t* b = p->blocks + loop;
    int32_t kind = b[BlockWordKind];
    if (isLoopBlock(kind)) break;
    if (kind == ControlBlockTry && b[BlockWordChain] < 0) leavesTry = true;
    if (kind == ControlBlockSwitch) {
      int status = emitUnits(p, OpcodePop);
      if (status != 0) return status;
    }
  }
  if (loop < 0) return CompileErrorUnexpectedBreak;
  int32_t* b = p->blocks + loop;
  if (b[BlockWordKind] == ControlBlockParfor || b[BlockWordKind] == ControlBlockSpmd)
    return CompileErrorIllegalParBreak;
  if (leavesTry) {
    // The handler in force outside the loop comes back.
    int status = emitRestoreHandler(p, loop);
    if (status != 0) return status;
  }
  if (!isContinue) return emitLinkedJump(p, OpcodeJump, &b[BlockWordChain]);
  if (b[BlockWordKind] == ControlBlockRepeat)
    return emitLinkedJump(p, OpcodeJump, &b[BlockWordSecond]);
  int32_t operand = *p->length + 1;
  int status = emitUnits(p, OpcodeJump, 0);
  if (status != 0) return status;
  return patchBlockJump(p, b, operand, b[BlockWordPending]);
}

int compileReturn(StatementPass* p) {
  bool textUnit = p->unitKind == UnitKindEvalText || p->unitKind == UnitKindInlineExpression;
  return textUnit ? emitLinkedJump(p, OpcodeJump, &p->returnChain) : emitUnits(p, OpcodeReturn);
}

int compileTry(StatementPass* p, const int32_t* record) {
  if (int64_t(p->blockTop) + ControlBlockWords > p->blockCapacity)
    return CompileErrorTooManyNestedBlocks;
  // The operand ends this try's chain; it is patched at catch or end.
  int32_t operand = *p->length + 1;
  int status = emitUnits(p, OpcodeTry, 0, 0);
  if (status != 0) return status;
  return pushBlock(p, ControlBlockTry, record[RecordWordLine], operand, -1, 0);
}

int compileCatch(StatementPass* p, const int32_t* record) {
  int32_t* b = topBlock(p);
  if (b == nullptr || b[BlockWordKind] != ControlBlockTry || b[BlockWordChain] >= 0)
    return CompileErrorUnexpectedCatch;
  int32_t position = int32_t(b - p->blocks);
  // The end of the protected part puts the enclosing handler back...
  int status = emitRestoreHandler(p, position);
  // ...and jumps over the catch block.
  if (status == 0) status = emitLinkedJump(p, OpcodeJump, &b[BlockWordChain]);
  // The handler: an error lands here and puts the enclosing handler back.
  if (status == 0) status = resolveTryChain(p, b[BlockWordPending], countKeptValues(p, position));
  if (status == 0) status = emitRestoreHandler(p, position);
  if (status != 0 || record[RecordWordTargetCount] == 0) return status;
  int32_t variable = -1;
  status = findRecordVariable(p, getRecordTargetText(record), record[RecordWordTargetLength], true,
                              CompileErrorBadCatchVar, &variable);
  if (status != 0 || variable < 0) return status;  // catch ~ stores nothing
  notifyStoredVariable(p, variable);
  status = emitUnits(p, OpcodePushCaughtError);
  if (status == 0) status = emitUnits(p, OpcodeStoreVariable, variable);
  return status;
}
