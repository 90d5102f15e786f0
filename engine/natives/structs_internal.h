// Helpers of the struct natives: walking element records and reading field
// names given as text.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/containers.h"
#include "engine/core/context.h"

inline ContainerElementHeader loadRecordHeader(const uint64_t* rec) {
  ContainerElementHeader h;
  std::memcpy(&h, rec, sizeof h);
  return h;
}

inline void storeRecordKey(uint64_t* rec, NameKey key) {
  std::memcpy(reinterpret_cast<uint8_t*>(rec) + offsetof(ContainerElementHeader, key), &key,
              sizeof key);
}

// Cells of the record at rec (header included).
inline int64_t recordCells(const uint64_t* rec) {
  return ContainerHeaderCells + int64_t(loadRecordHeader(rec).cellCount);
}

// Reads the field name at a stack position (a string or a named-argument
// marker) and interns it: 211 for "", 212 beyond 32 bytes, 45 for other
// values.
int internFieldNameAt(EngineContext* ctx, int position, NameKey* key);
// Looks the name at a stack position up without interning; *key is 0 when
// the name was never interned.
int lookupFieldNameAt(EngineContext* ctx, int position, NameKey* key);
