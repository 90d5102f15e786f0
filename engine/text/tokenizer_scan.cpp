// The tokenizer's scanner: one token per call.

#include "engine/text/decimal.h"
#include "engine/text/tokenizer.h"
#include "engine/text/tokenizer_internal.h"

using namespace tokenizer;

namespace {

struct Scan {
  const void* block;
  const TokenizerHeader& h;
  const char* text;
  int32_t length;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lowered(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Whether the pattern's bytes [from, to) stand in the text at p; with fold
// an upper-case letter of the text matches its lower case.
bool matchesAt(const Scan& s, int32_t p, const char* pattern, int32_t n, bool fold) {
  if (int64_t(p) + n > s.length) return false;
  for (int32_t i = 0; i < n; i++) {
    const char c = fold ? lowered(s.text[p + i]) : s.text[p + i];
    if (c != pattern[i]) return false;
  }
  return true;
}

// The length of the first blank-separated alternative of the entry that
// matches at p, or 0.
int32_t matchEntry(const Scan& s, const Entry& e, int32_t p, bool fold) {
  for (int32_t i = 0; i < e.length;) {
    while (i < e.length && isBlank(e.text[i])) i++;
    const int32_t start = i;
    while (i < e.length && !isBlank(e.text[i])) i++;
    if (i > start && matchesAt(s, p, e.text + start, i - start, fold)) return i - start;
  }
  return 0;
}

bool isIdentifierCharacter(const Scan& s, char c) {
  if (isLetter(c) || isDigit(c)) return true;
  const int32_t head = s.h.heads[TokenizerIdentifierCharacters];
  if (head == 0) return false;
  const Entry e = loadEntry(s.block, head);
  for (int32_t i = 0; i < e.length; i++)
    if (e.text[i] == c) return true;
  return false;
}

// Counts a line for a CR, and for an LF not preceded by a CR.
void countLineEnd(const Scan& s, int32_t p, int32_t* line) {
  if (s.text[p] == '\r' || (s.text[p] == '\n' && !(p > 0 && s.text[p - 1] == '\r'))) ++*line;
}

void skipSpace(const Scan& s, int32_t* p, int32_t* line) {
  while (*p < s.length) {
    const char c = s.text[*p];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
    countLineEnd(s, *p, line);
    ++*p;
  }
}

// Skips a comment at *p; false when none starts there.
bool skipComment(const Scan& s, int32_t* p, int32_t* line) {
  const bool fold = s.h.caseSensitive == 0;
  for (int32_t o = s.h.heads[TokenizerLineComments]; o != 0;) {
    const Entry e = loadEntry(s.block, o);
    o = e.next;
    if (matchEntry(s, e, *p, fold) == 0) continue;
    while (*p < s.length && s.text[*p] != '\r' && s.text[*p] != '\n') ++*p;
    return true;
  }
  for (int32_t o = s.h.heads[TokenizerBlockComments]; o != 0;) {
    const Entry e = loadEntry(s.block, o);
    o = e.next;
    int32_t open = 0;
    while (open < e.length && !isBlank(e.text[open])) open++;
    if (open == 0 || !matchesAt(s, *p, e.text, open, true)) continue;
    int32_t close = open;
    while (close < e.length && isBlank(e.text[close])) close++;
    int32_t closeEnd = close;
    while (closeEnd < e.length && !isBlank(e.text[closeEnd])) closeEnd++;
    const char* closing = closeEnd > close ? e.text + close : e.text;
    const int32_t closingLength = closeEnd > close ? closeEnd - close : open;
    int32_t q = *p + open;
    while (q < s.length && !matchesAt(s, q, closing, closingLength, true)) q++;
    const int32_t end = q < s.length ? q + closingLength : s.length;
    for (; *p < end; ++*p) countLineEnd(s, *p, line);
    return true;
  }
  return false;
}

// The value of the first entry of the list that matches at p (with the
// length matched), or false.
bool findEntry(const Scan& s, int list, int32_t p, int32_t* value, int32_t* matched) {
  const bool fold = s.h.caseSensitive == 0;
  for (int32_t o = s.h.heads[list]; o != 0;) {
    const Entry e = loadEntry(s.block, o);
    o = e.next;
    const int32_t n = matchEntry(s, e, p, fold);
    if (n == 0) continue;
    if (list == TokenizerKeywords) {
      // "." before a digit begins a number; a word keyword is a whole word.
      if (n == 1 && s.text[p] == '.' && p + 1 < s.length && isDigit(s.text[p + 1])) continue;
      const int32_t end = p + n;
      if (isIdentifierCharacter(s, s.text[end - 1]) && end < s.length &&
          isIdentifierCharacter(s, s.text[end]))
        continue;
    }
    *value = e.value;
    *matched = n;
    return true;
  }
  return false;
}

bool longKeywordAt(const Scan& s, int32_t p) {
  const bool fold = s.h.caseSensitive == 0;
  for (int32_t o = s.h.heads[TokenizerKeywords]; o != 0;) {
    const Entry e = loadEntry(s.block, o);
    o = e.next;
    if (matchEntry(s, e, p, fold) > 1) return true;
  }
  return false;
}

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Digits of the base after a prefix, accumulated in 32 bits with wrap.
int32_t scanPrefixed(const Scan& s, int32_t* p, int32_t base) {
  uint32_t v = 0;
  while (*p < s.length && digitValue(s.text[*p]) < base)
    v = v * uint32_t(base) + uint32_t(digitValue(s.text[(*p)++]));
  return int32_t(v);
}

bool startsNumber(const Scan& s, int32_t p) {
  const char c = s.text[p];
  return isDigit(c) || ((c == '-' || c == '.') && p + 1 < s.length && isDigit(s.text[p + 1]));
}

// The nearest double to the number's text, however long; beyond the
// double range an infinity, below it a zero.
double realValue(const char* first, const char* last, bool negative) {
  double x = readDecimalText(first, last - first);
  return negative ? -x : x;
}

// A number at *p: kind 1 or 3, or 5 for an exponent without digits.
int scanNumber(const Scan& s, int32_t* p, TokenizerToken* token) {
  int32_t q = *p;
  const bool negative = s.text[q] == '-';
  if (negative) q++;
  uint32_t whole = 0;
  while (q < s.length && isDigit(s.text[q])) whole = whole * 10u + uint32_t(s.text[q++] - '0');
  bool real = false;
  // A '.' that begins a longer keyword ends the number after its integer
  // part; with no integer part the keyword was refused and the '.' is the
  // number's own, so that the scan always moves on.
  if (q < s.length && s.text[q] == '.' && (q == *p || !longKeywordAt(s, q))) {
    real = true;
    q++;
    while (q < s.length && isDigit(s.text[q])) q++;
  }
  if (q < s.length && (s.text[q] == 'e' || s.text[q] == 'E')) {
    real = true;
    q++;
    if (q < s.length && s.text[q] == '-') q++;
    if (!(q < s.length && isDigit(s.text[q]))) return TokenizerBadCharacter;
    while (q < s.length && isDigit(s.text[q])) q++;
  }
  if (real) {
    token->kind = TokenReal;
    token->number = realValue(s.text + *p + (negative ? 1 : 0), s.text + q, negative);
  } else {
    token->kind = TokenDecimalInteger;
    token->value = int32_t(negative ? 0u - whole : whole);
  }
  *p = q;
  return 0;
}

// A string at *p opened by the entry's first character.
int scanString(const Scan& s, int32_t* p, int32_t* line, int32_t value, char closing,
               TokenizerToken* token) {
  const int mode = value & 0xFF;
  const bool multiLine = (value & 0x100) != 0, errorKind = (value & 0x200) != 0;
  const int32_t start = *p + 1;
  int32_t lines = *line;
  for (int32_t q = start; q < s.length;) {
    const char c = s.text[q];
    if (c == closing) {
      if (mode == 1 && q + 1 < s.length && s.text[q + 1] == closing) {
        q += 2;
        continue;
      }
      if (mode == 2 && s.text[q - 1] == '\\') {
        q++;
        continue;
      }
      token->kind = TokenString;
      token->text = s.text + start;
      *line = lines;
      if (errorKind) {
        token->length = 0;
        *p = q;
        return TokenizerStringErrorKind;
      }
      token->length = q - start;
      *p = q + 1;
      return 0;
    }
    if (c == '\r' || c == '\n') {
      if (!multiLine) return TokenizerOpenString;
      countLineEnd(s, q, &lines);
    }
    q++;
  }
  return TokenizerOpenString;
}

// The token at *p after blanks and comments.
int scanToken(const Scan& s, int32_t* p, int32_t* line, TokenizerToken* token) {
  const int32_t start = *p;
  token->text = s.text + start;
  int32_t value = 0, matched = 0;
  if (findEntry(s, TokenizerKeywords, start, &value, &matched)) {
    token->kind = TokenKeyword;
    token->value = value;
    *p = start + matched;
  } else if (findEntry(s, TokenizerOperators, start, &value, &matched)) {
    token->kind = TokenOperator;
    token->value = value;
    *p = start + matched;
  } else if (findEntry(s, TokenizerNumberPrefixes, start, &value, &matched)) {
    *p = start + matched;
    token->kind = TokenPrefixedInteger;
    token->value = scanPrefixed(s, p, value);
  } else if (startsNumber(s, start)) {
    int st = scanNumber(s, p, token);
    if (st) return st;
  } else {
    for (int32_t o = s.h.heads[TokenizerStringDelimiters]; o != 0;) {
      const Entry e = loadEntry(s.block, o);
      o = e.next;
      if (e.length == 2 && e.text[0] == s.text[start])
        return scanString(s, p, line, e.value, e.text[1], token);
    }
    int32_t q = start;
    while (q < s.length && isIdentifierCharacter(s, s.text[q])) q++;
    if (q == start) return TokenizerBadCharacter;
    token->kind = TokenIdentifier;
    *p = q;
  }
  if (token->kind != TokenString) token->length = *p - start;
  return 0;
}

}  // namespace

int nextTokenizerToken(void* block, TokenizerToken* token) {
  TokenizerHeader h = loadHeader(block);
  if (h.text == nullptr) return TokenizerNoText;
  h.lastPosition = h.position;
  h.lastLine = h.line;
  const Scan s{block, h, h.text, h.length};
  int32_t p = h.position, line = h.line;
  for (;;) {
    skipSpace(s, &p, &line);
    if (p >= s.length || !skipComment(s, &p, &line)) break;
  }
  int st = p >= s.length ? TokenizerEnd : scanToken(s, &p, &line, token);
  // A failed scan leaves the position at the offending character.
  h.position = p;
  h.line = line;
  storeHeader(block, h);
  return st;
}
