// Expression statements, assignments and their display, and the global and
// persistent declarations.
//
//   x = e      e; Store x                     x = e without ';' adds Display x
//   [a, ~] = e e; Store a; Pop
//   x          DisplayResult x                x + 1 calls disp (or stores and
//                                             displays ans)
#include <cstring>

#include "engine/compiler/compile.h"
#include "engine/compiler/functable.h"
#include "engine/compiler/opcodes.h"
#include "engine/compiler/optimize.h"
#include "engine/compiler/scan.h"
#include "engine/compiler/split.h"
#include "engine/compiler/stmt.h"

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
  return storeTargets(p, record);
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
