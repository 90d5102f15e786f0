// Operators of the expression compiler: reductions of the operator stack,
// the calls operators compile to, ranges, "?:", "&&" and "||", commas,
// parentheses and the end of the expression.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/optimize.h"
#include "engine/compiler/scan.h"
#include "engine/core/errors.h"
#include "engine/core/tables.h"
#include "engine/vm/borrowed_operands.h"
#include "engine/vm/functable.h"
#include "engine/vm/lookup.h"

namespace {

constexpr int32_t OperatorColon = 2;
constexpr int32_t PrecedenceAndThen = 14;
constexpr int32_t PrecedenceOrElse = 13;
constexpr int32_t PrecedenceConditional = 12;

bool matchesAt(const ExprState* s, const char* text) {
  int32_t n = int32_t(std::strlen(text));
  return n > 0 && int64_t(s->pos) + n <= s->end &&
         std::memcmp(s->text + s->pos, text, size_t(n)) == 0;
}

// The chain of "&&" / "||" operand words from `operand` through their old
// contents: each continues at the current end of the code.
int patchJumpChain(ExprState* s, int32_t operand) {
  while (operand >= s->startLength && operand < codeLen(s)) {
    int32_t next = int16_t(s->code[operand]);
    int status = patchJumpOperand(s->code, operand, codeLen(s));
    if (status != 0) return status;
    if (next >= operand) break;
    operand = next;
  }
  return 0;
}

int reduceJump(ExprState* s, const int32_t* e) {
  if (e[EntryPrecedence] == PrecedenceConditional) {
    if (e[EntryCount] == 0)
      return reportEngineError(s->ctx, CompileErrorIncorrectNargin, -1, 0, 2, "?");
    notifyListener(s, 99, 3, 1, "?:", 2);
    return patchJumpOperand(s->code, e[EntryValue], codeLen(s));
  }
  bool andThen = e[EntryPrecedence] == PrecedenceAndThen;
  notifyListener(s, 99, 2, 1, andThen ? "&&" : "||", 2);
  return patchJumpChain(s, e[EntryValue]);
}

// A row's values are concatenated (or listed) by one instruction. A matrix
// row longer than a run (MaxJoinRun) is joined from the left: each full
// run of values becomes one value that stays the first of the row's next
// values, so that the row's first value still decides the class of the
// whole row (a part made of values of another class would convert them on
// its own first). A list row lists its values part by part and joins each
// list to the one before (its entry's value tells that one lies below):
// lists join without copying their elements. A list of name=value pairs
// makes one struct and is not built in parts: it is held to what the
// operand counts.
constexpr int32_t MaxListPart = 1024;

// The list row's values so far (its count + 1) into one list, joined to
// the list of its earlier values.
int closeListPart(ExprState* s, int32_t* e) {
  if (e[EntryCount] + 1 > MaxConcatOperands) return ErrorObjTooLarge;
  int status = emitConcatenation(s, true, e[EntryCount] + 1);
  if (status != 0) return status;
  if (e[EntryValue] != 0) {
    if (!hasCodeRoom(s->codeCapacity, codeLen(s), 2)) return 6;
    status = emit(s, OpcodeJoin, 2);
  }
  e[EntryValue] = 1;
  return status;
}

int closeRow(ExprState* s, int32_t* e) {
  if (e[EntryKind] == PendingListRow) return closeListPart(s, e);
  if (e[EntryCount] + 1 > MaxConcatOperands) return ErrorObjTooLarge;
  return emitConcatenation(s, false, e[EntryCount] + 1);
}

// Acts on the top entry; *stays is set for kinds closed by their brackets.
int reduceTop(ExprState* s, bool* stays) {
  int32_t* e = topEntry(s);
  int status = 0;
  switch (e[EntryKind]) {
    case PendingBinaryOperator:
      status = emitOperatorCall(s->ctx, s->library, s->code, s->codeCapacity, s->codeLength,
                                e[EntryValue], 2);
      break;
    case PendingUnaryOperator:
      status = emitOperatorCall(s->ctx, s->library, s->code, s->codeCapacity, s->codeLength,
                                e[EntryValue], 1);
      break;
    case PendingRange:
      status = emitOperatorCall(s->ctx, s->library, s->code, s->codeCapacity, s->codeLength,
                                OperatorColon, e[EntryCount] == 1 ? 3 : 2);
      break;
    case PendingJump:
      status = reduceJump(s, e);
      break;
    case PendingMatrixRow:
    case PendingListRow:
      status = closeRow(s, e);
      break;
    case PendingVariableChain:
      status = emit(s, OpcodeResolveReference);
      break;
    case PendingTargetChain:
      status = emit(s, OpcodeAssignReference);
      break;
    case PendingAnonymousFunction:
      // Pops its own entry.
      return reduceAnonymousFunction(s);
    default:
      *stays = true;
      return 0;
  }
  if (status != 0) return status;
  // Tells an anonymous function reduced next that an operator ended its
  // body (its last call's outputs are then not passed through).
  s->reductionPoppedOperator = true;
  popEntry(s);
  return 0;
}

}  // namespace

