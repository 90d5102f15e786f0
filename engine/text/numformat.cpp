#include "engine/text/numformat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/text/bytestrings.h"

// Powers of ten read from their decimal text, so each is the nearest double.
namespace {
constexpr int PowerMin = -323;
constexpr int PowerMax = 308;

struct PowerTable {
  double values[PowerMax - PowerMin + 1];
  PowerTable() {
    char text[8];
    for (int e = PowerMin; e <= PowerMax; e++) {
      int n = 0;
      text[n++] = '1';
      text[n++] = 'e';
      int a = e < 0 ? -e : e;
      if (e < 0) text[n++] = '-';
      if (a >= 100) text[n++] = char('0' + a / 100);
      if (a >= 10) text[n++] = char('0' + a / 10 % 10);
      text[n++] = char('0' + a % 10);
      text[n] = 0;
      values[e - PowerMin] = std::strtod(text, nullptr);
    }
  }
};
}  // namespace

double powerOfTen(int e) {
  static const PowerTable table;
  if (e < PowerMin) return 0.0;
  if (e > PowerMax) return HUGE_VAL;
  return table.values[e - PowerMin];
}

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
  if (w <= 0 || *position + 2 + w >= capacity) return;
  int from = start;
  if (zeroPad && (buffer[start] == '+' || buffer[start] == '-')) from++;
  std::memmove(buffer + from + w, buffer + from, size_t(*position - from));
  std::memset(buffer + from, zeroPad ? '0' : ' ', size_t(w));
  *position += w;
}

static void formatNonFinite(char* buffer, int* position, double value, int width, bool leftAlign,
                            bool upperCase, bool plusSign, bool spaceSign, int capacity) {
  const char* text;
  if (std::isnan(value)) {
    text = upperCase ? "NaN" : "nan";
  } else if (value < 0) {
    text = upperCase ? "-Inf" : "-inf";
  } else if (plusSign) {
    text = upperCase ? "+Inf" : "+inf";
  } else if (spaceSign) {
    text = upperCase ? " Inf" : " inf";
  } else {
    text = upperCase ? "Inf" : "inf";
  }
  int pad = width - int(std::strlen(text));
  if (!leftAlign) putBlanks(buffer, position, pad, capacity);
  putText(buffer, position, text, capacity);
  if (leftAlign) putBlanks(buffer, position, pad, capacity);
}

static const char* siPrefix(int e) {
  static const char* const up[] = {"k", "M", "G", "T", "P", "E", "Z", "Y"};
  static const char* const down[] = {"m", "u", "n", "p", "f", "a", "z", "y"};
  return e > 0 ? up[e / 3 - 1] : down[-e / 3 - 1];
}

static double fracPart(double x) { return x - std::floor(x); }

// a / 10^e, in two steps where 10^e alone is out of range.
static double scaledByPowerOfTen(double a, int e) {
  double m = a / powerOfTen(e);
  if (std::isinf(m)) {
    m = (a / powerOfTen(e / 2)) / powerOfTen(e - e / 2);
    if (std::isinf(m)) m = 0;
  }
  return m;
}

// The mantissa rounded at the digit count that shows it: fixed styles show
// `digits` fraction digits, the others stop where the fraction ends.
static double roundMantissa(double m, int digits, bool fixedDigits, int* n) {
  *n = 0;
  double r = m - std::floor(m);
  while (*n < digits && (fixedDigits || (r > 1e-6 && r < 0.999999))) {
    ++*n;
    r = fracPart(10 * r);
  }
  return m + 0.5 * powerOfTen(-*n);
}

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
  char digits[8];
  int n = 0;
  do {
    digits[n++] = char('0' + a % 10);
    a /= 10;
  } while (a > 0);
  while (n > 0) putByte(buffer, position, digits[--n], capacity + 1);
}

