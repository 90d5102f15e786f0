// Binary reading and writing with a precision word ("int16", "double;b",
// "*uchar", ...): fread and sread decode bytes into arrays, fwrite, swrite
// and bwrite encode arrays into bytes. Data is little-endian unless the word
// ends in ";b"; a leading '*' keeps the class read instead of double.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

struct BinaryPrecision {
  int size = 1;  // bytes per element
  bool isUnsigned = true;
  bool swap = false;  // big-endian elements of 2, 4 or 8 bytes
  bool isChar = false;
  bool isFloat = false;
  bool keep = false;  // '*': the result keeps the class read
};

// The precision word on top of the stack (not removed). 108 for an unknown
// word, 109 for a word longer than 10 bytes, 46 for a value that is not text.
int parseBinaryPrecision(EngineContext* ctx, BinaryPrecision* p);

// fread(fd [, size [, precision]]) and sread(data [, size [, precision]]):
// selector 0 reads a descriptor, 1 a char or 1-byte integer array.
int nativeBinaryRead(EngineContext* ctx, int selector, int nargin, int nargout);
// fwrite(fd, data [, precision]) (selector 'f'), swrite(data [, precision])
// ('s', a char row of the bytes), bwrite(data [, precision]) ('b', a uint8
// row).
int nativeBinaryWrite(EngineContext* ctx, int selector, int nargin);