int emitConcatenation(ExprState* s, bool list, int32_t count) {
  notifyListener(s, 99, count, 1, list ? "$makelist" : "horzcat", list ? 9 : 7);
  return emit(s, list ? OpcodeMakeList : OpcodeHorzcat, count);
}

int emitVerticalJoin(ExprState* s, int32_t count) {
  return emitOperatorCall(s->ctx, s->library, s->code, s->codeCapacity, s->codeLength,
                          VertcatOperator, count);
}

int reduceExpressionStack(ExprState* s, int32_t level) {
  s->reductionPoppedOperator = false;
  while (s->top > 0) {
    int32_t* e = topEntry(s);
    if (e[EntryPrecedence] < level) break;
    if (!hasCodeRoom(s->codeCapacity, codeLen(s), 2)) return 6;
    bool stays = false;
    int status = reduceTop(s, &stays);
    if (status != 0) return status;
    if (stays) break;
  }
  return 0;
}

int emitOperatorCall(EngineContext* ctx, int32_t library, uint16_t* code, int32_t codeCapacity,
                     int32_t* codeLength, int32_t operatorIndex, int32_t argumentCount) {
  if (!hasCodeRoom(codeCapacity, *codeLength, 5)) return 6;
  const OperatorRecord& op = OperatorTable[operatorIndex];
  const char* name = op.function;
  int32_t nameLength = int32_t(std::strlen(name));
  if (ctx->compileListener != nullptr)
    ctx->compileListener(ctx, 99, argumentCount, 1, name, nameLength, ctx->compileListenerData);

  NameKey classKey = 0;
  int32_t user = findVisibleFunction(ctx, name, nameLength, nullptr, 0, library, true, &classKey);
  if (user >= 0) {
    int32_t* entry = functionEntry(ctx, user);
    if (entry[2] == 0) entry[2] = -1;  // loaded before it runs
    return emitCode(code, codeCapacity, codeLength, OpcodeCallFunction, user, argumentCount, 1);
  }

  // The division operators keep their opcodes over built-in records of
  // the same names (a host's LAPACK solvers answer mldivide(a, b) and
  // mrdivide(b, a) written as calls): x / 2 stays an exact division.
  const bool keepsOpcode = std::strcmp(name, "mldivide") == 0 || std::strcmp(name, "mrdivide") == 0;
  const BuiltinRecord* r = nullptr;
  int32_t index = 0;
  while (!keepsOpcode && (r = findBuiltinRecord(ctx, name, r, 0, &index)) != nullptr) {
    if (r->flags >= 1 || r->minIn > argumentCount) continue;
    if (r->maxIn < argumentCount && r->maxIn < 64) continue;
    if (r->maxOut <= 0) continue;
    return emitCode(code, codeCapacity, codeLength, BuiltinOpcodeBase + index, argumentCount, 1);
  }

  int32_t f = findCoreFunction(name, nameLength);
  if (f < 0) return reportEngineError(ctx, ErrorUndefinedFunction, -1, 0, -1, name);
  const CoreFunctionRecord& core = CoreFunctionTable[f];
  if (!argSpecAccepts(core.inputSpec, argumentCount))
    return reportEngineError(ctx, CompileErrorIncorrectNargin, -1, 0, argumentCount, op.text);
  if (!argSpecAccepts(core.outputSpec, 1))
    return reportEngineError(ctx, ErrorUndefinedFunction, -1, 0, -1, name);
  int32_t units[3] = {core.opcode, 0, 0};
  int32_t n = 1;
  if (isVariableArgSpec(core.inputSpec)) units[n++] = argumentCount;
  if (isVariableArgSpec(core.outputSpec)) units[n++] = 1;
  return emitCodeUnits(code, codeCapacity, codeLength, units, n);
}

