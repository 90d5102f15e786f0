// The printf formatter. The output is built as 16-bit units in a char row
// reserved over the whole free data stack; number conversions write bytes at
// its end with the formatters of numformat.h and widen them in place. A full
// output is reported (3) rather than cut, so a retry in a larger block gives
// the whole text.
#include "engine/text/printf.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/numformat.h"
#include "engine/text/streams.h"

namespace {

constexpr int32_t UnlimitedPrecision = INT32_MAX;
constexpr int DefaultPrecision = 4;
// Room a number conversion needs besides its width: sign, prefix, up to 66
// integer digits, point and exponent, with the formatters' spare bytes.
constexpr int NumberTextSlack = 80;
// Widths and precisions written as digits saturate here.
constexpr int32_t MaxFieldNumber = 1000000000;
constexpr double TwoTo63 = 9223372036854775808.0;
constexpr double TwoTo64 = 18446744073709551616.0;

// ---- arguments ----

// One argument as a flat array of elements in storage order.
struct ArgumentView {
  const uint8_t* data = nullptr;
  int32_t code = 0;  // ElementCode; complex values are read by their real parts
  int32_t count = 0;
};

// One element: its value as a double and, for 64-bit integer classes, the
// raw bits.
struct Element {
  double value = 0;
  int64_t raw = 0;
  bool is64 = false;
  bool isUnsigned = false;
};

struct ArgumentCursor {
  EngineContext* ctx;
  int firstPosition;  // stack position of the first argument
  int argumentCount;
  int next;  // index of the next argument to take
  ArgumentView current;
  int32_t index;  // next element of the current argument
  bool failed;    // an argument could not be read: the output stops
};

bool viewArgument(EngineContext* ctx, int position, ArgumentView* view) {
  int count = 0;
  double* re = nullptr;
  if (getDoubleArray(ctx, position, nullptr, nullptr, &count, &re, nullptr) == 0) {
    *view = {reinterpret_cast<const uint8_t*>(re), ElementCodeDouble, count};
    return true;
  }
  float* single = nullptr;
  if (getSingleArray(ctx, position, nullptr, nullptr, &count, &single, nullptr) == 0) {
    *view = {reinterpret_cast<const uint8_t*>(single), ElementCodeSingle, count};
    return true;
  }
  int size = 0;
  bool isUnsigned = false;
  void* data = nullptr;
  if (getIntegerArray(ctx, position, nullptr, nullptr, &count, &size, &isUnsigned, &data) == 0) {
    *view = {static_cast<const uint8_t*>(data), size + (isUnsigned ? 128 : 0), count};
    return true;
  }
  return false;
}

Element loadElement(const ArgumentView& view, int32_t i) {
  Element e;
  if (view.code == ElementCodeDouble) {
    e.value = loadDouble(view.data + 8 * int64_t(i));
  } else if (view.code == ElementCodeSingle) {
    float f;
    std::memcpy(&f, view.data + 4 * int64_t(i), 4);
    e.value = f;
  } else {
    int size = integerCodeSize(view.code);
    bool isUnsigned = (view.code & 128) != 0;
    int64_t x = loadIntegerElement(view.data, size, isUnsigned, i);
    if (size == 8) {
      e.is64 = true;
      e.isUnsigned = isUnsigned;
      e.raw = x;
      e.value = isUnsigned ? double(uint64_t(x)) : double(x);
    } else {
      e.value = double(x);
    }
  }
  return e;
}

// An element as an integer: doubles and singles truncated toward zero.
int64_t elementAsInteger(const Element& e) { return e.is64 ? e.raw : truncateToInt64(e.value); }

// Makes an element available, taking the next arguments in turn and
// skipping empty ones. False when none is left or an argument is unreadable.
bool ensureElement(ArgumentCursor* c) {
  while (c->index >= c->current.count) {
    if (c->failed || c->next >= c->argumentCount) return false;
    if (!viewArgument(c->ctx, c->firstPosition - c->next, &c->current)) {
      c->failed = true;
      return false;
    }
    c->next++;
    c->index = 0;
  }
  return true;
}

bool takeElement(ArgumentCursor* c, Element* e) {
  if (!ensureElement(c)) return false;
  *e = loadElement(c->current, c->index++);
  return true;
}

// True when the current argument or one not yet taken has an element left.
// An unreadable argument counts as having one (taking it stops the output).
bool hasElementLeft(const ArgumentCursor* c) {
  if (c->index < c->current.count) return true;
  if (c->failed) return false;
  for (int a = c->next; a < c->argumentCount; a++) {
    ArgumentView view;
    if (!viewArgument(c->ctx, c->firstPosition - a, &view) || view.count > 0) return true;
  }
  return false;
}

// ---- output ----

struct Output {
  uint8_t* units;  // 16-bit code units, accessed by memcpy
  int32_t length;
  int32_t capacity;
  int lineEnd;  // 0 keeps line feeds; else the StreamLineEnd option they become
  EngineContext* ctx;
};

// Room for `units` more units of output. When short, the shortfall is
// noted, so that the owner grows once by what is missing (or refuses at
// once at its limit) rather than by halves; beyond the longest char row no
// growth helps.
int needRoom(Output* o, int64_t units) {
  int64_t room = int64_t(o->capacity) - o->length;
  if (units <= room) return StatusOk;
  if (int64_t(o->length) + units > MaxIntegerArrayCount) return ErrorObjTooLarge;
  // The room given grows by one unit for every two bytes of data stack.
  noteShortfall(o->ctx, ErrorDataOverflow, 2 * (units - room) + 64);
  return ErrorDataOverflow;
}

void storeUnit(uint8_t* units, int64_t i, uint16_t u) { std::memcpy(units + 2 * i, &u, 2); }

bool putUnit(Output* o, uint16_t u) {
  if (o->length >= o->capacity) return false;
  storeUnit(o->units, o->length++, u);
  return true;
}

// A character of the text: in fprintf output a line feed becomes the line end.
bool putChar(Output* o, uint16_t u) {
  if (u != '\n' || o->lineEnd == 0) return putUnit(o, u);
  if (o->lineEnd == StreamLineEndLf) return putUnit(o, '\n');
  if (o->lineEnd == StreamLineEndCrLf) return putUnit(o, '\r') && putUnit(o, '\n');
  return putUnit(o, '\r');
}

bool putBlanks(Output* o, int64_t count) {
  for (int64_t i = 0; i < count; i++)
    if (!putUnit(o, ' ')) return false;
  return true;
}

// Runs a byte formatter at the end of the output and widens its bytes to
// units in place (from the last, so no byte is overwritten before it is
// read). Text that comes near the room given may have been cut by the
// formatter: that is a full data stack, not a result.
// `digits` is what the precision asks for: fraction digits or the minimum
// number of digits.
template <typename Format>
int putFormatted(Output* o, int32_t width, int32_t digits, Format format) {
  int64_t needed = int64_t(width > 0 ? width : 0) + (digits > 0 ? digits : 0) + NumberTextSlack;
  int status = needRoom(o, needed);
  if (status != StatusOk) return status;
  int64_t room = int64_t(o->capacity) - o->length;
  int capacity = room > INT32_MAX ? INT32_MAX : int(room);
  char* bytes = reinterpret_cast<char*>(o->units + 2 * int64_t(o->length));
  int k = 0;
  format(bytes, &k, capacity);
  if (k + 3 > capacity) return ErrorDataOverflow;
  for (int i = k - 1; i >= 0; i--) storeUnit(o->units, int64_t(o->length) + i, uint8_t(bytes[i]));
  o->length += k;
  return StatusOk;
}

// ---- conversions ----

struct Conversion {
  bool left = false, plus = false, alternate = false, space = false;
  bool zeroPad = false, precisionGiven = false;
  int32_t width = 0;
  int32_t precision = DefaultPrecision;
  uint16_t letter = 0;
};

bool isLetter(uint16_t u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_'; }
bool isSpecifierChar(uint16_t u) {
  return u == '-' || u == '+' || u == '#' || u == ' ' || u == '.' || u == '*' ||
         (u >= '0' && u <= '9');
}
bool isUpper(uint16_t u) { return u >= 'A' && u <= 'Z'; }
bool isFloatConversion(uint16_t u) {
  switch (u) {
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'n':
    case 'N':
    case 'k':
    case 'K':
    case 'P':
      return true;
    default:
      return false;
  }
}

int32_t clampField(int64_t v) {
  return v > MaxFieldNumber ? MaxFieldNumber : v < -MaxFieldNumber ? -MaxFieldNumber : int32_t(v);
}

int putDouble(Output* o, const Conversion& cv, double x, char style, bool upper) {
  // Fixed, exponent and engineering forms write every digit the precision
  // asks for; the general forms stop at the value's own digits.
  bool fixedDigits = style == 'f' || style == 'e' || style == 'n' || style == 'P';
  return putFormatted(o, cv.width, fixedDigits ? cv.precision : 0, [&](char* b, int* k, int cap) {
    formatDoubleText(b, k, x,
                     {.precision = cv.precision,
                      .style = style,
                      .width = cv.width,
                      .leftAlign = cv.left,
                      .upperCase = upper,
                      .plusSign = cv.plus,
                      .spaceSign = cv.space,
                      .zeroPad = cv.zeroPad,
                      .alternate = cv.alternate},
                     cap);
  });
}

// Negative, non-finite or too large values of the integer conversions.
int putGeneral(Output* o, const Conversion& cv, double x) {
  return putDouble(o, cv, x, 'g', isUpper(cv.letter));
}

int minimumDigits(const Conversion& cv) { return cv.precisionGiven ? cv.precision : 1; }

// Rounds half up without the error of floor(x + 0.5) near 2^52.
double roundHalfUp(double x) {
  double r = std::floor(x);
  return x - r >= 0.5 ? r + 1 : r;
}

int putDecimal(Output* o, const Conversion& cv, const Element& e) {
  int digits = minimumDigits(cv);
  if (e.is64)
    return putFormatted(o, cv.width, digits, [&](char* b, int* k, int cap) {
      formatInt64Decimal(b, k, e.raw, e.isUnsigned, cv.width, cv.left, cv.plus, cv.space, digits,
                         cap);
    });
  if (!std::isfinite(e.value)) return putGeneral(o, cv, e.value);
  double r = roundHalfUp(e.value);
  if (r >= -2147483648.0 && r <= 2147483647.0)
    return putFormatted(o, cv.width, digits, [&](char* b, int* k, int cap) {
      formatInt32Decimal(b, k, int32_t(r), false, cv.width, cv.left, cv.plus, cv.space, digits,
                         cap);
    });
  // Whole numbers beyond 32 bits keep their value.
  if (std::fabs(r) < TwoTo63)
    return putFormatted(o, cv.width, digits, [&](char* b, int* k, int cap) {
      formatInt64Decimal(b, k, int64_t(r), false, cv.width, cv.left, cv.plus, cv.space, digits,
                         cap);
    });
  return putGeneral(o, cv, e.value);
}

// x, X and o: values from zero up, by their own 32 or 64 bits.
int putUnsignedBase(Output* o, const Conversion& cv, const Element& e) {
  uint64_t v = 0;
  bool wide = false;
  if (e.is64) {
    if (!e.isUnsigned && e.raw < 0) return putGeneral(o, cv, e.value);
    v = uint64_t(e.raw);
    wide = true;
  } else {
    if (!(e.value >= 0) || !(e.value < TwoTo64)) return putGeneral(o, cv, e.value);
    double t = std::trunc(e.value);
    wide = t >= 4294967296.0;
    v = wide ? uint64_t(t) : uint64_t(uint32_t(t));
  }
  int digits = minimumDigits(cv);
  return putFormatted(o, cv.width, digits, [&](char* b, int* k, int cap) {
    if (cv.letter == 'o') {
      if (wide)
        formatInt64Octal(b, k, v, cv.width, cv.left, cv.alternate, digits, cap);
      else
        formatInt32Octal(b, k, uint32_t(v), cv.width, cv.left, cv.alternate, digits, cap);
    } else if (wide) {
      formatInt64Hex(b, k, v, cv.width, cv.left, cv.letter == 'X', cv.alternate, digits, cap);
    } else {
      formatInt32Hex(b, k, uint32_t(v), cv.width, cv.left, cv.letter == 'X', cv.alternate, digits,
                     cap);
    }
  });
}

int putFloat(Output* o, const Conversion& cv, const Element& e) {
  char style = cv.letter == 'P' ? 'P' : char(isUpper(cv.letter) ? cv.letter + 32 : cv.letter);
  return putDouble(o, cv, e.value, style, isUpper(cv.letter));
}

int putCharacter(Output* o, const Conversion& cv, const Element& e) {
  int64_t code = elementAsInteger(e);
  // Above U+FFFF a character is its surrogate pair, as text is everywhere.
  if (code > 0x10FFFF)
    return reportErrorWithText(o->ctx, ErrorBadArgument, "Character code above U+10FFFF");
  bool pair = code >= 0x10000;
  uint16_t u = pair ? uint16_t(0xD800 + ((code - 0x10000) >> 10)) : uint16_t(uint64_t(code));
  int64_t pad = int64_t(cv.width) - 1;
  int status = needRoom(o, pad + 3);
  if (status != StatusOk) return status;
  if (!cv.left && !putBlanks(o, pad)) return ErrorDataOverflow;
  if (!putChar(o, u)) return ErrorDataOverflow;
  if (pair && !putChar(o, uint16_t(0xDC00 + ((code - 0x10000) & 0x3FF)))) return ErrorDataOverflow;
  if (cv.left && !putBlanks(o, pad)) return ErrorDataOverflow;
  return StatusOk;
}

// %s: the rest of the current argument (at most `precision` elements) as
// character codes; the elements not shown are dropped with it.
int putString(Output* o, const Conversion& cv, ArgumentCursor* c) {
  int64_t count = int64_t(c->current.count) - c->index;
  int64_t limit = cv.precision < 0 ? 0 : cv.precision;
  if (count > limit) count = limit;
  int64_t pad = int64_t(cv.width) - count;
  int status = needRoom(o, (pad > 0 ? pad : 0) + count);
  if (status != StatusOk) return status;
  if (!cv.left && !putBlanks(o, pad)) return ErrorDataOverflow;
  for (int64_t i = 0; i < count; i++) {
    Element e = loadElement(c->current, int32_t(c->index + i));
    if (!putChar(o, uint16_t(uint64_t(elementAsInteger(e))))) return ErrorDataOverflow;
  }
  if (cv.left && !putBlanks(o, pad)) return ErrorDataOverflow;
  c->index = c->current.count;
  return StatusOk;
}

struct FormatText {
  const uint8_t* units;
  int32_t length;
  uint16_t at(int32_t i) const {
    uint16_t u;
    std::memcpy(&u, units + 2 * int64_t(i), 2);
    return u;
  }
};

// Decimal digits from *q, saturating.
int32_t readDigits(const FormatText& f, int32_t* q) {
  int64_t v = 0;
  while (*q < f.length && f.at(*q) >= '0' && f.at(*q) <= '9') {
    v = v * 10 + (f.at(*q) - '0');
    if (v > MaxFieldNumber) v = MaxFieldNumber;
    (*q)++;
  }
  return int32_t(v);
}

// What a conversion did to the main loop.
enum class Step { Continue, Stop };

// Parses the flags, width and precision after the '%' at p, up to the
// conversion character, whose index is left in *q (f.length when the format
// ends first). A '*' takes an element; Stop when none is left.
Step parseConversion(const FormatText& f, int32_t p, ArgumentCursor* c, Conversion* cv, int32_t* q,
                     bool* used) {
  int32_t i = p + 1;
  // The conversion letter, looked up first for the default precision and
  // zero padding. Only flags, digits, '.' and '*' can stand before it; the
  // scan stops at anything else, so a format of many '%' stays linear.
  int32_t k = i;
  while (k < f.length && isSpecifierChar(f.at(k))) k++;
  if (k < f.length && isLetter(f.at(k))) cv->letter = f.at(k);
  if (cv->letter == 's') cv->precision = UnlimitedPrecision;
  for (; i < f.length; i++) {
    uint16_t u = f.at(i);
    if (u == '-')
      cv->left = true;
    else if (u == '+')
      cv->plus = true;
    else if (u == '#')
      cv->alternate = true;
    else if (u == ' ')
      cv->space = true;
    else
      break;
  }
  Element e;
  if (i < f.length && f.at(i) == '*') {
    if (!takeElement(c, &e)) return Step::Stop;
    *used = true;
    cv->width = clampField(elementAsInteger(e));
    i++;
  } else {
    if (i < f.length && f.at(i) == '0' && isFloatConversion(cv->letter)) cv->zeroPad = true;
    cv->width = readDigits(f, &i);
  }
  if (i < f.length && f.at(i) == '.') {
    i++;
    if (i < f.length && f.at(i) == '*') {
      if (!takeElement(c, &e)) return Step::Stop;
      *used = true;
      int32_t v = clampField(elementAsInteger(e));
      cv->precision = v < 0 ? 0 : v;
      i++;
    } else {
      cv->precision = readDigits(f, &i);
    }
    cv->precisionGiven = true;
  }
  *q = i;
  return Step::Continue;
}

// One conversion whose character is at q. *next receives where the format
// goes on.
int runConversion(Output* o, const FormatText& f, int32_t q, ArgumentCursor* c, Conversion* cv,
                  int32_t* next, bool* used, Step* step) {
  uint16_t u = f.at(q);
  cv->letter = u;
  *next = q + 1;
  *step = Step::Continue;
  if (u == '%') return putUnit(o, '%') ? StatusOk : ErrorDataOverflow;
  bool numeric = u == 'd' || u == 'i' || u == 'x' || u == 'X' || u == 'o' || isFloatConversion(u);
  if (!numeric && u != 'c' && u != 's') {
    // Not a conversion: '%' and the character as ordinary text.
    *next = q;
    return putUnit(o, '%') ? StatusOk : ErrorDataOverflow;
  }
  if (!ensureElement(c)) {
    *step = Step::Stop;
    return StatusOk;
  }
  *used = true;
  if (u == 's') return putString(o, *cv, c);
  Element e;
  takeElement(c, &e);
  if (u == 'c') return putCharacter(o, *cv, e);
  if (u == 'd' || u == 'i') return putDecimal(o, *cv, e);
  if (u == 'x' || u == 'X' || u == 'o') return putUnsignedBase(o, *cv, e);
  return putFloat(o, *cv, e);
}

// The main loop: the format is applied again while elements remain, as long
// as each pass takes some.
int formatLoop(Output* o, const FormatText& f, ArgumentCursor* c) {
  int32_t p = 0;
  bool used = false;
  for (;;) {
    if (p >= f.length) {
      if (!used || !hasElementLeft(c)) return StatusOk;
      p = 0;
      used = false;
      continue;
    }
    uint16_t u = f.at(p);
    if (u != '%' || p + 1 == f.length) {
      if (!putChar(o, u)) return ErrorDataOverflow;
      p++;
      continue;
    }
    Conversion cv;
    int32_t q = 0;
    if (parseConversion(f, p, c, &cv, &q, &used) == Step::Stop) return StatusOk;
    if (q >= f.length) {
      // The format ends inside the conversion: its last character stays.
      if (!putChar(o, f.at(f.length - 1))) return ErrorDataOverflow;
      p = f.length;
      continue;
    }
    Step step;
    int status = runConversion(o, f, q, c, &cv, &p, &used, &step);
    if (status != StatusOk) return status;
    if (step == Step::Stop) return StatusOk;
  }
}

// Formats the top n values into a char row pushed on top.
int formatIntoRow(EngineContext* ctx, int n, int lineEnd, int* length) {
  if (n < 1) return ErrorTooFewArgin;
  if (!isCharValue(ctx, n - 1)) return ErrorBadArgument;
  FormatText f{};
  int count = 0, size = 0;
  bool isUnsigned = false;
  void* data = nullptr;
  int status = getIntegerArray(ctx, n - 1, nullptr, nullptr, &count, &size, &isUnsigned, &data);
  if (status != 0) return ErrorBadArgument;
  f.units = static_cast<const uint8_t*>(data);
  f.length = count;

  int granted = ReserveWholeFreeSpace;
  uint16_t* buffer = nullptr;
  status = reserveWideString(ctx, &granted, &buffer);
  if (status != 0) return status;
  // With the row on top, the format is at n and argument a at n - 1 - a.
  Output o{reinterpret_cast<uint8_t*>(buffer), 0, granted, lineEnd, ctx};
  ArgumentCursor c{ctx, n - 1, n - 1, 0, {}, 0, false};
  status = formatLoop(&o, f, &c);
  if (status == StatusOk) status = commitWideString(ctx, o.length);
  if (status != StatusOk) {
    popValues(ctx, 1);
    return status;
  }
  *length = o.length;
  return StatusOk;
}

// Formats into host-charset bytes left above the top of the stack.
int formatIntoBytes(EngineContext* ctx, int n, int lineEnd, const char** text, int* length) {
  int units = 0;
  int status = formatIntoRow(ctx, n, lineEnd, &units);
  if (status != 0) return status;
  uint8_t* bytes = nullptr;
  int count = 0;
  status = getHostCharsetString(ctx, 0, false, &bytes, &count);
  popValues(ctx, 1);
  if (status != 0) return status;
  *text = reinterpret_cast<const char*>(bytes);
  *length = count;
  return StatusOk;
}

}  // namespace

int formatPrintfArguments(EngineContext* ctx, int n, bool bytes, const char** text, int* length) {
  if (bytes) return formatIntoBytes(ctx, n, 0, text, length);
  if (text != nullptr) *text = nullptr;
  return formatIntoRow(ctx, n, 0, length);
}

int nativeSprintf(EngineContext* ctx, int nargin) {
  int length = 0;
  int status = formatIntoRow(ctx, nargin, 0, &length);
  if (status != 0) return status;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int nativeFprintf(EngineContext* ctx, int nargin, int nargout) {
  if (nargin < 1) return ErrorTooFewArgin;
  int fd = StreamFdOutput;
  int formatted = nargin;
  if (!isCharValue(ctx, nargin - 1)) {
    double x = 0;
    if (getRealScalar(ctx, nargin - 1, &x) != 0) return ErrorNonScalarArg;
    fd = truncateToInt32(x);
    formatted = nargin - 1;
  }
  int access = checkDescriptorAccess(ctx, fd);
  if (access != 0) return access;
  // The count (or, called as a statement, the void value) pushed at the end
  // must not fail once the text is written.
  if (nargout != 0 && !hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (nargout > 0 && !hasDataRoom(ctx, 1)) return ErrorDataOverflow;
  int lineEnd = getStreamLineEndOption(ctx, StreamFdOutput);
  const char* text = nullptr;
  int count = 0;
  int status = formatIntoBytes(ctx, formatted, lineEnd, &text, &count);
  if (status != 0) return status;
  status = writeStreamText(ctx, fd, text, count);
  if (status != 0) return status;
  if (nargout == 0) {
    popValues(ctx, nargin);
    return StatusOk;
  }
  if (nargout < 0) {
    // A statement that may give a value gives none: the void value.
    pushVoidValue(ctx);
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  pushRealScalar(ctx, double(count));
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
