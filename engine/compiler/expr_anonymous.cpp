// The reduction of an anonymous function @(params) body: the body's code,
// compiled only to find the variables it reads, is replaced by a call of
// the inline-function constructor (316) with the body's text, the
// parameter names, a struct of the captured values and a pass-through flag.
// The body is compiled again when the function value is made at run time.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/expr_internal.h"

namespace {

constexpr int32_t VariableNameBytes = 32;

int emitText(ExprState* s, const char* text, int32_t length) {
  return emitStringLiteral(s->ctx, text, length, s->code, s->codeCapacity, s->codeLength);
}

// Slot operand of a load or reference instruction at p, else -1.
int32_t readSlot(const uint16_t* code, int32_t p) {
  uint16_t op = code[p];
  if (op != OpcodeLoadVariable && op != OpcodeVariableReference) return -1;
  return int16_t(code[p + 1]);
}

// True when the slot was read by an instruction of [start, before).
bool seenBefore(const uint16_t* code, int32_t start, int32_t before, int32_t slot) {
  for (int32_t p = start; p < before; p += getInstructionLength(code + p))
    if (readSlot(code, p) == slot) return true;
  return false;
}

// The parameter names between '(' and ')', split at ','. An empty list
// gives one empty name: the function takes no inputs (without names, the
// constructor would choose a parameter from the body).
int emitParameters(ExprState* s, int32_t open, int32_t close, int32_t* count) {
  *count = 0;
  if (close == open) {
    *count = 1;
    return emitText(s, s->text + open, 0);
  }
  for (int32_t p = open;;) {
    int32_t q = p;
    while (q < close && s->text[q] != ',') q++;
    int status = emitText(s, s->text + p, q - p);
    if (status != 0) return status;
    ++*count;
    if (q >= close) return 0;
    p = q + 1;
  }
}

// Loads of the unit's variables the body reads that are no parameters of
// an open anonymous function, each once, as name-value pairs.
int emitCapturedValues(ExprState* s, int32_t start, int32_t bodyEnd, int32_t* count) {
  *count = 0;
  for (int32_t p = start; p < bodyEnd; p += getInstructionLength(s->code + p)) {
    int32_t slot = readSlot(s->code, p);
    if (slot < 0 || slot >= s->variableCount || seenBefore(s->code, start, p, slot)) continue;
    const char* name = s->variableNames + int64_t(slot) * VariableNameBytes;
    int32_t length = int32_t(strnlen(name, VariableNameBytes));
    if (isAnonymousParameter(s->stack, s->top, s->text, name, length, true)) continue;
    int status = emitText(s, name, length);
    if (status == 0) status = emit(s, OpcodeLoadVariable, slot);
    if (status != 0) return status;
    ++*count;
  }
  return 0;
}

int32_t lastInstruction(const uint16_t* code, int32_t start, int32_t end) {
  int32_t last = -1;
  for (int32_t p = start; p < end; p += getInstructionLength(code + p)) last = p;
  return last;
}

}  // namespace

int reduceAnonymousFunction(ExprState* s) {
  const int32_t* e = topEntry(s);
  int32_t open = e[EntryValue];
  int32_t start = e[EntryColonMask];
  int32_t close = open;
  while (s->text[close] != ')') close++;  // checked when the entry was pushed
  int32_t bodyEnd = codeLen(s);

  int32_t values = 1;
  int status = emitText(s, s->text + close + 1, s->pos - close - 1);
  int32_t parameters = 0;
  if (status == 0) status = emitParameters(s, open, close, &parameters);
  int32_t captured = 0;
  if (status == 0) status = emitCapturedValues(s, start, bodyEnd, &captured);
  if (status == 0 && captured > 0) status = emit(s, OpcodeStruct, 2 * captured);
  values += parameters + (captured > 0 ? 1 : 0);
  // A body that is a single call passes all outputs of that call through
  // (none, for a call that gives no value).
  int32_t last = lastInstruction(s->code, start, bodyEnd);
  if (status == 0 && !s->reductionPoppedOperator && last >= 0 &&
      (hasOpenOutputCount(s->code[last]) || s->resultCount == 0)) {
    status = emit(s, OpcodeTrue, 0);
    notifyListener(s, 48, 0, 1, "\x01", 1);
    values++;
  }
  if (status == 0) status = emit(s, OpcodeInline, values);
  if (status != 0) return status;

  int32_t length = codeLen(s) - bodyEnd;
  std::memmove(s->code + start, s->code + bodyEnd, size_t(length) * sizeof(uint16_t));
  *s->codeLength = start + length;
  s->resultCount = 1;
  popEntry(s);
  return 0;
}