void formatDoubleText(char* buffer, int* position, double value, int precision, char style,
                      int width, bool leftAlign, bool upperCase, bool plusSign, bool spaceSign,
                      bool zeroPad, bool alternate, int capacity) {
  if (!std::isfinite(value)) {
    formatNonFinite(buffer, position, value, width, leftAlign, upperCase, plusSign, spaceSign,
                    capacity);
    return;
  }
  int start = *position;
  if (value < 0)
    putByte(buffer, position, '-', capacity);
  else if (plusSign)
    putByte(buffer, position, '+', capacity);
  else if (spaceSign)
    putByte(buffer, position, ' ', capacity);

  double a = std::fabs(value);
  bool engineering = style == 'n' || style == 'P';
  bool shortest = style == 'k' || style == 'K';
  bool exponentForm = style == 'e' || engineering || shortest || (a >= 2e9 && style != 'f') ||
                      a > 1e18 || (a > 0 && a < 0.1 && style != 'f');
  bool hasExponent = exponentForm;
  int e = 0;
  double m = a;
  if (exponentForm) {
    e = a == 0 ? 0 : int(std::floor(std::log10(a)));
    if (engineering) e -= (e + 9999) % 3;
    m = scaledByPowerOfTen(a, e);
  }

  bool general = style == 'g' || shortest;
  bool fixedDigits = style == 'f' || style == 'e' || engineering;
  int digits = (general || fixedDigits) ? precision : 0;
  int n = 0;
  m = roundMantissa(m, digits, fixedDigits, &n);
  if (exponentForm && a > 0 && style != 'P') {
    // A mantissa that rounds up to the next power of the exponent's step
    // (9.99996 to 10.0000) carries into the exponent; one that the
    // logarithm left below 1 borrows from it. Prefixed text keeps its
    // prefix ("1000", not "1 k", for 999.9999 at two digits).
    const int step = engineering ? 3 : 1;
    const int shift = m >= powerOfTen(step) ? step : m < 1 ? -step : 0;
    if (shift != 0) {
      e += shift;
      m = roundMantissa(scaledByPowerOfTen(a, e), digits, fixedDigits, &n);
    }
  }
  if (style == 'P') {
    if (e == 0) {
      hasExponent = false;
    } else if (e < -24 || e > 24) {
      style = 'n';
      upperCase = false;
    }
  }

  if (general || (style == 'P' && !alternate)) {
    double t = std::floor(m * powerOfTen(n)) / 10;
    while (t == std::floor(t) && n >= 0) {
      n--;
      t = std::floor(t) / 10;
    }
  }

  if (shortest) {
    int fixedLen = e >= n ? e : (e >= 0 ? n + 1 : n + 1 - e);
    int oneDigit = n + 2 + (std::abs(e) > 9 ? 2 : 1) + (e < 0 ? 1 : 0);
    int f = e - n;
    int intMantissa = n + 1 + (std::abs(f) > 9 ? 2 : 1) + (f < 0 ? 1 : 0);
    int slack = style == 'K' ? 1 : 0;
    if (oneDigit >= fixedLen - slack && intMantissa >= fixedLen - slack) {
      n = n < e ? 0 : n - e;
      m = a + 0.5 * powerOfTen(-n);
      hasExponent = false;
    } else if (intMantissa < oneDigit) {
      e -= n;
      m *= powerOfTen(n);
      n = 0;
    }
  }

  // Integer digits: one per power of ten not above m.
  int d = 0;
  while (d < 309 && powerOfTen(d) <= m) d++;
  if (d == 0) {
    putByte(buffer, position, '0', capacity);
  } else {
    for (int k = d - 1; k >= 0; k--) {
      if (*position + 2 >= capacity) break;
      double q = std::floor(m / powerOfTen(k));
      buffer[(*position)++] = char('0' + int(std::fmod(q, 10.0)));
    }
  }
  int pointAt = *position;
  if (n > 0 || alternate) {
    putByte(buffer, position, '.', capacity);
    double rr = fracPart(m) * 10;
    for (int k = 0; k < n; k++) {
      if (*position + 2 >= capacity) break;
      double digit = std::floor(rr);
      buffer[(*position)++] = char('0' + int(digit));
      rr = (rr - digit) * 10;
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

  if (leftAlign)
    putBlanks(buffer, position, width - (*position - start), capacity);
  else
    padRight(buffer, position, start, width, zeroPad, capacity);
}

void formatComplexText(char* buffer, int* position, double re, double im, int precision, char style,
                       int width, bool compact, bool upperCase, char unitLetter, bool plusSign,
                       bool spaceSign, bool alternate, int capacity) {
  int start = *position;
  int partWidth = compact ? 0 : (width - 2) / 2;
  formatDoubleText(buffer, position, re, precision, style, partWidth, compact, upperCase, plusSign,
                   spaceSign, false, alternate, capacity);
  bool shown = (std::isnan(im) || im != 0) && !(re + im == re) && *position < capacity - 3;
  if (!shown) {
    while (*position - start < width && *position < capacity) buffer[(*position)++] = ' ';
    return;
  }
  if (!compact) putByte(buffer, position, ' ', capacity);
  putByte(buffer, position, (im > 0 || std::isnan(im)) ? '+' : '-', capacity);
  if (!compact && width % 2 != 0) putByte(buffer, position, ' ', capacity);
  formatDoubleText(buffer, position, std::fabs(im), precision, style, partWidth, compact, upperCase,
                   false, false, false, alternate, capacity - 1);
  char unit = unitLetter;
  if (upperCase && unit >= 'a' && unit <= 'z') unit = char(unit - 32);
  putByte(buffer, position, unit, capacity);
}

// Writes prefix and digits (given most significant first) with width
// padding; only the padding respects the capacity.
static void emitInteger(char* buffer, int* position, const char* prefix, const char* digits,
                        int count, int width, bool leftAlign, int capacity) {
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
  if (minDigits > 66) minDigits = 66;
  while (n < minDigits) rev[n++] = '0';
  for (int i = 0; i < n; i++) out[i] = rev[n - 1 - i];
  return n;
}

static void formatDecimal(char* buffer, int* position, int64_t value, bool isUnsigned,
                          uint64_t unsignedValue, int width, bool leftAlign, bool plusSign,
                          bool spaceSign, int minDigits, int capacity) {
  bool negative = !isUnsigned && value < 0;
  uint64_t magnitude = negative ? 0 - uint64_t(value) : unsignedValue;
  const char* sign = negative ? "-" : plusSign ? "+" : spaceSign ? " " : "";
  char digits[72];
  int n = integerDigits(magnitude, 10, false, minDigits, digits);
  emitInteger(buffer, position, sign, digits, n, width, leftAlign, capacity);
}

void formatInt32Decimal(char* buffer, int* position, int32_t value, bool isUnsigned, int width,
                        bool leftAlign, bool plusSign, bool spaceSign, int minDigits,
                        int capacity) {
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
  emitInteger(buffer, position, prefix && value != 0 ? "0x" : "", digits, n, width, leftAlign,
              capacity);
}

void formatInt32Hex(char* buffer, int* position, uint32_t value, int width, bool leftAlign,
                    bool upperCase, bool prefix, int minDigits, int capacity) {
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
  if (i >= length || !(isDigit(text[i]) || text[i] == '.')) {
    if (position != nullptr) *position = i;
    return false;
  }
  double v = 0;
  while (i < length && isDigit(text[i])) v = 10 * v + (text[i++] - '0');
  if (i < length && text[i] == '.') {
    i++;
    double s = 0.1;
    while (i < length && isDigit(text[i])) {
      v += (text[i++] - '0') * s;
      s *= 0.1;
    }
  }
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    i++;
    bool negativeExponent = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
    int exponent = 0;
    while (i < length && isDigit(text[i])) {
      if (exponent < 100000) exponent = 10 * exponent + (text[i] - '0');
      i++;
    }
    v *= std::pow(10.0, negativeExponent ? -exponent : exponent);
  }
  *result = negative ? -v : v;
  if (position != nullptr) *position = i;
  return true;
}
