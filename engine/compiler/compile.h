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
#include "engine/compiler/unit_options.h"
#include "engine/core/context.h"

// Compiles text[0 .. length) into sink as options say (see UnitOptions).
// Returns 0 or an error; the buffer is then undefined.
int compileUnit(EngineContext* ctx, const char* text, int32_t length, CodeSink sink,
                const UnitOptions& options);

// Installs compileUnit as the function table's compiler (keeping the source
// reader already installed).
void installCompileUnit();

// Shortens jumps in code[0 .. length) in place: a jump to a jump goes to the
// final target, jumps over no-ops, skips and plain line markers go further,
// a jump to a return becomes a return. aggressive (level 3 and above) also
// turns a loop over a range with an empty body into a store of the range's
// last value.
void threadJumps(uint16_t* code, int32_t length, bool aggressive);

// What the statement code generator needs of the unit besides its records.
struct StatementOptions {
  int32_t library = 0;  // scope for function names
  // Working storage in int32 words: the block stack, then the operator
  // stack above it.
  int32_t* blockStack = nullptr;
  int32_t blockCapacity = 0;
  int32_t unitKind = UnitKindEvalText;  // a function index or a UnitKind
  bool isDefine = false;                // the unit is a define statement's
  // As for UnitOptions: values an expression unit leaves, and the number of
  // expressions compiled (optional).
  int32_t nargout = 0;
  int32_t* expressionCount = nullptr;
  // The unit's 32-byte name table; nameIndex (optional) an index over it.
  const char* variableNames = nullptr;
  int32_t variableCount = 0;
  bool isInlineExpression = false;
  bool assignAns = false;                // expression statements store into "ans"
  bool declareUnknownFunctions = false;  // unknown names become function-table entries
  const VariableNameIndex* nameIndex = nullptr;
};

// Pass 2, the statement code generator: walks the records and appends code
// to sink (*sink.length includes the header already in the buffer).
int generateStatementCode(EngineContext* ctx, const int32_t* records, int32_t recordWords,
                          CodeSink sink, const StatementOptions& options);

// Header services over the unit in buffer (words as in the frames module).
int32_t getCompiledUnitHeaderLength(const uint16_t* unit);
const char* getCompiledUnitNameTable(const uint16_t* unit);
