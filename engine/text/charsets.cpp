// The charset converter: one character decoded from the source code, then
// encoded into the destination code, until the source ends.
#include "engine/text/charsets.h"

#include <algorithm>
#include <cstring>

#include "engine/text/utf8.h"

namespace {

bool isUtf16(int code) { return code >= CharsetUtf16Marked && code <= CharsetUtf16Native; }
bool isCodePage(int code) { return code == CharsetWindows1252 || code == CharsetMacRoman; }
bool isKnown(int code) { return code >= CharsetAscii && code <= CharsetMacRoman; }

const uint16_t* codePageOf(int code) {
  return code == CharsetMacRoman ? macRomanCodePage : windows1252CodePage;
}

// One character of the source at *p; a UTF-16 source needs two bytes there.
uint16_t decodeCharacter(const uint8_t* in, int64_t length, int64_t* p, int from) {
  if (isUtf16(from)) {
    uint8_t a = in[*p], b = in[*p + 1];
    *p += 2;
    return from == CharsetUtf16Little ? uint16_t(a | (b << 8)) : uint16_t((a << 8) | b);
  }
  if (from == CharsetUtf8) {
    uint16_t unit = 0;
    readUtf8CodeUnit(in, length, p, &unit);
    return unit;
  }
  uint8_t byte = in[(*p)++];
  if (from == CharsetAscii) return byte & 0x7F;
  return byte < 0x80 ? byte : codePageOf(from)[byte - 0x80];
}

// The byte of c in an 8-bit destination, or -1 when it has none there.
int encodeByte(uint16_t c, int to) {
  if (c < 0x80) return c;
  if (to == CharsetAscii) return -1;
  const uint16_t* page = codePageOf(to);
  for (int i = 0; i < 128; i++)
    if (page[i] == c) return 0x80 + i;
  return -1;
}

void put(uint8_t* out, int64_t* n, uint8_t byte) {
  if (out != nullptr) out[*n] = byte;
  (*n)++;
}

// previous: the unit encoded before c (a pair's low half adds one byte).
void encodeCharacter(uint16_t c, uint16_t previous, uint8_t* out, int64_t* n, int to,
                     uint16_t replacement) {
  if (to == CharsetUtf8) {
    *n = out != nullptr ? putUtf8Unit(out, *n, c) : *n + utf8UnitLength(c, previous);
  } else if (isUtf16(to)) {
    bool little = to == CharsetUtf16Little;
    put(out, n, uint8_t(little ? c : c >> 8));
    put(out, n, uint8_t(little ? c >> 8 : c));
  } else {
    int byte = encodeByte(c, to);
    // A replacement that the destination cannot hold either is dropped.
    if (byte < 0 && replacement != 0) byte = encodeByte(replacement, to);
    if (byte >= 0) put(out, n, uint8_t(byte));
  }
}

}  // namespace

bool readUtf8CodeUnit(const uint8_t* bytes, int64_t length, int64_t* position, uint16_t* unit) {
  int64_t p = *position;
  if (p < 0 || p >= length) {
    *unit = 0;
    return false;
  }
  // The reader sees the sequence (at most four bytes) and, for the low
  // half of a surrogate pair, the two bytes before it.
  const int64_t from = p >= 2 ? p - 2 : 0;
  int window = int(length - from < 6 ? length - from : 6), at = int(p - from);
  bool ok = readUtf8Char(bytes + from, window, &at, unit);
  if (!ok) *unit = 0;
  *position = from + at;
  return ok;
}

int writeUtf8CodeUnit(uint16_t unit, uint8_t* output) {
  uint8_t scratch[4];
  int n = 0;
  appendUtf8Char(output != nullptr ? output : scratch, &n, unit, 3);
  return n;
}

bool skipUtf8Sequence(const uint8_t* bytes, int64_t length, int64_t* position) {
  uint16_t unit = 0;
  return readUtf8CodeUnit(bytes, length, position, &unit);
}

