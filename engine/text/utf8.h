// Decoding one UTF-8 sequence into a 16-bit code unit: the reader shared by
// the parsers, the source charsets and the strings on the value stack.
// The encoder is appendUtf8Char in bytestrings.h.
#pragma once

#include <cstdint>

#include "engine/text/bytestrings.h"

// Decodes the sequence at *position (0 when position is null) and advances
// past it: one byte below 0x80, or a 2- or 3-byte sequence whose continuation
// bytes lie inside `length`. Anything else (stray continuation byte, 4-byte
// lead, truncated sequence) advances by one byte, leaves *code unset and
// returns false. Overlong forms and surrogates are not rejected. A position
// outside the text returns false and does not move.
bool readUtf8Char(const char* bytes, int length, int* position, uint16_t* code);
inline bool readUtf8Char(const uint8_t* bytes, int length, int* position, uint16_t* code) {
  return readUtf8Char(reinterpret_cast<const char*>(bytes), length, position, code);
}
