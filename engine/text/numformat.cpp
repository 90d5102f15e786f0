/*
 * Turns doubles, complex pairs and integers into text at a caller's write position, and reads
 * decimal text back into a double. Floating-point text starts from digits rounded by decimal.h,
 * held as a DecimalDigits with the place of its first digit; layout then only picks digits by
 * place, adds an exponent or prefix, and pads. Complex text is two runs of that path around a
 * sign. The integer entry points share one digit generator and one emitter, the 32-bit forms
 * widening their value first. Buffer, position and capacity pass through each formatter, and text
 * that lacks room is shortened without an error, so a caller has to compare the final position
 * with the capacity.
 */
#include "engine/text/numformat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/text/bytestrings.h"
#include "engine/text/decimal.h"

static void putByte(char* buffer, int* position, char c, int capacity) {
  appendBytes(buffer, position, &c, 1, capacity);
}

static void putText(char* buffer, int* position, const char* text, int capacity) {
  appendCString(buffer, position, text, capacity);
}

static void putBlanks(char* buffer, int* position, int count, int capacity) {
  appendRepeatedChar(buffer, position, ' ', count, capacity);
}

// Right-aligns the text written since start to width, inserting the fill
// after a leading '+' or '-' when zero padding.
static void padRight(char* buffer, int* position, int start, int width, bool zeroPad,
                     int capacity) {
  int w = width - (*position - start);
  // Padding is all or nothing: if the whole fill does not fit with bytes to spare, the text stays
  // unpadded where it is.
  if (w <= 0 || *position + 2 + w >= capacity) return;
  int from = start;
  // The sign stays in front of the zeros: "-5" in width 5 has w = 3 and moves only the "5", giving
  // "-0005".
  if (zeroPad && (buffer[start] == '+' || buffer[start] == '-')) from++;
  std::memmove(buffer + from + w, buffer + from, size_t(*position - from));
  std::memset(buffer + from, zeroPad ? '0' : ' ', size_t(w));
  *position += w;
}

// Precision and zeroPad play no part here: the field is filled with blanks, and a NaN shows no
// sign even with plusSign. For positive infinity plusSign wins over spaceSign.
static void formatNonFinite(char* buffer, int* position, double value, const NumberFormat& f,
                            int capacity) {
  const bool upperCase = f.upperCase;
  const char* text;
  if (std::isnan(value)) {
    text = upperCase ? "NaN" : "nan";
  } else if (value < 0) {
    text = upperCase ? "-Inf" : "-inf";
  } else if (f.plusSign) {
    text = upperCase ? "+Inf" : "+inf";
  } else if (f.spaceSign) {
    text = upperCase ? " Inf" : " inf";
  } else {
    text = upperCase ? "Inf" : "inf";
  }
  int pad = f.width - int(std::strlen(text));
  if (!f.leftAlign) putBlanks(buffer, position, pad, capacity);
  putText(buffer, position, text, capacity);
  if (f.leftAlign) putBlanks(buffer, position, pad, capacity);
}

// Precondition: e is a nonzero multiple of 3 from -24 to 24, otherwise the index leaves the
// tables. 3 gives up[0], "k"; -6 gives down[1], "u". formatDoubleText ensures this by its range
// test and by clearing hasExponent when e is 0.
static const char* siPrefix(int e) {
  static const char* const up[] = {"k", "M", "G", "T", "P", "E", "Z", "Y"};
  static const char* const down[] = {"m", "u", "n", "p", "f", "a", "z", "y"};
  return e > 0 ? up[e / 3 - 1] : down[-e / 3 - 1];
}

// Bytes writeExponent will produce: the letter, a '-' if negative, and the digits, with no '+'. So
// 7 takes 2 ("e7"), -12 takes 4 and -100 takes 5. The two functions must change together, since
// the room test relies on this size.
static int exponentTextSize(int e) {
  if (e < -99) return 5;
  if (e < -9 || e > 99) return 4;
  if (e < 0 || e > 9) return 3;
  return 2;
}

