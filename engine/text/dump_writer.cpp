// The dumper's output buffer and its number texts.
#include "engine/text/dump_writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/core/interrupts.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/text/decimal.h"
#include "engine/text/dump.h"
#include "engine/text/numformat.h"
#include "engine/text/streams.h"

int openDump(DumpWriter* w, EngineContext* ctx, int fd, uint16_t* buffer, int capacity,
             int* position, DumpLocalArea* local) {
  local->position = 0;
  if (fd >= 0) {
    setStreamBuffering(ctx, fd, 1);  // a hint: no provider need take it
    *w = DumpWriter{ctx, fd, local->units, DumpStreamBuffer, &local->position, 0, StatusOk};
    return StatusOk;
  }
  if (position == nullptr) position = &local->position;
  if (buffer == nullptr || capacity < DumpMinimumBuffer || *position > capacity - DumpMinimumBuffer)
    return ErrorDataOverflow;
  *w = DumpWriter{ctx, -1, buffer, capacity, position, *position, StatusOk};
  return StatusOk;
}

int closeDump(DumpWriter* w) {
  if (isStreamDump(w)) {
    flushDump(w);
    setStreamBuffering(w->ctx, w->fd, 0);
  }
  return w->status;
}

void flushDump(DumpWriter* w) {
  if (!isStreamDump(w)) return;
  if (*w->position > 0 && w->status == StatusOk)
    w->status = writeWideBufferToStream(w->ctx, w->fd, w->buffer, *w->position, w->capacity);
  w->lineStart -= *w->position;
  *w->position = 0;
  if (w->status == StatusOk && pollUserInterrupt(w->ctx)) w->status = StatusHalted;
}

// True when n more units fit; a full stream buffer is sent first.
static bool makeRoom(DumpWriter* w, int n) {
  if (w->status != StatusOk) return false;
  // One unit always stays free, as in every bounded buffer.
  if (*w->position + n < w->capacity) return true;
  if (isStreamDump(w)) {
    flushDump(w);
    return w->status == StatusOk;
  }
  w->status = ErrorDataOverflow;
  return false;
}

void putDumpUnit(DumpWriter* w, uint16_t unit) {
  if (makeRoom(w, 1)) w->buffer[(*w->position)++] = unit;
}

void putDumpUnits(DumpWriter* w, const uint16_t* units, int n) {
  if (!makeRoom(w, n)) return;
  std::memcpy(w->buffer + *w->position, units, 2 * size_t(n));
  *w->position += n;
}

void putDumpText(DumpWriter* w, const char* text, int length) {
  if (length < 0) length = int(std::strlen(text));
  while (length > 0) {
    int chunk = length < 256 ? length : 256;
    if (!makeRoom(w, chunk)) return;
    int p = *w->position;
    widenBytes(w->buffer + p, text, chunk);
    *w->position = p + chunk;
    text += chunk;
    length -= chunk;
  }
}

void putDumpInteger(DumpWriter* w, int64_t value, bool isUnsigned) {
  char text[24];
  int n = 0;
  formatInt64Decimal(text, &n, value, isUnsigned, 0, false, false, false, 1, int(sizeof text));
  putDumpText(w, text, n);
}

void putDumpNewline(DumpWriter* w) {
  if (isStreamDump(w)) {
    flushDump(w);
    if (w->status == StatusOk) w->status = writeStreamNewline(w->ctx, w->fd);
  } else {
    putDumpUnit(w, '\n');
  }
  w->lineStart = *w->position;
}

// Lays out the significant digits (no point) and the decimal exponent of the
// first digit as style 'g' does: fixed notation from 0.1 up to 2e9, else a
// mantissa with one integer digit and "e" and the exponent.
static int layoutDigits(char* text, bool negative, const char* digits, int count, int exponent) {
  int n = 0;
  if (negative) text[n++] = '-';
  if (exponent >= -1 && exponent <= 9 && !(exponent == 9 && digits[0] >= '2')) {
    if (exponent < 0) {
      text[n++] = '0';
      text[n++] = '.';
      std::memcpy(text + n, digits, size_t(count));
      return n + count;
    }
    for (int i = 0; i <= exponent; i++) text[n++] = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
      text[n++] = '.';
      for (int i = exponent + 1; i < count; i++) text[n++] = digits[i];
    }
    return n;
  }
  text[n++] = digits[0];
  if (count > 1) {
    text[n++] = '.';
    std::memcpy(text + n, digits + 1, size_t(count - 1));
    n += count - 1;
  }
  text[n++] = 'e';
  auto r = std::to_chars(text + n, text + n + 8, exponent);
  return int(r.ptr - text);
}

