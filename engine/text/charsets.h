// Conversion between the engine's charset codes: ASCII, UTF-8, four forms of
// UTF-16 and two 8-bit code pages. All functions work on caller-lent byte
// buffers and never allocate; the converter reports nothing (unmappable
// characters are replaced or dropped, invalid UTF-8 bytes become U+0000).
#pragma once

#include <cstdint>

enum CharsetCode : int {
  CharsetAscii = 2,
  CharsetUtf8 = 3,
  CharsetUtf16Marked = 4,  // big-endian after the mark FE FF
  CharsetUtf16Big = 5,
  CharsetUtf16Little = 6,
  CharsetUtf16Native = 7,  // little-endian on every host we build for
  CharsetWindows1252 = 8,
  CharsetMacRoman = 9,
};

// The code points of the bytes 0x80 to 0xFF of the two code pages; the five
// undefined positions of Windows-1252 hold U+F702.
extern const uint16_t windows1252CodePage[128];
extern const uint16_t macRomanCodePage[128];

// Decodes one sequence at *position (1 to 3 bytes) into *unit and advances;
// a 4-byte sequence gives its surrogate pair in two calls, as readUtf8Char
// does. Anything else yields the unit 0, advances by one byte and returns
// false.
bool readUtf8CodeUnit(const uint8_t* bytes, int64_t length, int64_t* position, uint16_t* unit);
// Writes the 1 to 3 bytes of a unit on its own (only counts with a null
// output); returns their number. The converter writes UTF-8 through
// appendUtf8Char, which joins a surrogate pair into one 4-byte character.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions.
int writeUtf8CodeUnit(uint16_t unit, uint8_t* output);
// The validity step of one sequence: false (advancing one byte) where
// readUtf8CodeUnit would fail.
bool skipUtf8Sequence(const uint8_t* bytes, int64_t length, int64_t* position);

// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
bool isTextValidInCharset(const uint8_t* bytes, int64_t length, int code);
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
int64_t countCharsetCharacters(const uint8_t* bytes, int64_t length, int code);

// Bytes the destination of a conversion must hold; inPlace asks for the
// larger bound of a conversion in place.
int64_t getCharsetConvertedSize(int64_t length, int from, int to, bool inPlace);

// Converts length bytes of source from code `from` to code `to`. A null
// destination only counts. destination may be source: the buffer must then
// hold getCharsetConvertedSize(length, from, to, true) bytes. A character
// that `to` cannot hold becomes `replacement`, or is dropped when it is 0.
void convertCharsetText(const uint8_t* source, int64_t length, int from, uint8_t* destination,
                        int64_t* outLength, int to, uint16_t replacement);
