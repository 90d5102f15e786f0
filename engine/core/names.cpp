#include "engine/core/names.h"

#include <bit>
#include <cstring>

#include "engine/core/heap.h"

namespace {

// A pool this large is looked up through a hash index; a smaller one is
// searched entry by entry.
constexpr int32_t IndexedPoolBytes = 16384;
constexpr int32_t MinimumIndexSlots = 4096;

uint8_t* codeEnd(EngineContext* ctx) {
  return reinterpret_cast<uint8_t*>(ctx->codeBase + ctx->codeUnits);
}

uint32_t hashName(const uint8_t* name, int length) {
  return hashNameBytes(reinterpret_cast<const char*>(name), length);
}

// Calls visit(entry) for each entry of the pool, newest first; an entry that
// would pass the pool's end (a damaged pool) ends the walk.
template <typename Visit>
void walkPool(EngineContext* ctx, Visit visit) {
  uint8_t* end = codeEnd(ctx);
  for (uint8_t* entry = end + ctx->namePoolSize; entry < end; entry += *entry + 1) {
    if (end - entry < *entry + 1 || visit(entry)) return;
  }
}

bool entryIs(const uint8_t* entry, const char* name, int length) {
  return *entry == length && std::memcmp(entry + 1, name, size_t(length)) == 0;
}

int32_t* indexSlots(EngineContext* ctx) {
  return reinterpret_cast<int32_t*>(variableBlockData(ctx, ctx->nameIndexBlock));
}

void insertKey(EngineContext* ctx, int32_t* slots, uint32_t mask, NameKey key) {
  const uint8_t* entry = codeEnd(ctx) + key;
  uint32_t h = hashName(entry + 1, *entry);
  while (slots[h & mask] != 0) h++;
  slots[h & mask] = key;
}

// Builds the index anew with room for `entries` names; false (the old index
// kept) when the heap has no room for it.
bool buildIndex(EngineContext* ctx, int32_t entries) {
  uint32_t wanted = uint32_t(entries) * 4u;
  int32_t slotCount =
      int32_t(std::bit_ceil(wanted < MinimumIndexSlots ? MinimumIndexSlots : wanted));
  int32_t block = 0;
  if (allocVariableBlock(ctx, slotCount / 2, &block) != 0) return false;
  dropNameIndex(ctx);
  ctx->nameIndexBlock = block;
  ctx->nameIndexSlots = slotCount;
  int32_t* slots = indexSlots(ctx);
  std::memset(slots, 0, 4 * size_t(slotCount));
  int32_t count = 0;
  walkPool(ctx, [&](const uint8_t* entry) {
    insertKey(ctx, slots, uint32_t(slotCount - 1), NameKey(entry - codeEnd(ctx)));
    count++;
    return false;
  });
  ctx->nameIndexEntries = count;
  return true;
}

// An index with room for one more name, made or enlarged as the pool grows
// past the size that needs one: 0, or 5 (heap overflow, nothing changed)
// when the heap has no room for it, so that the owner grows the block and
// the name is interned again.
int readyIndexForOneMore(EngineContext* ctx) {
  if (-ctx->namePoolSize < IndexedPoolBytes) return 0;
  int32_t entries = ctx->nameIndexEntries;
  if (ctx->nameIndexBlock > 0) {
    if (2 * (int64_t(entries) + 1) <= ctx->nameIndexSlots) return 0;
  } else {
    entries = 0;
    walkPool(ctx, [&](const uint8_t*) { return ++entries, false; });
  }
  if (buildIndex(ctx, entries + 1)) return 0;
  noteShortfall(ctx, ErrorHeapOverflow, 16 * (int64_t(entries) + 1));
  return ErrorHeapOverflow;
}

NameKey findIndexedKey(EngineContext* ctx, const char* name, int length) {
  const int32_t* slots = indexSlots(ctx);
  uint32_t mask = uint32_t(ctx->nameIndexSlots - 1);
  const uint8_t* end = codeEnd(ctx);
  for (uint32_t h = hashName(reinterpret_cast<const uint8_t*>(name), length);; h++) {
    NameKey key = slots[h & mask];
    if (key == 0 || entryIs(end + key, name, length)) return key;
  }
}

}  // namespace

void dropNameIndex(EngineContext* ctx) {
  if (ctx->nameIndexBlock > 0) freeVariableBlock(ctx, ctx->nameIndexBlock);
  forgetNameIndex(ctx);
}

void forgetNameIndex(EngineContext* ctx) {
  ctx->nameIndexBlock = -1;
  ctx->nameIndexSlots = 0;
  ctx->nameIndexEntries = 0;
}

NameKey lookupNameKey(EngineContext* ctx, const char* name, int length) {
  if (length <= 0 || length > 255) return 0;
  if (ctx->nameIndexBlock > 0) return findIndexedKey(ctx, name, length);
  NameKey found = 0;
  walkPool(ctx, [&](const uint8_t* entry) {
    if (entryIs(entry, name, length)) found = NameKey(entry - codeEnd(ctx));
    return found != 0;
  });
  return found;
}

int internName(EngineContext* ctx, const char* name, int length, int maxLength, NameKey* key) {
  if (length <= 0) return ErrorNullName;
  if (length > maxLength) return ErrorNameTooLong;
  NameKey found = lookupNameKey(ctx, name, length);
  if (found == 0) {
    // A length byte holds the entry's size; longer names cannot be stored.
    if (length > 255) return ErrorNameTooLong;
    if (-int64_t(ctx->namePoolSize) + length + 2 > NamePoolLimit) return ErrorNamePoolTooLarge;
    int64_t freeBytes = 2 * int64_t(ctx->codeUnits - ctx->codeUnitsUsed) + ctx->namePoolSize;
    if (freeBytes < length + 1) {
      noteShortfall(ctx, ErrorCodeOverflow, length + 1 - freeBytes);
      return ErrorCodeOverflow;
    }
    // The name may lie in the heap: the index is made before the entry is
    // written, and moves nothing.
    int status = readyIndexForOneMore(ctx);
    if (status != 0) return status;
    ctx->namePoolSize -= length + 1;
    uint8_t* entry = codeEnd(ctx) + ctx->namePoolSize;
    entry[0] = uint8_t(length);
    std::memcpy(entry + 1, name, size_t(length));
    found = ctx->namePoolSize;
    if (ctx->nameIndexBlock > 0) {
      insertKey(ctx, indexSlots(ctx), uint32_t(ctx->nameIndexSlots - 1), found);
      ctx->nameIndexEntries++;
    }
  }
  if (key != nullptr) *key = found;
  return 0;
}

int getNameByKey(EngineContext* ctx, NameKey key, const char** bytes, int* length) {
  // A key read from outside (a damaged packed application) may point
  // anywhere: only an entry inside the pool is read.
  if (key >= 0 || key < ctx->namePoolSize) return ErrorInvalidKey;
  uint8_t* entry = codeEnd(ctx) + key;
  if (int64_t(key) + 1 + *entry > 0) return ErrorInvalidKey;
  if (bytes != nullptr) *bytes = reinterpret_cast<const char*>(entry + 1);
  if (length != nullptr) *length = *entry;
  return 0;
}

NameKey getNthNameKey(EngineContext* ctx, int n) {
  if (n < 0) return 0;
  NameKey found = 0;
  int i = 0;
  walkPool(ctx, [&](const uint8_t* entry) {
    if (i++ == n) found = NameKey(entry - codeEnd(ctx));
    return found != 0;
  });
  return found;
}