int compilePrefixOperator(ExprState* s, bool* matched) {
  for (int32_t i = 0; OperatorTable[i].kind != OperatorKindEnd; i++) {
    const OperatorRecord& op = OperatorTable[i];
    if (op.kind != OperatorKindPrefix || !matchesAt(s, op.text)) continue;
    *matched = true;
    s->pos += int32_t(std::strlen(op.text));
    return pushEntry(s, PendingUnaryOperator, op.precedence, i, 0);
  }
  return 0;
}

int compileOperator(ExprState* s) {
  int32_t i = 3;  // ";", "," and ":" are handled before the search
  for (; OperatorTable[i].kind != OperatorKindEnd; i++) {
    const OperatorRecord& op = OperatorTable[i];
    if (op.kind == OperatorKindPrefix) continue;
    if (matchesAt(s, op.text)) break;
  }
  const OperatorRecord& op = OperatorTable[i];
  if (op.kind == OperatorKindEnd) return reportUnrecognizedToken(s->ctx, uint8_t(s->text[s->pos]));
  int32_t textLength = int32_t(std::strlen(op.text));
  int status = 0;
  if (op.kind == OperatorKindInfix) {
    status = reduceExpressionStack(s, op.precedence);
    if (status == 0) status = pushEntry(s, PendingBinaryOperator, op.precedence, i, 1);
    s->operandExpected = true;
  } else if (op.kind == OperatorKindPostfix) {
    status = reduceExpressionStack(s, op.precedence);
    if (status == 0 && !hasCodeRoom(s->codeCapacity, codeLen(s), 2)) status = 6;
    if (status == 0)
      status = emitOperatorCall(s->ctx, s->library, s->code, s->codeCapacity, s->codeLength, i, 1);
  } else if (op.precedence == PrecedenceConditional) {
    status = reduceExpressionStack(s, PrecedenceOrElse);
    int32_t operand = codeLen(s) + 1;
    if (status == 0) status = emit(s, OpcodeJumpIfFalse, -1);
    if (status == 0) status = pushEntry(s, PendingJump, PrecedenceConditional, operand, 0);
    s->operandExpected = true;
  } else {
    bool andThen = op.precedence == PrecedenceAndThen;
    status = reduceExpressionStack(s, op.precedence);
    int32_t operand = codeLen(s) + 1;
    if (status == 0) status = emit(s, andThen ? OpcodeAndThen : OpcodeOrElse, -1);
    if (status == 0) status = pushEntry(s, PendingJump, op.precedence, operand, 1);
    s->operandExpected = true;
  }
  if (status == 0) s->pos += textLength;
  return status;
}

