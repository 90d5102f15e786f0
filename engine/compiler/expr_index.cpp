// Indexing with ( ) and { } after an operand: indices of values (104),
// of variable references (115) and of assignment targets (117), bare
// colons, and calls of a value with feval.
#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"
#include "engine/core/status.h"

namespace {

constexpr int32_t IndexPrecedence = 2;
constexpr int32_t MaxColonArguments = 16;  // bits of the colon mask

bool opensQuotedString(const char* text, int32_t i) {
  if (i == 0) return true;  // the opening bracket stands before
  uint8_t before = uint8_t(text[i - 1]);
  return !(before == '.' || isNameChar(before) || before == ']' || before == ')');
}

// The value on top is called: feval(value) for "()", and with several
// values wanted from the whole expression feval(value, args...).
// A variable's reference is resolved first: feval takes function values,
// not references into variables.
int callValue(ExprState* s, bool noArguments) {
  int32_t feval = findCoreFunction("feval", 5);
  if (feval < 0) return ErrorNotSupported;
  if (topKind(s) == PendingVariableChain) {
    int status = emit(s, OpcodeResolveReference);
    if (status != 0) return status;
    popEntry(s);
  }
  int status = pushEntry(s, PendingCoreCall, IndexPrecedence, feval, noArguments ? 0 : 1);
  if (status != 0) return status;
  topEntry(s)[EntryColonMask] = codeLen(s);
  s->pos++;
  s->operandExpected = !noArguments;
  return 0;
}

// The output count of a ( ) index that ends here.
int32_t indexOutputCount(ExprState* s) {
  if (s->pos < s->end || s->top > ExpressionEntryWords) return 1;
  if (s->requestedCount >= 1) return s->requestedCount;
  return s->ansMode ? -1 : 0;
}

}  // namespace

int32_t findClosingBracket(const char* text, int32_t length, int32_t* commas, int32_t* semicolons) {
  int32_t depth = 0;
  for (int32_t i = 0; i < length; i++) {
    char c = text[i];
    if (c == '\'' && opensQuotedString(text, i)) {
      for (i++; i < length && text[i] != '\''; i++)
        if (text[i] == '\\') i++;
    } else if (c == '(' || c == '[' || c == '{') {
      depth++;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth < 0) return i;
    } else if (c == ',' && depth == 0) {
      if (commas != nullptr) ++*commas;
    } else if (c == ';' && depth == 0) {
      if (semicolons != nullptr) ++*semicolons;
    }
  }
  return -1;
}

int32_t countIndexArguments(const char* text, int32_t length) {
  int32_t commas = 0;
  return findClosingBracket(text, length, &commas, nullptr) < 0 ? 1 : 1 + commas;
}

int convertEntryToCallByName(ExprState* s, int32_t entry) {
  if (entry < 0) return 0;
  int status = convertToCallByName(s->ctx, s->stack, entry);
  s->codeCapacity = limitCodeCapacity(s->ctx, s->code, s->givenCapacity);
  if (status == 0 && codeLen(s) > s->codeCapacity) status = ErrorCodeOverflow;
  return status;
}

int compileIndexOrCall(ExprState* s) {
  int32_t after = s->pos + 1;
  int32_t indexCount = countIndexArguments(s->text + after, s->end - after);
  if (s->text[s->pos] == '{') {
    int status = convertEntryToCallByName(s, s->top - ExpressionEntryWords);
    if (status == 0)
      status = pushEntry(s, PendingBraceIndex, IndexPrecedence, OpcodeIndexReference, 0);
    if (status != 0) return status;
    topEntry(s)[EntryIndexCount] = indexCount;
    s->pos = after;
    s->operandExpected = true;
    return 0;
  }
  bool noArguments = after < s->end && s->text[after] == ')';
  if (noArguments || (s->top == 0 && s->requestedCount > 1 && !s->asTarget))
    return callValue(s, noArguments);
  int32_t* e = topEntry(s);
  int32_t kind = e != nullptr ? e[EntryKind] : 0;
  if (kind == PendingVariableChain || kind == PendingTargetChain) {
    // The index acts on the reference itself.
    e[EntryKind] = PendingParenIndex;
    e[EntryPrecedence] = IndexPrecedence;
    e[EntryValue] = kind == PendingVariableChain ? OpcodeEvaluateIndex : OpcodeAssignIndexed;
    e[EntryCount] = 0;
    e[EntryColonMask] = 0;
  } else {
    int status = pushEntry(s, PendingParenIndex, IndexPrecedence, OpcodeIndexValue, 0);
    if (status != 0) return status;
    e = topEntry(s);
  }
  e[EntryIndexCount] = indexCount;
  s->pos = after;
  s->operandExpected = true;
  return 0;
}

// A bare ':' as an index argument: a bit of the mask, no value.
int compileBareColon(ExprState* s) {
  int32_t* e = topEntry(s);
  int32_t kind = e != nullptr ? e[EntryKind] : 0;
  if ((kind != PendingParenIndex && kind != PendingBraceIndex) || s->pos + 1 >= s->end)
    return CompileErrorUnexpectedColon;
  int32_t argument = e[EntryCount];
  if (argument < 0 || argument >= MaxColonArguments) return ErrorIndexOutOfRange;
  e[EntryColonMask] = int32_t(uint32_t(e[EntryColonMask]) | (1u << argument));
  s->pos++;
  s->operandExpected = false;
  return 0;
}

// The ')' of a ( ) index; the position is past it.
int closeParenIndex(ExprState* s) {
  int32_t* e = topEntry(s);
  int32_t n = e[EntryCount] + 1;
  int32_t mask = e[EntryColonMask];
  notifyListener(s, 97, n, 1, nullptr, 0);
  if (s->pos + 1 < s->end && s->text[s->pos] == '.') {
    uint8_t next = uint8_t(s->text[s->pos + 1]);
    if (next == '(') {
      // x(i).(name): the field name's expression comes first; its ')' emits 107.
      e[EntryKind] = PendingIndexDynamicField;
      s->pos += 2;
      s->operandExpected = true;
      return 0;
    }
    if (isNameStart(next)) {
      int32_t start = s->pos + 1;
      int32_t length = measureName(s->text, s->end, start);
      int status = emitNamedField(s, start, length, n, mask);
      if (status != 0) return status;
      notifyListener(s, 102, 0, 1, s->text + start, length);
      s->pos = start + length;
      return finishIndexedField(s);
    }
  }
  int32_t value = e[EntryValue];
  int status = 0;
  if (value == OpcodeAssignIndexed) {
    status = emit(s, value, n, mask);
  } else {
    int32_t count = indexOutputCount(s);
    status = emit(s, value, n, mask, count);
    if (status == 0) s->resultCount = count < 0 ? 1 : count;
  }
  if (status != 0) return status;
  popEntry(s);
  s->operandExpected = false;
  return 0;
}

// The '}' of a { } index; the position is past it.
int closeBraceIndex(ExprState* s) {
  const int32_t* e = topEntry(s);
  int status = emit(s, OpcodeIndexReference, e[EntryCount] + 1, e[EntryColonMask]);
  if (status != 0) return status;
  popEntry(s);
  s->operandExpected = false;
  return 0;
}
