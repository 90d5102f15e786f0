// Decoding one UTF-8 sequence into a 16-bit code unit: the reader shared by
// the parsers, the source charsets and the strings on the value stack.
// The encoder is appendUtf8Char in bytestrings.h.
#pragma once

#include <cstdint>

#include "engine/text/bytestrings.h"

// Decodes the sequence at *position (0 when position is null) and advances
// past it: one byte below 0x80, or a 2- or 3-byte sequence whose continuation
// bytes lie inside `length`. A 4-byte sequence (U+10000 to U+10FFFF) is read
// as its UTF-16 surrogate pair, one unit per call: the high surrogate
// advances to the sequence's third byte, where the next call gives the low
// surrogate (it looks back two bytes) and advances past the sequence.
// Anything else (stray continuation byte, truncated sequence, a 4-byte form
// out of range) advances by one byte, leaves *code unset and returns false.
// Overlong 2- and 3-byte forms and surrogates are not rejected. A position
// outside the text returns false and does not move.
bool readUtf8Char(const char* bytes, int length, int* position, uint16_t* code);
inline bool isHighSurrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Writes the unit at byte `position` of a text being encoded (room for three
// more bytes) as appendUtf8Char does, a low surrogate after a high one
// joining it into one 4-byte character; returns the new position.
int64_t putUtf8Unit(uint8_t* buffer, int64_t position, uint16_t unit);
// Bytes that unit adds after `previous` (the unit before it, 0 for none).
inline int utf8UnitLength(uint16_t unit, uint16_t previous) {
  if (isLowSurrogate(unit) && isHighSurrogate(previous)) return 1;
  return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

// The code point of the 4-byte sequence at s, or -1 when the bytes are not
// one (of the `available` bytes).
int decodeUtf8FourByte(const unsigned char* s, int64_t available);
inline bool readUtf8Char(const uint8_t* bytes, int length, int* position, uint16_t* code) {
  return readUtf8Char(reinterpret_cast<const char*>(bytes), length, position, code);
}