// The exponent may take the buffer's last byte: room for it was made before.
static void writeExponent(char* buffer, int* position, int e, bool upperCase, int capacity) {
  putByte(buffer, position, upperCase ? 'E' : 'e', capacity + 1);
  if (e < 0) putByte(buffer, position, '-', capacity + 1);
  int a = e < 0 ? -e : e;
  // Digits come out lowest first, so they are collected here and written from the end.
  char digits[8];
  int n = 0;
  do {
    digits[n++] = char('0' + a % 10);
    a /= 10;
  } while (a > 0);
  while (n > 0) putByte(buffer, position, digits[--n], capacity + 1);
}

// The digit of weight 10^place, 0 outside the significant ones.
static char digitAt(const DecimalDigits* d, int64_t place) {
  // digits[0] has weight 10^lead, so the index falls as the place rises: with digits 125 and lead
  // 2, place 1 is index 1, '2', and place -1 is index 3, past the end, so '0'.
  int64_t i = int64_t(d->lead) - place;
  return i >= 0 && i < d->count ? d->digits[i] : '0';
}

// Fraction digits that remain after trailing zeros are dropped, when the
// number shown is d / 10^e with at most n of them.
static int significantFraction(const DecimalDigits* d, int e, int n) {
  if (d->count == 0) return 0;
  // Place of the last digit held. For 1.5, lead 0 and count 2 give -1, so with e = 0 one fraction
  // digit is needed whatever larger n was asked for.
  int64_t last = int64_t(d->lead) - d->count + 1;
  int64_t needed = int64_t(e) - last;
  return needed <= 0 ? 0 : needed < n ? int(needed) : n;
}

