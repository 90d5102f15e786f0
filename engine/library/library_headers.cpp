// Scanning a library text for its function headers: "function" with its
// optional output list and class name, "define", and the statements that
// may stand between functions (use, private, public, endfunction, pragmas).
#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/library/library.h"

namespace {

// Steps through a library text from one function header to the next, compiling nothing.
// findNextFunctionHeader finds the statement, has parseFunctionHeader split a "function" line, and
// returns pointers into the caller's text, not copies. Nothing is kept between calls: position,
// line and the private flag live with the caller, who starts at position -1 and passes them back
// unchanged, so that a call first steps over the header found last. The take helpers move p past
// what they accept and, when they refuse, past blanks at most.
struct HeaderScan {
  EngineContext* ctx;
  const char* text;
  int32_t length;
  int32_t p;
  int32_t line;
};

void skipBlanks(HeaderScan* s) {
  while (s->p < s->length && isSourceBlank(uint8_t(s->text[s->p]))) s->p++;
}

// Moves to the end of the line (the line end itself is left for the
// counting skip).
void skipRestOfLine(HeaderScan* s) {
  while (s->p < s->length && !isSourceLineEnd(uint8_t(s->text[s->p]))) s->p++;
}

// Tells a bare "function" or "define" from a header. A single '/' does not end the statement, two
// together do.
bool atStatementEnd(const HeaderScan* s) {
  if (s->p >= s->length) return true;
  char c = s->text[s->p];
  return isSourceLineEnd(uint8_t(c)) || c == ';' || c == ',' || c == '%' ||
         (c == '/' && s->p + 1 < s->length && s->text[s->p + 1] == '/');
}

bool takeName(HeaderScan* s, const char** name, int32_t* length) {
  skipBlanks(s);
  int32_t n = measureName(s->text, s->length, s->p);
  if (n <= 0 || !isNameStart(uint8_t(s->text[s->p]))) return false;
  *name = s->text + s->p;
  *length = n;
  s->p += n;
  return true;
}

bool takeDoubleColon(HeaderScan* s) {
  skipBlanks(s);
  if (s->p + 1 < s->length && s->text[s->p] == ':' && s->text[s->p + 1] == ':') {
    s->p += 2;
    return true;
  }
  return false;
}

bool takeEquals(HeaderScan* s) {
  skipBlanks(s);
  // An "==" is refused, so "a == b" is not read as an output and its '='.
  if (s->p < s->length && s->text[s->p] == '=' &&
      !(s->p + 1 < s->length && s->text[s->p + 1] == '=')) {
    s->p++;
    return true;
  }
  return false;
}

// [class "::"] name after the output list.
bool takeQualifiedName(HeaderScan* s, const char** name, int32_t* nameLength,
                       const char** className, int32_t* classLength) {
  const char* first = nullptr;
  int32_t firstLength = 0;
  if (!takeName(s, &first, &firstLength)) return false;
  if (takeDoubleColon(s)) {
    *className = first;
    *classLength = firstLength;
    return takeName(s, name, nameLength);
  }
  *name = first;
  *nameLength = firstLength;
  return true;
}

// Accepts "[a, b] = c::f", "y = c::f", "c::f" and "f". The class stays null with length 0 when
// none is written, and arguments after the name are left unread.
int parseFunctionHeader(HeaderScan* s, const char** name, int32_t* nameLength,
                        const char** className, int32_t* classLength) {
  skipBlanks(s);
  *className = nullptr;
  *classLength = 0;
  // The list is stepped over without checking its names, and either closing sign ends it. Line
  // ends inside it are not counted here; the next call starts again from the header's own position
  // and line.
  if (s->p < s->length && (s->text[s->p] == '(' || s->text[s->p] == '[')) {
    while (s->p < s->length && s->text[s->p] != ')' && s->text[s->p] != ']') s->p++;
    if (s->p >= s->length) return CompileErrorBadFunHeader;
    s->p++;
    if (!takeEquals(s)) return CompileErrorBadFunHeader;
    return takeQualifiedName(s, name, nameLength, className, classLength)
               ? 0
               : CompileErrorBadFunHeader;
  }
  // What follows decides the role of the first name: "::" makes it the class, '=' an output,
  // anything else the function.
  const char* first = nullptr;
  int32_t firstLength = 0;
  if (!takeName(s, &first, &firstLength)) return CompileErrorBadFunHeader;
  if (takeDoubleColon(s)) {
    *className = first;
    *classLength = firstLength;
    return takeName(s, name, nameLength) ? 0 : CompileErrorBadFunHeader;
  }
  if (takeEquals(s))
    return takeQualifiedName(s, name, nameLength, className, classLength)
               ? 0
               : CompileErrorBadFunHeader;
  *name = first;
  *nameLength = firstLength;
  return 0;
}

int failAt(HeaderScan* s, int code, int32_t line, bool quiet) {
  s->ctx->errorLine = line;
  if (!quiet) reportEngineError(s->ctx, code, -1, 0, -1, nullptr);
  return code;
}

// "_pragma line N": the pragma's own line becomes line N.
void readPragma(HeaderScan* s) {
  skipBlanks(s);
  int32_t q = s->p;
  if (!matchKeyword(s->text, s->length, &q, "line")) return;
  s->p = q;
  skipBlanks(s);
  int32_t n = 0;
  bool digits = false;
  while (s->p < s->length && s->text[s->p] >= '0' && s->text[s->p] <= '9') {
    // Digits stop being added once n has nine, which keeps it within int32_t: 1234567890 gives
    // 123456789.
    if (n < 100000000) n = n * 10 + (s->text[s->p] - '0');
    s->p++;
    digits = true;
  }
  if (digits) s->line = n;
}

// After "endfunction": true when the line goes on with ',' or ';' and a
// "function" or "define" header, left at that header (a definition written
// on one line may be followed by the next one on the same line).
bool atNextHeaderOnLine(HeaderScan* s) {
  skipBlanks(s);
  if (s->p >= s->length || (s->text[s->p] != ',' && s->text[s->p] != ';')) return false;
  int32_t q = s->p + 1;
  while (q < s->length && isSourceBlank(uint8_t(s->text[q]))) q++;
  // matchKeyword moves q past the keyword, but the caller must find the header unread.
  int32_t header = q;
  if (!matchKeyword(s->text, s->length, &q, "function") &&
      !matchKeyword(s->text, s->length, &q, "define"))
    return false;
  s->p = header;
  return true;
}

}  // namespace

