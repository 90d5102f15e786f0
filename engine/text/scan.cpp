// The scan engine. Values are appended as doubles just above the data
// stack's used cells, exactly where the result column is pushed at the end,
// so a successful scan moves no data. Every step consumes input or ends the
// scan: a whole pass of the format that consumes nothing stops it, which
// also covers formats made only of blanks, literals that never match and
// unknown conversions.
#include "engine/text/scan.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/text/decimal.h"

namespace {

constexpr int32_t NoWidth = INT32_MAX;

struct ScanState {
  const uint16_t* text;
  int count;
  int pos = 0;
  const uint16_t* format;
  int formatCount;
  int fpos = 0;
  int32_t values = 0;  // doubles stored above the used cells
  int32_t conversions = 0;
  bool allChars = true;
};

bool isBlank(uint16_t u) { return u == ' ' || u == '\t'; }

void skipBlanks(ScanState* s) {
  while (s->pos < s->count && isBlank(s->text[s->pos])) s->pos++;
}

int digitValue(uint16_t u) {
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'z') return u - 'a' + 10;
  if (u >= 'A' && u <= 'Z') return u - 'A' + 10;
  return 99;
}

// The end of a conversion's field: at most width units from pos.
int fieldEnd(const ScanState* s, int32_t width) {
  return int(s->count - s->pos <= width ? s->count : s->pos + width);
}

// Digits of the base from pos up to end, at least one; the nearest double
// to their value (large numbers round rather than wrap).
bool readDigits(ScanState* s, int end, int base, double* value) {
  int start = s->pos;
  IntegerDigitsReader r;
  startIntegerDigits(&r, base);
  for (; s->pos < end && digitValue(s->text[s->pos]) < base; s->pos++)
    addIntegerDigit(&r, digitValue(s->text[s->pos]));
  *value = finishIntegerDigits(&r);
  return s->pos > start;
}

// An optional sign within the field; true for '-'.
bool readSign(ScanState* s, int end) {
  if (s->pos < end && (s->text[s->pos] == '-' || s->text[s->pos] == '+'))
    return s->text[s->pos++] == '-';
  return false;
}

// %d, %o, %x and %i (base 0): the value of the field.
bool scanInteger(ScanState* s, int32_t width, int base, bool signedForm, double* value) {
  skipBlanks(s);
  int start = s->pos;
  int end = fieldEnd(s, width);
  bool negative = signedForm && readSign(s, end);
  if (base == 0) {
    base = 10;
    if (s->pos < end && s->text[s->pos] == '0') {
      uint16_t next = s->pos + 1 < end ? s->text[s->pos + 1] : 0;
      int prefixed = (next == 'x' || next == 'X') ? 16 : (next == 'b' || next == 'B') ? 2 : 0;
      if (prefixed && s->pos + 2 < end && digitValue(s->text[s->pos + 2]) < prefixed) {
        base = prefixed;
        s->pos += 2;
      } else {
        base = 8;
      }
    }
  }
  if (!readDigits(s, end, base, value)) {
    s->pos = start;
    return false;
  }
  if (negative) *value = -*value;
  return true;
}