void formatDoubleText(char* buffer, int* position, double value, const NumberFormat& format,
                      int capacity) {
  if (!std::isfinite(value)) {
    formatNonFinite(buffer, position, value, format, capacity);
    return;
  }
  const int precision = format.precision;
  char style = format.style;
  bool upperCase = format.upperCase;
  const bool alternate = format.alternate;
  int start = *position;
  // The sign is taken from the value before rounding, so a small negative number that rounds to
  // zero keeps its '-', while negative zero, not being below 0, shows none.
  if (value < 0)
    putByte(buffer, position, '-', capacity);
  else if (format.plusSign)
    putByte(buffer, position, '+', capacity);
  else if (format.spaceSign)
    putByte(buffer, position, ' ', capacity);

  double a = std::fabs(value);
  bool engineering = style == 'n' || style == 'P';
  bool shortest = style == 'k' || style == 'K';
  bool general = style == 'g' || shortest;
  bool fixedDigits = style == 'f' || style == 'e' || engineering;
  // Fixed style keeps plain digits up to 1e18; the styles without a forced exponent switch to one
  // from 2e9 up and below 0.1. Zero is excluded from the small case.
  bool hasExponent = style == 'e' || engineering || shortest || (a >= 2e9 && style != 'f') ||
                     a > 1e18 || (a > 0 && a < 0.1 && style != 'f');
  // Fraction digits shown; 'g', 'k' and 'K' then drop trailing zeros.
  int n = (general || fixedDigits) && precision > 0 ? precision : 0;

  // The digits of the exact value, rounded half away from zero where the
  // last shown digit lies. The number shown is d / 10^e.
  DecimalDigits d;
  d.count = 0;
  d.lead = 0;
  int e = 0;
  if (a == 0) {
    // The other exponent styles keep e = 0 for zero, so 'e' writes "0e0" when no fraction digits
    // are asked for.
    if (shortest) hasExponent = false;
  } else if (!hasExponent) {
    roundDoubleAtPlace(a, -int64_t(n), &d);
  } else if (engineering) {
    e = decimalLeadPlace(a);
    // Lowers e to a multiple of 3. 9999 is itself a multiple of 3 and keeps the operand of %
    // positive: 4 becomes 3, and -5 gives 9994 % 3 = 1 and becomes -6.
    e -= (e + 9999) % 3;
    // No prefix exists beyond these exponents, so the number falls back to engineering form with a
    // lower-case 'e'.
    if (style == 'P' && (e < -24 || e > 24)) {
      style = 'n';
      upperCase = false;
    }
    roundDoubleAtPlace(a, int64_t(e) - n, &d);
    // A mantissa rounded up to 1000 moves to the next exponent; prefixed
    // text keeps its prefix ("1000", not "1 k", for 999.9999 at two digits).
    if (style == 'n' && d.lead >= e + 3) {
      e += 3;
      // Rounds again from a, not from the rounded digits, because the last shown place has moved
      // up by three.
      roundDoubleAtPlace(a, int64_t(e) - n, &d);
    }
  } else {
    roundDoubleToDigits(a, n, &d);
    // Read after rounding, so a carry is already in the exponent: 9.99996e9 at four digits shows
    // as 1.0000e10.
    e = d.lead;
  }
  if (style == 'P' && e == 0) hasExponent = false;

  // Must follow the rounding, as it looks at the digits left, and must precede the length
  // comparison below, which counts only the fraction digits kept. With SI prefixes '#' keeps the
  // trailing zeros: 1500 is "1.5 k" without it.
  if (general || (style == 'P' && !alternate)) n = significantFraction(&d, e, n);

  if (shortest && hasExponent) {
    // The shortest of fixed point, one-digit mantissa and integer mantissa.
    int fixedLen = e >= n ? e : (e >= 0 ? n + 1 : n + 1 - e);
    int oneDigit = n + 2 + (std::abs(e) > 9 ? 2 : 1) + (e < 0 ? 1 : 0);
    int f = e - n;
    int intMantissa = n + 1 + (std::abs(f) > 9 ? 2 : 1) + (f < 0 ? 1 : 0);
    // 'K' accepts a fixed form one character longer: 12000 is "12e3" with 'k' and "12000" with
    // 'K'.
    int slack = style == 'K' ? 1 : 0;
    if (oneDigit >= fixedLen - slack && intMantissa >= fixedLen - slack) {
      n = n < e ? 0 : n - e;
      // Fixed form needs digits down to its own last place, so a is rounded afresh: 1234567 at
      // precision 4 was held as 1.2346e6 but shows as "1234567".
      roundDoubleAtPlace(a, -int64_t(n), &d);
      e = 0;
      hasExponent = false;
    } else if (intMantissa < oneDigit) {
      e -= n;
      n = 0;
    }
  }

  // Integer digits: places from the first shown one down to units.
  int64_t top = d.count > 0 ? int64_t(d.lead) - e : -1;
  if (top < 0) {
    putByte(buffer, position, '0', capacity);
  } else {
    for (int64_t p = top; p >= 0; p--) {
      // Stops with two bytes spare. putFormatted in printf.cpp treats a text ending that close to
      // the capacity as lack of room, so this margin and its test belong together.
      if (*position + 2 >= capacity) break;
      buffer[(*position)++] = digitAt(&d, p + e);
    }
  }
  // Marks the end of the integer digits, which must not be overwritten when the exponent needs
  // room.
  int pointAt = *position;
  if (n > 0 || alternate) {
    putByte(buffer, position, '.', capacity);
    for (int k = 1; k <= n; k++) {
      if (*position + 2 >= capacity) break;
      buffer[(*position)++] = digitAt(&d, int64_t(e) - k);
    }
  }

  if (hasExponent) {
    if (style == 'P') {
      if (*position + 2 < capacity) {
        buffer[(*position)++] = ' ';
        putText(buffer, position, siPrefix(e), capacity);
      }
    } else {
      if (*position + exponentTextSize(e) >= capacity) {
        // The exponent may displace fraction digits but not integer digits, since that would
        // change the magnitude; then a lone 'x' stands for the number, without padding. Otherwise
        // the position steps back five bytes, the longest exponent: with capacity 20, "e-100"
        // fills bytes 15 to 19.
        if (pointAt >= capacity - 5) {
          *position = start;
          putByte(buffer, position, 'x', capacity);
          return;
        }
        *position = capacity - 5;
      }
      writeExponent(buffer, position, e, upperCase, capacity);
    }
  }

  if (format.leftAlign)
    putBlanks(buffer, position, format.width - (*position - start), capacity);
  else
    padRight(buffer, position, start, format.width, format.zeroPad, capacity);
}

