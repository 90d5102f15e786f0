// Function-table entries and code built by hand, for tests that move, grow,
// save or restore a context and then read the entries back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/memory.h"

// Writes units code units tag, tag + 1, ... after the used code (at an
// offset aligned to 4, as compiled units are) and returns that offset.
inline int32_t appendCode(EngineContext* ctx, uint16_t tag, int32_t units) {
  int32_t offset = (ctx->codeUnitsUsed + 3) / 4 * 4;
  for (int32_t i = 0; i < units; i++) ctx->codeBase[offset + i] = uint16_t(tag + i);
  ctx->codeUnitsUsed = offset + units;
  return offset;
}

// Sets the four words of entry index, extending the used entries to it.
inline void setFunctionEntry(EngineContext* ctx, int index, int32_t w0, int32_t w1, int32_t w2,
                             int32_t w3) {
  int32_t* e = functionEntry(ctx, index);
  e[0] = w0;
  e[1] = w1;
  e[2] = w2;
  e[3] = w3;
  if (index >= ctx->funcTableEntries) ctx->funcTableEntries = index + 1;
}

// Checks that entry index holds code offset `offset` and that the code there
// still starts as appendCode(ctx, tag, ...) wrote it.
inline void expectEntryCode(EngineContext* ctx, int index, int32_t offset, uint16_t tag) {
  const int32_t at = functionEntry(ctx, index)[2];
  EXPECT_EQ(at, offset) << "entry " << index;
  EXPECT_EQ(ctx->codeBase[at], tag) << "entry " << index;
  EXPECT_EQ(ctx->codeBase[at + 2], tag + 2) << "entry " << index;
}
