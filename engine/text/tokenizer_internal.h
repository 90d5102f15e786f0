// The tokenizer's block layout: the header and the list entries after it,
// read and written with memcpy so that the block needs no alignment.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/text/tokenizer.h"

namespace tokenizer {

// An entry: int32 text length, int32 offset of the next entry, int32
// value, then the text and a NUL.
constexpr int EntryHeaderBytes = 12;

inline TokenizerHeader loadHeader(const void* block) {
  TokenizerHeader h;
  std::memcpy(&h, block, sizeof h);
  return h;
}

inline void storeHeader(void* block, const TokenizerHeader& h) { std::memcpy(block, &h, sizeof h); }

inline int32_t loadWord(const void* block, int32_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(block) + offset, 4);
  return v;
}

inline void storeWord(void* block, int32_t offset, int32_t v) {
  std::memcpy(static_cast<char*>(block) + offset, &v, 4);
}

// A list entry as the scanner reads it.
struct Entry {
  const char* text;
  int32_t length;
  int32_t value;
  int32_t next;
};

inline Entry loadEntry(const void* block, int32_t offset) {
  return Entry{static_cast<const char*>(block) + offset + EntryHeaderBytes, loadWord(block, offset),
               loadWord(block, offset + 8), loadWord(block, offset + 4)};
}

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace tokenizer