uint32_t singleNaNBits(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  return uint32_t(bits >> 32 & 0x80000000u) | 0x7F800000u | uint32_t(bits >> 29 & 0x7FFFFFu);
}

double widenSingleNaN(uint32_t bits) {
  return std::bit_cast<double>(uint64_t(bits & 0x80000000u) << 32 | 0x7FF0000000000000u |
                               uint64_t(bits & 0x7FFFFFu) << 29);
}

// "NaN" and "-NaN" read back as the NaN of the constant and its negation
// (in a single array, their conversions); any other NaN (another payload,
// a signalling one) as its bits.
static int formatDumpNaN(char* text, double value, bool isSingle) {
  const double constant = std::bit_cast<double>(NaNConstantBits);
  const uint64_t bits = isSingle ? singleNaNBits(value) : std::bit_cast<uint64_t>(value);
  const uint64_t plain = isSingle ? std::bit_cast<uint32_t>(float(constant)) : NaNConstantBits;
  const uint64_t sign = isSingle ? 0x80000000u : 0x8000000000000000u;
  if (bits == plain || bits == (plain ^ sign)) {
    const bool negated = bits != plain;
    std::memcpy(text, negated ? "-NaN" : "NaN", negated ? 4 : 3);
    return negated ? 4 : 3;
  }
  int n = 9;
  std::memcpy(text, "typecast(", 9);
  n += int(std::to_chars(text + n, text + n + 20, bits).ptr - (text + n));
  const char* tail = isSingle ? "uint32,'single')" : "uint64,'double')";
  std::memcpy(text + n, tail, 16);
  return n + 16;
}

int formatDumpNumber(char* text, double value, int precision, bool isSingle) {
  if (std::isnan(value)) return formatDumpNaN(text, value, isSingle);
  if (std::isinf(value)) {
    std::memcpy(text, value < 0 ? "-Inf" : "Inf", value < 0 ? 4 : 3);
    return value < 0 ? 4 : 3;
  }
  if (value == 0) {
    if (std::signbit(value)) {
      std::memcpy(text, "-0", 2);
      return 2;
    }
    text[0] = '0';
    return 1;
  }
  double a = std::fabs(value);
  if (precision < 15 && !(isSingle && precision >= 7)) {
    // Fewer digits: the value rounded as printf rounds it.
    DecimalDigits d;
    roundDoubleToDigits(a, precision < 1 ? 0 : precision - 1, &d);
    return layoutDigits(text, value < 0, d.digits, d.count, d.lead);
  }
  // The shortest scientific text that reads back to the same value gives
  // the digits and the exponent.
  char sci[40];
  std::to_chars_result r =
      isSingle ? std::to_chars(sci, sci + sizeof sci, float(a), std::chars_format::scientific)
               : std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific);
  char digits[40];
  int count = 0;
  const char* p = sci;
  for (; p < r.ptr && *p != 'e'; p++)
    if (*p != '.') digits[count++] = *p;
  int exponent = 0;
  if (p < r.ptr) p++;               // 'e'
  if (p < r.ptr && *p == '+') p++;  // from_chars takes no plus sign
  std::from_chars(p, r.ptr, exponent);
  while (count > 1 && digits[count - 1] == '0') count--;
  return layoutDigits(text, value < 0, digits, count, exponent);
}

int formatDumpComplex(char* text, double re, double im, int precision, bool isSingle) {
  bool negativeZero = (im == 0 && std::signbit(im)) || (re == 0 && std::signbit(re) && im != 0);
  if (!std::isfinite(im) || std::isnan(re) || negativeZero) {
    // "1+NaNj" does not read back, nor does the sign of a zero part in
    // "-0+2j" or "1-0j", nor every bit of a NaN that is added to: the call
    // form keeps both parts.
    int n = 0;
    std::memcpy(text, "complex(", 8);
    n = 8;
    n += formatDumpNumber(text + n, re, precision, isSingle);
    text[n++] = ',';
    n += formatDumpNumber(text + n, im, precision, isSingle);
    text[n++] = ')';
    return n;
  }
  int n = formatDumpNumber(text, re, precision, isSingle);
  if (im == 0) return n;
  text[n++] = std::signbit(im) ? '-' : '+';
  n += formatDumpNumber(text + n, std::fabs(im), precision, isSingle);
  text[n++] = 'j';
  return n;
}
