// Giving a struct or struct array a prescribed list of fields. The new value
// is written in the free data stack above the top and then moved over the
// old one, so a failure (no room) leaves the value as it was.
#include "engine/core/containers.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/natives/concat_records.h"

namespace {

// The record among the f records at fields that carries key, or null.
const uint64_t* findFieldRecord(const uint64_t* fields, int f, NameKey key) {
  for (int i = 0; i < f; i++, fields += recordCells(fields))
    if (loadRecordHeader(fields).key == key) return fields;
  return nullptr;
}

bool hasExactFields(const uint64_t* fields, int f, const NameKey* keys, int m) {
  if (f != m) return false;
  for (int i = 0; i < m; i++, fields += recordCells(fields))
    if (loadRecordHeader(fields).key != keys[i]) return false;
  return true;
}

// Cells of the conformed elements (the dimension element not counted).
int64_t conformedCells(const uint64_t* first, int count, int f, const NameKey* keys, int m) {
  int64_t cells = 0;
  for (int e = 0; e < count; e++) {
    for (int i = 0; i < m; i++) {
      const uint64_t* rec = findFieldRecord(first, f, keys[i]);
      cells += rec ? recordCells(rec) : ContainerHeaderCells;
    }
    first = skipRecordsForward(first, f);
  }
  return cells;
}

// Writes the conformed elements at out; a missing field is [] (descriptor
// 0, 0, 0) under its name.
void writeConformed(uint64_t* out, const uint64_t* first, int count, int f, const NameKey* keys,
                    int m) {
  for (int e = 0; e < count; e++) {
    for (int i = 0; i < m; i++) {
      const uint64_t* rec = findFieldRecord(first, f, keys[i]);
      if (rec) {
        std::memcpy(out, rec, size_t(recordCells(rec)) * 8);
        out += recordCells(rec);
      } else {
        storeRecordHeader(out, {0, 0, 0, keys[i]});
        out += ContainerHeaderCells;
      }
    }
    first = skipRecordsForward(first, f);
  }
}

}  // namespace

int conformStructFields(EngineContext* ctx, const NameKey* keys, int m) {
  int count, f;
  ContainerElementHeader* firstHeader;
  int st = getContainerShape(ctx, 0, 's', nullptr, nullptr, &count, &f, &firstHeader);
  if (st) return st;
  if (m < 0) return ErrorIllegal;
  const uint64_t* first = reinterpret_cast<const uint64_t*>(firstHeader);
  if (count == 0 ? f == m : hasExactFields(first, f, keys, m)) return StatusOk;

  int32_t* desc = descriptorAt(ctx, 0);
  uint64_t* data = dataAt(ctx, 0);
  // A struct array keeps its dimension element, with the new field count.
  const int32_t dimCells = int32_t(first - data);
  const int64_t cells = dimCells + conformedCells(first, count, f, keys, m);
  if (cells > INT32_MAX || !hasDataRoom(ctx, cells)) return ErrorDataOverflow;
  uint64_t* out = ctx->dataBase + ctx->dataUsed;
  if (dimCells > 0) {
    std::memcpy(out, data, size_t(dimCells) * 8);
    uint8_t* block = reinterpret_cast<uint8_t*>(out + ContainerHeaderCells);
    const int32_t values = blockWord(block, 3);
    setBlockWord(block, 4 + values - 1, m);
  }
  writeConformed(out + dimCells, first, count, f, keys, m);
  std::memmove(data, out, size_t(cells) * 8);
  ctx->dataUsed += int32_t(cells) - desc[1];
  desc[1] = int32_t(cells);
  return StatusOk;
}
