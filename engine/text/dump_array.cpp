// The leaf writer of the dumper: one two-dimensional numeric, char or
// logical array as source text, with runs compressed to zeros/ones/true/
// false calls and ranges, and long rows continued with "...".
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/interrupts.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/text/dump.h"
#include "engine/text/dump_writer.h"
#include "engine/text/utf8.h"

namespace {

struct ArrayView {
  const void* re;
  const void* im;
  int rows;
  int columns;
  DumpArrayType type;
  int precision;
};

// Element i of a float part (single or double); a single NaN keeps its
// bits (see widenSingleNaN).
double floatAt(const void* part, bool single, int64_t i) {
  const uint8_t* p = static_cast<const uint8_t*>(part);
  if (single) {
    uint32_t bits;
    std::memcpy(&bits, p + 4 * i, 4);
    if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu) != 0) return widenSingleNaN(bits);
    return std::bit_cast<float>(bits);
  }
  double d;
  std::memcpy(&d, p + 8 * i, 8);
  return d;
}

double realAt(const ArrayView& a, int64_t i) { return floatAt(a.re, a.type.isSingle, i); }
double imagAt(const ArrayView& a, int64_t i) {
  return a.im == nullptr ? 0 : floatAt(a.im, a.type.isSingle, i);
}

bool isIntegerArray(const DumpArrayType& t) {
  return !t.isDouble && !t.isSingle && !t.isChar && !t.isLogical;
}

const char* integerClassName(const DumpArrayType& t) {
  switch (t.integerSize) {
    case 1:
      return t.isUnsigned ? "uint8" : "int8";
    case 2:
      return t.isUnsigned ? "uint16" : "int16";
    case 4:
      return t.isUnsigned ? "uint32" : "int32";
    default:
      return t.isUnsigned ? "uint64" : "int64";
  }
}

// "zeros(1,n)", "ones(1,n)"; for 8-byte integers with the class, which a
// bracket without prefix would otherwise lose.
void putRunCall(DumpWriter* w, const char* fn, int n, const char* cls) {
  putDumpText(w, fn);
  putDumpText(w, "(1,");
  putDumpInteger(w, n);
  if (cls != nullptr) {
    putDumpText(w, ",'");
    putDumpText(w, cls);
    putDumpUnit(w, '\'');
  }
  putDumpUnit(w, ')');
}

// Length of the run from j of elements for which same(k) holds.
template <typename Same>
int runLength(int j, int columns, Same same) {
  int k = j + 1;
  while (k < columns && same(k)) k++;
  return k - j;
}

// Equal as stored: a run of zeros must not swallow a -0.
bool sameFloat(double x, double y) { return x == y && std::signbit(x) == std::signbit(y); }

bool isPlainZero(double x) { return x == 0 && !std::signbit(x); }

// One element or run of a floating row at j; returns the elements consumed.
int putFloatElement(DumpWriter* w, const ArrayView& a, int64_t base, int j) {
  int left = a.columns - j;
  double x = realAt(a, base + j);
  bool single = a.type.isSingle;
  auto same = [&](int k) { return sameFloat(realAt(a, base + k), x); };
  char text[2 * DumpNumberRoom];
  if (a.im != nullptr) {
    auto zero = [&](int k) {
      return isPlainZero(realAt(a, base + k)) && isPlainZero(imagAt(a, base + k));
    };
    if (left >= 6 && zero(j)) {
      int n = runLength(j, a.columns, zero);
      if (n >= 5) {
        putRunCall(w, "zeros", n, nullptr);
        return n;
      }
    }
    putDumpText(w, text, formatDumpComplex(text, x, imagAt(a, base + j), a.precision, single));
    return 1;
  }
  if (left >= 6 && isPlainZero(x)) {
    int n = runLength(j, a.columns, same);
    if (n >= 5) {
      putRunCall(w, "zeros", n, nullptr);
      return n;
    }
  }
  if (left >= 4 && same(j + 1)) {
    int n = runLength(j, a.columns, same);
    if (n >= 5 || (n >= 3 && x != 1.0)) {
      if (!isPlainZero(x) && x != 1.0) {
        putDumpText(w, text, formatDumpNumber(text, x, a.precision, single));
        putDumpUnit(w, '*');
      }
      putRunCall(w, isPlainZero(x) ? "zeros" : "ones", n, nullptr);
      return n;
    }
  }
  // Ranges only over whole numbers that step exactly by 1, so that reading
  // "a:b" back gives the same count and the same elements.
  double limit = single ? 8388608.0 : 0.1 * 4503599627370496.0;
  if (left >= 3 && std::fabs(x) < limit && x == std::floor(x) && !(x == 0 && std::signbit(x))) {
    int n =
        runLength(j, a.columns, [&](int k) { return sameFloat(realAt(a, base + k), x + (k - j)); });
    if (n >= 3) {
      putDumpText(w, text, formatDumpNumber(text, x, a.precision, single));
      putDumpUnit(w, ':');
      putDumpText(w, text, formatDumpNumber(text, x + (n - 1), a.precision, single));
      return n;
    }
  }
  putDumpText(w, text, formatDumpNumber(text, x, a.precision, single));
  return 1;
}

