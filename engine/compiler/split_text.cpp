// extractStatementText: copies one statement's text into a record,
// normalising blanks and line ends inside brackets into explicit separators
// and splitting off the assignment targets at a top-level '='. A line end
// separates rows inside [] and inside the braces of a cell literal, and is a
// blank inside () and index braces, so tokens never join across lines.
#include <cstdio>
#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/compiler/split_internal.h"
#include "engine/core/errors.h"
#include "engine/core/tables.h"

namespace {

constexpr int32_t MaxOpenBrackets = 30;

struct Extractor {
  EngineContext* ctx;
  const char* text;
  int32_t length;
  int32_t p;
  int32_t* lineCounter;
  char* out;
  int32_t capacity;
  int32_t base;  // start of the text being written (targets, then expression)
  int32_t w;     // write offset
  int32_t depth;
  char open[MaxOpenBrackets];
  bool rows[MaxOpenBrackets];         // a line end there separates rows
  bool parameters[MaxOpenBrackets];   // the '(' of an anonymous function's parameters
  int32_t openLine[MaxOpenBrackets];  // the line of each open bracket, -1 when not counted
  int32_t crossedAt;      // write offset after the first line end inside brackets, -1 before
  int32_t parametersEnd;  // write offset just after such a ')'
  ExtractRequest* request;
  int32_t transposeEnd;  // write offset just after the last transpose quote
  int32_t stringEnd;     // write offset just after the last string literal
  bool split;            // the targets have been split off
  bool done;
};

uint8_t lastWritten(const Extractor* e) { return e->w > e->base ? uint8_t(e->out[e->w - 1]) : 0; }

int put(Extractor* e, char c) {
  if (e->w >= e->capacity) return CompileErrorExprTooLarge;
  e->out[e->w++] = c;
  return 0;
}

// Inside [ ] or a cell literal's braces, where blanks separate elements.
bool insideBrackets(const Extractor* e) { return e->depth > 0 && e->rows[e->depth - 1]; }

// Some open level holds rows: a '[' or a cell literal's '{'.
bool anyRowsOpen(const Extractor* e) {
  for (int32_t i = 0; i < e->depth; i++) {
    if (e->rows[i]) return true;
  }
  return false;
}

bool isOperatorByte(uint8_t c) { return c != 0 && std::strchr("+-*/\\^.<>=~?:|&", c) != nullptr; }

// A quote opens a string unless it follows an operand (a transpose). A
// closing brace ends an operand too (`c{1}'`).
bool quoteOpensString(bool anything, uint8_t previous) {
  return !anything || !(previous == '.' || isNameChar(previous) || previous == ']' ||
                        previous == ')' || previous == '}');
}

// Copies a quoted string from its opening quote to its closing one.
int copyString(Extractor* e) {
  if (int s = put(e, e->text[e->p++])) return s;
  while (e->p < e->length) {
    char c = e->text[e->p++];
    if (int s = put(e, c)) return s;
    if (c == '\\' && e->p < e->length) {
      if (int s = put(e, e->text[e->p++])) return s;
    } else if (c == '\'') {
      e->stringEnd = e->w;
      break;
    }
  }
  return 0;
}

// "@/" inline base64 data: its characters are copied, blanks and line ends
// between them are dropped.
int copyBase64(Extractor* e) {
  for (int i = 0; i < 2; i++) {
    if (int s = put(e, e->text[e->p++])) return s;
  }
  while (e->p < e->length) {
    uint8_t c = uint8_t(e->text[e->p]);
    if (isSourceBlank(c)) {
      e->p++;
    } else if (isSourceLineEnd(c)) {
      if (c == '\r' && e->p + 1 < e->length && e->text[e->p + 1] == '\n') e->p++;
      e->p++;
      if (e->lineCounter != nullptr) (*e->lineCounter)++;
    } else if (isNameChar(c) && c != '_') {
      if (int s = put(e, char(c))) return s;
      e->p++;
    } else if (c == '+' || c == '/' || c == '=') {
      if (int s = put(e, char(c))) return s;
      e->p++;
    } else {
      break;
    }
  }
  return 0;
}

// After a verbatim block that is written out, a tag registered by a
// built-in record named "?" (after the '?' and its NUL) may follow.
int32_t matchOutputTag(Extractor* e) {
  const BuiltinRecord* r = nullptr;
  while ((r = findBuiltinRecord(e->ctx, "?", r, 0, nullptr)) != nullptr) {
    const char* tag = r->name + 2;
    int32_t n = int32_t(strnlen(tag, sizeof r->name - 2));
    if (n > 0 && e->length - e->p >= n && std::memcmp(e->text + e->p, tag, size_t(n)) == 0) {
      return n;
    }
  }
  return 0;
}

// A verbatim block from the open marker to and including the close marker,
// copied unchanged.
int copyVerbatimBlock(Extractor* e) {
  EngineContext* ctx = e->ctx;
  if (ctx->blockIsOutput && e->w > e->base) {
    e->done = true;  // the block is a statement of its own
    return 0;
  }
  const char* close = ctx->blockCloseMarker;
  int32_t closeLength = int32_t(strnlen(close, sizeof ctx->blockCloseMarker - 1));
  int32_t openLength = int32_t(strnlen(ctx->blockOpenMarker, sizeof ctx->blockOpenMarker - 1));
  int32_t end = e->p + openLength;
  while (end < e->length) {
    if (closeLength > 0 && e->length - end >= closeLength &&
        std::memcmp(e->text + end, close, size_t(closeLength)) == 0) {
      end += closeLength;
      break;
    }
    end++;
  }
  if (end > e->length) end = e->length;
  while (e->p < end) {
    char c = e->text[e->p];
    bool counts = c == '\n' || (c == '\r' && !(e->p + 1 < e->length && e->text[e->p + 1] == '\n'));
    if (counts && e->lineCounter != nullptr) (*e->lineCounter)++;
    if (int s = put(e, c)) return s;
    e->p++;
  }
  if (!ctx->blockIsOutput) return 0;
  int32_t tag = matchOutputTag(e);
  if (tag == 0) {
    e->done = true;
    return 0;
  }
  for (int32_t i = 0; i < tag; i++) {
    if (int s = put(e, e->text[e->p++])) return s;
  }
  return 0;
}

// Targets of the written target text: one, or for a leading [ ] or ( )
// list one more per ',' or ';' at depth 1.
int32_t countTargets(const char* t, int32_t n) {
  if (n == 0 || (t[0] != '[' && t[0] != '(')) return 1;
  int32_t count = 1;
  int32_t depth = 0;
  for (int32_t i = 0; i < n; i++) {
    char c = t[i];
    if (c == '\'' && quoteOpensString(i > 0, i > 0 ? uint8_t(t[i - 1]) : 0)) {
      for (i++; i < n && t[i] != '\''; i++) {
        if (t[i] == '\\') i++;
      }
    } else if (c == '(' || c == '[' || c == '{') {
      depth++;
    } else if (c == ')' || c == ']' || c == '}') {
      depth--;
    } else if ((c == ',' || c == ';') && depth == 1) {
      count++;
    }
  }
  return count;
}

// '=' at depth 0 that assigns: not part of "==", "~=", "<=", ">=".
bool isAssignment(const Extractor* e) {
  if (!e->request->wantTargets || e->depth != 0 || e->w == e->base) return false;
  uint8_t last = lastWritten(e);
  if (last == '~' || last == '<' || last == '>' || last == '=') return false;
  return !(e->p + 1 < e->length && e->text[e->p + 1] == '=');
}

int splitTargets(Extractor* e) {
  // A second assignment ("a = b = c") would leave the record inconsistent.
  if (e->split) return CompileErrorSyntax;
  ExtractRequest* r = e->request;
  r->targetTextLength = e->w;
  r->targetCount = countTargets(e->out, e->w);
  int32_t start = statementExprOffset(e->w);
  if (start > e->capacity) return CompileErrorExprTooLarge;
  while (e->w < start) e->out[e->w++] = 0;
  e->base = start;
  e->split = true;
  e->p++;
  return 0;
}

// Blanks or continuations between tokens (skip result 1).
int handleBlanks(Extractor* e) {
  uint8_t next = e->p < e->length ? uint8_t(e->text[e->p]) : 0;
  uint8_t last = lastWritten(e);
  if (!insideBrackets(e)) {
    if (isNameChar(last) && isNameChar(next)) return CompileErrorSyntax;
    // Two strings apart would join into one literal with a quote inside.
    if (next == '\'' && e->w > e->base && e->w == e->stringEnd) return CompileErrorSyntax;
    return 0;
  }
  if (next == ']' || next == '}') return 0;
  // An operator between blanks stays infix: "[1 - 2]" is one element.
  int32_t q = e->p;
  while (q < e->length && isOperatorByte(uint8_t(e->text[q]))) q++;
  if (q > e->p && q < e->length && isSourceBlank(uint8_t(e->text[q]))) {
    while (e->p < q) {
      if (int s = put(e, e->text[e->p++])) return s;
    }
    if (skipBlanksAndComments(e->ctx, e->text, e->length, &e->p, true, false, e->lineCounter) ==
        SkipStatementEnd) {
      return CompileErrorSyntax;
    }
    return 0;
  }
  // The blank after an anonymous function's parameters begins its body.
  if (last == '[' || last == '{' || last == ';' || last == ',' || e->w == e->parametersEnd)
    return 0;
  return put(e, ',');
}

// A line end crossed (skip result 2 before the end of the text): a row
// separator where the innermost level holds rows, a blank inside () and
// index braces, the statement's end at depth 0.
int handleLineEnd(Extractor* e) {
  if (e->depth == 0) {
    e->done = true;
    return 0;
  }
  if (!e->rows[e->depth - 1]) return handleBlanks(e);
  uint8_t last = lastWritten(e);
  if (e->open[e->depth - 1] == '{' && e->p < e->length && e->text[e->p] == '}') {
    // A brace on a line of its own closes the last row.
    if (last == ',' || last == ';') e->w--;
    return 0;
  }
  if (last == ',') {
    e->out[e->w - 1] = ';';
  } else if (last != ';' && last != '[' && last != '{') {
    return put(e, ';');
  }
  return 0;
}

// A '{' after an operand indexes it (`c{2}`, `f(1){2}`); anywhere else,
// the body of an anonymous function included, it opens a cell literal.
bool opensCellLiteral(const Extractor* e) {
  if (e->w == e->base || e->w == e->parametersEnd) return true;
  if (e->w == e->transposeEnd) return false;
  uint8_t last = lastWritten(e);
  return !(isNameChar(last) || last == ')' || last == ']' || last == '}' || last == '\'');
}

int openBracket(Extractor* e, char c) {
  if (e->depth >= MaxOpenBrackets) return CompileErrorTooManyNestedPar;
  bool rows = c == '[' || (c == '{' && opensCellLiteral(e));
  bool parameters = c == '(' && lastWritten(e) == '@' && e->w > e->base;
  if (int s = put(e, c)) return s;
  e->rows[e->depth] = rows;
  e->parameters[e->depth] = parameters;
  e->openLine[e->depth] = e->lineCounter != nullptr ? *e->lineCounter : -1;
  e->open[e->depth++] = c;
  e->p++;
  return 0;
}

int closeBracket(Extractor* e, char c) {
  int32_t error = c == ')'   ? CompileErrorUnexpectedRightPar
                  : c == ']' ? CompileErrorUnexpectedRightBracket
                             : CompileErrorUnexpectedRightBrace;
  if (e->depth == 0) {
    if (c == ')' && e->request->stopAtUnmatchedParen) {
      e->done = true;
      return 0;
    }
    return error;
  }
  char opener = e->open[e->depth - 1];
  if ((c == ']') != (opener == '[')) return error;
  if (c == ']') {
    uint8_t last = lastWritten(e);
    if (last == ',' || last == ';') e->w--;
  }
  if (int s = put(e, c)) return s;
  e->depth--;
  if (e->parameters[e->depth]) e->parametersEnd = e->w;
  e->p++;
  return 0;
}

int handleSeparator(Extractor* e, char c) {
  if (e->depth == 0) {
    e->request->endedOnSeparator = true;
    e->done = true;
    return 0;
  }
  e->p++;
  if (anyRowsOpen(e)) {
    uint8_t last = lastWritten(e);
    if (last == ';') return 0;
    if (last == ',') {
      e->out[e->w - 1] = c;
      return 0;
    }
  }
  return put(e, c);
}

int step(Extractor* e) {
  char c = e->text[e->p];
  if (startsWithBlockOpenMarker(e->ctx, e->text, e->length, e->p)) return copyVerbatimBlock(e);
  if (c == '\'') {
    // After a transpose another quote transposes again (`a''`).
    bool transpose = e->w > e->base && e->w == e->transposeEnd;
    if (!transpose && quoteOpensString(e->w > e->base, lastWritten(e))) return copyString(e);
    e->p++;
    if (int s = put(e, c)) return s;
    e->transposeEnd = e->w;
    return 0;
  }
  int32_t before = e->p;
  int r = skipBlanksAndComments(e->ctx, e->text, e->length, &e->p, true, false, e->lineCounter);
  if (r == SkipStatementEnd) {
    if (e->p >= e->length) {
      e->done = true;
      return 0;
    }
    const int st = handleLineEnd(e);
    if (e->depth > 0 && e->crossedAt < 0) e->crossedAt = e->w;
    return st;
  }
  if (r == SkipBlanks) return handleBlanks(e);
  if (e->p != before) return 0;  // a block comment joins its neighbours
  switch (c) {
    case '(':
    case '[':
    case '{':
      return openBracket(e, c);
    case ')':
    case ']':
    case '}':
      return closeBracket(e, c);
    case ',':
    case ';':
      return handleSeparator(e, c);
    case '=':
      if (isAssignment(e)) return splitTargets(e);
      break;
    case '@':
      if (e->p + 1 < e->length && e->text[e->p + 1] == '/') return copyBase64(e);
      break;
    default:
      break;
  }
  e->p++;
  return put(e, c);
}

// The text ended with a '[' or a cell literal's '{' open: the outermost one
// is named with its line, and the message is placed there, since every line
// after it was read as rows of it and the errors found there would point at
// them. (Inside '(' a line end is a blank, and the error of the line that
// holds the '(' is found where it is.)
int reportUnclosedBracket(const Extractor* e) {
  EngineContext* ctx = e->ctx;
  int32_t i = 0;
  while (!e->rows[i]) i++;
  char text[100 + ErrorLocationCapacity];
  int length = 0;
  if (e->openLine[i] >= 0) {
    length =
        std::snprintf(text, sizeof text, "Incomplete expression: the '%c' of line %d is not closed",
                      e->open[i], int(e->openLine[i]));
    ctx->errorLine = e->openLine[i];
  } else {
    length =
        std::snprintf(text, sizeof text, "Incomplete expression: a '%c' is not closed", e->open[i]);
  }
  formatErrorLocation(ctx, text + length, int(sizeof text) - length);
  int st = storePendingError(ctx, CompileErrorIncompleteExpr, text, -1, false);
  return st != 0 ? st : CompileErrorIncompleteExpr;
}

}  // namespace

