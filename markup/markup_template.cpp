// Template expansion and the template expression evaluator.
#include "markup/markup_template.h"

#include <cstring>

#include "markup/markup_char_hooks.h"
#include "markup/markup_table_layout.h"

namespace {

// Writes templates to the output, turning '\n' into the state's line end and, when an escape byte
// E is given, replacing E{expression} by a number, EE{count}body EE by repeated text and EL by the
// list prefix. writeMarkupTemplate drives this: it hands expressions to evalMarkupTemplateExpr,
// which works on two small stacks, and repeats to writeRepeat, which calls it back for the body.
// Writers advance outLen, outChars and column together and report a full buffer as 0 or false.
// bareMarkerEnd carries over from one template to the next, so that a marker just written can
// still be escaped.
constexpr int MaxStacked = 16;
// A larger count is cut down, so 250 writes 100 copies.
constexpr int MaxRepeat = 100;

// Does not check for room; the caller must have done so.
void putCountedByte(MarkupConverterState* state, char byte) {
  state->out[state->outLen++] = byte;
  state->outChars += markupByteUnits(static_cast<unsigned char>(byte));
  state->column++;
}

// Passing through uint32_t drops the high bits, so 2147483648 becomes -2147483648.
int32_t wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// A higher number binds tighter; 0 marks a character that is no operator, at which the evaluator
// gives up.
int precedence(char op) {
  switch (op) {
    case '|':
      return 1;
    case '&':
      return 2;
    case '=':
    case '!':
    case '<':
    case '>':
      return 3;
    case '+':
    case '-':
      return 4;
    case '*':
    case '/':
      return 5;
    default:
      return 0;
  }
}

// An unknown character clears *ok, which ends the evaluation. A capital letter is always accepted
// and counts as 0 when the format has no hook for it.
int32_t variableValue(char letter, const MarkupConverterState* state, bool* ok) {
  *ok = true;
  switch (letter) {
    case 'l':
      return state->level;
    case 'i':
      return state->item;
    case 's':
      return state->fontSize;
    case 'o':
      return state->pos;
    case 'p':
      return state->outLen;
    case 'x':
      return state->anchorFlag;
    case 'f':
      return state->faces;
    case 'c':
      return state->columns;
    case 'n':
      return state->cellNumber;
    case 'w':
      return markupCellShare(state);
    default:
      break;
  }
  if (letter >= 'A' && letter <= 'Z') {
    const MarkupOutputFormat* format = state->format;
    if (format == nullptr || format->variableHook == nullptr) return 0;
    return format->variableHook(letter, format->variableHookData);
  }
  *ok = false;
  return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits from *p, wrapped to 32 bits.
int32_t readNumber(const char* text, int32_t length, int32_t* p) {
  // Unsigned arithmetic keeps a long run of digits well defined: 4294967297 reads as 1.
  uint32_t value = 0;
  while (*p < length && isDigit(text[*p])) value = value * 10u + uint32_t(text[(*p)++] - '0');
  return static_cast<int32_t>(value);
}

// Leaves the '(' itself on the stack for the caller to pop.
void applyDownToMarker(int32_t* values, int32_t* count, char* ops, int* opCount) {
  while (*opCount > 0 && ops[*opCount - 1] != '(')
    applyMarkupOperator(values, count, ops[--*opCount]);
}

// Parentheses still open are ignored, so "(1+2" gives 3.
int32_t finish(int32_t* values, int32_t* count, char* ops, int* opCount) {
  while (*opCount > 0) {
    const char op = ops[--*opCount];
    if (op != '(') applyMarkupOperator(values, count, op);
  }
  return *count > 0 ? values[0] : 1;
}

bool writeDecimal(MarkupConverterState* state, int32_t value) {
  // A sign and ten digits need 11 bytes at most, so checking once here covers every putCountedByte
  // below.
  if (int64_t(state->outLen) + 12 > state->outCap) return false;
  // Negating as unsigned also works for -2147483648, whose magnitude does not fit in an int32_t.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  if (value < 0) putCountedByte(state, '-');
  char digits[10];
  int n = 0;
  // Running at least once gives the value 0 its digit. Digits come out lowest first and are
  // therefore written backwards.
  do {
    digits[n++] = char('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  while (n > 0) putCountedByte(state, digits[--n]);
  return true;
}

// "EE{count}body EE": the body is expanded once, taken back out and copied.
int writeRepeat(const char* text, int32_t length, int32_t bodyStart, int32_t count, char escape,
                MarkupConverterState* state, int32_t* resume) {
  int32_t bodyEnd = length - 1;
  *resume = length;
  for (int32_t k = bodyStart; k + 1 < length; k++) {
    // The first doubled escape ends the body, so one repeat cannot hold another.
    if (text[k] == escape && text[k + 1] == escape) {
      bodyEnd = k;
      *resume = k + 2;
      break;
    }
  }
  // Nothing is written for a count of 0 or less, but *resume already points past the closing pair,
  // so the body is skipped.
  if (count <= 0 || bodyEnd <= bodyStart) return 1;
  if (count > MaxRepeat) count = MaxRepeat;
  // Kept to measure one expansion and then to take it back.
  const int32_t start = state->outLen, chars = state->outChars, column = state->column;
  // Expressions in the body are evaluated once, for this expansion; an E{p} shows the same number
  // in every copy.
  if (!writeMarkupTemplate(text + bodyStart, bodyEnd - bodyStart,
                           static_cast<unsigned char>(escape), state))
    return 0;
  const int32_t bodyBytes = state->outLen - start, bodyChars = state->outChars - chars;
  const int32_t columnAfter = state->column;
  // Only the counters go back; the expanded bytes stay in place as the first copy. With start 10,
  // a body of 3 bytes and count 4, copies go to 13, 16 and 19 and outLen becomes 22. If they don't
  // fit, nothing of the repeat remains counted.
  state->outLen = start;
  state->outChars = chars;
  state->column = column;
  if (int64_t(start) + int64_t(count) * bodyBytes > state->outCap) return 0;
  bool lineEnd = false;
  for (int32_t k = 0; k < bodyBytes; k++)
    lineEnd |= state->out[start + k] == '\n' || state->out[start + k] == '\r';
  for (int32_t c = 1; c < count; c++)
    std::memmove(state->out + start + c * bodyBytes, state->out + start, size_t(bodyBytes));
  state->outLen = start + count * bodyBytes;
  state->outChars = chars + count * bodyChars;
  // A copy holding a line end leaves the column where one copy's last line
  // ends; otherwise every copy adds its length.
  state->column = lineEnd ? columnAfter : column + count * bodyBytes;
  return 1;
}

}  // namespace

void skipMarkupBlanks(const char* text, int32_t length, int32_t* position) {
  while (*position < length && isMarkupBlankByte(text[*position])) ++*position;
}

// Replaces the top two values by their result; with fewer than two the operator has no effect. '|'
// and '&' yield an operand, not 0 or 1: 3|5 is 3, 3&5 is 5 and 0&5 is 0.
void applyMarkupOperator(int32_t* values, int32_t* count, char op) {
  if (*count < 2) return;
  // 64 bits hold each result of two 32-bit operands, even -2147483648 / -1, before wrap32 cuts it
  // down.
  const int64_t a = values[*count - 2], b = values[*count - 1];
  int64_t r = 0;
  switch (op) {
    case '|':
      r = a != 0 ? a : b;
      break;
    case '&':
      r = a != 0 ? b : a;
      break;
    case '=':
      r = a == b;
      break;
    case '!':
      r = a != b;
      break;
    case '<':
      r = a < b;
      break;
    case '>':
      r = a > b;
      break;
    case '+':
      r = a + b;
      break;
    case '-':
      r = a - b;
      break;
    case '*':
      r = a * b;
      break;
    case '/':
      // Dividing by zero gives 0 instead of trapping.
      r = b == 0 ? 0 : a / b;
      break;
    default:
      r = a;
      break;
  }
  values[*count - 2] = wrap32(r);
  --*count;
}

// Each operator waits on ops until one that binds no tighter, a ')' or the end applies it. In
// "2+3*4" the '+' stays below the '*', so the end computes 12 and then 14. Empty or malformed text
// gives 1, which as a repeat count means a single copy.
int32_t evalMarkupTemplateExpr(const char* text, int32_t length,
                               const MarkupConverterState* state) {
  // One slot more than ops: each value but the lowest has its operator waiting there, so the check
  // on ops bounds both stacks.
  int32_t values[MaxStacked + 1];
  char ops[MaxStacked];
  int32_t valueCount = 0;
  int opCount = 0;
  int32_t p = 0;
  for (;;) {
    skipMarkupBlanks(text, length, &p);
    while (p < length && text[p] == '(') {
      if (opCount >= MaxStacked) return 1;
      ops[opCount++] = '(';
      p++;
      skipMarkupBlanks(text, length, &p);
    }
    if (p >= length) return 1;
    const char c = text[p];
    int32_t value = 0;
    if (isDigit(c)) {
      value = readNumber(text, length, &p);
    } else if (c == '-' && p + 1 < length && isDigit(text[p + 1])) {
      // '-' is a sign only directly before a digit; a negated variable has to be written as "0-l".
      p++;
      value = wrap32(-int64_t(readNumber(text, length, &p)));
    } else {
      bool ok = false;
      value = variableValue(c, state, &ok);
      if (!ok) return 1;
      p++;
    }
    values[valueCount++] = value;
    skipMarkupBlanks(text, length, &p);
    if (p >= length) return finish(values, &valueCount, ops, &opCount);
    while (p < length && text[p] == ')') {
      applyDownToMarker(values, &valueCount, ops, &opCount);
      // Drops the matching '('; a ')' without one has nothing to drop and is ignored.
      if (opCount > 0) opCount--;
      p++;
      skipMarkupBlanks(text, length, &p);
    }
    if (p >= length) return finish(values, &valueCount, ops, &opCount);
    const char op = text[p];
    const int prec = precedence(op);
    if (prec == 0) return 1;
    // Applying operators of equal rank first makes them group from the left: 7-2-1 is 4, not 6.
    while (opCount > 0 && ops[opCount - 1] != '(' && precedence(ops[opCount - 1]) >= prec)
      applyMarkupOperator(values, &valueCount, ops[--opCount]);
    if (opCount >= MaxStacked) return 1;
    ops[opCount++] = op;
    p++;
  }
}

namespace {

// The markup rewrite: a template whose first byte pairs with the marker
// character of the text just before it (or makes it part of an address)
// gets '~' before that character.
int escapePairedMarker(MarkupConverterState* state, int32_t start) {
  // Nothing was written, so bareMarkerEnd stays set and the next template is checked instead.
  if (state->outLen <= start) return 1;
  const char marker = state->out[start - 1], first = state->out[start];
  // A ':' after a scheme's character before "//" would make it part of an
  // address, not italic.
  const char before = start >= 2 ? state->out[start - 2] : 0;
  const bool scheme = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                      (before >= '0' && before <= '9') || before == '+' || before == '-' ||
                      before == '.';
  if (first != marker && !(marker == ':' && first == '/' && scheme)) return 1;
  state->bareMarkerEnd = -1;
  // The marker in its escaped form, the template after it; an empty
  // plugin call that keeps them apart goes between them.
  char escaped[8];
  const int32_t n = escapeMarkupChar(marker, marker, state, escaped);
  if (escaped[0] == '<') {
    // The four leading bytes move up by one to make room for the marker ahead of them, which puts
    // them between it and the template.
    std::memmove(escaped + 1, escaped, 4);
    escaped[0] = marker;
  }
  // Growth is n - 1 because the bare marker's own byte is reused. The check comes before any byte
  // moves, so a failure leaves the output as it was.
  if (int64_t(state->outLen) + n - 1 >= state->outCap) return 0;
  // The template moves away first; the escaped form is longer than the marker and would overwrite
  // its start.
  std::memmove(state->out + start - 1 + n, state->out + start, size_t(state->outLen - start));
  std::memcpy(state->out + start - 1, escaped, size_t(n));
  state->outLen += n - 1;
  state->outChars += n - 1;
  state->column += n - 1;
  // What the wrapping knew of the line lies before the insertion.
  if (state->wrapScanned > start - 1) state->wrapScanned = start - 1;
  if (state->wrapBlankTo > start - 1) state->wrapBlankTo = start - 1;
  return 1;
}

}  // namespace

// Returns 0 when the output is full, leaving what was written so far in place, and 1 otherwise,
// also for a null text. With escape 0 only line ends are converted; a negative length means the
// text ends at a zero byte.
int writeMarkupTemplate(const char* text, int32_t length, int32_t escape,
                        MarkupConverterState* state) {
  if (text == nullptr) return 1;
  if (escape != 0 && state->bareMarkerEnd == state->outLen && state->outLen > 0) {
    const int32_t start = state->outLen;
    // Must be cleared before the nested call, which would otherwise meet the same condition and
    // recurse without end.
    state->bareMarkerEnd = -1;
    if (!writeMarkupTemplate(text, length, escape, state)) return 0;
    // A template that writes nothing, or a blank taken back later, leaves
    // the question to the next one.
    state->bareMarkerEnd = start;
    return escapePairedMarker(state, start);
  }
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  const char e = static_cast<char>(escape & 0xFF);
  const bool expand = e != 0;
  const bool twoByteEol = state->eol[0] != 0 && state->eol[1] != 0;
  int32_t i = 0;
  while (i < length) {
    const char c = text[i];
    if (c == '\n') {
      if (int64_t(state->outLen) + state->indent + (twoByteEol ? 1 : 0) >= state->outCap) return 0;
      putCountedByte(state, state->eol[0]);
      if (twoByteEol) putCountedByte(state, state->eol[1]);
      // The line-end bytes were counted into column as they were written, so it is set anew for
      // the next line.
      state->column = state->indent;
      i++;
      continue;
    }
    if (expand && c == e && i + 2 < length) {
      const bool repeat = text[i + 1] == e && text[i + 2] == '{';
      if (repeat || text[i + 1] == '{') {
        const int32_t open = i + (repeat ? 2 : 1);
        int32_t close = open + 1;
        while (close < length && text[close] != '}') close++;
        // Without a closing '}' the rest of the template is dropped, and this still counts as
        // success.
        if (close >= length) return 1;
        const int32_t value = evalMarkupTemplateExpr(text + open + 1, close - open - 1, state);
        if (!repeat) {
          if (!writeDecimal(state, value)) return 0;
          i = close + 1;
          continue;
        }
        // Moves i past the closing pair itself, so the loop must not advance it again.
        if (!writeRepeat(text, length, close + 1, value, e, state, &i)) return 0;
        continue;
      }
      if (text[i + 1] == 'L') {
        if (int64_t(state->outLen) + 8 > state->outCap) return 0;
        // An indentation level with a list inside it is written '#': the
        // reader takes '#' for any level that is no list, and a ':' there
        // would begin an indentation run, not the list's marker.
        const char* prefix = getMarkupListPrefix(state);
        for (int32_t d = 0; prefix[d] != 0; d++)
          putCountedByte(state, prefix[d] == ':' && prefix[d + 1] != 0 &&
                                        state->nesting[d] == MarkupLevelIndent
                                    ? '#'
                                    : prefix[d]);
        i += 2;
        continue;
      }
    }
    if (state->outLen >= state->outCap) return 0;
    putCountedByte(state, c);
    i++;
  }
  return 1;
}
