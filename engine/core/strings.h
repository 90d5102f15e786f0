// Strings on the value stack. A string value is a char row: a char array
// block of dimensions [1, n] ([0, 0] when empty) holding 16-bit code units.
// Text comes in as 8-bit bytes (each byte one code point 0 to 255), 16-bit
// units, UTF-8, or in the context's charset (its decode and encode callbacks)
// and goes out as 8-bit bytes or in that charset.
//
// Text of unknown length is written straight into the data stack: a reserve
// pushes a char row as the buffer, the caller writes into it and pushes
// nothing else, and the matching commit replaces the row by the final value.
// A commit that fails leaves the reserved row as it was, so running the work
// again after the block has grown gives the same result.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Requested lengths of the reserve operations besides a plain count.
constexpr int ReserveWholeFreeSpace = -1;  // free cells x 4 - 24 units
constexpr int ReserveHalfFreeSpace = -2;   // free cells x 2 units

// Pushes. A length of -1 (any negative length) means up to the NUL.
int pushByteString(EngineContext* ctx, int length, const char* text);
int pushWideString(EngineContext* ctx, int length, const uint16_t* text);
int pushUtf8String(EngineContext* ctx, int length, const char* text);
int pushHostCharsetString(EngineContext* ctx, int length, const char* text);

// Reserve and commit. *length is the request on entry and the granted length
// on success (unchanged on failure); the UTF-8 and charset forms return the
// granted length of -1 and -2 requests in bytes.
int reserveByteString(EngineContext* ctx, int* length, char** buffer);
int commitByteString(EngineContext* ctx, int n);
int reserveWideString(EngineContext* ctx, int* length, uint16_t** buffer);
int commitWideString(EngineContext* ctx, int n);
int reserveUtf8String(EngineContext* ctx, int* length, char** buffer);
int commitUtf8String(EngineContext* ctx, int n);
int reserveHostCharsetString(EngineContext* ctx, int* length, char** buffer);
int commitHostCharsetString(EngineContext* ctx, int n);

// Reading back. getByteString copies the low byte of each unit: with `length`
// the text may fill the whole capacity and gets no NUL; without it a NUL
// follows and must fit. 109 when the text does not fit, 45 for a value that
// is not a char array.
// The 16-bit units of the char array at `position`, in place (unaligned:
// read them with memcpy). 45 for any other value.
int getCharArrayUnits(EngineContext* ctx, int position, const uint8_t** units, int* count);
int getByteString(EngineContext* ctx, int position, char* buffer, int capacity, int* length);
int popByteString(EngineContext* ctx, char* buffer, int capacity, int* length);
// Narrows the char argument to 8-bit text inside its own data (destroying
// it; the value is meant to be removed afterwards).
int getByteStringInPlace(EngineContext* ctx, int position, char** text, int* length);
// Replaces the char argument at `position` by a uint8 row of its text
// encoded through the context's encode callback (low bytes without one),
// with a NUL in the row when `terminate` is set; *count excludes the NUL.
int getHostCharsetString(EngineContext* ctx, int position, bool terminate, uint8_t** bytes,
                         int* count);