// %e, %f and %g. The width counts signs, digits and the 'e' but not the
// point. The value is the nearest double to the digits, however many.
bool scanFloat(ScanState* s, int32_t width, double* value) {
  skipBlanks(s);
  int start = s->pos;
  int32_t left = width;
  auto at = [&](int i) -> uint16_t { return i < s->count ? s->text[i] : 0; };
  auto isDigitAt = [&](int i) { return at(i) >= '0' && at(i) <= '9'; };
  bool negative = false;
  if (left > 0 && (at(s->pos) == '-' || at(s->pos) == '+')) {
    negative = at(s->pos++) == '-';
    left--;
  }
  // "inf" and "nan" in any case, as printf writes infinities and NaN.
  auto lower = [&](int i) -> uint16_t { return at(i) >= 'A' && at(i) <= 'Z' ? at(i) + 32 : at(i); };
  for (const char* word : {"inf", "nan"}) {
    if (left >= 3 && lower(s->pos) == word[0] && lower(s->pos + 1) == word[1] &&
        lower(s->pos + 2) == word[2]) {
      s->pos += 3;
      // "infinity" whole where the width allows.
      const char* rest = "inity";
      int k = 0;
      while (word[0] == 'i' && k < 5 && left - 3 > k && lower(s->pos + k) == rest[k]) k++;
      if (k == 5) s->pos += 5;
      // "nan(chars)", as C writes a NaN with a payload: the parenthesis
      // belongs to the number when it closes over letters, digits and '_'.
      if (word[0] == 'n' && at(s->pos) == '(') {
        int end = s->pos + 1;
        auto isCharOfPayload = [&](uint16_t c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 c == '_';
        };
        while (end < s->count && isCharOfPayload(at(end))) end++;
        if (at(end) == ')' && int64_t(end) - s->pos + 1 <= int64_t(left) - 3) s->pos = end + 1;
      }
      const double v = word[0] == 'i' ? INFINITY : NAN;
      *value = negative ? -v : v;
      return true;
    }
  }
  DecimalReader r;
  startDecimalReader(&r);
  bool digits = false;
  while (left > 0 && isDigitAt(s->pos)) {
    addDecimalDigit(&r, at(s->pos++) - '0', false);
    left--;
    digits = true;
  }
  if (at(s->pos) == '.') {
    s->pos++;
    while (left > 0 && isDigitAt(s->pos)) {
      addDecimalDigit(&r, at(s->pos++) - '0', true);
      left--;
      digits = true;
    }
  }
  if (!digits) {
    s->pos = start;
    return false;
  }
  int64_t exponent = 0;
  if (left > 0 && (at(s->pos) == 'e' || at(s->pos) == 'E')) {
    int mark = s->pos;
    int32_t markLeft = left;
    s->pos++;
    left--;
    bool negativeExponent = false;
    if (left > 0 && (at(s->pos) == '-' || at(s->pos) == '+')) {
      negativeExponent = at(s->pos++) == '-';
      left--;
    }
    if (left > 0 && isDigitAt(s->pos)) {
      while (left > 0 && isDigitAt(s->pos)) {
        exponent = accumulateDecimalExponent(exponent, at(s->pos++) - '0');
        left--;
      }
      if (negativeExponent) exponent = -exponent;
    } else {
      // An 'e' without digits is not part of the number.
      s->pos = mark;
      left = markLeft;
    }
  }
  *value = finishDecimalReader(&r, exponent, negative);
  return true;
}

bool hasValueRoom(EngineContext* ctx, const ScanState* s) {
  return hasDataRoom(ctx, int64_t(s->values) + 1);
}

void storeValue(EngineContext* ctx, ScanState* s, double v) {
  std::memcpy(ctx->dataBase + ctx->dataUsed + s->values, &v, 8);
  s->values++;
}

enum StepResult { StepGo, StepStop, StepFull };

// One conversion after '%' (the format position is past it).
StepResult scanConversion(EngineContext* ctx, ScanState* s, int* lastUnknown) {
  bool store = true;
  if (s->fpos < s->formatCount && s->format[s->fpos] == '*') {
    store = false;
    s->fpos++;
  }
  int32_t width = NoWidth;
  if (s->fpos < s->formatCount && digitValue(s->format[s->fpos]) < 10) {
    int64_t w = 0;
    while (s->fpos < s->formatCount && digitValue(s->format[s->fpos]) < 10) {
      if (w < NoWidth) w = w * 10 + digitValue(s->format[s->fpos]);
      s->fpos++;
    }
    width = int32_t(w < NoWidth ? w : NoWidth);
  }
  if (s->fpos >= s->formatCount) return StepStop;  // no conversion character
  uint16_t c = s->format[s->fpos++];
  if (c == '%') {
    if (s->pos >= s->count || s->text[s->pos] != '%') return StepStop;
    s->pos++;
    return StepGo;
  }
  if (!hasValueRoom(ctx, s)) return StepFull;
  double v = 0;
  bool ok = false;
  switch (c) {
    case 'c':
      if (s->pos >= s->count) return StepStop;
      v = s->text[s->pos++];
      ok = true;
      break;
    case 's': {
      skipBlanks(s);
      int end = fieldEnd(s, width);
      int start = s->pos;
      while (s->pos < end && !isBlank(s->text[s->pos])) {
        if (store) {
          if (!hasValueRoom(ctx, s)) return StepFull;
          storeValue(ctx, s, s->text[s->pos]);
        }
        s->pos++;
      }
      if (s->pos == start) return StepStop;
      if (store) s->conversions++;
      return StepGo;
    }
    case 'd':
      ok = scanInteger(s, width, 10, true, &v);
      break;
    case 'i':
      ok = scanInteger(s, width, 0, true, &v);
      break;
    case 'o':
      ok = scanInteger(s, width, 8, false, &v);
      break;
    case 'x':
      ok = scanInteger(s, width, 16, false, &v);
      break;
    case 'e':
    case 'f':
    case 'g':
      ok = scanFloat(s, width, &v);
      break;
    default:
      if (s->pos == *lastUnknown) return StepStop;
      *lastUnknown = s->pos;
      return StepGo;
  }
  if (c != 'c') s->allChars = false;
  if (!ok) return StepStop;
  if (store) {
    storeValue(ctx, s, v);
    s->conversions++;
  }
  return StepGo;
}

