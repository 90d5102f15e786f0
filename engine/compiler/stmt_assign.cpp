// Expression statements, assignments and their display, and the global and
// persistent declarations.
//
//   x = e      e; Store x                     x = e without ';' adds Display x
//   [a, ~] = e e; Store a; Pop
//   x          DisplayResult x                x + 1 calls disp (or stores and
//                                             displays ans)
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile.h"
#include "engine/compiler/expr.h"
#include "engine/compiler/optimize.h"
#include "engine/compiler/scan.h"
#include "engine/compiler/split.h"
#include "engine/compiler/stmt.h"
#include "engine/vm/functable.h"

namespace {

bool variableZeroIsAns(const StatementPass* p) {
  return p->names != nullptr && p->variableCount > 0 && std::memcmp(p->names, "ans", 4) == 0;
}

// The value that no target takes.
int finishUnusedValue(StatementPass* p, const int32_t* record, int32_t start, int32_t lastLoad) {
  if (!hasRoomBelow(p, 1)) return 6;
  bool ans = p->assignAns && variableZeroIsAns(p);
  bool display = record[RecordWordKind] == StatementKindDisplay;
  // A variable on its own is displayed under its name.
  if (display && lastLoad >= start && lastLoad + 2 == *p->length &&
      p->code[lastLoad] == OpcodeLoadVariable)
    return emitUnits(p, OpcodeDisplayResult, p->code[lastLoad + 1]);
  if (ans) {
    notifyStoredVariable(p, 0);
    return emitUnits(p, display ? OpcodeStoreDisplay : OpcodeStoreVariable, 0);
  }
  if (display) return emitUnits(p, OpcodeDisp, 1);
  if (p->ctx->optimizationLevel >= 4 && isSideEffectFree(p->code + start, *p->length - start)) {
    *p->length = start;
    return 0;
  }
  return emitUnits(p, OpcodePop);
}

// Stores the values into the targets, left to right, each taking the value
// on top. The target text is "x", "[a,b]" or "(a,b)".
int storeTargets(StatementPass* p, const int32_t* record) {
  const char* text = getRecordTargetText(record);
  int32_t length = record[RecordWordTargetLength];
  int32_t count = record[RecordWordTargetCount];
  bool display = record[RecordWordKind] == StatementKindDisplay;
  int32_t pos = length > 0 && (text[0] == '[' || text[0] == '(') ? 1 : 0;
  for (int32_t k = 0; k < count; k++) {
    if (!hasRoomBelow(p, 2)) return 6;
    if (pos < length && text[pos] == '~') {
      int status = emitUnits(p, OpcodePop);
      if (status != 0) return status;
      notifyStoredVariable(p, -1);
      pos++;
    } else {
      int32_t lastLoad = -1;
      // A target's text ends at its ',' or ']': the compiler stops there with 209.
      int status =
          compileStatementText(p, text, pos, length, count, false, true, nullptr, &lastLoad, &pos);
      if (status != 0 && status != CompileErrorUnexpectedExprEnd) return status;
      if (lastLoad < 0) return CompileErrorBadAsgnVar;
      uint16_t op = p->code[lastLoad];
      if (op == OpcodeLoadVariable) {
        p->code[lastLoad] = OpcodeStoreVariable;
      } else if (op != OpcodeVariableReference && op != OpcodeVariableReferenceCreate) {
        return CompileErrorBadAsgnVar;  // the target's code assigns through the reference
      }
      notifyStoredVariable(p, p->code[lastLoad + 1]);
      if (display) {
        status = emitUnits(p, OpcodeDisplayVariable, p->code[lastLoad + 1]);
        if (status != 0) return status;
      }
    }
    if (pos < length && text[pos] == ',') pos++;
  }
  return 0;
}

// 'h' when the expression text is [NAME,...] (one row), 'v' when it is
// [NAME;...] (two rows, the first NAME alone), 0 otherwise: a concatenation
// whose first value is the variable NAME itself.
char concatenationOnto(const char* text, int32_t length, const char* name, int32_t nameLength) {
  if (length < nameLength + 3 || text[0] != '[' || text[length - 1] != ']') return 0;
  if (std::memcmp(text + 1, name, size_t(nameLength)) != 0) return 0;
  const char separator = text[1 + nameLength];
  if (separator != ',' && separator != ';') return 0;
  for (int32_t i = 0; i < length; i++)
    if (text[i] == '"') return 0;  // left to the general path
  int32_t commas = 0, semicolons = 0;
  if (findClosingBracket(text + 1, length - 1, &commas, &semicolons) != length - 2) return 0;
  if (separator == ',') return semicolons == 0 ? 'h' : 0;
  return semicolons == 1 ? 'v' : 0;
}

// `x = [x, ...]` and `x = [x; ...]`: x goes to the concatenation as a
// reference (112 in place of 92, of the same length), so that the other
// values are appended to x's heap block in place (concat_append.h). Only
// when they are computed without side effects, so nothing changes x while
// the reference waits on the stack. The expression's code runs from start
// to exprEnd, where the store into x follows.
void passConcatenatedVariable(StatementPass* p, const int32_t* record, int32_t start,
                              int32_t exprEnd) {
  if (p->ctx->optimizationLevel < 4 || record[RecordWordTargetCount] != 1) return;
  uint16_t* code = p->code;
  if (*p->length < exprEnd + 2 || code[exprEnd] != OpcodeStoreVariable) return;
  if (code[start] != OpcodeLoadVariable || code[start + 1] != code[exprEnd + 1]) return;
  const char form = concatenationOnto(getRecordExprText(record), record[RecordWordExprLength],
                                      getRecordTargetText(record), record[RecordWordTargetLength]);
  if (form == 0) return;
  // The last instruction of the expression is the concatenation of x.
  int32_t last = start;
  for (int32_t at = start; at < exprEnd;) {
    const int32_t n = getInstructionLengthWithin(code, at, exprEnd);
    if (n == 0) return;
    last = at;
    at += n;
  }
  if (code[last] != (form == 'h' ? OpcodeHorzcat : OpcodeVertcat)) return;
  if (!isSideEffectFree(code + start + 2, last - start - 2)) return;
  code[start] = OpcodeVariableReference;
}

// `x = {x}`: x goes to the list literal as a reference, so that the list
// is made around x's value in its heap block (wrap_in_list.h). The
// expression's code is exactly the load of x and the list of one value.
void passWrappedVariable(StatementPass* p, const int32_t* record, int32_t start, int32_t exprEnd) {
  if (record[RecordWordTargetCount] != 1) return;
  uint16_t* code = p->code;
  if (*p->length < exprEnd + 2 || code[exprEnd] != OpcodeStoreVariable) return;
  if (code[start] != OpcodeLoadVariable || code[start + 1] != code[exprEnd + 1]) return;
  const int32_t list = start + getInstructionLengthWithin(code, start, exprEnd);
  if (list >= exprEnd || code[list] != OpcodeMakeList || code[list + 1] != 1 ||
      list + getInstructionLengthWithin(code, list, exprEnd) != exprEnd)
    return;
  code[start] = OpcodeVariableReference;
}

}  // namespace

