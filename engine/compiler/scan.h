// Source scanning: the character-level rules of Nuvex source that every
// reader shares. Which bytes are blanks and name characters, how comments,
// continuations and statement ends are skipped and lines counted, how a
// keyword is recognised, and how a statement in command syntax ("hold on")
// is recognised and rewritten into a call ("hold('on')").
//
// Source text is 8-bit (UTF-8) and always passed as pointer and length; a
// NUL byte has no special meaning and nothing is read at or past `length`.
// Bytes 0x80 and above belong to no class. None of these functions keeps
// state; the context is only consulted for the verbatim-block markers and
// may be null (no markers).
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Status codes of the compiler's statement and expression levels (rows of
// the engine error table). Overflow codes 6 (code area) and 185 and 205 can
// be cured by growing the block.
enum CompileError : int32_t {
  CompileErrorSyntax = 150,                   // "syntaxErr"
  CompileErrorInline = 151,                   // "inline"
  CompileErrorMissingFunName = 152,           // "missingFunName"
  CompileErrorBadFunHeader = 153,             // "badFunHeader"
  CompileErrorBadDefinition = 154,            // "badDefinition"
  CompileErrorMisplacedVarargin = 155,        // "misplacedVarargin"
  CompileErrorMisplacedVarargout = 156,       // "misplacedVarargout"
  CompileErrorMisplacedNamedargin = 157,      // "misplacedNamedargin"
  CompileErrorUnexpectedPersistent = 158,     // "unexpectedPersistent"
  CompileErrorBadLibName = 159,               // "badLibName"
  CompileErrorIncludeNotPermitted = 160,      // "includeNotPermitted"
  CompileErrorBadInlineDataType = 161,        // "badInlineDataType"
  CompileErrorBadBase64Data = 162,            // "badBase64Data"
  CompileErrorMissingExpr = 163,              // "missingExpr"
  CompileErrorUnexpectedExpr = 164,           // "unexpectedExpr"
  CompileErrorIncompleteExpr = 165,           // "incompleteExpr"
  CompileErrorBadForAssignment = 166,         // "badForAssignment"
  CompileErrorBadParforAssignment = 167,      // "badParforAssignment"
  CompileErrorBadVarName = 168,               // "badVarName"
  CompileErrorUnterminatedString = 169,       // "unterminatedString"
  CompileErrorUnknownEscape = 170,            // "unknownEscape"
  CompileErrorUnexpectedComma = 171,          // "unexpectedComma"
  CompileErrorUnexpectedSemicolon = 172,      // "unexpectedSemicolon"
  CompileErrorUnexpectedRightPar = 173,       // "unexpectedRightPar"
  CompileErrorUnexpectedRightBracket = 174,   // "unexpectedRightBracket"
  CompileErrorUnexpectedRightBrace = 175,     // "unexpectedRightBrace"
  CompileErrorUnexpectedColon = 176,          // "unexpectedColon"
  CompileErrorMisplacedListFlattening = 177,  // "misplacedListFlattening"
  CompileErrorUnsupportedIntSize = 178,       // "unsupportedIntSize"
  CompileErrorUnrecognizedToken = 179,        // "unrecognizedToken" (with %c)
  CompileErrorMisplacedEnd = 180,             // "misplacedEnd"
  CompileErrorMisplacedBeginning = 181,       // "misplacedBeginning"
  CompileErrorMisplacedMatrixrow = 182,       // "misplacedMatrixrow"
  CompileErrorMisplacedMatrixcol = 183,       // "misplacedMatrixcol"
  CompileErrorWrongIndex = 184,               // "wrongIndex"
  CompileErrorOutOfMemory = 185,              // "compOutOfMemory" (overflow)
  CompileErrorTooManyNestedSubexpr = 186,     // "tooManyNestedSubexpr"
  CompileErrorVarTableOverflow = 187,         // "varTableOverflow"
  CompileErrorExprTooLarge = 188,             // "exprTooLarge"
  CompileErrorTooManyNestedPar = 189,         // "tooManyNestedPar"
  CompileErrorTooManyNestedBlocks = 190,      // "tooManyNestedBlocks"
  CompileErrorIncorrectNargin = 191,          // "incorrectNargin"
  CompileErrorIncorrectNargout = 192,         // "incorrectNargout"
  CompileErrorNamedArg = 193,                 // "namedArg"
  CompileErrorTooManyIndices = 194,           // "tooManyIndices"
  CompileErrorVarNotFound = 195,              // "varNotFound" (with %S)
  CompileErrorUnboundedConstruct = 196,       // "unboundedConstruct"
  CompileErrorUnexpectedEnd = 197,            // "unexpectedEnd"
  CompileErrorUnexpectedElse = 198,           // "unexpectedElse"
  CompileErrorUnexpectedCase = 199,           // "unexpectedCase"
  CompileErrorUnexpectedCatch = 200,          // "unexpectedCatch"
  CompileErrorUnexpectedBreak = 201,          // "unexpectedBreak"
  CompileErrorUnexpectedUntil = 202,          // "unexpectedUntil"
  CompileErrorIllegalParBreak = 203,          // "illegalParBreak"
  CompileErrorReusedVarName = 204,            // "reusedVarName"
  CompileErrorTooManyUserFun = 205,           // "tooManyUserFun" (overflow)
  CompileErrorUnexpectedExprEnd = 209,        // "unexpectedExprEnd"
  CompileErrorUnexpectedStatement = 210,      // "unexpectedStatement"
  CompileErrorNameTooLong = 212,              // "nameTooLong" (with %S)
  CompileErrorBadFunRef = 213,                // "badFunRef"
  CompileErrorBadAnonFun = 214,               // "badAnonFun"
  CompileErrorUnexpectedFunHeader = 215,      // "unexpectedFunHeader"
  CompileErrorUnexpectedEndFunction = 216,    // "unexpectedEndFunction"
  CompileErrorUnexpectedConstDef = 217,       // "unexpectedConstDef"
  CompileErrorExpectedFunHeader = 218,        // "expectedFunHeader"
  CompileErrorBadAsgnVar = 219,               // "badAsgnVar"
  CompileErrorBadForVar = 220,                // "badForVar"
  CompileErrorBadCatchVar = 221,              // "badCatchVar"
};