// Returns 0 with the names filled in, ErrorEndOfFile when no header is left, or a compile error.
// On success *position and *line are those of the header's keyword.
int findNextFunctionHeader(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                           int32_t* line, const char** name, int32_t* nameLength,
                           const char** className, int32_t* classLength, bool* isPrivate,
                           bool headersOnly, bool quiet) {
  HeaderScan s{ctx, text, length, *position < 0 ? 0 : *position, *line};
  // At the start of the text a header is due at once. On a resumed call the next lines are the
  // last function's body, so plain statements are accepted until private, public or endfunction is
  // met.
  bool expectHeader = *position < 0;
  if (*position >= 0) {
    skipBlanksAndComments(ctx, text, length, &s.p, true, true, &s.line);
    int32_t q = s.p;
    if (matchKeyword(text, length, &q, "function")) {
      // A definition on one line may end there, and the next begin.
      s.p = q;
      if (!skipToLineEndOrEndFunction(text, length, &s.p) || !atNextHeaderOnLine(&s))
        skipRestOfLine(&s);
    } else if (matchKeyword(text, length, &q, "define")) {
      skipRestOfLine(&s);
    }
  }
  for (;;) {
    skipBlanksAndComments(ctx, text, length, &s.p, true, true, &s.line);
    if (s.p >= length) return ErrorEndOfFile;
    *position = s.p;
    *line = s.line;
    int32_t start = s.p;
    if (matchKeyword(text, length, &s.p, "function")) {
      skipBlanks(&s);
      if (!atStatementEnd(&s)) {
        int st = parseFunctionHeader(&s, name, nameLength, className, classLength);
        if (st != 0) return failAt(&s, st, *line, quiet);
        return 0;
      }
    } else if (matchKeyword(text, length, &s.p, "define")) {
      skipBlanks(&s);
      if (!atStatementEnd(&s)) {
        if (!takeName(&s, name, nameLength))
          return failAt(&s, CompileErrorBadDefinition, *line, quiet);
        *className = nullptr;
        *classLength = 0;
        return 0;
      }
    } else if (matchKeyword(text, length, &s.p, "useifexists") ||
               matchKeyword(text, length, &s.p, "use")) {
      skipRestOfLine(&s);
      continue;
    } else if (matchKeyword(text, length, &s.p, "includeifexists") ||
               matchKeyword(text, length, &s.p, "include")) {
      return failAt(&s, CompileErrorIncludeNotPermitted, *line, quiet);
    } else if (matchKeyword(text, length, &s.p, "private") ||
               matchKeyword(text, length, &s.p, "public") ||
               matchKeyword(text, length, &s.p, "endfunction")) {
      // The second letter tells "private" from "public". "endfunction" leaves the flag alone, so a
      // section lasts across functions and calls.
      if (text[start] == 'p') *isPrivate = text[start + 1] == 'r';
      expectHeader = true;
      if (!atNextHeaderOnLine(&s)) skipRestOfLine(&s);
      continue;
    } else if (matchKeyword(text, length, &s.p, "_pragma")) {
      readPragma(&s);
      skipRestOfLine(&s);
      continue;
    }
    // Reached by plain statements and by a bare "function" or "define". Where no header is due, or
    // statements are allowed, the line is passed over.
    if (headersOnly && expectHeader) return failAt(&s, CompileErrorExpectedFunHeader, *line, quiet);
    s.p = start;
    skipRestOfLine(&s);
  }
}

// Looks at the first statement after any use and include lines. A text with nothing else in it
// gives false.
bool textBeginsWithStatements(const char* text, int32_t length) {
  int32_t p = 0;
  for (;;) {
    skipBlanksAndComments(nullptr, text, length, &p, true, true, nullptr);
    if (p >= length) return false;
    int32_t q = p;
    if (matchKeyword(text, length, &q, "useifexists") || matchKeyword(text, length, &q, "use") ||
        matchKeyword(text, length, &q, "includeifexists") ||
        matchKeyword(text, length, &q, "include")) {
      while (q < length && !isSourceLineEnd(uint8_t(text[q]))) q++;
      p = q;
      continue;
    }
    return !(matchKeyword(text, length, &q, "function") ||
             matchKeyword(text, length, &q, "define") || matchKeyword(text, length, &q, "public") ||
             matchKeyword(text, length, &q, "private"));
  }
}