// The scan loop; the values stay above the used cells.
int runScan(EngineContext* ctx, ScanState* s) {
  int lastUnknown = 0;
  int passStart = 0;
  while (s->pos < s->count && s->formatCount > 0) {
    uint16_t f = s->format[s->fpos++];
    StepResult r = StepGo;
    if (isBlank(f)) {
      skipBlanks(s);
    } else if (f == '%' && s->fpos < s->formatCount) {
      r = scanConversion(ctx, s, &lastUnknown);
    } else if (s->text[s->pos] == f) {
      s->pos++;
    } else {
      r = StepStop;
    }
    if (r == StepFull) return ErrorDataOverflow;
    if (r == StepStop) break;
    if (s->fpos >= s->formatCount) {
      // A pass of the whole format that consumed nothing would repeat forever.
      if (s->pos == passStart) break;
      passStart = s->pos;
      s->fpos = 0;
    }
  }
  return StatusOk;
}

uint16_t codeOfValue(const uint8_t* cell) {
  double v;
  std::memcpy(&v, cell, 8);
  return uint16_t(v);
}

// The values above the used cells become the pushed result.
int pushScanValues(EngineContext* ctx, const ScanState* s) {
  int n = s->values;
  if (n == 0) return pushEmptyMatrix(ctx);
  if (!(s->allChars && s->conversions > 0)) return pushDoubleMatrix(ctx, n, 1, nullptr, nullptr);
  // The codes are written where the char row keeps them, behind its 16-byte
  // header. Unit i lands below double i from i = 3 on, so only the first
  // three are read ahead; the push then writes the header and clears the
  // block's last cell, which is saved around it.
  int64_t cells = 2 + cellsForBytes(2 * n);
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, cells)) return ErrorDataOverflow;
  auto* base = reinterpret_cast<uint8_t*>(ctx->dataBase + ctx->dataUsed);
  uint16_t first[3] = {};
  for (int i = 0; i < n && i < 3; i++) first[i] = codeOfValue(base + 8 * i);
  for (int i = 0; i < n; i++) {
    uint16_t u = i < 3 ? first[i] : codeOfValue(base + 8 * i);
    std::memcpy(base + 16 + 2 * i, &u, 2);
  }
  uint8_t last[8];
  std::memcpy(last, base + 8 * (cells - 1), 8);
  int st = pushCharRow(ctx, n, nullptr);
  if (st) return st;
  std::memcpy(base + 8 * (cells - 1), last, 8);
  std::memset(base + 16 + 2 * n, 0, size_t(8 * cells - 16 - 2 * n));
  return StatusOk;
}

}  // namespace

int scanFormattedText(EngineContext* ctx, const uint16_t* input, int count, int nargout) {
  if (!isCharValue(ctx, 0)) return ErrorBadArgument;
  int extra = nargout >= 3 ? 2 : nargout >= 2 ? 1 : 0;
  int fcount = 0;
  int st = getValueSize(ctx, 0, nullptr, nullptr, &fcount);
  if (st) return st;
  const auto* format = reinterpret_cast<const uint16_t*>(blockElements(dataAt(ctx, 0)));
  // Placeholders for the position (deepest) and the count.
  for (int i = 0; i < extra; i++) {
    st = pushRealScalar(ctx, 0);
    if (st) {
      popValues(ctx, i);
      return st;
    }
  }
  ScanState s{input, count, 0, format, fcount};
  st = runScan(ctx, &s);
  if (st == StatusOk) st = pushScanValues(ctx, &s);
  if (st) {
    popValues(ctx, extra);
    return st;
  }
  double outputs[2] = {double(s.conversions), double(s.pos)};
  for (int i = 0; i < extra; i++) std::memcpy(dataAt(ctx, i + 1), &outputs[i], 8);
  return StatusOk;
}

int nativeSscanf(EngineContext* ctx, int nargout) {
  if (!isCharValue(ctx, 0) || !isCharValue(ctx, 1)) return ErrorWrongType;
  int count = 0;
  int st = getValueSize(ctx, 1, nullptr, nullptr, &count);
  if (st) return st;
  const auto* text = reinterpret_cast<const uint16_t*>(blockElements(dataAt(ctx, 1)));
  st = scanFormattedText(ctx, text, count, nargout);
  if (st) return st;
  int results = nargout >= 3 ? 3 : nargout >= 2 ? 2 : 1;
  dropValuesBelowTop(ctx, results, 2);
  return StatusOk;
}
