// The scanning routines of application files.
#include "kernel/app_lexer.h"

#include <cstring>

#include "kernel/base/kernel_status.h"
#include "kernel/item_store.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEndByte(char c) { return c == '\r' || c == '\n'; }
// ASCII ranges only, independent of the locale, so a byte of a multi-byte character ends an
// identifier.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierByte(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

void countLine(int32_t* line) {
  if (line != nullptr) (*line)++;
}

// "//" or "%" at the position.
bool isLineComment(const char* t, int32_t n, int32_t p) {
  // Reads t[p] unchecked, so p must lie below n; only the second slash is tested against the end.
  return t[p] == '%' || (t[p] == '/' && p + 1 < n && t[p + 1] == '/');
}

int32_t skipToLineEnd(const char* t, int32_t n, int32_t p) {
  while (p < n && !isLineEndByte(t[p])) p++;
  return p;
}

// From the star of "/*" at p: just after the first "*/" whose star lies at or after
// the opening star, counting the line ends inside; the end of the text when
// unterminated.
int32_t skipBlockComment(const char* t, int32_t n, int32_t p, int32_t* line) {
  for (int32_t q = p; q < n;) {
    if (t[q] == '*' && q + 1 < n && t[q + 1] == '/') return q + 2;
    int32_t e = lineEndLength(t, n, q);
    if (e > 0) {
      countLine(line);
      q += e;
    } else {
      q++;
    }
  }
  return n;
}

// Blanks, then one comma and blanks again when allowed: false when a line
// end or the end of the text came first.
bool skipToItemOnLine(const char* t, int32_t n, int32_t* p, int32_t* line, bool allowComma) {
  if (skipBlanks(t, n, p, line)) return false;
  if (allowComma && t[*p] == ',') {
    (*p)++;
    if (skipBlanks(t, n, p, line)) return false;
  }
  // *p is below n here, so callers may read t[*p] without a test of their own.
  return true;
}

}  // namespace

// Takes "\r\n" as one line end of two bytes, so that it counts as one line; 0 means no line end at
// p, or the end of the text.
int32_t lineEndLength(const char* t, int32_t n, int32_t p) {
  if (p >= n) return 0;
  if (t[p] == '\n') return 1;
  if (t[p] != '\r') return 0;
  return p + 1 < n && t[p + 1] == '\n' ? 2 : 1;
}

// Stores the new position even when it returns true, so a caller that must stay on its line passes
// a copy or restores the position. After false, the position is below n and at a byte that is not
// blank.
bool skipBlanks(const char* t, int32_t n, int32_t* position, int32_t* line) {
  int32_t p = *position;
  bool passedLineEnd = false;
  while (p < n) {
    char c = t[p];
    if (isBlank(c)) {
      p++;
    } else if (c == '.' && n - p >= 3 && t[p + 1] == '.' && t[p + 2] == '.') {
      // A continuation: its comment and line ends do not end the line.
      p += 3;
      while (p < n && isBlank(t[p])) p++;
      if (p < n && isLineComment(t, n, p)) p = skipToLineEnd(t, n, p);
      // Takes line ends that follow each other directly, without setting passedLineEnd: after "a,
      // ...\n b" the b still belongs to the statement's line. A later line holding only blanks
      // does end it, since its line end is met by the outer loop.
      for (int32_t e; (e = lineEndLength(t, n, p)) > 0; p += e) countLine(line);
    } else if (int32_t e = lineEndLength(t, n, p); e > 0) {
      countLine(line);
      p += e;
      passedLineEnd = true;
    } else if (isLineComment(t, n, p)) {
      p = skipToLineEnd(t, n, p);
    } else if (c == '/' && p + 1 < n && t[p + 1] == '*') {
      // Line ends inside a block comment are counted but do not set passedLineEnd, so a statement
      // can go on after the comment.
      p = skipBlockComment(t, n, p + 1, line);
    } else {
      break;
    }
  }
  *position = p;
  return p >= n || passedLineEnd;
}

