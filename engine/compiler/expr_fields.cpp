// Field selection after an operand: named fields (102), dynamic fields
// .(expr) (103), and fields selected right after a ( ) index (106, 107).
#include "engine/bytecode/opcodes.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"

namespace {

constexpr int32_t FieldPrecedence = 2;

}  // namespace

// '.' followed by a name or '(' (operator expected).
int compileFieldSelection(ExprState* s) {
  int status = convertEntryToCallByName(s, s->top - ExpressionEntryWords);
  if (status != 0) return status;
  int32_t start = s->pos + 1;
  if (s->text[start] == '(') {
    status = pushEntry(s, PendingDynamicField, FieldPrecedence, OpcodeSelectDynamicField, 0);
    if (status != 0) return status;
    s->pos = start + 1;
    s->operandExpected = true;
    return 0;
  }
  int32_t length = measureName(s->text, s->end, start);
  status = emitNamedField(s, start, length, -1, 0);
  if (status != 0) return status;
  notifyListener(s, 102, 0, 1, s->text + start, length);
  s->pos = start + length;
  s->operandExpected = false;
  return 0;
}

int emitNamedField(ExprState* s, int32_t start, int32_t length, int32_t n, int32_t mask) {
  NameKey key = 0;
  int status = internExprName(s, s->text + start, length, &key);
  if (status != 0) return status;
  if (isShortNameKey(key))
    return n < 0 ? emit(s, OpcodeSelectField, key)
                 : emit(s, OpcodeIndexReferenceValue, n, mask, key);
  // A key past the reach of an operand (a name new to a large pool): the
  // field is selected by its text, as .(name) and x(i).(name) select it.
  status =
      emitStringLiteral(s->ctx, s->text + start, length, s->code, s->codeCapacity, s->codeLength);
  if (status != 0) return status;
  return n < 0 ? emit(s, OpcodeSelectDynamicField) : emit(s, OpcodeIndexDynamicField, n, mask);
}

// The ')' of .(expr) or of x(i).(expr); the position is past it.
int closeDynamicField(ExprState* s) {
  const int32_t* e = topEntry(s);
  int status = 0;
  if (e[EntryKind] == PendingDynamicField) {
    status = emit(s, OpcodeSelectDynamicField);
    if (status != 0) return status;
    notifyListener(s, 102, 1, 1, nullptr, 0);
    popEntry(s);
    s->operandExpected = false;
    return 0;
  }
  status = emit(s, OpcodeIndexDynamicField, e[EntryCount] + 1, e[EntryColonMask]);
  if (status != 0) return status;
  notifyListener(s, 102, 1, 1, nullptr, 0);
  return finishIndexedField(s);
}

int finishIndexedField(ExprState* s) {
  int32_t* e = topEntry(s);
  int32_t value = e[EntryValue];
  if (value == OpcodeIndexValue) {
    popEntry(s);
  } else {
    // The reference stays open for more indices and fields.
    e[EntryKind] = value == OpcodeAssignIndexed ? PendingTargetChain : PendingVariableChain;
    e[EntryPrecedence] = ChainPrecedence;
    e[EntryCount] = 0;
    e[EntryColonMask] = 0;
    e[EntryIndexCount] = 0;
  }
  // A field can yield any number of values: an enclosing call passes its
  // arguments by name.
  int32_t below =
      value == OpcodeIndexValue ? s->top - ExpressionEntryWords : s->top - 2 * ExpressionEntryWords;
  s->operandExpected = false;
  return convertEntryToCallByName(s, below);
}
