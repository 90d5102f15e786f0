// compileExpression: the main loop of the expression compiler. Two states,
// operand expected and operator expected, decide what the next character
// begins; everything still open waits on the operator stack.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"
#include "engine/core/errors.h"
#include "engine/vm/lookup.h"

namespace {

// Drives the compiling of one expression from left to right. compileExpression fills an ExprState
// from its options and loops: operandExpected picks one of two step functions, which choose a
// handler by the character at the current position. The loop ends at the first error, or at the
// end of the text, where finishExpression has the last word. The helpers after it work on the same
// state, giving handlers bounded pushes, emission within the current capacity and error reports.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The cast keeps bytes above 127 from becoming negative numbers where char is signed.
int unrecognized(ExprState* s) { return reportUnrecognizedToken(s->ctx, uint8_t(s->text[s->pos])); }

int stepOperandExpected(ExprState* s) {
  char c = s->text[s->pos];
  bool hasNext = s->pos + 1 < s->end;
  // A dot begins a number only before a digit, as in .5, and hasNext keeps that look ahead inside
  // the text.
  if (isDigit(c) || (c == '.' && hasNext && isDigit(s->text[s->pos + 1])))
    return compileNumericLiteral(s);
  if (c == '\'') return compileStringLiteral(s);
  if (isNameStart(uint8_t(c))) return compileName(s);
  if (c == '(') {
    s->pos++;
    // operandExpected stays true, so the next step reads the first operand inside the parenthesis.
    return pushEntry(s, PendingParenthesis, 4, 0, 0);
  }
  if (c == '[' || c == '{') return openMatrixOrList(s, c == '{');
  if (c == ']' || c == '}') return closeEmptyMatrixOrList(s, c == '}');
  if (c == ':') return compileBareColon(s);
  if (c == '@') return compileAtSign(s);
  bool matched = false;
  // A status of 0 alone is ambiguous: matched separates an operator that was handled from a
  // character not recognised, which goes on to the block marker test and then the error.
  int status = compilePrefixOperator(s, &matched);
  if (status != 0 || matched) return status;
  if (startsWithBlockOpenMarker(s->ctx, s->text, s->end, s->pos)) return compileVerbatimBlock(s);
  return unrecognized(s);
}

int stepOperatorExpected(ExprState* s) {
  char c = s->text[s->pos];
  char next = s->pos + 1 < s->end ? s->text[s->pos + 1] : 0;
  // Tested before the switch because a dot may also begin an operator: a.b selects a field, while
  // a.*b reaches compileOperator.
  if (c == '.' && (isNameStart(uint8_t(next)) || next == '(')) return compileFieldSelection(s);
  switch (c) {
    case ')':
      return compileClosingParenthesis(s);
    case ',':
      return compileComma(s);
    case ';':
      return compileRowSeparator(s);
    case ']':
      return closeMatrix(s);
    case '}':
      return closeBrace(s);
    case '(':
    case '{':
      return compileIndexOrCall(s);
    case ':':
      return compileColon(s);
    default:
      return compileOperator(s);
  }
}

}  // namespace

int compileExpression(EngineContext* ctx, const char* text, int32_t* position, int32_t end,
                      CodeSink sink, const ExpressionOptions& options) {
  int32_t* operatorStack = options.operatorStack;
  uint16_t* code = sink.code;
  const char* variableNames = options.variableNames;
  const VariableNameIndex* nameIndex = options.nameIndex;
  int32_t* lastLoad = options.lastLoad;
  ExprState state;
  ExprState* s = &state;
  // Fields not assigned below rely on this, among them top, whose zero makes the operator stack
  // empty.
  std::memset(s, 0, sizeof state);
  s->ctx = ctx;
  s->library = options.library;
  s->text = text;
  s->pos = *position;
  s->end = end;
  s->stack = operatorStack;
  // A null stack gets capacity 0, so the first checkNestingRoom fails with ErrorStackOverflow
  // before anything is written through the pointer.
  s->stackCapacity = operatorStack != nullptr ? options.stackCapacity : 0;
  s->code = code;
  // The uncut capacity is kept because internExprName works out the limit again from it.
  s->givenCapacity = sink.capacity;
  s->codeCapacity = limitCodeCapacity(ctx, code, sink.capacity);
  s->codeLength = sink.length;
  s->startLength = *sink.length;
  s->requestedCount = options.requestedCount;
  s->ansMode = options.ansMode;
  s->declareUnknownFunctions = options.declareUnknownFunctions;
  s->asTarget = options.asTarget;
  s->variableNames = variableNames;
  s->variableCount = variableNames != nullptr ? options.variableCount : 0;
  // An index without slots counts as none; passed on, it would keep the name table from being
  // searched.
  s->nameIndex = nameIndex != nullptr && nameIndex->slots != nullptr ? nameIndex : nullptr;
  s->resultCount = 1;
  s->lastLoad = lastLoad;
  s->operandExpected = true;
  if (lastLoad != nullptr) *lastLoad = -1;

  int status = 0;
  while (status == 0) {
    if (s->pos >= s->end) {
      status = finishExpression(s);
      break;
    }
    status = checkNestingRoom(s);
    if (status != 0) break;
    status = s->operandExpected ? stepOperandExpected(s) : stepOperatorExpected(s);
  }
  *position = s->pos;
  // After an error the caller's count keeps its old value.
  if (status == 0 && options.resultCount != nullptr) *options.resultCount = s->resultCount;
  return status;
}

