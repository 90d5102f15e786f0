// splitStatements: pass 1 of the compiler. One statement per iteration: the
// leading keyword decides the record; other statements are expressions,
// assignments or commands.
#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/compiler/split_internal.h"
#include "engine/core/errors.h"

// Hands out the text area of the next record without claiming it. recordWords moves only in
// finishRecord, so a statement that fails or is dropped in between leaves its space to be
// overwritten by the next one.
int beginRecord(SplitState* s, char** text, int32_t* capacity) {
  int64_t free = int64_t(s->recordCapacity) - s->recordWords;
  if (s->records == nullptr || free < StatementRecordHeaderWords) {
    return CompileErrorOutOfMemory;
  }
  int64_t bytes = (free - StatementRecordHeaderWords) * 4;
  *text = reinterpret_cast<char*>(s->records + s->recordWords + StatementRecordHeaderWords);
  *capacity = bytes > 0x7FFFFFF0 ? 0x7FFFFFF0 : int32_t(bytes);
  return 0;
}

// Claims the record opened by beginRecord, once its text is in place: the targets first, then the
// expression at the padded offset that statementExprOffset gives for the target length. Callers
// that need the record afterwards must save recordWords beforehand, because it moves here.
void finishRecord(SplitState* s, int32_t kind, int32_t line, int32_t targetCount,
                  int32_t targetLength, int32_t exprLength) {
  int32_t* r = s->records + s->recordWords;
  r[RecordWordKind] = kind;
  r[RecordWordLine] = line;
  r[RecordWordTargetCount] = targetCount;
  r[RecordWordTargetLength] = targetLength;
  r[RecordWordExprLength] = exprLength;
  // Padding bytes are zeroed so that records compare and dump the same.
  char* text = reinterpret_cast<char*>(r + StatementRecordHeaderWords);
  int32_t offset = statementExprOffset(targetLength);
  for (int32_t i = targetLength; i < offset; i++) text[i] = 0;
  for (int32_t i = offset + exprLength; i < offset + statementExprOffset(exprLength); i++) {
    text[i] = 0;
  }
  // The size is worked out from the record itself, so the header words above must already be
  // stored.
  s->recordWords += getRecordWords(r);
}

