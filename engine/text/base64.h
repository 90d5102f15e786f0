// Base64 of byte strings with the standard alphabet and "=" padding. The
// encoder breaks its text into lines of 60 characters (a LF between lines,
// none at the end); the decoder skips line breaks and other separators
// between characters and stops after a group that ends in padding.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Bytes the encoding of n bytes takes, line feeds included.
int64_t base64EncodedLength(int64_t n);
// Encodes dataLength bytes into buffer; false when bufferLength is too small
// (it needs base64EncodedLength + 1).
bool encodeBase64(const uint8_t* data, int64_t dataLength, char* buffer, int64_t bufferLength,
                  int64_t* outLength);
// Decodes the group of up to four characters at *position into output (up
// to three bytes, *count of them) and moves *position past it. A text that
// ends inside a group gives the whole bytes its characters carry.
void decodeBase64Group(const char* text, int64_t textLength, int64_t* position, uint8_t* output,
                       int* count);
// Decodes a text group by group; false when fewer than 3 bytes of room are
// left before a group.
bool decodeBase64(const char* text, int64_t textLength, uint8_t* buffer, int64_t bufferLength,
                  int64_t* outLength);

// base64encode (data 'e') and base64decode ('d') (x): x a char array (the
// low byte of each unit) or an integer or logical array (all bytes of its
// elements); the result a char row of the bytes 0 to 255.
int base64(EngineContext* ctx, int nargin, int nargout, void* data);
