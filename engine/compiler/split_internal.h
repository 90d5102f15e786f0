// Shared state of the statement splitter's files (not for other modules).
#pragma once

#include <cstdint>

#include "engine/compiler/name_index.h"
#include "engine/compiler/split.h"

// Options and results of extractStatementText beyond its public form.
struct ExtractRequest {
  bool wantTargets = false;
  // A ')' that closes nothing ends the text without error (the default value
  // of an input in a function header ends at the list's ')').
  bool stopAtUnmatchedParen = false;
  // Out: the text ended on an unconsumed ',' or ';' (not at a line end, the
  // text's end or a ')').
  bool endedOnSeparator = false;
  int32_t targetCount = 0;
  int32_t targetTextLength = 0;
  int32_t exprTextLength = 0;
};

int extractStatementTextAt(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                           char* output, int32_t capacity, int32_t* lineCounter,
                           ExtractRequest* request);

// The splitter's locals, shared by its files.
struct SplitState {
  EngineContext* ctx;
  const char* text;
  int32_t length;
  int32_t position;
  int32_t line;
  int32_t statementLine;
  int32_t firstLine;

  int32_t* records;
  int32_t recordCapacity;  // less the words the name index takes at the end
  int32_t recordWords;
  int32_t recordLimit;  // the whole record area

  uint16_t* header;  // null for units without a header
  int32_t headerCapacity;
  char* names;  // the variable table in use
  int32_t variableCount;
  int32_t maxVariables;
  VariableNameIndex nameIndex;

  bool expectHeader;   // the unit has a header
  bool headerPending;  // no header read yet
  bool isDefine;
  bool stopAtNextHeader;
  bool skipFunctionBodies;
  bool unitEnded;  // a next header or "endfunction" ended the unit
  int32_t inputCount;
};

// Starts a record at the write index: 185 without room for its header words.
// *text receives where its texts go, *capacity their room in bytes.
int beginRecord(SplitState* s, char** text, int32_t* capacity);
// Fills the header of the record at the write index and moves past it.
void finishRecord(SplitState* s, int32_t kind, int32_t line, int32_t targetCount,
                  int32_t targetLength, int32_t exprLength);

// Gives every base name among the record's targets a slot in the table.
int collectRecordVariables(SplitState* s, const int32_t* record);
// Readies the name index for a table of `count` names (see split_names.cpp).
void prepareNameIndex(SplitState* s, int32_t count);

// Statements with headers of their own (split_header.cpp).
int parseFunctionHeader(SplitState* s);
int parseConstantDefinition(SplitState* s);