namespace {

// Statement keywords other than the header words, with their handling.
enum KeywordHandling { WithExpression, LoopVariable, Catch, Declaration, Bare, BareThenMore };

struct StatementKeyword {
  const char* word;
  int32_t kind;
  KeywordHandling handling;
};

// The order of the rows does not matter for words that share a beginning: matchKeyword takes whole
// words only, so "else" does not match at "elseif".
const StatementKeyword StatementKeywords[] = {
    {"if", StatementKindIf, WithExpression},
    {"elseif", StatementKindElseif, WithExpression},
    {"switch", StatementKindSwitch, WithExpression},
    {"case", StatementKindCase, WithExpression},
    {"while", StatementKindWhile, WithExpression},
    {"until", StatementKindUntil, WithExpression},
    {"for", StatementKindFor, LoopVariable},
    {"parfor", StatementKindParfor, LoopVariable},
    {"catch", StatementKindCatch, Catch},
    {"global", StatementKindGlobal, Declaration},
    {"persistent", StatementKindPersistent, Declaration},
    {"else", StatementKindElse, BareThenMore},
    {"end", StatementKindEnd, Bare},
    {"otherwise", StatementKindOtherwise, BareThenMore},
    {"break", StatementKindBreak, Bare},
    {"continue", StatementKindContinue, Bare},
    {"spmd", StatementKindSpmd, Bare},
    {"return", StatementKindReturn, Bare},
    {"try", StatementKindTry, BareThenMore},
    {"repeat", StatementKindRepeat, BareThenMore},
};

// Does nothing when no listener is installed. The text is a slice of the source with no NUL behind
// it, so a listener must go by the length.
void notify(SplitState* s, int event, int a, const char* text, int32_t length) {
  EngineContext* ctx = s->ctx;
  if (ctx != nullptr && ctx->compileListener != nullptr) {
    ctx->compileListener(ctx, event, a, 0, text, length, ctx->compileListenerData);
  }
}

// Moves position and line together. Line ends passed over in any other way have to be counted
// separately, or later records and errors carry wrong line numbers.
int skipSpace(SplitState* s, bool stopAtSeparator) {
  return skipBlanksAndComments(s->ctx, s->text, s->length, &s->position, true, stopAtSeparator,
                               &s->line);
}

// Gives 0 at the end of the text, which is neither a separator, a line end nor a name character,
// so callers can test the result without a bounds check.
uint8_t current(const SplitState* s) {
  return s->position < s->length ? uint8_t(s->text[s->position]) : 0;
}

// Moves past the keyword on success and leaves the position alone on failure, which is what allows
// several keywords to be tried in a row.
bool match(SplitState* s, const char* keyword) {
  return matchKeyword(s->text, s->length, &s->position, keyword);
}

// Leaves the position on the statement's ',' or ';' or its line end.
void skipToStatementEnd(SplitState* s, bool stopAtComma) {
  while (s->position < s->length) {
    uint8_t c = current(s);
    // The separator or line end is left in place; the next round of the main loop consumes it and
    // counts the line.
    if (c == ';' || (stopAtComma && c == ',') || isSourceLineEnd(c)) break;
    s->position++;
  }
}

// Takes the record's start as saved before finishRecord. Records without targets introduce no
// names here and are passed over.
int collect(SplitState* s, int32_t recordStart) {
  const int32_t* record = s->records + recordStart;
  if (record[RecordWordTargetCount] == 0) return 0;
  return collectRecordVariables(s, record);
}

// "function" ... "endfunction" passed over: up to a line (after blanks and
// comments) that starts with "endfunction", or a statement "endfunction" on
// a line of the definition.
void skipFunctionBody(SplitState* s) {
  for (;;) {
    // When this returns false it may have stopped at a comment or continuation, so the rest of the
    // line is dropped before skipSpace crosses the line end and counts it. A body with no
    // "endfunction" runs to the end of the text without an error.
    if (skipToLineEndOrEndFunction(s->text, s->length, &s->position)) return;
    while (s->position < s->length && !isSourceLineEnd(current(s))) s->position++;
    if (s->position >= s->length) return;
    skipSpace(s, false);
    if (s->position >= s->length || match(s, "endfunction")) return;
  }
}

// `_pragma line N` renumbers the lines; other pragmas are ignored.
int parsePragma(SplitState* s) {
  if (skipSpace(s, false) == SkipStatementEnd) {
    return reportUnrecognizedToken(s->ctx, -1);
  }
  uint8_t c = current(s);
  if (!isNameStart(c)) {
    return reportUnrecognizedToken(s->ctx, c);
  }
  if (match(s, "line")) {
    if (skipSpace(s, false) == SkipStatementEnd) {
      return reportUnrecognizedToken(s->ctx, -1);
    }
    c = current(s);
    if (c < '0' || c > '9') {
      return reportUnrecognizedToken(s->ctx, c);
    }
    // Digits stop being added once n has nine of them, so n stays at or below 999,999,999 and
    // cannot overflow. 12345678901 is read to its end but gives 123456789.
    int32_t n = 0;
    for (; s->position < s->length; s->position++) {
      c = current(s);
      if (c < '0' || c > '9') break;
      if (n < 100000000) n = n * 10 + (c - '0');
    }
    s->line = n;
  } else {
    s->position += measureName(s->text, s->length, s->position);
  }
  skipToStatementEnd(s, true);
  return 0;
}

int keywordWithExpression(SplitState* s, int32_t kind) {
  // Separators count as statement ends here, so `if` alone on its line and `if;` both lack their
  // expression, while `if(x)` needs no blank and goes on.
  if (skipSpace(s, true) == SkipStatementEnd) return CompileErrorMissingExpr;
  char* out = nullptr;
  int32_t room = 0;
  if (int st = beginRecord(s, &out, &room)) return st;
  ExtractRequest request;
  int st = extractStatementTextAt(s->ctx, s->text, s->length, &s->position, out, room, &s->line,
                                  &request);
  if (st != 0) return st;
  // The record gets the line on which the statement began; s->line may have moved on over
  // continuations during the extraction.
  finishRecord(s, kind, s->statementLine, 0, 0, request.exprTextLength);
  return 0;
}

int loopStatement(SplitState* s, int32_t kind) {
  char* out = nullptr;
  int32_t room = 0;
  int32_t start = s->recordWords;
  if (int st = beginRecord(s, &out, &room)) return st;
  ExtractRequest request;
  request.wantTargets = true;
  int st = extractStatementTextAt(s->ctx, s->text, s->length, &s->position, out, room, &s->line,
                                  &request);
  if (st != 0) return st;
  // The loop header is read as an assignment, and the loop variable is its single target. No
  // target, or several as in a bracketed list, is refused with the error that belongs to the
  // keyword.
  if (request.targetCount != 1) {
    return kind == StatementKindFor ? CompileErrorBadForAssignment
                                    : CompileErrorBadParforAssignment;
  }
  finishRecord(s, kind, s->statementLine, 1, request.targetTextLength, request.exprTextLength);
  return collect(s, start);
}

int catchStatement(SplitState* s) {
  char* out = nullptr;
  int32_t room = 0;
  int32_t start = s->recordWords;
  if (int st = beginRecord(s, &out, &room)) return st;
  // Separators are not consumed here, so that `catch, x` can be told from `catch x`: the first has
  // no variable and x is the next statement, the second names x as the variable.
  int r = skipSpace(s, false);
  uint8_t c = current(s);
  if (r == SkipStatementEnd || c == ',' || c == ';') {
    // After a line end the position is already at the next statement and must stay there; only a
    // separator on the catch line itself is consumed.
    if (r != SkipStatementEnd) s->position++;
    finishRecord(s, StatementKindCatch, s->statementLine, 0, 0, 0);
    return 0;
  }
  ExtractRequest request;
  int st = extractStatementTextAt(s->ctx, s->text, s->length, &s->position, out, room, &s->line,
                                  &request);
  if (st != 0) return st;
  // The variable was extracted as expression text, which without targets lies at the start of the
  // text area. That is where target text belongs, so its length is simply recorded as the target
  // length.
  finishRecord(s, StatementKindCatch, s->statementLine, 1, request.exprTextLength, 0);
  return collect(s, start);
}

// "global a b": the names, comma-separated, up to the statement's end.
int declaration(SplitState* s, int32_t kind) {
  // persistent is accepted only in a unit that has a header, and only while the context's
  // lineMarkers is set; global has neither condition.
  if (kind == StatementKindPersistent) {
    if (!s->expectHeader) return CompileErrorUnexpectedPersistent;
    if (!s->ctx->lineMarkers) return ErrorNotSupported;
  }
  char* out = nullptr;
  int32_t room = 0;
  int32_t start = s->recordWords;
  if (int st = beginRecord(s, &out, &room)) return st;
  int32_t count = 0;
  int32_t w = 0;
  for (;;) {
    if (skipSpace(s, false) == SkipStatementEnd) break;
    uint8_t c = current(s);
    // A separator ends the declaration and is left for the main loop. `global a b` gives the text
    // "a,b" with two targets, whereas `global a, b` declares only a and leaves b as a statement of
    // its own.
    if (c == ',' || c == ';') break;
    if (!isNameStart(c)) {
      return reportUnrecognizedToken(s->ctx, c);
    }
    if (count > 0) {
      if (w >= room) return CompileErrorExprTooLarge;
      out[w++] = ',';
    }
    while (s->position < s->length && isNameChar(current(s))) {
      if (w >= room) return CompileErrorOutOfMemory;
      out[w++] = s->text[s->position++];
    }
    count++;
  }
  finishRecord(s, kind, s->statementLine, count, w, 0);
  return collect(s, start);
}

int bareKeyword(SplitState* s, int32_t kind, bool mayBeFollowed) {
  char* out = nullptr;
  int32_t room = 0;
  if (int st = beginRecord(s, &out, &room)) return st;
  finishRecord(s, kind, s->statementLine, 0, 0, 0);
  // A separator, a comment or a line end may follow any of these words. Further text on the same
  // line is allowed only after words such as else or try, where it is split as the next statement:
  // `else x = 1` passes, `break x` does not.
  if (skipSpace(s, true) != SkipStatementEnd && !mayBeFollowed) {
    return CompileErrorUnexpectedExpr;
  }
  return 0;
}

int keywordStatement(SplitState* s, const StatementKeyword& k) {
  switch (k.handling) {
    case WithExpression:
      return keywordWithExpression(s, k.kind);
    case LoopVariable:
      return loopStatement(s, k.kind);
    case Catch:
      return catchStatement(s);
    case Declaration:
      return declaration(s, k.kind);
    case Bare:
    case BareThenMore:
      return bareKeyword(s, k.kind, k.handling == BareThenMore);
  }
  return ErrorNotSupported;
}

// An expression or assignment, or a command rewritten into a call.
int expressionStatement(SplitState* s) {
  char* out = nullptr;
  int32_t room = 0;
  int32_t start = s->recordWords;
  if (int st = beginRecord(s, &out, &room)) return st;
  // Command syntax is tested first, since the words of `hold on` do not form an expression. The
  // rewritten call goes straight into the record as its expression, with no targets, so there are
  // no names to collect.
  if (isCommandSyntax(s->ctx, s->text, s->length, s->position)) {
    int32_t n = 0;
    bool onSeparator = false;
    int st = convertCommandSyntaxAt(s->ctx, s->text, s->length, &s->position, out, room, &n,
                                    &s->line, &onSeparator);
    if (st != 0) return st;
    bool silent = onSeparator && current(s) == ';';
    finishRecord(s, silent ? StatementKindSilent : StatementKindDisplay, s->statementLine, 0, 0, n);
    return 0;
  }
  ExtractRequest request;
  request.wantTargets = true;
  int st = extractStatementTextAt(s->ctx, s->text, s->length, &s->position, out, room, &s->line,
                                  &request);
  if (st != 0) return st;
  // The ';' is only looked at here and is consumed by the main loop. While isDefine is set, a
  // closing ';' does not make the statement silent.
  bool silent = request.endedOnSeparator && current(s) == ';' && !s->isDefine;
  finishRecord(s, silent ? StatementKindSilent : StatementKindDisplay, s->statementLine,
               request.targetCount, request.targetTextLength, request.exprTextLength);
  return collect(s, start);
}

// A function header or constant definition met by the main loop.
int headerStatement(SplitState* s, bool isFunction) {
  // With bodies skipped, definitions leave no record. A function is passed over as text; a
  // constant definition is extracted into free record space just to move past it, and since
  // finishRecord is not called the next record overwrites it.
  if (s->skipFunctionBodies) {
    if (isFunction) {
      skipFunctionBody(s);
      return 0;
    }
    char* out = nullptr;
    int32_t room = 0;
    if (int st = beginRecord(s, &out, &room)) return st;
    ExtractRequest request;
    return extractStatementTextAt(s->ctx, s->text, s->length, &s->position, out, room, &s->line,
                                  &request);
  }
  // The first header of a unit that expects one is parsed. Any other header either ends the unit,
  // when the caller asked to stop there, or is an error.
  if (s->headerPending) {
    notify(s, 123, 0, s->text + s->position, 0);
    return isFunction ? parseFunctionHeader(s) : parseConstantDefinition(s);
  }
  if (s->stopAtNextHeader) {
    s->unitEnded = true;
    return 0;
  }
  return isFunction ? CompileErrorUnexpectedFunHeader : CompileErrorUnexpectedConstDef;
}

int splitStatement(SplitState* s) {
  if (match(s, "function")) return headerStatement(s, true);
  if (match(s, "endfunction")) {
    // Only a unit with a header can be closed this way. If the header has not been seen yet,
    // finishHeader still reports it as missing.
    if (!s->expectHeader) return CompileErrorUnexpectedEndFunction;
    s->unitEnded = true;
    return 0;
  }
  if (match(s, "define")) return headerStatement(s, false);
  if (match(s, "_pragma")) return parsePragma(s);
  // Until the header has been read, only the words tested above are accepted; any other statement
  // is an error.
  if (s->headerPending) return CompileErrorExpectedFunHeader;
  for (;;) {
    // These statements produce no record. Commas do not end them, so a list such as `use a, b` is
    // skipped as a whole up to a ';' or the line end.
    if (match(s, "use") || match(s, "useifexists")) {
      skipToStatementEnd(s, false);
      return 0;
    }
    if (match(s, "include") || match(s, "includeifexists")) {
      return CompileErrorIncludeNotPermitted;
    }
    if (!match(s, "public") && !match(s, "private")) break;
    // The modifier applies to what follows, which is split as usual.
    if (skipSpace(s, false) == SkipStatementEnd) return 0;
    if (match(s, "function")) return headerStatement(s, true);
    if (match(s, "define")) return headerStatement(s, false);
  }
  for (const StatementKeyword& k : StatementKeywords) {
    // The start is kept because match moves the position past the keyword, and the listener is
    // given the keyword's own text.
    int32_t start = s->position;
    if (!match(s, k.word)) continue;
    notify(s, 58, k.handling == WithExpression || k.handling == LoopVariable ? 1 : 0,
           s->text + start, s->position - start);
    return keywordStatement(s, k);
  }
  return expressionStatement(s);
}

int finishHeader(SplitState* s, int32_t* unitLength) {
  if (s->headerPending) return CompileErrorExpectedFunHeader;
  uint16_t* h = s->header;
  char* table = reinterpret_cast<char*>(h + UnitHeaderWords + s->inputCount);
  // While splitting, the names lie behind room for maxVariables input words, because the number of
  // inputs is not known in advance. They now move down to follow the actual inputs. Source and
  // target can overlap, hence memmove: with room for 10 and 2 inputs the shift is 8 words, or 16
  // bytes, less than one 32-byte name.
  std::memmove(table, s->names, size_t(s->variableCount) * VariableNameBytes);
  h[UnitWordVariableCount] = uint16_t(s->variableCount);
  h[UnitWordInputCount] = uint16_t(s->inputCount);
  *unitLength = UnitHeaderWords + s->inputCount + 16 * s->variableCount;
  return 0;
}

// Prepares the table of a unit with a header inside the header buffer.
int prepareHeaderTable(SplitState* s, uint16_t* header, int32_t headerCapacity) {
  if (header == nullptr || headerCapacity < UnitHeaderWords) return ErrorCodeOverflow;
  // Each variable may need 17 words: one as an input and 16 for its 32-byte name. Taking off 5
  // keeps at least 85 words for the fixed header. A capacity of 340 gives 20 - 5 = 15 variables,
  // which use 255 words; below 102 not even one fits.
  int32_t maxVariables = int32_t(uint32_t(headerCapacity) / 17u) - 5;
  if (maxVariables > MaxUnitVariables) maxVariables = MaxUnitVariables;
  // No room for even one name: more code space cures it.
  if (maxVariables < 1) return ErrorCodeOverflow;
  for (int32_t w = 0; w < UnitHeaderWords; w++) header[w] = 0;
  s->header = header;
  s->headerCapacity = headerCapacity;
  s->maxVariables = maxVariables;
  s->names = reinterpret_cast<char*>(header + UnitHeaderWords + maxVariables);
  s->variableCount = 0;
  return 0;
}

}  // namespace