int putLogicalElement(DumpWriter* w, const ArrayView& a, int64_t base, int j) {
  const uint8_t* p = static_cast<const uint8_t*>(a.re) + base;
  bool x = p[j] != 0;
  int n = runLength(j, a.columns, [&](int k) { return (p[k] != 0) == x; });
  if (n >= 2) {
    putRunCall(w, x ? "true" : "false", n, nullptr);
    return n;
  }
  putDumpText(w, x ? "true" : "false");
  return 1;
}

int putIntegerElement(DumpWriter* w, const ArrayView& a, int64_t base, int j, bool suffix) {
  int size = a.type.integerSize;
  bool u = a.type.isUnsigned;
  int64_t x = loadIntegerElement(a.re, size, u, base + j);
  const char* cls = integerClassName(a.type);
  const char* runClass = size == 8 ? cls : nullptr;
  int n = runLength(j, a.columns,
                    [&](int k) { return loadIntegerElement(a.re, size, u, base + k) == x; });
  if (n >= 5) {
    if (x == 0) {
      putRunCall(w, "zeros", n, runClass);
      return n;
    }
    if (x != 1) {
      putDumpInteger(w, x, u && size == 8);
      if (suffix) putDumpText(w, cls);
      putDumpUnit(w, '*');
    }
    putRunCall(w, "ones", n, runClass);
    return n;
  }
  putDumpInteger(w, x, u && size == 8);
  if (suffix) putDumpText(w, cls);
  return 1;
}

// Whether the source charset writes the unit as bytes that read back as it.
bool encodable(EngineContext* ctx, uint16_t c) {
  uint8_t bytes[8];
  int n = 0;
  return ctx != nullptr && ctx->charEncoder != nullptr && ctx->charEncoder(c, bytes, &n, 8);
}

// A char row between quotes, with escapes for the units that a literal
// cannot hold as they are.
void putCharRow(DumpWriter* w, const uint16_t* units, int64_t base, int columns) {
  static const char escapes[] = "abtnvfr";
  putDumpUnit(w, '\'');
  for (int j = 0; j < columns && w->status == StatusOk; j++) {
    uint16_t c;
    std::memcpy(&c, units + base + j, 2);
    if (c >= 7 && c <= 13) {
      putDumpUnit(w, '\\');
      putDumpUnit(w, uint16_t(escapes[c - 7]));
    } else if (c == '\'' || c == '\\') {
      putDumpUnit(w, '\\');
      putDumpUnit(w, c);
    } else if (c < 32 || c == 127) {
      static const char hex[] = "0123456789abcdef";
      char text[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
      putDumpText(w, text, 4);
    } else if (c > 255 && !encodable(w->ctx, c)) {
      // A byte charset cannot write it: the escape keeps the value.
      static const char hex[] = "0123456789abcdef";
      char text[6] = {'\\', 'u', hex[c >> 12], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15]};
      putDumpText(w, text, 6);
    } else if (isHighSurrogate(c) && j + 1 < columns) {
      // A pair goes out in one piece: a stream dump joins it into one
      // character only when no flush comes between its halves.
      uint16_t pair[2] = {c, 0};
      std::memcpy(pair + 1, units + base + j + 1, 2);
      putDumpUnits(w, pair, isLowSurrogate(pair[1]) ? 2 : 1);
      j += isLowSurrogate(pair[1]) ? 1 : 0;
    } else {
      putDumpUnit(w, c);
    }
  }
  putDumpUnit(w, '\'');
}