bool isTextValidInCharset(const uint8_t* bytes, int64_t length, int code) {
  if (isCodePage(code)) return true;
  if (code == CharsetAscii) {
    for (int64_t i = 0; i < length; i++)
      if (bytes[i] >= 0x80) return false;
    return true;
  }
  if (code == CharsetUtf8) {
    for (int64_t p = 0; p < length;)
      if (!skipUtf8Sequence(bytes, length, &p)) return false;
    return true;
  }
  if (!isUtf16(code) || length % 2 != 0) return false;
  if (code == CharsetUtf16Marked) return true;
  // A mark of the other byte order says the text is not in this one.
  uint8_t first = code == CharsetUtf16Big ? 0xFF : 0xFE;
  for (int64_t i = 0; i < length; i += 2)
    if (bytes[i] == first && bytes[i + 1] == (first ^ 0x01)) return false;
  return true;
}

int64_t countCharsetCharacters(const uint8_t* bytes, int64_t length, int code) {
  if (code == CharsetAscii || isCodePage(code)) return length;
  if (isUtf16(code)) return length / 2;
  if (code != CharsetUtf8) return 0;
  int64_t count = 0;
  for (int64_t p = 0; p < length; count++) skipUtf8Sequence(bytes, length, &p);
  return count;
}

namespace {

int64_t convertedSize(int64_t n, int from, int to, bool inPlace) {
  if (to == CharsetAscii) return isUtf16(from) ? (n + 1) / 2 : n;
  if (to == CharsetUtf8) {
    if (from == CharsetUtf8) return n;
    if (isUtf16(from)) return (inPlace ? 5 : 3) * (n / 2 + 1);
    return 3 * n;
  }
  if (to == CharsetUtf16Marked) {
    if (isUtf16(from)) return n + 2;
    return (from == CharsetUtf8 && inPlace ? 3 * n : 2 * n) + 2;
  }
  if (isUtf16(to)) {
    if (isUtf16(from)) return n;
    return from == CharsetUtf8 && inPlace ? 3 * n : 2 * n;
  }
  return isUtf16(from) ? n / 2 + 1 : n;
}

}  // namespace

int64_t getCharsetConvertedSize(int64_t n, int from, int to, bool inPlace) {
  const int64_t size = convertedSize(n, from, to, inPlace);
  // In place from UTF-8 the source must start at least three bytes in: the
  // high half of a 4-byte character is written as three bytes after two are
  // read, and the low half is read with the two bytes before it, which the
  // output must not have overwritten yet.
  return inPlace && from == CharsetUtf8 ? std::max(size, n + 3) : size;
}

void convertCharsetText(const uint8_t* source, int64_t length, int from, uint8_t* destination,
                        int64_t* outLength, int to, uint16_t replacement) {
  if (from == CharsetUtf16Native) from = CharsetUtf16Little;
  if (to == CharsetUtf16Native) to = CharsetUtf16Little;
  int64_t n = 0;
  if (isKnown(from) && isKnown(to) && length >= 0) {
    const uint8_t* in = source;
    if (destination != nullptr && destination == source) {
      // In place: the source moves to the end of the room, so the output,
      // written from the start, never overtakes what is still to be read.
      int64_t room = getCharsetConvertedSize(length, from, to, true);
      if (room > length) {
        std::memmove(destination + (room - length), source, size_t(length));
        in = destination + (room - length);
      }
    }
    if (to == CharsetUtf16Marked) {
      put(destination, &n, 0xFE);
      put(destination, &n, 0xFF);
    }
    // A UTF-16 text of odd length ends before its last byte.
    const int64_t end = isUtf16(from) ? length - length % 2 : length;
    for (int64_t p = 0, previous = 0; p < end;) {
      const uint16_t c = decodeCharacter(in, end, &p, from);
      encodeCharacter(c, uint16_t(previous), destination, &n, to, replacement);
      previous = c;
    }
  }
  if (outLength != nullptr) *outLength = n;
}