// Runs the main loop over one unit. With expectHeader the variable table is built inside header,
// and names, variableCount and maxVariables are ignored; otherwise the caller's table is used. An
// error inside the loop returns before any count or index is stored, though the record and header
// buffers may already be partly written.
int splitStatements(EngineContext* ctx, int32_t* records, int32_t recordCapacity,
                    int32_t* recordWords, const char* text, int32_t length, bool stopAtNextHeader,
                    uint16_t* header, int32_t headerCapacity, int32_t* unitLength, char* names,
                    int32_t* variableCount, int32_t maxVariables, bool expectHeader,
                    bool skipFunctionBodies, int32_t firstLine, VariableNameIndex* nameIndex) {
  SplitState s{};
  s.ctx = ctx;
  s.text = text;
  // A null text or negative length counts as empty. That gives no records and succeeds, except
  // with expectHeader, where the missing header is reported.
  s.length = text == nullptr || length < 0 ? 0 : length;
  s.line = firstLine;
  s.firstLine = firstLine;
  s.records = records;
  s.recordCapacity = recordCapacity;
  s.recordLimit = recordCapacity;
  s.expectHeader = expectHeader;
  s.headerPending = expectHeader;
  s.stopAtNextHeader = stopAtNextHeader;
  s.skipFunctionBodies = skipFunctionBodies;
  if (expectHeader) {
    if (int st = prepareHeaderTable(&s, header, headerCapacity)) return st;
  } else {
    s.names = names;
    // Counting goes on from the caller's number, so names already in its table keep their places.
    s.variableCount = variableCount != nullptr ? *variableCount : 0;
    s.maxVariables = maxVariables < MaxUnitVariables ? maxVariables : MaxUnitVariables;
  }
  while (!s.unitEnded) {
    // Consumes the separator the previous statement left behind, along with empty statements,
    // blanks and comments.
    skipSpace(&s, true);
    if (s.position >= s.length) break;
    s.statementLine = s.line;
    // Set before the statement is split, so that an error in it is reported at its first line.
    ctx->errorLine = s.line;
    int32_t before = s.position;
    if (int st = splitStatement(&s)) return st;
    // Every statement consumes text; anything else is a byte no rule takes.
    if (s.position == before && !s.unitEnded) {
      return reportUnrecognizedToken(ctx, uint8_t(s.text[before]));
    }
  }
  *recordWords = s.recordWords;
  // Pass 2 looks up every name the statements use.
  prepareNameIndex(&s, s.variableCount);
  if (nameIndex != nullptr) *nameIndex = s.nameIndex;
  if (!expectHeader) {
    if (variableCount != nullptr) *variableCount = s.variableCount;
    return 0;
  }
  return finishHeader(&s, unitLength);
}
