/*
 * Keeps interned names as length-prefixed entries packed against the end of the code area.
 * namePoolSize is zero or negative, so adding it to the end gives the first entry, and lookups
 * walk from there by length bytes. Interning searches first, so equal names share one key, and
 * puts a new entry in front, which leaves existing keys unchanged.
 */
#include "engine/core/names.h"

#include <cstring>

static uint8_t* codeEnd(EngineContext* ctx) {
  return reinterpret_cast<uint8_t*>(ctx->codeBase + ctx->codeUnits);
}

NameKey lookupNameKey(EngineContext* ctx, const char* name, int length) {
  uint8_t* end = codeEnd(ctx);
  uint8_t* entry = end + ctx->namePoolSize;
  while (entry < end) {
    int n = *entry;
    if (n == length && std::memcmp(entry + 1, name, size_t(n)) == 0) return NameKey(entry - end);
    entry += n + 1;
  }
  return 0;
}

int internName(EngineContext* ctx, const char* name, int length, int maxLength, NameKey* key) {
  if (length <= 0) return ErrorNullName;
  if (length > maxLength) return ErrorNameTooLong;
  NameKey found = lookupNameKey(ctx, name, length);
  if (found == 0) {
    // A length byte holds the entry's size; longer names cannot be stored.
    if (length > 255) return ErrorNameTooLong;
    if (-int64_t(ctx->namePoolSize) + length + 2 > NamePoolLimit) return ErrorNamePoolTooLarge;
    // namePoolSize is negative, so adding it subtracts the pool: 100 unused units with a 150-byte
    // pool leave 50 bytes, enough for a 49-character name and its length byte.
    int64_t freeBytes = 2 * int64_t(ctx->codeUnits - ctx->codeUnitsUsed) + ctx->namePoolSize;
    if (freeBytes < length + 1) return ErrorCodeOverflow;
    ctx->namePoolSize -= length + 1;
    uint8_t* entry = codeEnd(ctx) + ctx->namePoolSize;
    entry[0] = uint8_t(length);
    std::memcpy(entry + 1, name, size_t(length));
    found = ctx->namePoolSize;
  }
  if (key != nullptr) *key = found;
  return 0;
}

int getNameByKey(EngineContext* ctx, NameKey key, const char** bytes, int* length) {
  // A key read from outside (a damaged packed application) may point
  // anywhere: only an entry inside the pool is read.
  if (key >= 0 || key < ctx->namePoolSize) return ErrorInvalidKey;
  uint8_t* entry = codeEnd(ctx) + key;
  // The entry must end inside the pool: at key -4 a length of 3 ends exactly at 0 and passes, 4
  // does not.
  if (int64_t(key) + 1 + *entry > 0) return ErrorInvalidKey;
  if (bytes != nullptr) *bytes = reinterpret_cast<const char*>(entry + 1);
  if (length != nullptr) *length = *entry;
  return 0;
}

// Counts from the pool's low end, so 0 is the newest name.
NameKey getNthNameKey(EngineContext* ctx, int n) {
  if (n < 0) return 0;
  uint8_t* end = codeEnd(ctx);
  uint8_t* entry = end + ctx->namePoolSize;
  for (int i = 0; entry < end; i++) {
    if (i == n) return NameKey(entry - end);
    entry += *entry + 1;
  }
  return 0;
}