// Longest variable name; a name of exactly this length has no NUL in its
// 32-byte table entry.
constexpr int32_t MaxVariableNameLength = 32;

// Character classes, on the raw byte.
inline bool isSourceBlank(uint8_t c) { return c == ' ' || c == '\t'; }
inline bool isSourceLineEnd(uint8_t c) { return c == '\n' || c == '\r'; }
inline bool isNameStart(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool isNameChar(uint8_t c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// Results of skipBlanksAndComments.
enum SkipResult : int {
  SkipNothing = 0,       // at a token (possibly after block comments)
  SkipBlanks = 1,        // blanks or continuations, no statement end
  SkipStatementEnd = 2,  // a line end (or with stopAtSeparator ',' ';') or the text's end
};

// Skips blanks, comments ("%", "//" to the line end, "/*" to "*/"),
// continuations ("..." to the next non-empty line) and line ends from
// *position. commentsAllowed switches comment recognition; stopAtSeparator
// makes ',' and ';' statement ends that are consumed. *lineCounter (when
// given) grows once per line end crossed, CR LF counting once. A "%" or "//"
// that begins with the context's blockOpenMarker is left in place.
int skipBlanksAndComments(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                          bool commentsAllowed, bool stopAtSeparator, int32_t* lineCounter);

// True when the text at *position is the NUL-terminated keyword as a whole
// word (the next byte, if any, is no name character); the position then
// moves past it. Otherwise the position is unchanged.
bool matchKeyword(const char* text, int32_t length, int32_t* position, const char* keyword);

// Passes over the rest of the line from *position statement by statement
// (quotes and brackets respected; a comment or continuation ends the scan).
// True, *position just past it, when a statement after a ',' or ';' is
// "endfunction": a function defined on one line ends there.
bool skipToLineEndOrEndFunction(const char* text, int32_t length, int32_t* position);

// True when the text at `position` begins with the context's non-empty
// blockOpenMarker (over the rest of the text when that is shorter).
bool startsWithBlockOpenMarker(EngineContext* ctx, const char* text, int32_t length,
                               int32_t position);

// Length of the name at `position` (0 when no name starts there).
int32_t measureName(const char* text, int32_t length, int32_t position);

// True when the statement at `position` (which does not begin with a
// keyword) is written in command syntax: a word, blanks, then a quote or an
// argument that reaches a name character before a blank. `hold on`,
// `a -b`, `disp 'x'` are commands; `a - b`, `a = 1`, `a (1)`, `a` are not.
bool isCommandSyntax(EngineContext* ctx, const char* text, int32_t length, int32_t position);

// Writes the call text of the command at *position into output (capacity in
// bytes): the word, then each argument as a quoted string, `load 'my file' x`
// giving `load('my file','x')`. *position is left at the statement's end: on
// its ',' or ';', or past the line end. Returns 0, or 185 when the output
// has no room. Lines crossed are counted in *lineCounter (may be null).
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
int convertCommandSyntax(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                         char* output, int32_t capacity, int32_t* outputLength,
                         int32_t* lineCounter);

// convertCommandSyntax that also tells whether the command ended on a ','
// or ';' (left unconsumed) rather than at a line end or the text's end, so
// that a ';' on a following line is not taken for the command's own.
int convertCommandSyntaxAt(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                           char* output, int32_t capacity, int32_t* outputLength,
                           int32_t* lineCounter, bool* endedOnSeparator);

// 179 for the character c (-1 none), as its message names it; a double
// quote adds that text takes single quotes, the usual slip of code written
// for other systems.
int reportUnrecognizedToken(EngineContext* ctx, int32_t c);