void formatComplexText(char* buffer, int* position, double re, double im,
                       const NumberFormat& format, bool compact, char unitLetter, int capacity) {
  int start = *position;
  const int width = format.width;
  NumberFormat part = format;
  // Halving drops a column of an odd width: 20 and 21 both give parts of 9. The extra blank after
  // the sign takes it up.
  part.width = compact ? 0 : (width - 2) / 2;
  part.leftAlign = compact;
  part.zeroPad = false;
  formatDoubleText(buffer, position, re, part, capacity);
  // An imaginary part too small to change re is left out, such as 1 beside 1e20. A NaN compares
  // unequal to everything, so a NaN imaginary part is still shown.
  bool shown = (std::isnan(im) || im != 0) && !(re + im == re) && *position < capacity - 3;
  if (!shown) {
    while (*position - start < width && *position < capacity) buffer[(*position)++] = ' ';
    return;
  }
  if (!compact) putByte(buffer, position, ' ', capacity);
  // The sign is written here, apart from the number, so the part below gets the absolute value and
  // no sign flags; otherwise a second sign could appear. NaN takes '+'.
  putByte(buffer, position, (im > 0 || std::isnan(im)) ? '+' : '-', capacity);
  if (!compact && width % 2 != 0) putByte(buffer, position, ' ', capacity);
  part.plusSign = part.spaceSign = false;
  // One byte is held back for the unit letter, because an exponent may run up to the capacity it
  // is given.
  formatDoubleText(buffer, position, std::fabs(im), part, capacity - 1);
  char unit = unitLetter;
  if (format.upperCase && unit >= 'a' && unit <= 'z') unit = char(unit - 32);
  putByte(buffer, position, unit, capacity);
}

// Writes prefix and digits (given most significant first) with width
// padding; only the padding respects the capacity.
static void emitInteger(char* buffer, int* position, const char* prefix, const char* digits,
                        int count, int width, bool leftAlign, int capacity) {
  // The caller must have room for prefix and digits beforehand; putFormatted reserves width,
  // precision and a fixed slack for this.
  int len = int(std::strlen(prefix)) + count;
  if (!leftAlign) putBlanks(buffer, position, width - len, capacity);
  for (const char* p = prefix; *p; p++) buffer[(*position)++] = *p;
  std::memcpy(buffer + *position, digits, size_t(count));
  *position += count;
  if (leftAlign) putBlanks(buffer, position, width - len, capacity);
}

// Digits of value in the given base, raised to minDigits (most significant first).
static int integerDigits(uint64_t value, unsigned base, bool upperCase, int minDigits, char* out) {
  const char* set = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  char rev[72];
  int n = 0;
  while (value > 0) {
    rev[n++] = set[value % base];
    value /= base;
  }
  // Together with the 64 digits of the longest binary value, this limit keeps the text within rev
  // and the callers' 72-byte arrays.
  if (minDigits > 66) minDigits = 66;
  while (n < minDigits) rev[n++] = '0';
  for (int i = 0; i < n; i++) out[i] = rev[n - 1 - i];
  return n;
}

static void formatDecimal(char* buffer, int* position, int64_t value, bool isUnsigned,
                          uint64_t unsignedValue, int width, bool leftAlign, bool plusSign,
                          bool spaceSign, int minDigits, int capacity) {
  bool negative = !isUnsigned && value < 0;
  // Negating in unsigned arithmetic also covers the lowest int64_t, whose magnitude 2^63 has no
  // signed form.
  uint64_t magnitude = negative ? 0 - uint64_t(value) : unsignedValue;
  const char* sign = negative ? "-" : plusSign ? "+" : spaceSign ? " " : "";
  char digits[72];
  int n = integerDigits(magnitude, 10, false, minDigits, digits);
  emitInteger(buffer, position, sign, digits, n, width, leftAlign, capacity);
}

void formatInt32Decimal(char* buffer, int* position, int32_t value, bool isUnsigned, int width,
                        bool leftAlign, bool plusSign, bool spaceSign, int minDigits,
                        int capacity) {
  // The cast to uint32_t comes before widening: with isUnsigned, -1 must read as 4294967295 and
  // not as a 64-bit value.
  formatDecimal(buffer, position, value, isUnsigned, uint32_t(value), width, leftAlign, plusSign,
                spaceSign, minDigits, capacity);
}

