// Shared state of the expression compiler's files (not for other modules).
#pragma once

#include <cstdint>

#include "engine/compiler/expr.h"
#include "engine/core/names.h"

struct BuiltinRecord;

struct ExprState {
  EngineContext* ctx;
  int32_t library;
  const char* text;
  int32_t pos;
  int32_t end;

  int32_t* stack;
  int32_t stackCapacity;
  int32_t top;  // words in use

  uint16_t* code;
  int32_t codeCapacity;  // cut at the name pool when the code lies in the code area
  int32_t givenCapacity;
  int32_t* codeLength;
  int32_t startLength;

  int32_t requestedCount;
  bool ansMode;
  bool declareUnknownFunctions;
  bool asTarget;
  const char* variableNames;
  int32_t variableCount;
  const VariableNameIndex* nameIndex;  // null: the names are searched in order
  int32_t resultCount;
  int32_t* lastLoad;

  bool operandExpected;
  bool isdefinedArgIsVariable;   // the argument of isdefined was a variable test
  bool reductionPoppedOperator;  // since the last reduction began
};

// A concatenation's count is one signed 16-bit operand.
constexpr int32_t MaxConcatOperands = 32767;
// The values a literal leaves on the stack before it joins them: a run of
// a long row or column, each holding a descriptor (a block holds few of
// them: 32,767 of them needed a block of more than 64 MB).
constexpr int32_t MaxJoinRun = 4096;
// The operator table's record that joins the rows of matrices and lists.
constexpr int32_t VertcatOperator = 0;

// Reduced by every operator, separator and closing bracket.
constexpr int32_t ChainPrecedence = 25;

// ---- stack ----
inline int32_t* topEntry(ExprState* s) {
  return s->top >= ExpressionEntryWords ? s->stack + s->top - ExpressionEntryWords : nullptr;
}
inline int32_t topKind(ExprState* s) {
  int32_t* e = topEntry(s);
  return e != nullptr ? e[EntryKind] : 0;
}
// 1 when the stack given has no room for one entry more below the nesting
// limit; else 0.
int checkNestingRoom(const ExprState* s);
// Pushes an entry (room was checked by the main loop; 186 or 1 otherwise).
int pushEntry(ExprState* s, int32_t kind, int32_t precedence, int32_t value, int32_t count);
inline void popEntry(ExprState* s) { s->top -= ExpressionEntryWords; }
bool isCallKind(int32_t kind);

// ---- code ----
int emit(ExprState* s, int32_t a);
int emit(ExprState* s, int32_t a, int32_t b);
int emit(ExprState* s, int32_t a, int32_t b, int32_t c);
int emit(ExprState* s, int32_t a, int32_t b, int32_t c, int32_t d);
inline int32_t codeLen(const ExprState* s) { return *s->codeLength; }
// Interns a name and refreshes the code capacity (the pool shares the area).
int internExprName(ExprState* s, const char* name, int32_t length, NameKey* key);
// Reports an error carrying an integer and a name (copied NUL-terminated).
int reportWithName(ExprState* s, int code, int32_t integer, const char* name, int32_t length);
void notifyListener(ExprState* s, int event, int a, int b, const char* data, int length);

// ---- main loop pieces ----
int reduceExpressionStack(ExprState* s, int32_t level);
int compileNumericLiteral(ExprState* s);
int compileOperator(ExprState* s);  // operator expected, a table record or ':'
int compilePrefixOperator(ExprState* s, bool* matched);
int compileColon(ExprState* s);
int compileComma(ExprState* s);
int compileClosingParenthesis(ExprState* s);
int finishExpression(ExprState* s);

// ---- calls and literals ----
int compileName(ExprState* s);
int closeCall(ExprState* s);  // the call entry on top, at its ')'
int compileStringLiteral(ExprState* s);
// horzcat (or, for a list, the list literal) of the top count values.
int emitConcatenation(ExprState* s, bool list, int32_t count);
// vertcat of the top count rows (through the operator table's record, so
// that a function named vertcat takes it).
int emitVerticalJoin(ExprState* s, int32_t count);
int compileVerbatimBlock(ExprState* s);
int openMatrixOrList(ExprState* s, bool list);
int compileRowSeparator(ExprState* s);
int closeMatrix(ExprState* s);
int closeBrace(ExprState* s);
int closeEmptyMatrixOrList(ExprState* s, bool list);
// Output count of a call that ends here: 1 when nested, else from
// requestedCount, ansMode and the callee's output bounds (minOut, maxOut;
// userCall for user functions and calls by name). ownEntry: the call's
// entry is still on top of the stack (a call closed at its ')').
int32_t settleOutputCount(ExprState* s, bool ownEntry, bool userCall, int32_t minOut,
                          int32_t maxOut);

// ---- variables, indexing, references (variables and chains) ----
int compileVariable(ExprState* s, int32_t slot, int32_t nameLength);
int startVariableChain(ExprState* s, int32_t slot, int32_t nameLength);
int compileIndexOrCall(ExprState* s);     // '(' or '{' after an operand
int compileFieldSelection(ExprState* s);  // '.' and a name or '(' after an operand
// The field named by text[start .. start + length): 102 with its key, or
// after a ( ) index of n arguments (n >= 0) 106 with n, mask and the key.
int emitNamedField(ExprState* s, int32_t start, int32_t length, int32_t n, int32_t mask);
int compileBareColon(ExprState* s);
int compileIndexWord(ExprState* s, int32_t nameLength, bool* matched);
int closeParenIndex(ExprState* s);
int closeBraceIndex(ExprState* s);
int closeDynamicField(ExprState* s);
// After 106 or 107 closed a ( ) index followed by a field: the index entry
// is popped (104) or turns back into its chain (115, 117).
int finishIndexedField(ExprState* s);
// convertToCallByName on the entry at word position `entry` (none when
// negative), refreshing the code capacity since a name may be interned.
int convertEntryToCallByName(ExprState* s, int32_t entry);
// 1 + the commas at depth 0 between the text just after an opening bracket
// and its matching closing bracket; 1 when the text ends first.
int32_t countIndexArguments(const char* text, int32_t length);
int32_t findAnonymousParameter(const int32_t* stack, int32_t top, const char* text,
                               int32_t position, int32_t left, int32_t* nameLength, bool strict);
// '@' forms and the reduction of an anonymous function.
int compileAtSign(ExprState* s);
int compileInlineData(ExprState* s);  // "@/base64 ..." at the '@'
int reduceAnonymousFunction(ExprState* s);
// True when the name (length bytes) is a parameter of an anonymous function
// open on the stack (strict: all of them; else all but the innermost).
bool isAnonymousParameter(const int32_t* stack, int32_t top, const char* text, const char* name,
                          int32_t length, bool strict);
// True when the instruction of that opcode can leave a number of values its
// caller chooses: calls of built-ins and user functions, and opcodes whose
// output count is an operand or 2 and more.
bool hasOpenOutputCount(int32_t opcode);