int compileExpressionStatement(StatementPass* p, const int32_t* record) {
  bool display = record[RecordWordKind] == StatementKindDisplay;
  bool ansMode = display ? !p->isInlineExpression : p->assignAns && variableZeroIsAns(p);
  int32_t targets = record[RecordWordTargetCount];
  int32_t start = *p->length;
  int32_t results = 0;
  int32_t lastLoad = -1;
  int status = compileStatementText(p, getRecordExprText(record), 0, record[RecordWordExprLength],
                                    targets, ansMode, false, &results, &lastLoad, nullptr);
  if (status != 0) return status;
  if (results == 0) return targets > 0 ? CompileErrorIncorrectNargout : 0;
  if (results > targets) return finishUnusedValue(p, record, start, lastLoad);
  const int32_t exprEnd = *p->length;
  status = storeTargets(p, record);
  if (status == 0) passConcatenatedVariable(p, record, start, exprEnd);
  if (status == 0) passWrappedVariable(p, record, start, exprEnd);
  return status;
}

int compileDeclaration(StatementPass* p, const int32_t* record) {
  bool persistent = record[RecordWordKind] == StatementKindPersistent;
  // A global belongs to no function, a persistent variable to the one compiled.
  int32_t owner = persistent ? p->ctx->errorFunction : -1;
  const char* text = getRecordTargetText(record);
  int32_t length = record[RecordWordTargetLength];
  for (int32_t pos = 0; pos < length;) {
    int32_t end = pos;
    while (end < length && text[end] != ',') end++;
    int32_t variable = 0;
    int status =
        findRecordVariable(p, text + pos, end - pos, false, CompileErrorVarNotFound, &variable);
    if (status == 0) status = emitUnits(p, OpcodeDeclareGlobal, variable, persistent ? 1 : 0);
    int32_t entry = 0;
    if (status == 0) status = findOrAddVariableEntry(p->ctx, text + pos, end - pos, owner, &entry);
    if (status != 0) return status;
    pos = end + 1;
  }
  return 0;
}
