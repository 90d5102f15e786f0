// '@' in operand position: function references @name, the start of an
// anonymous function @(params) body, and inline data @/base64 (its own
// file); the parameters of open anonymous functions.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"
#include "engine/core/errors.h"
#include "engine/core/tables.h"

namespace {

constexpr int32_t AnonymousPrecedence = 11;

// Whether the parameter list at text[position] (names separated by ',' up to
// the first other character) holds the name as a whole word.
bool listHoldsName(const char* text, int32_t position, const char* name, int32_t length) {
  int32_t p = position;
  for (;;) {
    int32_t start = p;
    while (isNameChar(uint8_t(text[p]))) p++;
    if (p - start == length && std::memcmp(text + start, name, size_t(length)) == 0) return true;
    if (text[p] != ',') return false;
    p++;
  }
}

int compileFunctionReference(ExprState* s) {
  int32_t start = s->pos + 1;
  int32_t length = measureName(s->text, s->end, start);
  int status =
      emitStringLiteral(s->ctx, s->text + start, length, s->code, s->codeCapacity, s->codeLength);
  if (status == 0) status = emit(s, OpcodeMakeFunctionReference, s->library);
  if (status != 0) return status;
  s->pos = start + length;
  s->operandExpected = false;
  return 0;
}

// The body is compiled in place only to learn the variables it uses; the
// entry's reduction replaces that code by the inline-function constructor.
int openAnonymousFunction(ExprState* s) {
  int32_t open = s->pos + 2;
  int32_t close = open;
  while (close < s->end && s->text[close] != ')') close++;
  if (close + 1 >= s->end) return CompileErrorBadAnonFun;  // no ')' or no body
  int status = pushEntry(s, PendingAnonymousFunction, AnonymousPrecedence, open, 0);
  if (status != 0) return status;
  topEntry(s)[EntryColonMask] = codeLen(s);
  s->pos = close + 1;
  s->operandExpected = true;
  return 0;
}

}  // namespace

int compileAtSign(ExprState* s) {
  if (s->pos + 1 >= s->end) return CompileErrorBadFunRef;
  uint8_t c = uint8_t(s->text[s->pos + 1]);
  if (c == '(') return openAnonymousFunction(s);
  if (c == '/') return compileInlineData(s);
  if (isNameStart(c)) return compileFunctionReference(s);
  return reportEngineError(s->ctx, CompileErrorBadFunRef, -1, 0, c, nullptr);
}

bool isAnonymousParameter(const int32_t* stack, int32_t top, const char* text, const char* name,
                          int32_t length, bool strict) {
  if (length <= 0) return false;
  bool innermost = true;
  for (int32_t p = top - ExpressionEntryWords; p >= 0; p -= ExpressionEntryWords) {
    const int32_t* e = stack + p;
    if (e[EntryKind] != PendingAnonymousFunction) continue;
    bool skip = innermost && !strict;
    innermost = false;
    if (!skip && listHoldsName(text, e[EntryValue], name, length)) return true;
  }
  return false;
}

int32_t findAnonymousParameter(const int32_t* stack, int32_t top, const char* text,
                               int32_t position, int32_t left, int32_t* nameLength, bool strict) {
  int32_t n = 0;
  while (n < left && isNameChar(uint8_t(text[position + n]))) n++;
  if (!isAnonymousParameter(stack, top, text, text + position, n, strict)) return -1;
  if (nameLength != nullptr) *nameLength = n;
  return -2;
}

bool hasOpenOutputCount(int32_t opcode) {
  if (opcode >= BuiltinOpcodeBase || opcode == OpcodeCallFunction) return true;
  const OpcodeRecord* r = getOpcodeRecord(opcode);
  if (r == nullptr || r->stackEffect == StackEffectNotPlain) return false;
  return (r->stackEffect & 15) >= 2;
}
