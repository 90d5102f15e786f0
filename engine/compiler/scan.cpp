// Source scanning: blanks, comments, continuations, keywords, and the
// recognition and rewriting of command syntax.
#include "engine/compiler/scan.h"

#include <cstring>

#include "engine/core/errors.h"
#include "engine/text/bytestrings.h"

static uint8_t byteAt(const char* text, int32_t i) { return uint8_t(text[i]); }

bool startsWithBlockOpenMarker(EngineContext* ctx, const char* text, int32_t length,
                               int32_t position) {
  if (ctx == nullptr || ctx->blockOpenMarker[0] == 0 || position >= length) return false;
  int32_t m = int32_t(strnlen(ctx->blockOpenMarker, sizeof ctx->blockOpenMarker - 1));
  int32_t n = length - position < m ? length - position : m;
  return matchByteStrings(text + position, n, ctx->blockOpenMarker, n, 0);
}

int32_t measureName(const char* text, int32_t length, int32_t position) {
  if (position < 0 || position >= length || !isNameStart(byteAt(text, position))) return 0;
  int32_t end = position + 1;
  while (end < length && isNameChar(byteAt(text, end))) end++;
  return end - position;
}

// Moves past the line end at *p (CR LF together) and counts it.
static void crossLineEnd(const char* text, int32_t length, int32_t* p, int32_t* lineCounter) {
  if (text[*p] == '\r' && *p + 1 < length && text[*p + 1] == '\n') (*p)++;
  (*p)++;
  if (lineCounter != nullptr) (*lineCounter)++;
}

// Skips a block comment starting at the "/*" at p. The closing pair is
// searched from the opening '*', so "/*/" is complete; an unterminated
// comment ends at the end of the text.
static int32_t skipBlockComment(const char* text, int32_t length, int32_t p, int32_t* lineCounter) {
  p += 2;
  while (!(text[p - 2] == '*' && text[p - 1] == '/') && p < length) {
    char c = text[p];
    bool counts = c == '\n' || (c == '\r' && !(p + 1 < length && text[p + 1] == '\n'));
    if (counts && lineCounter != nullptr) (*lineCounter)++;
    p++;
  }
  return p;
}

// Skips "..." and the rest of its line, then every following line end and
// blank, counting the line ends.
static int32_t skipContinuation(const char* text, int32_t length, int32_t p, int32_t* lineCounter) {
  while (p < length && !isSourceLineEnd(byteAt(text, p))) p++;
  while (p < length) {
    uint8_t c = byteAt(text, p);
    if (isSourceLineEnd(c)) {
      crossLineEnd(text, length, &p, lineCounter);
    } else if (isSourceBlank(c)) {
      p++;
    } else {
      break;
    }
  }
  return p;
}

int skipBlanksAndComments(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                          bool commentsAllowed, bool stopAtSeparator, int32_t* lineCounter) {
  int r = SkipNothing;
  int32_t p = *position < 0 ? 0 : *position;
  while (p < length) {
    int32_t start = p;
    while (p < length && isSourceBlank(byteAt(text, p))) p++;
    if (p > start && r == SkipNothing) r = SkipBlanks;
    if (p >= length) break;
    char c = text[p];
    char next = p + 1 < length ? text[p + 1] : 0;
    if (commentsAllowed && (c == '%' || (c == '/' && next == '/')) &&
        !startsWithBlockOpenMarker(ctx, text, length, p)) {
      while (p < length && !isSourceLineEnd(byteAt(text, p))) p++;
      continue;
    }
    if (commentsAllowed && c == '/' && next == '*') {
      p = skipBlockComment(text, length, p, lineCounter);
      continue;
    }
    if (isSourceLineEnd(uint8_t(c))) {
      crossLineEnd(text, length, &p, lineCounter);
      r = SkipStatementEnd;
      continue;
    }
    if (c == '.' && p + 2 < length && next == '.' && text[p + 2] == '.') {
      p = skipContinuation(text, length, p, lineCounter);
      // A line that holds only a continuation cannot undo the statement end
      // crossed before it.
      if (r != SkipStatementEnd) r = SkipBlanks;
      continue;
    }
    if (stopAtSeparator && (c == ',' || c == ';')) {
      p++;
      r = SkipStatementEnd;
      continue;
    }
    break;
  }
  *position = p;
  return p >= length ? SkipStatementEnd : r;
}