int extractStatementTextAt(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                           char* output, int32_t capacity, int32_t* lineCounter,
                           ExtractRequest* request) {
  Extractor e{};
  e.ctx = ctx;
  e.text = text;
  e.length = length;
  e.p = *position < 0 ? 0 : *position;
  e.lineCounter = lineCounter;
  e.out = output;
  e.capacity = capacity < 0 ? 0 : capacity;
  e.request = request;
  e.transposeEnd = -1;
  e.stringEnd = -1;
  e.parametersEnd = -1;
  e.crossedAt = -1;
  request->endedOnSeparator = false;
  request->targetCount = 0;
  request->targetTextLength = 0;
  while (!e.done && e.p < e.length) {
    if (int s = step(&e)) return s;
  }
  // Brackets still open at the end of the text after taking in the lines
  // that follow them: the errors of those lines would point at them.
  if (e.depth > 0 && e.p >= e.length && e.crossedAt >= 0 && e.w > e.crossedAt && anyRowsOpen(&e))
    return reportUnclosedBracket(&e);
  if (!e.split) {
    request->targetCount = 0;
    request->targetTextLength = 0;
  }
  request->exprTextLength = e.w - e.base;
  *position = e.p;
  return 0;
}

int extractStatementText(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                         char* output, int32_t capacity, int32_t* exprTextLength,
                         int32_t* targetCount, int32_t* targetTextLength, int32_t* lineCounter) {
  ExtractRequest request;
  request.wantTargets = targetCount != nullptr && targetTextLength != nullptr;
  int status =
      extractStatementTextAt(ctx, text, length, position, output, capacity, lineCounter, &request);
  if (status != 0) return status;
  *exprTextLength = request.exprTextLength;
  if (request.wantTargets) {
    *targetCount = request.targetCount;
    *targetTextLength = request.targetTextLength;
  }
  return 0;
}