// The block is returned as a range within t, without its marks but with any blanks before the
// closing "@}". The position moves only on success.
int readTextBlock(const char* t, int32_t n, int32_t* position, int32_t* line, int32_t* blockStart,
                  int32_t* blockLength, int32_t* startLine) {
  int32_t p = *position;
  skipBlanks(t, n, &p, line);
  if (n - p < 3 || t[p] != '{' || t[p + 1] != '@') return KernelErrorBlockExpected;
  int32_t start = p + 2;
  if (startLine != nullptr) *startLine = line != nullptr ? *line : 0;
  bool lineStart = true;  // only blanks since the start of the line
  for (int32_t q = start; n - q >= 2;) {
    // "@}" closes the block only as the first non-blank text of a line, so "x @}" stays content.
    // lineStart begins as true, which lets "{@@}" give an empty block.
    if (lineStart && t[q] == '@' && t[q + 1] == '}') {
      *blockStart = start;
      *blockLength = q - start;
      *position = q + 2;
      return 0;
    }
    int32_t e = lineEndLength(t, n, q);
    if (e > 0) {
      countLine(line);
      lineStart = true;
      q += e;
      continue;
    }
    if (!isBlank(t[q])) lineStart = false;
    q++;
  }
  return KernelErrorUnterminatedBlock;
}

bool matchApplicationKeyword(const char* t, int32_t n, int32_t* position, const char* keyword) {
  int32_t p = *position;
  auto k = int32_t(std::strlen(keyword));
  if (n - p < k || std::memcmp(t + p, keyword, size_t(k)) != 0) return false;
  // A letter or digit right after the word means a longer word: "plotchoices" does not match
  // "plotchoice".
  if (p + k < n && (isLetter(t[p + k]) || isDigit(t[p + k]))) return false;
  *position = p + k;
  return true;
}

// There are no escapes: the next quote ends the string, and it must come before the line end. On
// failure the position is left after the skipped blanks, at the opening quote if there is one.
int readQuotedString(const char* t, int32_t n, int32_t* position, int32_t* line, int32_t* start,
                     int32_t* stringLength) {
  int32_t p = *position;
  skipBlanks(t, n, &p, line);
  if (n - p < 2 || t[p] != '"') {
    *position = p;
    return KernelErrorStringExpected;
  }
  int32_t q = p + 1;
  while (q < n && t[q] != '"' && !isLineEndByte(t[q])) q++;
  if (q >= n || t[q] != '"') {
    *position = p;
    return KernelErrorUnterminatedString;
  }
  *start = p + 1;
  *stringLength = q - p - 1;
  *position = q + 1;
  return 0;
}

// On false, blanks, line ends and a comma may already have been passed; callers that go on with
// other syntax must restore both position and line.
bool readIdentifier(const char* t, int32_t n, int32_t* position, int32_t* line, bool allowComma,
                    int32_t* start, int32_t* identifierLength) {
  if (!skipToItemOnLine(t, n, position, line, allowComma)) return false;
  int32_t p = *position;
  if (!isLetter(t[p]) && t[p] != '_') return false;
  int32_t q = p + 1;
  while (q < n && isIdentifierByte(t[q])) q++;
  *start = p;
  *identifierLength = q - p;
  *position = q;
  return true;
}

// A missing number is no error: the status is 0 with *found false, and callers must test both.
// Blanks and a comma may then be consumed, but not a minus sign, which needs its digit directly
// after it.
int readInteger(const char* t, int32_t n, int32_t* position, int32_t* line, bool allowComma,
                int32_t* value, bool* found) {
  *found = false;
  if (skipBlanks(t, n, position, line)) return 0;
  if (allowComma && t[*position] == ',') {
    if (n - *position < 2) return 0;
    (*position)++;
    if (skipBlanks(t, n, position, line)) return 0;
  }
  int32_t p = *position;
  bool negative = t[p] == '-';
  if (negative) p++;
  if (p >= n || !isDigit(t[p])) return 0;
  // Accumulated wide and bounded, so that a long number is an error and
  // not a wrapped value.
  int64_t magnitude = 0;
  // The negative range is one larger: -2147483648 is accepted, 2147483648 is an error.
  const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : INT32_MAX;
  for (; p < n && isDigit(t[p]); p++) {
    magnitude = magnitude * 10 + (t[p] - '0');
    if (magnitude > limit) return KernelErrorSyntax;
  }
  *value = int32_t(negative ? -magnitude : magnitude);
  *found = true;
  *position = p;
  return 0;
}

bool readDefinedName(const int32_t* items, int32_t wordCount, const char* t, int32_t n,
                     int32_t* position, int32_t* line, bool allowComma, int32_t* value) {
  if (n - *position < 2) return false;
  int32_t p = *position, start, length;
  if (!readIdentifier(t, n, &p, line, allowComma, &start, &length)) return false;
  // Each item starts with its kind and its length in words, header included. A length below 2 or
  // past the end stops the walk, which otherwise might not advance or would read outside the
  // items.
  for (int32_t at = 0; at + 2 <= wordCount;) {
    int32_t words = items[at + 1];
    if (words < 2 || words > wordCount - at) break;
    // A definition holds two header words, the name's length, its bytes padded to whole words with
    // room for a terminator, and the value last. A name of 5 bytes takes (5 + 4) / 4 = 2 words, so
    // the item needs 1 + 2 + 3 = 6. The size test must precede memcmp, which relies on it. The
    // first definition of a name wins.
    if (items[at] == ItemKindDefine && words >= 4 && items[at + 2] == length &&
        1 + (length + 4) / 4 + 3 <= words &&
        std::memcmp(items + at + 3, t + start, size_t(length)) == 0) {
      *value = items[at + words - 1];
      *position = p;
      return true;
    }
    at += words;
  }
  return false;
}

