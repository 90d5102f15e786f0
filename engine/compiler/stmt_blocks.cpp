// Branches and loops: if, elseif, else, switch, case, otherwise, while,
// repeat, until, for, parfor, spmd, and the end that closes them.
//
//   if c, A, elseif c2, B, else C, end
//       c; JumpIfFalse L1; A; Jump END; L1: c2; JumpIfFalse L2; B; Jump END; L2: C; END
//   switch e, case k1, A, otherwise B, end
//       e; Jump T1; Jump END; T1: k1; CaseTest N1; A; Jump END; N1: B; END: Pop
//   while c, A, end          HEAD: c; JumpIfFalse OUT; A; Jump HEAD; OUT
//   repeat A until c         HEAD: A; c; JumpIfFalse HEAD
//   for k = a:b, A, end      a; b; ForRange 2; HEAD: ForNextRange OUT; Store k; A;
//                            Jump HEAD; OUT: Pop
#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/optimize.h"
#include "engine/compiler/scan.h"
#include "engine/compiler/split.h"
#include "engine/compiler/stmt.h"
#include "engine/core/errors.h"

namespace {

int32_t* topBlockOfKind(StatementPass* p, int32_t kind) {
  int32_t* b = topBlock(p);
  return b != nullptr && b[BlockWordKind] == kind ? b : nullptr;
}

// Patches the pending operand of block b (when there is one) to the
// current code end.
int patchPending(StatementPass* p, const int32_t* b) {
  int32_t operand = b[BlockWordPending];
  return operand < 0 ? 0 : patchBlockJump(p, b, operand, *p->length);
}

// The one value of a switch or case expression, or 192 naming the keyword.
int compileSingleValue(StatementPass* p, const int32_t* record, const char* keyword) {
  int32_t results = 0;
  int status = compileStatementText(p, getRecordExprText(record), 0, record[RecordWordExprLength],
                                    1, false, false, &results, nullptr, nullptr);
  if (status == 0 && results != 1)
    status = reportEngineError(p->ctx, CompileErrorIncorrectNargout, -1, 0, results, keyword);
  return status;
}

// Start of the last instruction of code[start .. end), or -1.
int32_t lastInstruction(const uint16_t* code, int32_t start, int32_t end) {
  int32_t last = -1;
  for (int32_t q = start; q < end;) {
    int32_t n = getInstructionLengthWithin(code, q, end);
    if (n == 0) return -1;
    last = q;
    q += n;
  }
  return last;
}

}  // namespace

int compileIf(StatementPass* p, const int32_t* record) {
  if (!hasRoomBelow(p, 3)) return 6;
  int32_t operand = 0;
  int status = compileCondition(p, record, "if", &operand);
  if (status != 0) return status;
  return pushBlock(p, ControlBlockIf, record[RecordWordLine], operand, -1, 0);
}

int compileElse(StatementPass* p, const int32_t* record) {
  int32_t* b = topBlockOfKind(p, ControlBlockIf);
  if (b == nullptr || b[BlockWordPending] < 0) return CompileErrorUnexpectedElse;
  int status = emitLinkedJump(p, OpcodeJump, &b[BlockWordChain]);
  if (status == 0) status = patchPending(p, b);
  if (status != 0) return status;
  if (record[RecordWordKind] == StatementKindElse) {
    b[BlockWordPending] = -1;
    return 0;
  }
  status = emitLineMarker(p, record[RecordWordLine]);
  if (status == 0) status = compileCondition(p, record, "elseif", &b[BlockWordPending]);
  return status;
}

int compileSwitch(StatementPass* p, const int32_t* record) {
  int status = compileSingleValue(p, record, "switch");
  if (status != 0) return status;
  // This jump passes over the leading jump of the first case.
  int32_t operand = *p->length + 1;
  status = emitUnits(p, OpcodeJump, 0);
  if (status != 0) return status;
  return pushBlock(p, ControlBlockSwitch, record[RecordWordLine], operand, -1, 0);
}

int compileCase(StatementPass* p, const int32_t* record) {
  int32_t* b = topBlockOfKind(p, ControlBlockSwitch);
  if (b == nullptr) return CompileErrorUnexpectedCase;
  // The previous case's body ends with a jump to the end.
  int status = emitLinkedJump(p, OpcodeJump, &b[BlockWordChain]);
  if (status == 0) status = patchPending(p, b);
  if (status != 0) return status;
  if (record[RecordWordKind] == StatementKindOtherwise) {
    b[BlockWordPending] = -1;
    return 0;
  }
  status = emitLineMarker(p, record[RecordWordLine]);
  if (status == 0) status = compileSingleValue(p, record, "case");
  if (status != 0) return status;
  b[BlockWordPending] = *p->length + 1;
  return emitUnits(p, OpcodeCaseTest, 0);
}

