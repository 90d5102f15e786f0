// Source charsets: the three callbacks of the context that detect a
// byte-order mark, decode one character from bytes and encode one into bytes.
// Char arrays hold 16-bit code units; with no charset set, bytes map to the
// low 8 bits of the units and back.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Installs the callbacks of a mode: 'u' UTF-8, 's' and 'G' double-byte; any
// other letter clears all three.
void setEngineSourceCharset(EngineContext* ctx, char mode);
// 'u', 's' or 'G' by the decoder installed, '8' when none.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
char getSourceCharsetMode(EngineContext* ctx);
// Length of the byte-order mark at the start of the bytes; 0 without a detector.
int getByteOrderMarkLength(EngineContext* ctx, const uint8_t* bytes, int length);

// The callbacks of the modes (signatures of ByteOrderMarkFn, CharDecoderFn and
// CharEncoderFn). A decoder that meets a byte starting no character advances
// by one byte and returns false without writing the character; an encoder
// returns false, writing nothing, when the character does not fit.
int detectUtf8ByteOrderMark(const uint8_t* bytes, int length);
bool decodeUtf8SourceChar(const uint8_t* bytes, uint16_t* character, int* position, int length);
bool decodeDoubleByteChar(const uint8_t* bytes, uint16_t* character, int* position, int length);
// Decodes as decodeDoubleByteChar; a separate entry so that the mode can be
// told from the decoder installed.
bool decodeDoubleByteCharG(const uint8_t* bytes, uint16_t* character, int* position, int length);
bool encodeUtf8SourceChar(uint16_t character, uint8_t* bytes, int* position, int capacity);
bool encodeDoubleByteChar(uint16_t character, uint8_t* bytes, int* position, int capacity);

// Line-end modes of encodeWideTextToBytes: a line feed is written as CR, LF or
// CR LF; with any other mode line feeds are left out.
enum NewlineMode : int { NewlineCr = 0, NewlineLf = 1, NewlineCrLf = 2 };

// Converts `count` 16-bit characters to bytes in the context's charset (low
// bytes without one). Returns true when the whole text was converted, false
// when it was cut; *length (may be null) receives the bytes written. Except in
// place with a charset, a NUL follows the bytes. `source` may be the same
// buffer as `destination`.
bool encodeWideTextToBytes(EngineContext* ctx, int newlineMode, const uint16_t* source, int count,
                           uint8_t* destination, int capacity, int* length);