// Finds where an expression ends without parsing it; bracket kinds share one depth and are not
// matched against each other. The position moves only on success, and an empty expression gives
// length 0 with status 0.
int scanExpression(const char* t, int32_t n, int32_t* position, int32_t* line, bool parenthesised,
                   int32_t* start, int32_t* expressionLength) {
  int32_t p = *position;
  if (parenthesised && (p >= n || t[p] != '(')) return KernelErrorSyntax;
  int32_t depth = 0;
  // After an operand a quote is the transpose operator, as in a', and must not start a string that
  // would hide the expression's end.
  bool operandMayStart = true;  // a quote here opens a string
  int32_t end = -1;
  while (p < n && end < 0) {
    char c = t[p];
    if (c == '(' || c == '[' || c == '{') {
      depth++;
      operandMayStart = true;
      p++;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth > 0) depth--;
      operandMayStart = false;
      p++;
      // For "(a(1)) + 2" the depth returns to 0 at the second ")", giving "(a(1))".
      if (parenthesised && depth == 0) end = p;
    } else if (c == '\'' && operandMayStart) {
      // A string: '' and \' stand for a quote; a line end at depth 0
      // ends the expression even here.
      for (p++; p < n;) {
        if (t[p] == '\'' && !(p + 1 < n && t[p + 1] == '\'')) break;
        // In 'it''s' the inner pair is passed as one, so the quote after s ends the string.
        if ((t[p] == '\'' || t[p] == '\\') && p + 1 < n && t[p + 1] == '\'') {
          p += 2;
          continue;
        }
        int32_t e = lineEndLength(t, n, p);
        if (e > 0 && depth == 0) break;
        if (e > 0) countLine(line);
        p += e > 0 ? e : 1;
      }
      if (p < n && t[p] == '\'') p++;
      operandMayStart = false;
    } else if (lineEndLength(t, n, p) > 0 || isLineComment(t, n, p) || (c == ';' && depth == 0)) {
      // At depth 0 the terminator is neither consumed nor counted; the caller finds it at the
      // position. Inside brackets the expression continues on the next line.
      if (depth == 0) {
        end = p;
      } else {
        skipBlanks(t, n, &p, line);
      }
    } else if (c == '/' && p + 1 < n && t[p + 1] == '*' && depth > 0) {
      skipBlanks(t, n, &p, line);
    } else {
      if (isIdentifierByte(c) || c == '.') {
        operandMayStart = false;
      } else if (std::strchr("+-*/\\=<>~&|^:,;", c) != nullptr) {
        operandMayStart = true;
      }
      p++;
    }
  }
  if (end < 0) {
    if (depth > 0) return KernelErrorSyntax;
    end = p;
  }
  int32_t last = end;
  while (last > *position && isBlank(t[last - 1])) last--;
  *start = *position;
  *expressionLength = last - *position;
  *position = end;
  return 0;
}

// Looks at the first two lines only, and the comment mark must be a line's first byte. The buffer
// is changed in place and nothing is written behind the new end, so callers must go by *length.
void removeCharsetLine(char* buffer, int32_t* length) {
  int32_t n = *length;
  int32_t lineStart = 0;
  for (int lineIndex = 0; lineIndex < 2 && lineStart < n; lineIndex++) {
    int32_t lineEnd = skipToLineEnd(buffer, n, lineStart);
    int32_t p = lineStart;
    if (isLineComment(buffer, n, p)) {
      p += buffer[p] == '%' ? 1 : 2;
      while (p < n && isBlank(buffer[p])) p++;
      if (n - p > 8 && std::memcmp(buffer + p, "charset=", 8) == 0) {
        // The line end goes too, so every following line moves up by one.
        int32_t next = lineEnd;
        if (next < n && buffer[next] == '\r') next++;
        if (next < n && buffer[next] == '\n') next++;
        std::memmove(buffer + lineStart, buffer + next, size_t(n - next));
        *length = n - (next - lineStart);
        return;
      }
    }
    lineStart = lineEnd + lineEndLength(buffer, n, lineEnd);
  }
}
