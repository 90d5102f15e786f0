// Byte strings and bounded output buffers: the small helpers that every layer
// uses to compare names and option words and to assemble text.
//
// A byte string is (pointer, length): a length of 0 or more counts the bytes
// (a NUL inside is an ordinary byte), a negative length means "up to the first
// NUL". A bounded buffer is (buffer, position passed by address, capacity):
// appenders write at the position, advance it, and stop silently when full.
// The string appenders keep the last element free for the caller's NUL.
// Nothing here allocates, fails with a status, or accepts null pointers.
#pragma once

#include <cstdint>

// Copies up to `capacity` bytes of `source` (a negative count means up to its
// NUL), overlap-safe; writes a NUL behind them only when fewer than `capacity`
// bytes were copied. Returns the number of bytes copied.
int copyBoundedString(char* destination, int capacity, const char* source, int count);

// True when the two strings are equal; a nonzero low byte of `fold` makes the
// ASCII letters compare without case. Two counted strings of different lengths
// give false before any byte is read.
bool matchByteStrings(const char* a, int aLength, const char* b, int bLength, int fold);

// True when the text after the last '.' of `name` is one of the entries of
// `list`: NUL-terminated extensions end to end, closed by an empty entry.
bool matchFileExtension(const char* name, int nameLength, const char* list, int fold);

int byteStringLength(const char* text);

// Index of the first exact occurrence of `pattern` in `text`, or -1; an empty
// pattern is found at 0.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
int findByteSubstring(const char* text, int textLength, const char* pattern, int patternLength);

void appendCString(char* buffer, int* position, const char* text, int capacity);
void appendBytes(char* buffer, int* position, const char* bytes, int count, int capacity);

// Padding: as many copies as fit while one element stays free.
void appendRepeatedChar(char* buffer, int* position, char byte, int count, int capacity);
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
void appendRepeatedWideChar(uint16_t* buffer, int* position, uint16_t unit, int count,
                            int capacity);

// Appends the UTF-8 form (1 to 3 bytes) of a 16-bit code unit, only when at
// least three elements are free; it may fill the buffer to its last element.
// A low surrogate written just after a high one (its three bytes end the
// text before the position) turns the two into the 4-byte sequence of
// their character, one byte more than the high one took.
void appendUtf8Char(char* buffer, int* position, uint16_t codePoint, int capacity);
inline void appendUtf8Char(uint8_t* buffer, int* position, uint16_t codePoint, int capacity) {
  appendUtf8Char(reinterpret_cast<char*>(buffer), position, codePoint, capacity);
}
