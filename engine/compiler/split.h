// Statement splitting, pass 1 of the compiler: one read of a unit's source
// producing its StatementRecords, the CompiledUnitHeader of a function or
// constant definition, and the unit's table of variable names. Statement
// texts are normalised so that the expression compiler sees separators
// explicitly ("[1 2\n3 4]" becomes "[1,2;3,4]"); command syntax and default
// input values are rewritten into ordinary statements. Expressions are not
// parsed here.
#pragma once

#include <cstdint>

#include "engine/compiler/name_index.h"
#include "engine/core/context.h"
#include "engine/core/frames.h"

// Kinds of StatementRecord (word 0). 2 (command syntax) is internal and is
// stored as 1 or 0; 19 is never produced.
enum StatementKind : int32_t {
  StatementKindSilent = 0,   // expression or assignment ending with ';'
  StatementKindDisplay = 1,  // expression or assignment without ';'; command syntax
  StatementKindIf = 3,
  StatementKindElseif = 4,
  StatementKindElse = 5,
  StatementKindEnd = 6,
  StatementKindSwitch = 7,
  StatementKindCase = 8,
  StatementKindOtherwise = 9,
  StatementKindFor = 10,  // target text: the loop variable; expression: the range
  StatementKindWhile = 11,
  StatementKindRepeat = 12,
  StatementKindUntil = 13,
  StatementKindBreak = 14,
  StatementKindContinue = 15,
  StatementKindParfor = 16,
  StatementKindSpmd = 17,
  StatementKindReturn = 18,
  StatementKindTry = 20,
  StatementKindCatch = 21,       // target text: the catch variable (count 1) or none
  StatementKindGlobal = 22,      // target text: "a,b,c", targetCount the names
  StatementKindPersistent = 23,  // as global
};

// StatementRecord: in a record area of 32-bit words, one after another.
// Word 0 kind, 1 line, 2 targetCount (0: no assignment), 3 target text
// length, 4 expression text length (bytes); then the target text padded to
// a multiple of 4 bytes, then the expression text padded likewise. Texts are
// not NUL-terminated.
enum StatementRecordWord : int32_t {
  RecordWordKind = 0,
  RecordWordLine = 1,
  RecordWordTargetCount = 2,
  RecordWordTargetLength = 3,
  RecordWordExprLength = 4,
  StatementRecordHeaderWords = 5,
};

// Offset in bytes of the expression text after a target text of that length.
inline int32_t statementExprOffset(int32_t targetTextLength) {
  return int32_t((uint32_t(targetTextLength) + 3u) & ~3u);
}
inline const char* getRecordTargetText(const int32_t* record) {
  return reinterpret_cast<const char*>(record + StatementRecordHeaderWords);
}
inline const char* getRecordExprText(const int32_t* record) {
  return getRecordTargetText(record) + statementExprOffset(record[RecordWordTargetLength]);
}
// Words taken by the record, header included.
inline int32_t getRecordWords(const int32_t* record) {
  return StatementRecordHeaderWords + statementExprOffset(record[RecordWordTargetLength]) / 4 +
         statementExprOffset(record[RecordWordExprLength]) / 4;
}
inline const int32_t* getNextRecord(const int32_t* record) {
  return record + getRecordWords(record);
}

// One variable name in a table: NUL-padded, no NUL at exactly 32 bytes.
constexpr int32_t VariableNameBytes = 32;
// Variables of one unit: slots are 16-bit operands.
constexpr int32_t MaxUnitVariables = 32767;

// Splits a unit's text into records.
//  records, recordCapacity: the record area, in 32-bit words; *recordWords
//    receives the words written.
//  stopAtNextHeader: a second "function"/"define" header ends the unit
//    instead of failing with 215/217.
//  header, headerCapacity (16-bit units, words signed by meaning), *unitLength: for units with
//    expectHeader, where the header, input slots and name table are built;
//    *unitLength = 5 + inputCount + 16 x variableCount. Untouched otherwise.
//    While splitting, the name table lies after room for maxVariables =
//    headerCapacity / 17 - 5 input slots and is moved down at the end.
//  names, *variableCount, maxVariables: the caller's table for units
//    without a header (names may be null: no variables allowed, 195).
//  expectHeader: the unit must begin with a "function" or "define" header.
//  skipFunctionBodies: "function" ... "endfunction" and "define" statements
//    are passed over.
//  firstLine: line number of the text's first line.
//  nameIndex (optional): receives the index over a long table, left at the
//    end of the record area for pass 2 (none: the table is searched).
// The context's error line follows the statement being split. Returns 0 or
// the first error: a compiler code (150-221), 185 or 6 (record area or header
// buffer full), or 1000 for "persistent" while line markers are off.
int splitStatements(EngineContext* ctx, int32_t* records, int32_t recordCapacity,
                    int32_t* recordWords, const char* text, int32_t length, bool stopAtNextHeader,
                    uint16_t* header, int32_t headerCapacity, int32_t* unitLength, char* names,
                    int32_t* variableCount, int32_t maxVariables, bool expectHeader,
                    bool skipFunctionBodies, int32_t firstLine,
                    VariableNameIndex* nameIndex = nullptr);

// Reads the name (or, with allowTilde, a '~': *index -1) at *position and
// finds it in the table of *count 32-byte names, adding it when absent and
// maxVariables > 0. *special (when asked) becomes 1 for "varargin", 3 for
// "varargout", else 0. Returns 0; 204 when present and failIfPresent (the
// index is still set); 168 no name start; 195 no table (not reported) or a
// new name when maxVariables <= 0 (reported); 187 table full; 212 a name of
// more than 32 characters (reported). With a name index (one with room for
// a name more when one may be added) the name is looked up and entered there.
int findOrAddVariableName(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                          char* table, int32_t* count, int32_t maxVariables, bool failIfPresent,
                          bool allowTilde, int32_t* index, int32_t* special,
                          VariableNameIndex* nameIndex = nullptr);

// Copies the statement at *position into output (capacity in bytes),
// normalised: blanks dropped, blanks inside [ ] turned into ',' (or kept as
// an infix operator when one stands between blanks), line ends inside [ ]
// into ';'. With targetCount and targetTextLength given, a top-level '='
// splits off the assignment targets: the target text is at output[0], the
// expression text at output + statementExprOffset(*targetTextLength);
// *targetCount counts the targets of a leading [ ] or ( ) list (0 when there
// is no '='). Otherwise the expression text is at output[0]. *position is
// left on the terminating ',' or ';', or past the line end. Errors: 150, 173,
// 174, 175, 188 (no room), 189 (more than 30 open brackets).
int extractStatementText(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                         char* output, int32_t capacity, int32_t* exprTextLength,
                         int32_t* targetCount, int32_t* targetTextLength, int32_t* lineCounter);
