// The expression compiler: one pass of operator precedence over the text of
// one Nuvex expression, emitting 16-bit bytecode as it reads. Operands are
// emitted at once; operators, brackets, calls and index chains still open
// wait on an operator stack (int32 words supplied by the caller) and are
// reduced, popped and turned into code, when a closing bracket or an
// operator of lower or equal precedence arrives.
//
// The text has been normalised by statement splitting: no blanks or
// comments outside string literals, separators inside [ ] written as ','
// and ';'.
#pragma once

#include <cstdint>

#include "engine/compiler/name_index.h"
#include "engine/compiler/unit_options.h"
#include "engine/core/context.h"
#include "engine/core/names.h"

// How an expression is compiled besides its text and where its code goes.
struct ExpressionOptions {
  int32_t library = 0;  // scope for function names
  // Working storage in int32 words.
  int32_t* operatorStack = nullptr;
  int32_t stackCapacity = 0;
  // Values the statement wants (targets; 0 for an expression statement, 1
  // for conditions).
  int32_t requestedCount = 0;
  // A call ending the expression with fewer than one value wanted asks for
  // "one value when there is one" (output count -1).
  bool ansMode = false;
  bool declareUnknownFunctions = false;  // unknown names become function-table entries
  // The unit's 32-byte name table; nameIndex (optional) an index over it.
  const char* variableNames = nullptr;
  int32_t variableCount = 0;
  const VariableNameIndex* nameIndex = nullptr;
  int32_t* resultCount = nullptr;  // optional: values the code leaves
  // Optional, -1 when none: position of the load of a plain variable or of
  // the reference instruction of an assignment target.
  int32_t* lastLoad = nullptr;
  bool asTarget = false;  // the text is an assignment target
};

// Compiles text[*position .. end) and appends its code to sink (at
// *sink.length). *position ends at the end of the text, or at the failing
// place. Returns 0 or an error code (6 when the code does not fit).
int compileExpression(EngineContext* ctx, const char* text, int32_t* position, int32_t end,
                      CodeSink sink, const ExpressionOptions& options);

// Emits the call of an operator's function (OperatorTable record
// operatorIndex) with argumentCount arguments and one output: a visible user
// function of that name, else a built-in record, else the core function.
int emitOperatorCall(EngineContext* ctx, int32_t library, uint16_t* code, int32_t codeCapacity,
                     int32_t* codeLength, int32_t operatorIndex, int32_t argumentCount);

// Emits a string literal of the bytes: OpcodePushWideString with one unit per
// byte when the context's wide-string-literals flag is set, else
// OpcodePushByteString with the bytes packed two per unit.
int emitStringLiteral(EngineContext* ctx, const char* text, int32_t length, uint16_t* code,
                      int32_t codeCapacity, int32_t* codeLength);

// The position of the bracket that closes the one before text (the first
// ')', ']' or '}' at depth 0 outside string literals), counting the ','
// and ';' at depth 0 before it (either count may be null); -1 when the text
// ends first.
int32_t findClosingBracket(const char* text, int32_t length, int32_t* commas, int32_t* semicolons);

// The most entries the operator stack of one expression holds: the same
// limit for the same text whatever the memory. Past it compiling fails with
// 186 (tooManyNestedSubexpr); a stack given too small for it fails with 1
// (the descriptor stack it lies in is full), which growing the block cures.
constexpr int32_t MaxNestedSubexpressions = 10000;

// Operator-stack entries: seven int32 words.
enum ExpressionEntryWord : int32_t {
  EntryPrecedence = 0,  // reduced by a reduction to a level at most this
  EntryKind = 1,        // PendingKind
  EntrySpare = 2,       // a list row: 1 once it holds a name=value pair
  EntryValue = 3,       // by kind: operator index, record, slot, position...
  EntryColonMask = 4,   // bare-colon bits of an index; an anonymous function's code start
  EntryCount = 5,       // operands, arguments or commas so far
  EntryIndexCount = 6,  // arguments between the brackets of an index
  ExpressionEntryWords = 7,
};

enum PendingKind : int32_t {
  PendingBinaryOperator = 1,
  PendingUnaryOperator = 2,
  PendingRange = 3,
  PendingJump = 4,  // "&&" (precedence 14), "||" (13), "?" (12)
  PendingParenthesis = 5,
  PendingMatrix = 6,
  PendingMatrixRow = 7,
  PendingList = 8,
  PendingListRow = 9,
  PendingCoreCall = 10,             // value: CoreFunctionTable index
  PendingBuiltinCall = 11,          // value: global built-in record index
  PendingNamedArgBuiltinCall = 12,  // likewise, named arguments accepted
  PendingUserCall = 13,             // value: function-table index
  PendingCallByName = 14,           // value: NameKey
  PendingAnonymousFunction = 15,
  PendingVariableChain = 16,
  PendingTargetChain = 17,
  PendingParenIndex = 18,
  PendingBraceIndex = 19,
  PendingDynamicField = 20,
  PendingIndexDynamicField = 21,
  PendingBlockCall = 22,
};

// Turns the call entry at word position `entry` of the stack into a call by
// name (the callee is chosen at run time from its name); other kinds stay.
int convertToCallByName(EngineContext* ctx, int32_t* operatorStack, int32_t entry);

// The index of the first name of the 32-byte table equal to the identifier
// at the start of text (a whole word); -1 when none. *nameLength receives
// the identifier's length. With an index the table is not searched.
int32_t findVariableName(const char* variableNames, int32_t variableCount, const char* text,
                         int32_t length, int32_t* nameLength,
                         const VariableNameIndex* nameIndex = nullptr);