bool matchKeyword(const char* text, int32_t length, int32_t* position, const char* keyword) {
  int32_t p = *position;
  if (p < 0) return false;
  for (int32_t k = 0; keyword[k] != 0; k++, p++) {
    if (p >= length || text[p] != keyword[k]) return false;
  }
  if (p < length && isNameChar(byteAt(text, p))) return false;
  *position = p;
  return true;
}

// Passes over the rest of the line statement by statement (quotes and
// brackets respected; a comment or continuation ends the scan). True when a
// statement after a ',' or ';' is "endfunction": a definition written on one
// line ends there, as it does when the function itself is compiled.
bool skipToLineEndOrEndFunction(const char* text, int32_t length, int32_t* position) {
  int32_t p = *position;
  int32_t depth = 0;
  uint8_t previous = 0;
  bool transposed = false;  // after a transpose, a quote transposes again
  while (p < length) {
    uint8_t c = uint8_t(text[p]);
    uint8_t next = p + 1 < length ? uint8_t(text[p + 1]) : 0;
    if (isSourceLineEnd(c) || c == '%' || (c == '/' && (next == '/' || next == '*')) ||
        (c == '.' && next == '.' && p + 2 < length && text[p + 2] == '.')) {
      break;
    }
    p++;
    if (isSourceBlank(c)) continue;
    if (c == '\'') {
      if (!transposed &&
          (previous == 0 || !(previous == '.' || isNameChar(previous) || previous == ']' ||
                              previous == ')' || previous == '}'))) {
        while (p < length && uint8_t(text[p]) != '\'' && !isSourceLineEnd(uint8_t(text[p]))) {
          p++;
          if (text[p - 1] == '\\' && p < length && !isSourceLineEnd(uint8_t(text[p]))) p++;
        }
        if (p < length && uint8_t(text[p]) == '\'') p++;
        previous = c;
        continue;
      }
      transposed = true;
      previous = c;
      continue;
    }
    transposed = false;
    previous = c;
    if (c == '(' || c == '[' || c == '{') depth++;
    if ((c == ')' || c == ']' || c == '}') && depth > 0) depth--;
    if ((c == ',' || c == ';') && depth == 0) {
      while (p < length && isSourceBlank(uint8_t(text[p]))) p++;
      if (matchKeyword(text, length, &p, "endfunction")) {
        *position = p;
        return true;
      }
      previous = 0;
    }
  }
  *position = p;
  return false;
}

// ---------------------------------------------------------------------------
// Command syntax

static bool isCommandArgumentStart(uint8_t c) {
  return isNameChar(c) || c >= 0x80 || c == '.' || c == '/' || c == '-' || c == ':' || c == '*';
}

bool isCommandSyntax(EngineContext* ctx, const char* text, int32_t length, int32_t position) {
  int32_t p = position + measureName(text, length, position);
  if (p == position) return false;
  if (skipBlanksAndComments(ctx, text, length, &p, true, false, nullptr) != SkipBlanks) {
    return false;
  }
  uint8_t c = byteAt(text, p);
  if (c == '\'') return true;
  if (!isCommandArgumentStart(c)) return false;
  // The argument must reach a name character before the next blank: `a -b`
  // is a command, `a - b` an expression.
  for (; p < length; p++) {
    c = byteAt(text, p);
    if (isSourceBlank(c) || isSourceLineEnd(c)) return false;
    if (isNameChar(c) || c >= 0x80) return true;
  }
  return false;
}

namespace {

struct CommandWriter {
  char* output;
  int32_t capacity;
  int32_t length;
};

// Every byte needs room for itself and the closing "')" of the call.
int put(CommandWriter* w, char c) {
  if (w->capacity - w->length < 5) return 185;
  w->output[w->length++] = c;
  return 0;
}

int putText(CommandWriter* w, const char* text) {
  for (; *text != 0; text++) {
    if (int s = put(w, *text)) return s;
  }
  return 0;
}

}  // namespace

