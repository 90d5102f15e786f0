// The name pool: interned identifiers at the end of the code area, growing
// down towards the compiled code. A NameKey is the negative byte offset of an
// entry's length byte from the end of the code area; 0 means no name.
//
// The pool grows with the code area as far as NamePoolLimit. Keys are 32-bit
// wherever values and tables hold them; compiled code holds a key in one
// 16-bit operand, which only the names of the pool's first 32768 bytes fit
// (isShortNameKey): the compiler reaches later names by their text. A large
// pool is looked up through a hash index kept in a block of the variable
// heap, made by the next interning when missing and never saved; interning
// into a large pool may therefore also fail with 5 (heap overflow).
#pragma once

#include <cstdint>

#include "engine/core/context.h"

using NameKey = int32_t;

constexpr int NamePoolLimit = 1 << 30;

// The hash of a name's bytes (FNV-1a), for the indexes over names.
inline uint32_t hashNameBytes(const char* name, int length) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < length; i++) h = (h ^ uint8_t(name[i])) * 16777619u;
  return h;
}

// True when the key fits a 16-bit operand of compiled code.
inline bool isShortNameKey(NameKey key) { return key >= -32768 && key < 0; }

NameKey lookupNameKey(EngineContext* ctx, const char* name, int length);
int internName(EngineContext* ctx, const char* name, int length, int maxLength, NameKey* key);
int getNameByKey(EngineContext* ctx, NameKey key, const char** bytes, int* length);
NameKey getNthNameKey(EngineContext* ctx, int n);

// The hash index given back to the heap (before a snapshot is written), or
// forgotten where the heap or the pool is replaced wholesale.
void dropNameIndex(EngineContext* ctx);
void forgetNameIndex(EngineContext* ctx);