int compileColon(ExprState* s) {
  int status = reduceExpressionStack(s, 13);
  if (status != 0) return status;
  int32_t* e = topEntry(s);
  if (e != nullptr && e[EntryKind] == PendingRange && e[EntryCount] == 1) {
    // a:s:b is complete and starts a new range: (a:s:b):c.
    status = reduceExpressionStack(s, 12);
    if (status != 0) return status;
    e = topEntry(s);
  }
  if (e != nullptr && e[EntryKind] == PendingRange) {
    e[EntryCount] = 1;
  } else if (e != nullptr && e[EntryKind] == PendingJump &&
             e[EntryPrecedence] == PrecedenceConditional) {
    // A second ':' after a complete "?:" has no meaning without parentheses.
    if (e[EntryCount] != 0) return CompileErrorUnexpectedColon;
    int32_t operand = codeLen(s) + 1;
    status = emit(s, OpcodeJump, -1);
    if (status == 0) status = patchJumpOperand(s->code, e[EntryValue], codeLen(s));
    if (status != 0) return status;
    e[EntryValue] = operand;
    e[EntryCount] = 1;
  } else {
    status = pushEntry(s, PendingRange, 12, 0, 0);
    if (status != 0) return status;
  }
  s->pos++;
  s->operandExpected = true;
  return 0;
}

int compileComma(ExprState* s) {
  int status = reduceExpressionStack(s, 10);
  if (status != 0) return status;
  int32_t* e = topEntry(s);
  if (e == nullptr) return CompileErrorUnexpectedExprEnd;
  int32_t kind = e[EntryKind];
  if (kind != PendingMatrixRow && kind != PendingListRow && !isCallKind(kind) &&
      kind != PendingParenIndex && kind != PendingBraceIndex)
    return CompileErrorUnexpectedComma;
  bool named = kind == PendingListRow && e[EntrySpare] != 0;
  if (kind == PendingListRow && !named && e[EntryCount] + 1 >= MaxListPart) {
    if (!hasCodeRoom(s->codeCapacity, codeLen(s), 4)) return 6;
    status = closeListPart(s, e);
    if (status != 0) return status;
    // The list lies below the row's next values.
    e[EntryCount] = -1;
  } else if (kind == PendingMatrixRow && e[EntryCount] + 1 >= MaxJoinRun) {
    status = emitConcatenation(s, false, e[EntryCount] + 1);
    if (status != 0) return status;
    // The values so far are the first value of the rest of the row.
    e[EntryCount] = 0;
  }
  e[EntryCount]++;
  s->pos++;
  s->operandExpected = true;
  return 0;
}

int compileClosingParenthesis(ExprState* s) {
  int status = reduceExpressionStack(s, 4);
  if (status != 0) return status;
  int32_t kind = topKind(s);
  if (kind == 0) return CompileErrorUnexpectedExprEnd;
  if (kind == PendingParenthesis) {
    popEntry(s);
    s->pos++;
    s->operandExpected = false;
    return 0;
  }
  if (isCallKind(kind)) {
    s->pos++;
    return closeCall(s);
  }
  if (kind == PendingParenIndex) {
    s->pos++;
    return closeParenIndex(s);
  }
  if (kind == PendingDynamicField || kind == PendingIndexDynamicField) {
    s->pos++;
    return closeDynamicField(s);
  }
  return CompileErrorUnexpectedRightPar;
}

int finishExpression(ExprState* s) {
  if (s->operandExpected) return CompileErrorIncompleteExpr;
  int status = reduceExpressionStack(s, 0);
  if (status != 0) return status;
  if (s->top > 0) {
    int32_t* e = topEntry(s);
    if (s->top != ExpressionEntryWords || e[EntryKind] != PendingBlockCall)
      return CompileErrorIncompleteExpr;
    status = emit(s, BuiltinOpcodeBase + e[EntryValue], 1, 0);
    if (status != 0) return status;
    popEntry(s);
    s->resultCount = 0;
  }
  if (s->resultCount < s->requestedCount) return CompileErrorIncorrectNargout;
  if (s->ctx->optimizationLevel > 3) {
    // The operator stack is empty now: its words serve the folding.
    foldLiterals(s->code, s->startLength, s->codeLength, s->stack + s->top,
                 s->stackCapacity - s->top, nullptr);
    borrowVariableOperands(s->ctx, s->code, s->startLength, *s->codeLength);
  }
  return 0;
}