// Internal form: also tells whether the command ended on a ',' or ';' (as
// opposed to a line end or the text's end).
int convertCommandSyntaxAt(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                           char* output, int32_t capacity, int32_t* outputLength,
                           int32_t* lineCounter, bool* endedOnSeparator) {
  CommandWriter w{output, capacity, 0};
  int32_t p = *position;
  int32_t arguments = 0;
  bool quoted = false;
  bool separatorEnd = false;
  int status = 0;
  while (p < length && status == 0) {
    char c = text[p];
    if (quoted) {
      // Quoted mode copies everything; an unescaped quote ends it and the
      // skip below decides what follows.
      if (c != '\'' || text[p - 1] == '\\') {
        if (isSourceLineEnd(uint8_t(c)) && lineCounter != nullptr &&
            !(c == '\r' && p + 1 < length && text[p + 1] == '\n')) {
          (*lineCounter)++;
        }
        status = put(&w, c);
        p++;
        continue;
      }
      // A doubled quote stands for one quote, as in string literals.
      if (p + 1 < length && text[p + 1] == '\'') {
        status = put(&w, '\\');
        if (status == 0) status = put(&w, '\'');
        p += 2;
        continue;
      }
      quoted = false;
      p++;
    } else if (c == ',' || c == ';') {
      separatorEnd = true;
      break;
    } else {
      char next = p + 1 < length ? text[p + 1] : 0;
      bool skipHere = isSourceBlank(uint8_t(c)) || isSourceLineEnd(uint8_t(c)) || c == '%' ||
                      c == '.' || (c == '/' && (next == '/' || next == '*'));
      if (!skipHere) {
        if (arguments > 0 && (c == '\\' || c == '\'')) status = put(&w, '\\');
        if (status == 0) status = put(&w, c);
        p++;
        continue;
      }
    }
    // Between arguments: a statement end, the same argument, or a new one.
    int32_t before = p;
    int r = skipBlanksAndComments(ctx, text, length, &p, true, false, lineCounter);
    if (r == SkipStatementEnd) break;
    if (p < length && (text[p] == ',' || text[p] == ';')) {
      separatorEnd = true;
      break;
    }
    if (r == SkipNothing) {
      if (p == before) {
        // Not a comment after all (a lone '.'): an ordinary byte.
        if (arguments > 0 && (text[p] == '\\' || text[p] == '\'')) status = put(&w, '\\');
        if (status == 0) status = put(&w, text[p]);
        p++;
      }
      continue;
    }
    status = putText(&w, arguments == 0 ? "('" : "','");
    arguments++;
    if (status == 0 && p < length && text[p] == '\'') {
      quoted = true;
      p++;
    }
  }
  if (status == 0 && arguments > 0) {
    if (w.capacity - w.length < 2) {
      status = 185;
    } else {
      w.output[w.length++] = '\'';
      w.output[w.length++] = ')';
    }
  }
  if (status != 0) return status;
  *position = p;
  *outputLength = w.length;
  if (endedOnSeparator != nullptr) *endedOnSeparator = separatorEnd;
  return 0;
}

int convertCommandSyntax(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                         char* output, int32_t capacity, int32_t* outputLength,
                         int32_t* lineCounter) {
  return convertCommandSyntaxAt(ctx, text, length, position, output, capacity, outputLength,
                                lineCounter, nullptr);
}

int reportUnrecognizedToken(EngineContext* ctx, int32_t c) {
  if (c != '"') return reportEngineError(ctx, CompileErrorUnrecognizedToken, -1, 0, c, nullptr);
  static const char text[] =
      "Unrecognized token '\"': text takes single quotes, as in 'abc', and a quote inside it is "
      "doubled, as in 'it''s'";
  storePendingError(ctx, CompileErrorUnrecognizedToken, text, int(sizeof text) - 1, true);
  return CompileErrorUnrecognizedToken;
}
