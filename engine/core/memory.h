// Small accessors over the raw words of the engine's memory areas. Cells and
// units are reinterpreted as doubles, words and bytes through memcpy so that
// the compiler never assumes a type for them.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/context.h"

inline double loadDouble(const void* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void storeDouble(void* p, double v) { std::memcpy(p, &v, 8); }
inline int32_t loadInt32(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void storeInt32(void* p, int32_t v) { std::memcpy(p, &v, 4); }

// Variable heap: each block is one header unit (first word: size in bits 0-29,
// in use bit 30, sweep mark bit 31) followed by its data units. A block is
// addressed by the index of its first data unit.
constexpr uint32_t HeapSizeMask = 0x3FFFFFFFu;
constexpr uint32_t HeapInUse = 0x40000000u;
constexpr uint32_t HeapMark = 0x80000000u;

inline uint32_t* heapHeaderAt(EngineContext* ctx, int32_t headerUnit) {
  return reinterpret_cast<uint32_t*>(ctx->heapBase + headerUnit);
}
inline uint32_t* heapBlockHeader(EngineContext* ctx, int32_t blockIndex) {
  return heapHeaderAt(ctx, blockIndex - 1);
}
inline void writeFreeHeapHeader(uint64_t* unit, int32_t dataUnits) {
  uint32_t words[2] = {uint32_t(dataUnits) & HeapSizeMask, 0};
  std::memcpy(unit, words, 8);
}

// Function table: 16-byte entries (four int32 words) at the start of the code
// area. Word 0 is the kind (a function's negative NameKey, or one of the
// kinds below), word 2 the code offset or, for a variable, its heap block
// index. engine/vm/functable.h gives every word's meaning.
enum FunctionEntryKind : int32_t {
  FunctionEntryLibrary = 0,
  FunctionEntryVariable = 1,
  FunctionEntryClassRelation = 2,
};
// Word 3 of a library entry that holds the functions of one function file.
constexpr int32_t LibraryKindFunctionFile = 1;
constexpr int FunctionEntryUnits = 8;
inline int32_t* functionEntry(EngineContext* ctx, int index) {
  return reinterpret_cast<int32_t*>(ctx->codeBase + index * FunctionEntryUnits);
}