void formatInt64Decimal(char* buffer, int* position, int64_t value, bool isUnsigned, int width,
                        bool leftAlign, bool plusSign, bool spaceSign, int minDigits,
                        int capacity) {
  formatDecimal(buffer, position, value, isUnsigned, uint64_t(value), width, leftAlign, plusSign,
                spaceSign, minDigits, capacity);
}

void formatInt64Hex(char* buffer, int* position, uint64_t value, int width, bool leftAlign,
                    bool upperCase, bool prefix, int minDigits, int capacity) {
  char digits[72];
  int n = integerDigits(value, 16, upperCase, minDigits, digits);
  // Zero gets no prefix, as in C's printf. The prefix is not counted in minDigits but does count
  // toward the width.
  emitInteger(buffer, position, prefix && value != 0 ? "0x" : "", digits, n, width, leftAlign,
              capacity);
}

void formatInt32Hex(char* buffer, int* position, uint32_t value, int width, bool leftAlign,
                    bool upperCase, bool prefix, int minDigits, int capacity) {
  // Widening an unsigned value adds only zero bits, so the digits equal those of the 32-bit value.
  formatInt64Hex(buffer, position, value, width, leftAlign, upperCase, prefix, minDigits, capacity);
}

void formatInt64Octal(char* buffer, int* position, uint64_t value, int width, bool leftAlign,
                      bool alternate, int minDigits, int capacity) {
  char digits[72];
  int n = integerDigits(value, 8, false, minDigits, digits);
  // The alternate form shows a leading zero for values above 7.
  const char* prefix = alternate && value > 7 ? "0" : "";
  emitInteger(buffer, position, prefix, digits, n, width, leftAlign, capacity);
}

void formatInt32Octal(char* buffer, int* position, uint32_t value, int width, bool leftAlign,
                      bool alternate, int minDigits, int capacity) {
  formatInt64Octal(buffer, position, value, width, leftAlign, alternate, minDigits, capacity);
}

void formatInt64Binary(char* buffer, int* position, uint64_t value, int width, bool leftAlign,
                       bool prefix, int minDigits, int capacity) {
  // The longest case, 64 digits for a value with its top bit set, still fits.
  char digits[72];
  int n = integerDigits(value, 2, false, minDigits, digits);
  emitInteger(buffer, position, prefix && value != 0 ? "0b" : "", digits, n, width, leftAlign,
              capacity);
}

void formatInt32Binary(char* buffer, int* position, uint32_t value, int width, bool leftAlign,
                       bool prefix, int minDigits, int capacity) {
  formatInt64Binary(buffer, position, value, width, leftAlign, prefix, minDigits, capacity);
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool parseDecimalNumber(const char* text, int length, int* position, double* result) {
  int i = position != nullptr ? *position : 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) i++;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // On failure *result is left untouched, while the position has already moved past blanks and
  // sign. Words such as "inf" fail here; a lone '.' is accepted.
  if (i >= length || !(isDigit(text[i]) || text[i] == '.')) {
    if (position != nullptr) *position = i;
    return false;
  }
  DecimalReader r;
  startDecimalReader(&r);
  while (i < length && isDigit(text[i])) addDecimalDigit(&r, text[i++] - '0', false);
  // Only one point is taken, so "1.2.3" ends at the second one. The last argument of
  // addDecimalDigit tells fraction digits from integer digits.
  if (i < length && text[i] == '.') {
    i++;
    while (i < length && isDigit(text[i])) addDecimalDigit(&r, text[i++] - '0', true);
  }
  int64_t exponent = 0;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    // The letter is used up even when no digits follow: "2e" reads with exponent 0 and leaves the
    // position at 2.
    i++;
    bool negativeExponent = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
    while (i < length && isDigit(text[i]))
      exponent = accumulateDecimalExponent(exponent, text[i++] - '0');
    if (negativeExponent) exponent = -exponent;
  }
  *result = finishDecimalReader(&r, exponent, negative);
  if (position != nullptr) *position = i;
  return true;
}