void putCharArray(DumpWriter* w, const ArrayView& a) {
  const uint16_t* units = static_cast<const uint16_t*>(a.re);
  if (a.rows <= 0 || a.columns <= 0) {
    putDumpText(w, "''");
    return;
  }
  if (a.rows > 1) putDumpUnit(w, '[');
  for (int i = 0; i < a.rows && w->status == StatusOk; i++) {
    if (i > 0) putDumpNewline(w);
    putCharRow(w, units, int64_t(i) * a.columns, a.columns);
  }
  if (a.rows > 1) putDumpUnit(w, ']');
}

// A single scalar takes the suffix form only when it is a plain finite
// number: "1+2jsingle" would read back as a double, "NaNsingle" not at all.
bool takesSingleSuffix(const ArrayView& a) {
  return a.im == nullptr && std::isfinite(realAt(a, 0));
}

// The prefix call opened before the brackets, or null.
const char* arrayPrefix(const ArrayView& a, bool scalar, bool empty) {
  const DumpArrayType& t = a.type;
  if (t.isSingle) return scalar && takesSingleSuffix(a) ? nullptr : "single(";
  if (t.isLogical) return empty ? "logical(" : nullptr;
  if (!isIntegerArray(t) || scalar) return nullptr;
  if (t.integerSize == 8 && !empty) return nullptr;
  static const char* const names[2][4] = {{"int8(", "int16(", "int32(", "int64("},
                                          {"uint8(", "uint16(", "uint32(", "uint64("}};
  int k = t.integerSize == 1 ? 0 : t.integerSize == 2 ? 1 : t.integerSize == 4 ? 2 : 3;
  return names[t.isUnsigned ? 1 : 0][k];
}

// A complex array whose imaginary parts are all +0 is written as its real
// parts, which read back as a real array: complex(..., 0) keeps it complex.
bool needsComplexCall(const ArrayView& a) {
  if (a.im == nullptr) return false;
  int64_t n = int64_t(a.rows) * a.columns;
  for (int64_t i = 0; i < n; i++)
    if (!isPlainZero(imagAt(a, i))) return false;
  return true;
}

// A signalling NaN in a real single array: a bracket whose first element is
// a double makes every element double (the first value decides the class),
// which would make that NaN quiet. Each row is written as the typecast of
// its bits instead: [typecast(uint32([...]),'single'); ...].
bool hasSignallingSingleNaN(const ArrayView& a) {
  if (!a.type.isSingle || a.im != nullptr) return false;
  const int64_t n = int64_t(a.rows) * a.columns;
  for (int64_t i = 0; i < n; i++) {
    uint32_t bits;
    std::memcpy(&bits, static_cast<const uint8_t*>(a.re) + 4 * i, 4);
    if ((bits & 0x7FC00000u) == 0x7F800000u && (bits & 0x3FFFFFu) != 0) return true;
  }
  return false;
}