int compileWhile(StatementPass* p, const int32_t* record) {
  int status = pushBlock(p, ControlBlockWhile, record[RecordWordLine], *p->length, -1, 0);
  // The marker belongs to the loop, so that it runs on every iteration.
  if (status == 0) status = emitLineMarker(p, record[RecordWordLine]);
  int32_t operand = 0;
  if (status == 0) status = compileCondition(p, record, "while", &operand);
  if (status != 0) return status;
  int32_t* b = topBlock(p);
  return linkOperand(p, operand, &b[BlockWordChain]);
}

int compileRepeat(StatementPass* p, const int32_t* record) {
  return pushBlock(p, ControlBlockRepeat, record[RecordWordLine], *p->length, -1, -1);
}

int compileUntil(StatementPass* p, const int32_t* record) {
  int32_t* b = topBlockOfKind(p, ControlBlockRepeat);
  if (b == nullptr) return CompileErrorUnexpectedUntil;
  int status = resolveChain(p, b[BlockWordSecond]);  // continue lands on the test
  int32_t operand = 0;
  if (status == 0) status = compileCondition(p, record, "until", &operand);
  // A constant true condition is a skip, whose operand nothing reads.
  if (status == 0) status = patchBlockJump(p, b, operand, b[BlockWordPending]);
  if (status == 0) status = resolveChain(p, b[BlockWordChain]);
  if (status != 0) return status;
  popBlock(p);
  return 0;
}

int compileFor(StatementPass* p, const int32_t* record) {
  bool parallel = record[RecordWordKind] == StatementKindParfor;
  if (int64_t(p->blockTop) + ControlBlockWords > p->blockCapacity)
    return CompileErrorTooManyNestedBlocks;
  int32_t start = *p->length;
  int status = compileSingleValue(p, record, parallel ? "parfor" : "for");
  if (status != 0) return status;
  // A range a:b or a:s:b is iterated in place instead of being built.
  int32_t last = lastInstruction(p->code, start, *p->length);
  bool range = last >= 0 && p->code[last] == OpcodeColon;
  if (range) p->code[last] = OpcodeForRange;
  if (!hasRoomBelow(p, 5)) return 6;
  status = pushBlock(p, parallel ? ControlBlockParfor : ControlBlockFor, record[RecordWordLine],
                     *p->length, -1, 0);
  if (status == 0)
    status = emitLinkedJump(p, range ? OpcodeForNextRange : OpcodeForNextElement,
                            &topBlock(p)[BlockWordChain]);
  int32_t variable = 0;
  if (status == 0)
    status = findRecordVariable(p, getRecordTargetText(record), record[RecordWordTargetLength],
                                false, CompileErrorBadForVar, &variable);
  if (status != 0) return status;
  notifyStoredVariable(p, variable);
  return emitUnits(p, OpcodeStoreVariable, variable);
}

int compileSpmd(StatementPass* p, const int32_t* record) {
  return pushBlock(p, ControlBlockSpmd, record[RecordWordLine], -1, -1, -1);
}

namespace {

int endTry(StatementPass* p, int32_t* b) {
  if (b[BlockWordChain] >= 0) return patchBlockJump(p, b, b[BlockWordChain], *p->length);
  // Without catch an error resumes here, where the enclosing handler (or
  // none) is put back, as at the normal end of the block.
  int32_t position = int32_t(b - p->blocks);
  int status = resolveTryChain(p, b[BlockWordPending], countKeptValues(p, position));
  if (status == 0) status = emitRestoreHandler(p, position);
  return status;
}

int endLoop(StatementPass* p, int32_t* b, bool popsValue) {
  int32_t operand = *p->length + 1;
  int status = emitUnits(p, OpcodeJump, 0);
  if (status == 0) status = patchBlockJump(p, b, operand, b[BlockWordPending]);
  if (status == 0) status = resolveChain(p, b[BlockWordChain]);
  if (status == 0 && popsValue) status = emitUnits(p, OpcodePop);
  return status;
}

}  // namespace

int compileEnd(StatementPass* p, const int32_t*) {
  int32_t* b = topBlock(p);
  if (b == nullptr) return CompileErrorUnexpectedEnd;
  int status = 0;
  switch (b[BlockWordKind]) {
    case ControlBlockIf:
      status = patchPending(p, b);
      if (status == 0) status = resolveChain(p, b[BlockWordChain]);
      break;
    case ControlBlockSwitch:
      status = resolveChain(p, b[BlockWordChain]);
      if (status == 0) status = patchPending(p, b);
      if (status == 0) status = emitUnits(p, OpcodePop);  // the switch value
      break;
    case ControlBlockWhile:
      status = endLoop(p, b, false);
      break;
    case ControlBlockFor:
    case ControlBlockParfor:
      status = endLoop(p, b, true);  // the loop value
      break;
    case ControlBlockSpmd:
      break;
    case ControlBlockTry:
      status = endTry(p, b);
      break;
    default:  // a repeat loop ends with until
      return CompileErrorUnexpectedEnd;
  }
  if (status == 0) popBlock(p);
  return status;
}
