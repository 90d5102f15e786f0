// The compile driver: one unit of Nuvex source text (a function, a
// constant definition, a command line or eval text, an inline or anonymous
// function) into 16-bit bytecode. Pass 1 splits the text into statement
// records (and the unit header), pass 2 emits their code, and at
// optimisation level 2 and above threadJumps shortens jumps.
//
// The driver owns no memory: the records go into the free part of the data
// stack, the block stack of pass 2 into the free part of the descriptor
// stack, and the code into the caller's buffer. Nothing may push values or
// frames while a unit compiles, and the buffer must not overlap those free
// parts.
#pragma once

#include <cstdint>

#include "engine/compiler/name_index.h"
#include "engine/core/context.h"

// Unit kinds besides function-table indices (0 and up).
enum UnitKind : int32_t {
  UnitKindEvalText = -1,          // command line or eval text: no header
  UnitKindInlineSource = -2,      // generated source of an inline function
  UnitKindInlineExpression = -3,  // a bare expression: header only, no variables
};

// Compiles text[0 .. length) into buffer (capacity in 16-bit units);
// *unitLength receives header plus code length.
//  library: scope for function names.
//  stopAtNextHeader: a second function header ends the unit.
//  names, *variableCount, maxVariables: the caller's variable table (kind
//    -1 only; new names appended while fewer than maxVariables exist).
//  unitKind: a function index or a UnitKind; line: first line of the text.
//  nargout: values an expression unit must leave (kinds -1, -3); 0
//    compiles statements. expressionCount (optional): several expressions
//    of one value each, their number stored.
//  assignAns: expression statements store into variable 0 named "ans".
//  declareUnknownFunctions: unknown names become function-table entries.
//  skipFunctionBodies: function blocks and define statements in the text
//    are passed over.
//  dropNames: the name table is removed (kinds other than -1).
// Returns 0 or an error; the buffer is then undefined.
int compileUnit(EngineContext* ctx, int32_t library, const char* text, int32_t length,
                bool stopAtNextHeader, uint16_t* buffer, int32_t capacity, int32_t* unitLength,
                char* names, int32_t* variableCount, int32_t maxVariables, int32_t unitKind,
                int32_t line, int32_t nargout, int32_t* expressionCount, bool assignAns,
                bool declareUnknownFunctions, bool skipFunctionBodies, bool dropNames);

// Installs compileUnit as the function table's compiler (keeping the source
// reader already installed).
void installCompileUnit();

// Shortens jumps in code[0 .. length) in place: a jump to a jump goes to the
// final target, jumps over no-ops, skips and plain line markers go further,
// a jump to a return becomes a return. aggressive (level 3 and above) also
// turns a loop over a range with an empty body into a store of the range's
// last value.
void threadJumps(uint16_t* code, int32_t length, bool aggressive);

// Pass 2, the statement code generator: walks the records and appends code
// at *codeLength (which includes the header already in the buffer).
int generateStatementCode(EngineContext* ctx, int32_t library, const int32_t* records,
                          int32_t recordWords, int32_t* blockStack, int32_t blockCapacity,
                          uint16_t* code, int32_t codeCapacity, int32_t* codeLength,
                          int32_t unitKind, bool isDefine, int32_t nargout,
                          int32_t* expressionCount, const char* variableNames,
                          int32_t variableCount, bool isInlineExpression, bool assignAns,
                          bool declareUnknownFunctions,
                          const VariableNameIndex* nameIndex = nullptr);

// Header services over the unit in buffer (words as in the frames module).
int32_t getCompiledUnitHeaderLength(const uint16_t* unit);
const char* getCompiledUnitNameTable(const uint16_t* unit);