void putSingleBitRows(DumpWriter* w, const ArrayView& a, bool oneLine) {
  if (a.rows > 1) putDumpUnit(w, '[');
  for (int i = 0; i < a.rows && w->status == StatusOk; i++) {
    if (i > 0 && oneLine) putDumpText(w, "; ");
    if (i > 0 && !oneLine) putDumpNewline(w);
    putDumpText(w, "typecast(uint32([");
    for (int j = 0; j < a.columns && w->status == StatusOk; j++) {
      uint32_t bits;
      std::memcpy(&bits, static_cast<const uint8_t*>(a.re) + 4 * (int64_t(i) * a.columns + j), 4);
      if (j > 0) putDumpUnit(w, ',');
      if (j > 0 && !oneLine && dumpLineLength(w) >= DumpLineBreakWidth) {
        putDumpText(w, "...");
        putDumpNewline(w);
      }
      putDumpInteger(w, bits);
    }
    putDumpText(w, "]),'single')");
  }
  if (a.rows > 1) putDumpUnit(w, ']');
}

void putNumericArray(DumpWriter* w, const ArrayView& a, bool oneLine) {
  bool empty = a.rows <= 0 || a.columns <= 0;
  bool scalar = a.rows == 1 && a.columns == 1;
  if (!scalar && hasSignallingSingleNaN(a)) {
    putSingleBitRows(w, a, oneLine);
    return;
  }
  const char* prefix = arrayPrefix(a, scalar, empty);
  bool complexCall = needsComplexCall(a);
  if (prefix != nullptr) putDumpText(w, prefix);
  if (complexCall) putDumpText(w, "complex(");
  if (!scalar) putDumpUnit(w, '[');
  bool suffix = isIntegerArray(a.type) && (prefix == nullptr);
  int rows = empty ? 0 : a.rows;
  for (int i = 0; i < rows && w->status == StatusOk; i++) {
    if (i > 0) {
      if (oneLine) {
        putDumpText(w, "; ");
      } else {
        putDumpNewline(w);
      }
    }
    int64_t base = int64_t(i) * a.columns;
    for (int j = 0; j < a.columns && w->status == StatusOk;) {
      if (a.type.isLogical)
        j += putLogicalElement(w, a, base, j);
      else if (isIntegerArray(a.type))
        j += putIntegerElement(w, a, base, j, suffix);
      else
        j += putFloatElement(w, a, base, j);
      if (j < a.columns) {
        putDumpUnit(w, ',');
        if (!oneLine && dumpLineLength(w) >= DumpLineBreakWidth) {
          putDumpText(w, "...");
          putDumpNewline(w);
        }
      }
    }
    if (isStreamDump(w) && w->status == StatusOk && pollUserInterrupt(w->ctx))
      w->status = StatusHalted;
  }
  if (!scalar) putDumpUnit(w, ']');
  if (complexCall) putDumpText(w, ",0)");
  if (prefix != nullptr) putDumpUnit(w, ')');
  if (scalar && a.type.isSingle && prefix == nullptr) putDumpText(w, "single");
}

}  // namespace

// Writes the array through an open writer (used by the value walk too).
void putArraySource(DumpWriter* w, const void* realData, const void* imagData, int rows,
                    int columns, const DumpArrayType& type, bool oneLine, int precision) {
  ArrayView a{realData, imagData, rows, columns, type, precision};
  if (type.isChar)
    putCharArray(w, a);
  else
    putNumericArray(w, a, oneLine);
}

void putDumpName(DumpWriter* w, const char* name, int nameLength) {
  putDumpText(w, name, nameLength < 0 ? int(std::strlen(name)) : nameLength);
  putDumpText(w, " = ");
}

void putDumpEnd(DumpWriter* w) {
  putDumpUnit(w, ';');
  putDumpNewline(w);
}

int dumpArrayAsSource(EngineContext* ctx, const DumpTarget& to, const char* name, int nameLength,
                      const DumpArray& array, bool oneLine, int precision) {
  if (to.fd < 0 && to.buffer == nullptr) return StatusOk;
  DumpWriter w;
  DumpLocalArea local;
  int st = openDump(&w, ctx, to.fd, to.buffer, to.capacity, to.position, &local);
  if (st != 0) return st;
  if (name != nullptr) putDumpName(&w, name, nameLength);
  putArraySource(&w, array.real, array.imag, array.rows, array.columns, array.type, oneLine,
                 precision);
  if (name != nullptr) putDumpEnd(&w);
  return closeDump(&w);
}
