// Containers: lists, structs, cell arrays, struct arrays, value sequences and
// objects. A container's data is a run of element records, each a 16-byte
// header (the element's descriptor and its field key) followed by the
// element's data exactly as it lies on the value stack. Cell arrays and struct
// arrays start with a dimension element: an int32 array block holding their
// dimensions (and, for struct arrays, the field count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/context.h"
#include "engine/core/names.h"

// info word of a container; objects carry the negative key of their class.
enum ContainerKind : int32_t {
  ContainerKindList = 0,
  ContainerKindStruct = 1,
  ContainerKindCell = 2,
  ContainerKindStructArray = 3,
  ContainerKindValueSequence = 4,
};

// Stored in values that are packed and saved: exact 32-bit layout.
struct ContainerElementHeader {
  int32_t flags;
  int32_t cellCount;
  int32_t info;
  NameKey key;  // field name; 0 for unnamed elements
};
static_assert(sizeof(ContainerElementHeader) == 16);
static_assert(offsetof(ContainerElementHeader, flags) == 0);
static_assert(offsetof(ContainerElementHeader, cellCount) == 4);
static_assert(offsetof(ContainerElementHeader, info) == 8);
static_assert(offsetof(ContainerElementHeader, key) == 12);

constexpr int ContainerHeaderCells = 2;

// An element record's header, read and written by value: records lie on any
// cell of a block, never through a cast pointer.
inline ContainerElementHeader loadElementHeader(const void* rec) {
  ContainerElementHeader h;
  std::memcpy(&h, rec, sizeof h);
  return h;
}
inline void storeElementHeader(void* rec, const ContainerElementHeader& h) {
  std::memcpy(rec, &h, sizeof h);
}
// Cells of the whole element record at rec: header and data.
inline int32_t elementRecordCells(const void* rec) {
  return ContainerHeaderCells + loadElementHeader(rec).cellCount;
}
// Longest field name a struct may carry.
constexpr int FieldNameLimit = 32;

int buildListOrStruct(EngineContext* ctx, int n, bool append, const char* fieldName,
                      int nameLength);
int appendElementWithKey(EngineContext* ctx, NameKey key);

int getContainerElements(EngineContext* ctx, int position, int* recordCount,
                         ContainerElementHeader** first);
int measureContainerData(EngineContext* ctx, const int32_t* descriptor, const void* data, char kind,
                         int* d, int32_t* dims, int* count, int* fieldCount,
                         ContainerElementHeader** first);
int getContainerShape(EngineContext* ctx, int position, char kind, int* d, int32_t* dims,
                      int* count, int* fieldCount, ContainerElementHeader** first);
int getCellShape(EngineContext* ctx, int position, int* d, int32_t* dims, int* count,
                 ContainerElementHeader** first);

int pushCellArray(EngineContext* ctx, int d, const int32_t* dims);
int setContainerDimensions(EngineContext* ctx, int d, const int32_t* dims);
int reshapeValue(EngineContext* ctx, int d, const int32_t* dims);
int convertStructListToStructArray(EngineContext* ctx);

bool isListOrCell(EngineContext* ctx, int position);
// Whether a descriptor (flags, info) is a list, struct, cell array or struct
// array: the containers that indices and fields reach into.
bool isIndexableContainer(int32_t flags, int32_t info);
bool isStructOrStructArray(EngineContext* ctx, int position);
bool isObjectValue(EngineContext* ctx, int position);

int pushContainerElement(EngineContext* ctx, int position, int n);
// Pushes a copy of the value of the element record at rec.
int pushElementRecord(EngineContext* ctx, const uint64_t* rec);
// The same, for walks in element order over lists and cell arrays on the
// data stack: the record is found from the cursor left by the last such
// push into the same container when that one is not past it.
int pushContainerElementResumed(EngineContext* ctx, int position, int n);
// The records of the list at position, for a list that only grows at its
// end while it stays at its data cell (map's lists of results): the count
// goes on from the one taken last time there, so a loop of appends and
// counts stays linear. Other containers are counted whole.
int countGrowingListRecords(EngineContext* ctx, int position, int* count);
// Replaces the list on top, whose records are b sequences taken in turn
// (record r belongs to sequence r mod b), by b lists, the first sequence's
// on top. Each record is copied once and the list goes in one move, so it
// is linear whatever b is. 3 or 1 (nothing changed) without room for a
// copy of the list; 45 for a value that is not a list or a damaged one.
int splitInterleavedList(EngineContext* ctx, int b);
// Forgets the cursors of containers at data cell `cell` and above: values
// there may have been replaced since.
void forgetStackCursorsFrom(EngineContext* ctx, int32_t cell);
int pushStructField(EngineContext* ctx, int position, const char* name, int nameLength);
int pushStructArrayField(EngineContext* ctx, int position, int n, const char* name, int nameLength);
int explodeContainer(EngineContext* ctx, int* count);
int getStructFieldName(EngineContext* ctx, int position, int n, const char** name, int* nameLength);
int getInlineFunctionParts(EngineContext* ctx, int position, const uint16_t** unit,
                           const char** text, int* textLength, const void** captured);
// The same parts of an inline-function block's data of `bytes` bytes that
// lies anywhere (a variable's heap block).
int getInlineFunctionPartsAt(const void* data, int64_t bytes, const uint16_t** unit,
                             const char** text, int* textLength, const void** captured);