// ---- shared helpers ----

int checkNestingRoom(const ExprState* s) {
  // Room for one entry more and a word to spare, below the limit (at the
  // limit pushEntry refuses any entry more).
  const bool full = s->top >= MaxNestedSubexpressions * ExpressionEntryWords;
  // With top at 0, a stack of 7 words is refused and one of 8 accepted.
  return !full && int64_t(s->top) + ExpressionEntryWords >= s->stackCapacity ? ErrorStackOverflow
                                                                             : 0;
}

int pushEntry(ExprState* s, int32_t kind, int32_t precedence, int32_t value, int32_t count) {
  // Tested before the capacity, so an expression at the nesting limit gets this error however
  // large the stack is.
  if (s->top >= MaxNestedSubexpressions * ExpressionEntryWords)
    return CompileErrorTooManyNestedSubexpr;
  if (int64_t(s->top) + ExpressionEntryWords > s->stackCapacity) return ErrorStackOverflow;
  int32_t* e = s->stack + s->top;
  e[EntryPrecedence] = precedence;
  e[EntryKind] = kind;
  e[EntrySpare] = 0;
  e[EntryValue] = value;
  e[EntryColonMask] = 0;
  e[EntryCount] = count;
  e[EntryIndexCount] = 0;
  s->top += ExpressionEntryWords;
  return 0;
}

bool isCallKind(int32_t kind) {
  return kind == PendingCoreCall || kind == PendingBuiltinCall ||
         kind == PendingNamedArgBuiltinCall || kind == PendingUserCall || kind == PendingCallByName;
}

// These overloads read codeCapacity at each call, so a limit lowered by internExprName takes
// effect with the next instruction.
int emit(ExprState* s, int32_t a) { return emitCode(s->code, s->codeCapacity, s->codeLength, a); }
int emit(ExprState* s, int32_t a, int32_t b) {
  return emitCode(s->code, s->codeCapacity, s->codeLength, a, b);
}
int emit(ExprState* s, int32_t a, int32_t b, int32_t c) {
  return emitCode(s->code, s->codeCapacity, s->codeLength, a, b, c);
}
int emit(ExprState* s, int32_t a, int32_t b, int32_t c, int32_t d) {
  return emitCode(s->code, s->codeCapacity, s->codeLength, a, b, c, d);
}

int internExprName(ExprState* s, const char* name, int32_t length, NameKey* key) {
  int status = internName(s->ctx, name, length, 32, key);
  // A new name may take room from the area the code lies in, so any capacity worked out before
  // interning is stale.
  s->codeCapacity = limitCodeCapacity(s->ctx, s->code, s->givenCapacity);
  // The name pool may now reach below the end of the code already written, which counts as code
  // overflow.
  if (status == 0 && *s->codeLength > s->codeCapacity) status = 6;
  return status;
}

int reportWithName(ExprState* s, int code, int32_t integer, const char* name, int32_t length) {
  // Count errors pass the name on with its length; the others need a zero-terminated copy.
  if (code == CompileErrorIncorrectNargin || code == CompileErrorIncorrectNargout)
    return reportCallCounts(s->ctx, code, name, length < 0 ? 0 : length, integer);
  char buffer[64];
  if (length < 0) length = 0;
  // Leaves room for the terminating zero: an 80-byte name is cut to its first 63 bytes.
  if (length > 63) length = 63;
  if (length > 0) std::memcpy(buffer, name, size_t(length));
  buffer[length] = 0;
  return reportEngineError(s->ctx, code, -1, 0, integer, buffer);
}

void notifyListener(ExprState* s, int event, int a, int b, const char* data, int length) {
  // Without a listener nothing happens, so callers need no test of their own.
  if (s->ctx->compileListener != nullptr)
    s->ctx->compileListener(s->ctx, event, a, b, data, length, s->ctx->compileListenerData);
}
