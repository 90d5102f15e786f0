// Containers on the value stack. Records are built and taken apart in place:
// wrapping values moves their data up by two cells each, exploding moves it
// down again; fields are found by comparing keys, never names.
#include "engine/core/containers.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"

namespace {

// ---- records ----

ContainerElementHeader loadHeader(const uint64_t* record) {
  ContainerElementHeader h;
  std::memcpy(&h, record, sizeof h);
  return h;
}

void storeHeader(uint64_t* record, int32_t flags, int32_t cells, int32_t info, NameKey key) {
  const ContainerElementHeader h = {flags, cells, info, key};
  std::memcpy(record, &h, sizeof h);
}

void moveCells(uint64_t* to, const uint64_t* from, int64_t cells) {
  if (cells > 0 && to != from) std::memmove(to, from, size_t(cells) * 8);
}

// The record after rec, or null when rec's size runs past end (a damaged
// container is never walked beyond its own data).
uint64_t* nextRecord(uint64_t* rec, const uint64_t* end) {
  if (end - rec < ContainerHeaderCells) return nullptr;
  int32_t cells = loadHeader(rec).cellCount;
  if (cells < 0 || cells > end - rec - ContainerHeaderCells) return nullptr;
  return rec + ContainerHeaderCells + cells;
}

// Skips k records; null when fewer than k records follow or one is damaged.
uint64_t* skipRecords(uint64_t* rec, const uint64_t* end, int64_t k) {
  for (int64_t i = 0; i < k && rec; i++) rec = rec < end ? nextRecord(rec, end) : nullptr;
  if (k > 0) containerRecordSteps += k;
  return rec;
}

// Number of records from rec to end; -1 when the run is damaged.
int32_t countRecords(uint64_t* rec, const uint64_t* end) {
  int32_t n = 0;
  while (rec && rec < end) {
    rec = nextRecord(rec, end);
    n++;
  }
  containerRecordSteps += n;
  return rec ? n : -1;
}

// ---- dimension element ----

int32_t dimElementCells(int m) { return 4 + (m + 1) / 2; }

// Writes a dimension element of the m values at rec.
void writeDimElement(uint64_t* rec, int m, const int32_t* values) {
  storeHeader(rec, ValueFlagTypedBlock, dimElementCells(m) - ContainerHeaderCells,
              BlockKindNumericArray, 0);
  int32_t words[4 + MaxArrayDims + 2] = {ElementCodeInt32, 2, 1, m};
  for (int i = 0; i < m; i++) words[4 + i] = values[i];
  if (m % 2) words[4 + m] = 0;
  std::memcpy(rec + ContainerHeaderCells, words, size_t(4 + m + m % 2) * 4);
}

int32_t dimValue(const uint64_t* rec, int i) {
  return loadInt32(reinterpret_cast<const uint8_t*>(rec) + 32 + 4 * i);
}

// ---- the container at a stack position ----

struct Container {
  int32_t* desc;   // its descriptor words
  uint64_t* data;  // first record
  uint64_t* end;   // past its last cell
  int32_t kind;
  uint64_t* elements;  // first record after any dimension element
  int m;               // values of the dimension element (0 without one)
};

bool hasDimElement(int32_t kind) {
  return kind == ContainerKindCell || kind == ContainerKindStructArray;
}

// Reads the dimension element of a cell or struct array; false when the
// first record is not a well-formed one.
bool readDimElement(Container* c) {
  uint64_t* rec = c->data;
  uint64_t* after = rec < c->end ? nextRecord(rec, c->end) : nullptr;
  if (!after) return false;
  ContainerElementHeader h = loadHeader(rec);
  if (h.flags != ValueFlagTypedBlock || h.info != BlockKindNumericArray || h.cellCount < 2)
    return false;
  const uint8_t* block = reinterpret_cast<const uint8_t*>(rec + ContainerHeaderCells);
  int m = loadInt32(block + 12);
  int minimum = c->kind == ContainerKindStructArray ? 1 : 0;
  if (loadInt32(block) != ElementCodeInt32 || loadInt32(block + 4) != 2 ||
      loadInt32(block + 8) != 1 || m < minimum || m > MaxArrayDims + minimum ||
      h.cellCount != dimElementCells(m) - ContainerHeaderCells)
    return false;
  c->m = m;
  c->elements = after;
  return true;
}

// Describes a container given its descriptor and data; 45 for other values
// and for damaged dimension elements.
int viewContainer(const int32_t* desc, const void* data, Container* c) {
  if (!(desc[0] & ValueFlagContainer) || desc[1] < 0) return ErrorWrongTypeInternal;
  c->desc = const_cast<int32_t*>(desc);
  c->data = static_cast<uint64_t*>(const_cast<void*>(data));
  c->end = c->data + desc[1];
  c->kind = desc[2];
  c->elements = c->data;
  c->m = 0;
  if (hasDimElement(c->kind) && !readDimElement(c)) return ErrorWrongTypeInternal;
  return StatusOk;
}

bool validPosition(EngineContext* ctx, int position) {
  return position >= 0 && int64_t(3) * (position + 1) <= ctx->descTop;
}

int containerAt(EngineContext* ctx, int position, Container* c) {
  if (!validPosition(ctx, position)) return ErrorWrongTypeInternal;
  return viewContainer(descriptorAt(ctx, position), dataAt(ctx, position), c);
}

// Field count of a struct array (the last dimension-element value).
int32_t structArrayFields(const Container& c) { return dimValue(c.data, c.m - 1); }

// Element count of a cell or struct array; -1 when the records are damaged.
// A struct array without fields has no records to count, so its dimensions
// give the count.
int64_t dimElementCount(const Container& c) {
  if (c.kind == ContainerKindStructArray && structArrayFields(c) <= 0) {
    int64_t product = 1;
    for (int i = 0; i < c.m - 1; i++) {
      int32_t v = dimValue(c.data, i);
      if (v < 1) return 0;
      product *= v;
      if (product > INT32_MAX) return -1;
    }
    return product;
  }
  int32_t records = countRecords(c.elements, c.end);
  if (records < 0) return -1;
  if (c.kind == ContainerKindCell) return records;
  return records / structArrayFields(c);
}

// Element record range [*from, *to) of element n (from 1) of a struct array.
bool structArrayElement(const Container& c, int64_t n, uint64_t** from, uint64_t** to) {
  int32_t fields = structArrayFields(c);
  if (fields <= 0) {
    int64_t count = dimElementCount(c);
    *from = *to = c.elements;
    return n >= 1 && n <= count;
  }
  if (n < 1) return false;
  *from = skipRecords(c.elements, c.end, (n - 1) * fields);
  *to = *from ? skipRecords(*from, c.end, fields) : nullptr;
  return *to != nullptr;
}

// The first record among [from, to) carrying key, or null.
uint64_t* findField(uint64_t* from, const uint64_t* to, NameKey key) {
  for (uint64_t* rec = from; rec < to;) {
    uint64_t* next = nextRecord(rec, to);
    if (!next) return nullptr;
    if (loadHeader(rec).key == key) return rec;
    rec = next;
  }
  return nullptr;
}

// Record index (from 0) of a run, or null when it is absent or damaged.
uint64_t* recordAt(uint64_t* first, const uint64_t* end, int64_t index) {
  uint64_t* rec = skipRecords(first, end, index);
  return rec && rec < end && nextRecord(rec, end) ? rec : nullptr;
}

// ---- pushes of copies ----

// Pushes a copy of cells data with the given descriptor (room as for the
// element pushes: the last descriptor word may be taken, exact fill allowed).
int pushCopy(EngineContext* ctx, int32_t flags, int32_t cells, int32_t info, const uint64_t* from) {
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + cells) return ErrorDataOverflow;
  moveCells(ctx->dataBase + ctx->dataUsed, from, cells);
  commitPush(ctx, flags, cells, info);
  return StatusOk;
}

int pushRecord(EngineContext* ctx, const uint64_t* rec) {
  ContainerElementHeader h = loadHeader(rec);
  return pushCopy(ctx, h.flags, h.cellCount, h.info, rec + ContainerHeaderCells);
}

// ---- building ----

// Wraps the top n values into records carrying key, in place: each value's
// data moves up by two cells per record below and including its own. The n
// descriptors are removed; returns the records' size. Room was checked.
int32_t wrapTopValues(EngineContext* ctx, int n, NameKey key) {
  int32_t end = ctx->dataUsed;
  int32_t shift = 2 * n;
  for (int k = 0; k < n; k++, shift -= 2) {
    const int32_t* d = descriptorAt(ctx, k);
    uint64_t* from = ctx->dataBase + (end - d[1]);
    moveCells(from + shift, from, d[1]);
    storeHeader(from + shift - 2, d[0], d[1], d[2], key);
    end -= d[1];
  }
  int32_t size = ctx->dataUsed + 2 * n - end;
  ctx->descTop -= 3 * n;
  ctx->dataUsed = end;
  return size;
}

// Moves the top n values into the container below them as records with key.
// The key is known before anything moves, so a failure leaves the stack as
// it was, except that values offered to a non-container are dropped (107).
int appendRecords(EngineContext* ctx, int n, NameKey key) {
  if (n < 0 || int64_t(3) * (n + 1) > ctx->descTop) return ErrorBadArgument;
  if (!(valueFlags(ctx, n) & ValueFlagContainer)) {
    popValues(ctx, n);
    return ErrorBadArgument;
  }
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + 2 * int64_t(n)) return ErrorDataOverflow;
  int32_t size = wrapTopValues(ctx, n, key);
  descriptorAt(ctx, 0)[1] += size;
  ctx->dataUsed += size;
  return StatusOk;
}

// Key of a field name: 0 for no name, else the interned name.
int fieldKey(EngineContext* ctx, const char* fieldName, int nameLength, NameKey* key) {
  *key = 0;
  if (!fieldName || nameLength <= 0) return StatusOk;
  return internName(ctx, fieldName, nameLength, FieldNameLimit, key);
}

}  // namespace

int buildListOrStruct(EngineContext* ctx, int n, bool append, const char* fieldName,
                      int nameLength) {
  int32_t kind = fieldName ? ContainerKindStruct : ContainerKindList;
  if (n == 0) {
    if (append) return StatusOk;
    if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
    commitPush(ctx, ValueFlagContainer, 0, kind);
    return StatusOk;
  }
  if (n < 0 || int64_t(3) * n > ctx->descTop) return ErrorBadArgument;
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + 2 * int64_t(n)) return ErrorDataOverflow;
  NameKey key;
  int st = fieldKey(ctx, fieldName, nameLength, &key);
  if (st) return st;
  if (append) return appendRecords(ctx, n, key);
  int32_t size = wrapTopValues(ctx, n, key);
  commitPush(ctx, ValueFlagContainer, size, kind);
  return StatusOk;
}

int appendElementWithKey(EngineContext* ctx, NameKey key) { return appendRecords(ctx, 1, key); }

int getContainerElements(EngineContext* ctx, int position, int* recordCount,
                         ContainerElementHeader** first) {
  if (!validPosition(ctx, position)) return ErrorWrongTypeInternal;
  const int32_t* d = descriptorAt(ctx, position);
  if (!(d[0] & ValueFlagContainer) || d[1] < 0) return ErrorWrongTypeInternal;
  uint64_t* data = dataAt(ctx, position);
  int32_t records = countRecords(data, data + d[1]);
  if (records < 0) return ErrorWrongTypeInternal;
  if (recordCount) *recordCount = records;
  if (first) *first = reinterpret_cast<ContainerElementHeader*>(data);
  return StatusOk;
}

int measureContainerData(EngineContext*, const int32_t* descriptor, const void* data, char kind,
                         int* d, int32_t* dims, int* count, int* fieldCount,
                         ContainerElementHeader** first) {
  Container c;
  int st = viewContainer(descriptor, data, &c);
  if (st) return st;
  bool listLike = c.kind == ContainerKindList || c.kind == ContainerKindCell;
  bool structLike = c.kind == ContainerKindStruct || c.kind == ContainerKindStructArray;
  if (!(kind == 'c' && listLike) && !(kind == 's' && structLike) &&
      !(kind == '?' && (listLike || structLike)))
    return ErrorWrongTypeInternal;

  int32_t shape[MaxArrayDims] = {};
  int rank = 1;
  int64_t n = 0;
  int32_t fields = -1;
  if (c.kind == ContainerKindList || c.kind == ContainerKindStruct) {
    if (dims || count || fieldCount) n = countRecords(c.elements, c.end);
    if (n < 0) return ErrorWrongTypeInternal;
    if (c.kind == ContainerKindStruct) {
      // A struct without fields is the struct array of no elements: what
      // selecting or deleting every element leaves.
      fields = int32_t(n);
      n = n ? 1 : 0;
    }
    shape[0] = n ? 1 : 0;
    shape[1] = int32_t(n);
  } else {
    rank = c.kind == ContainerKindStructArray ? c.m - 1 : c.m;
    for (int i = 0; i < rank; i++) shape[i] = dimValue(c.data, i);
    if (c.kind == ContainerKindStructArray) fields = structArrayFields(c);
    // Counting walks every record: only when the count is asked for.
    if (count) n = dimElementCount(c);
    if (n < 0) return ErrorWrongTypeInternal;
  }
  if (d) *d = rank;
  // A list or struct reports one dimension but fills in both values.
  if (dims) std::memcpy(dims, shape, size_t(rank < 2 ? 2 : rank) * 4);
  if (count) *count = int(n);
  if (fieldCount) *fieldCount = fields;
  if (first) *first = reinterpret_cast<ContainerElementHeader*>(c.elements);
  return StatusOk;
}

int getContainerShape(EngineContext* ctx, int position, char kind, int* d, int32_t* dims,
                      int* count, int* fieldCount, ContainerElementHeader** first) {
  if (!validPosition(ctx, position)) return ErrorWrongTypeInternal;
  return measureContainerData(ctx, descriptorAt(ctx, position), dataAt(ctx, position), kind, d,
                              dims, count, fieldCount, first);
}

int getCellShape(EngineContext* ctx, int position, int* d, int32_t* dims, int* count,
                 ContainerElementHeader** first) {
  return getContainerShape(ctx, position, 'c', d, dims, count, nullptr, first);
}

int pushCellArray(EngineContext* ctx, int d, const int32_t* dims) {
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  if (d < 0) return ErrorArgOutOfRange;
  if (!dims) d = 0;
  while (d > 2 && dims[d - 1] == 1) d--;
  if (d > MaxArrayDims) return ErrorArgOutOfRange;
  // One dimension n means n x n.
  int32_t shape[MaxArrayDims] = {0, 0};
  int m = d < 2 ? 2 : d;
  for (int i = 0; i < d; i++) shape[i] = dims[i];
  if (d == 1) shape[1] = shape[0];
  // A product too large for any data stack saturates and fails for room.
  int64_t count = d > 0 ? 1 : 0;
  for (int i = 0; i < m; i++)
    if (shape[i] < 1) count = 0;
  for (int i = 0; i < m && count > 0; i++) {
    count *= shape[i];
    if (count > INT32_MAX) count = INT32_MAX;
  }
  if (count == 0) {
    m = 2;
    shape[0] = shape[1] = 0;
  }
  int64_t cells = dimElementCells(m) + 2 * count;
  if (ctx->dataCapacity < ctx->dataUsed + cells) return ErrorDataOverflow;
  uint64_t* p = ctx->dataBase + ctx->dataUsed;
  writeDimElement(p, m, shape);
  p += dimElementCells(m);
  for (int64_t i = 0; i < count; i++) storeHeader(p + 2 * i, 0, 0, 0, 0);
  commitPush(ctx, ValueFlagContainer, int32_t(cells), ContainerKindCell);
  return StatusOk;
}

namespace {

// Replaces the dimension element of the top container (or inserts one when
// the container has none) by one of m values; exact fill allowed.
int replaceDimElement(EngineContext* ctx, Container* c, int m, const int32_t* values) {
  int32_t oldCells = int32_t(c->elements - c->data);
  int32_t growth = dimElementCells(m) - oldCells;
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + growth) return ErrorDataOverflow;
  moveCells(c->elements + growth, c->elements, c->end - c->elements);
  writeDimElement(c->data, m, values);
  c->desc[1] += growth;
  ctx->dataUsed += growth;
  return StatusOk;
}

// Removes the dimension element of the top container.
void removeDimElement(EngineContext* ctx, Container* c) {
  int32_t cells = int32_t(c->elements - c->data);
  moveCells(c->data, c->elements, c->end - c->elements);
  c->desc[1] -= cells;
  ctx->dataUsed -= cells;
}

}  // namespace

int setContainerDimensions(EngineContext* ctx, int d, const int32_t* dims) {
  if (d > MaxArrayDims || (dims && d < 0)) return ErrorArgOutOfRange;
  Container c;
  int st = containerAt(ctx, 0, &c);
  if (st) return st;
  if (c.kind < ContainerKindList || c.kind > ContainerKindStructArray)
    return ErrorWrongTypeInternal;
  bool structLike = c.kind == ContainerKindStruct || c.kind == ContainerKindStructArray;
  if (!dims) {
    if (c.kind == ContainerKindCell) {
      removeDimElement(ctx, &c);
      c.desc[2] = ContainerKindList;
    } else if (c.kind == ContainerKindStructArray) {
      // Only a single element can become a plain struct again.
      if (dimElementCount(c) != 1) return ErrorBadSize;
      removeDimElement(ctx, &c);
      c.desc[2] = ContainerKindStruct;
    }
    return StatusOk;
  }
  int32_t values[MaxArrayDims + 1];
  for (int i = 0; i < d; i++) values[i] = dims[i] < 0 ? 0 : dims[i];
  if (structLike) {
    int32_t fields =
        c.kind == ContainerKindStruct ? countRecords(c.elements, c.end) : structArrayFields(c);
    if (fields < 0) return ErrorWrongTypeInternal;
    values[d] = fields;
  }
  st = replaceDimElement(ctx, &c, d + (structLike ? 1 : 0), values);
  if (st) return st;
  if (c.kind == ContainerKindList) c.desc[2] = ContainerKindCell;
  if (c.kind == ContainerKindStruct) c.desc[2] = ContainerKindStructArray;
  return StatusOk;
}

namespace {

// Product of d dimensions; -1 when one is negative or it passes int32.
int64_t dimsProduct(int d, const int32_t* dims) {
  int64_t product = 1;
  for (int i = 0; i < d; i++) {
    if (dims[i] < 0) return -1;
    product *= dims[i];
    if (product > INT32_MAX) return -1;
  }
  return product;
}

// The stored form of a shape for count elements: null dims mean a column,
// no trailing ones beyond the second, at least two dimensions, and an empty
// value is 0 x 0. 21 when the dimensions do not hold exactly count elements.
int normaliseShape(int count, int* d, const int32_t* dims, int32_t* shape) {
  shape[0] = count;
  shape[1] = 1;
  if (!dims) {
    *d = 2;
  } else {
    if (dimsProduct(*d, dims) != count) return ErrorBadSize;
    for (int i = 0; i < *d; i++) shape[i] = dims[i];
  }
  while (*d > 2 && shape[*d - 1] == 1) --*d;
  if (*d < 2) {
    if (*d == 0) shape[0] = 1;
    shape[1] = 1;
    *d = 2;
  }
  if (count == 0) {
    *d = 2;
    shape[0] = shape[1] = 0;
  }
  return StatusOk;
}

// A container keeps its records: the new dimensions must hold exactly its
// elements, or the value would claim elements it does not have.
int reshapeContainer(EngineContext* ctx, int d, const int32_t* dims) {
  Container c;
  int count;
  if (!dims || d < 0 || d > MaxArrayDims || containerAt(ctx, 0, &c) ||
      getContainerShape(ctx, 0, '?', nullptr, nullptr, &count, nullptr, nullptr))
    return setContainerDimensions(ctx, d, dims);
  int32_t shape[MaxArrayDims];
  int st = normaliseShape(count, &d, dims, shape);
  if (st) return st;
  return setContainerDimensions(ctx, d, shape);
}

// Writes an array header of d dimensions at block; returns its cells.
int32_t writeArrayHeader(uint64_t* block, int32_t code, int d, const int32_t* dims) {
  int32_t words[MaxArrayDims + 3] = {code, d};
  for (int i = 0; i < d; i++) words[2 + i] = dims[i];
  int32_t cells = arrayHeaderCells(d);
  if (d % 2) words[d + 2] = 0;
  std::memcpy(block, words, size_t(cells) * 8);
  return cells;
}

// Moves the elements of the array value on top so that a header of hNew
// cells fits in front of them (hOld cells now); strict room as for a push.
int resizeArrayHeader(EngineContext* ctx, int32_t hOld, int32_t hNew) {
  int32_t* desc = descriptorAt(ctx, 0);
  int32_t growth = hNew - hOld;
  if (growth > 0 && !hasDataRoom(ctx, growth)) return ErrorDataOverflow;
  uint64_t* data = ctx->dataBase + (ctx->dataUsed - desc[1]);
  moveCells(data + hNew, data + hOld, desc[1] - hOld);
  desc[1] += growth;
  ctx->dataUsed += growth;
  return StatusOk;
}

}  // namespace

int reshapeValue(EngineContext* ctx, int d, const int32_t* dims) {
  int st = reshapeContainer(ctx, d, dims);
  if (st != ErrorWrongTypeInternal) return st;
  int oldD, count;
  int32_t oldDims[MaxArrayDims];
  st = getValueSize(ctx, 0, &oldD, oldDims, &count);
  if (st) return st;
  int32_t* desc = descriptorAt(ctx, 0);
  bool plain = isPlainFlags(desc[0]);
  bool array = desc[0] == ValueFlagTypedBlock && desc[2] >= BlockKindNumericArray &&
               desc[2] <= BlockKindLogicalArray;
  if (!plain && !array) return ErrorWrongTypeInternal;
  int32_t shape[MaxArrayDims];
  st = normaliseShape(count, &d, dims, shape);
  if (st) return st;

  uint64_t* data = dataAt(ctx, 0);
  int32_t code = plain ? (desc[0] & ValueFlagComplex ? ElementCodeComplexDouble : ElementCodeDouble)
                       : loadInt32(data);
  int32_t hOld = plain ? 0 : arrayHeaderCells(loadInt32(reinterpret_cast<uint8_t*>(data) + 4));
  bool isDouble = code == ElementCodeDouble || code == ElementCodeComplexDouble;
  if (isDouble && d == 2) {
    // A two-dimensional double array is a plain matrix.
    st = resizeArrayHeader(ctx, hOld, 0);
    if (st) return st;
    desc[0] = count > 0 && code == ElementCodeComplexDouble ? ValueFlagComplex : 0;
    desc[2] = count > 0 ? shape[1] : 0;
    if (count == 0) {
      ctx->dataUsed -= desc[1];
      desc[1] = 0;
    }
    return StatusOk;
  }
  int32_t hNew = arrayHeaderCells(d);
  st = resizeArrayHeader(ctx, hOld, hNew);
  if (st) return st;
  writeArrayHeader(dataAt(ctx, 0), code, d, shape);
  if (plain) {
    desc[0] = ValueFlagTypedBlock;
    desc[2] = BlockKindNumericArray;
  }
  return StatusOk;
}

namespace {

bool isStructRecord(const uint64_t* rec) {
  ContainerElementHeader h = loadHeader(rec);
  return (h.flags & ValueFlagContainer) && h.info == ContainerKindStruct;
}

// Replaces the top value by the value of record rec (inside its data).
void replaceTopByRecord(EngineContext* ctx, const uint64_t* rec) {
  int32_t* desc = descriptorAt(ctx, 0);
  uint64_t* data = ctx->dataBase + (ctx->dataUsed - desc[1]);
  ContainerElementHeader h = loadHeader(rec);
  moveCells(data, rec + ContainerHeaderCells, h.cellCount);
  ctx->dataUsed += h.cellCount - desc[1];
  desc[0] = h.flags;
  desc[1] = h.cellCount;
  desc[2] = h.info;
}

}  // namespace

// Joins the structs of the top list or cell array into an n x 1 struct array
// by the vertical concatenation: the fields are the union of all fields (the
// last struct's first), a missing field is []. One struct stays a struct;
// none, or no field at all, gives an empty struct. The concatenation runs on
// a copy of the list and everything it pushed is discarded on failure, so a
// failure leaves the stack as it was.
int convertStructListToStructArray(EngineContext* ctx) {
  Container c;
  int st = containerAt(ctx, 0, &c);
  if (st) return st;
  if (c.kind != ContainerKindList && c.kind != ContainerKindCell) return ErrorWrongTypeInternal;
  int32_t n = countRecords(c.elements, c.end);
  if (n < 0) return ErrorWrongTypeInternal;
  int64_t totalFields = 0;
  for (uint64_t* s = c.elements; s < c.end; s = nextRecord(s, c.end)) {
    if (!isStructRecord(s)) return ErrorWrongTypeInternal;
    uint64_t* fields = s + ContainerHeaderCells;
    int32_t f = countRecords(fields, fields + loadHeader(s).cellCount);
    if (f < 0) return ErrorWrongTypeInternal;
    totalFields += f;
  }
  if (n == 1) {
    replaceTopByRecord(ctx, c.elements);
    return StatusOk;
  }
  if (n == 0 || totalFields == 0) {
    ctx->dataUsed -= c.desc[1];
    c.desc[1] = 0;
    c.desc[2] = ContainerKindStruct;
    return StatusOk;
  }
  const int32_t descTop = ctx->descTop;
  const int32_t dataUsed = ctx->dataUsed;
  int count = 0;
  st = copyValuesToTop(ctx, 0, 1);
  if (!st) st = explodeContainer(ctx, &count);
  if (!st) st = concatenateValues(ctx, count, 1);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

namespace {

bool containerKindAt(EngineContext* ctx, int position, int32_t* kind) {
  if (!validPosition(ctx, position)) return false;
  const int32_t* d = descriptorAt(ctx, position);
  if (!(d[0] & ValueFlagContainer)) return false;
  *kind = d[2];
  return true;
}

}  // namespace

bool isIndexableContainer(int32_t flags, int32_t info) {
  return flags == ValueFlagContainer && info >= ContainerKindList &&
         info <= ContainerKindStructArray;
}

bool isListOrCell(EngineContext* ctx, int position) {
  int32_t kind;
  return containerKindAt(ctx, position, &kind) &&
         (kind == ContainerKindList || kind == ContainerKindCell);
}

bool isStructOrStructArray(EngineContext* ctx, int position) {
  int32_t kind;
  return containerKindAt(ctx, position, &kind) &&
         (kind == ContainerKindStruct || kind == ContainerKindStructArray);
}

bool isObjectValue(EngineContext* ctx, int position) {
  int32_t kind;
  return containerKindAt(ctx, position, &kind) &&
         (kind < ContainerKindList || kind > ContainerKindValueSequence);
}

int pushContainerElement(EngineContext* ctx, int position, int n) {
  Container c;
  int st = containerAt(ctx, position, &c);
  if (st) return st;
  if (n < 1) return ErrorIndexOutOfRange;
  switch (c.kind) {
    case ContainerKindStruct:
      if (n != 1) return ErrorIndexOutOfRange;
      return pushCopy(ctx, c.desc[0], c.desc[1], c.desc[2], c.data);
    case ContainerKindList:
    case ContainerKindCell: {
      uint64_t* rec = recordAt(c.elements, c.end, n - 1);
      if (!rec) return ErrorIndexOutOfRange;
      return pushRecord(ctx, rec);
    }
    case ContainerKindStructArray: {
      uint64_t *from, *to;
      if (!structArrayElement(c, n, &from, &to)) return ErrorIndexOutOfRange;
      return pushCopy(ctx, ValueFlagContainer, int32_t(to - from), ContainerKindStruct, from);
    }
    default:
      return ErrorWrongTypeInternal;
  }
}

int pushElementRecord(EngineContext* ctx, const uint64_t* rec) { return pushRecord(ctx, rec); }

int pushContainerElementResumed(EngineContext* ctx, int position, int n) {
  Container c;
  int st = containerAt(ctx, position, &c);
  if (st) return st;
  if ((c.kind != ContainerKindList && c.kind != ContainerKindCell) || n < 1)
    return pushContainerElement(ctx, position, n);
  int32_t cell = dataCellIndexAt(ctx, position), cells = c.desc[1];
  StackRecordCursor* cursor = nullptr;
  for (StackRecordCursor& k : ctx->stackCursors)
    if (k.cells != 0 && k.cell == cell && k.cells == cells && k.index >= 0 && k.index <= n - 1)
      cursor = &k;
  uint64_t* rec = cursor ? recordAt(c.data + cursor->offset, c.end, n - 1 - cursor->index)
                         : recordAt(c.elements, c.end, n - 1);
  if (!rec) return ErrorIndexOutOfRange;
  if (cursor == nullptr) {
    cursor = &ctx->stackCursors[ctx->nextStackCursor];
    ctx->nextStackCursor = (ctx->nextStackCursor + 1) % StackRecordCursorCount;
  }
  *cursor = StackRecordCursor{cell, cells, n - 1, int32_t(rec - c.data)};
  return pushRecord(ctx, rec);
}

int countGrowingListRecords(EngineContext* ctx, int position, int* count) {
  Container c;
  int st = containerAt(ctx, position, &c);
  if (st) return st;
  if (c.kind != ContainerKindList) {
    return measureContainerData(ctx, c.desc, c.data, '?', nullptr, nullptr, count, nullptr,
                                nullptr);
  }
  const int32_t cell = dataCellIndexAt(ctx, position), cells = c.desc[1];
  // A count cursor has a negative index: -1 - the records in its first
  // `cells` cells (offset), so element pushes never take it for theirs.
  StackRecordCursor* cursor = nullptr;
  for (StackRecordCursor& k : ctx->stackCursors)
    if (k.cells != 0 && k.cell == cell && k.index < 0 && k.offset <= cells) cursor = &k;
  const int32_t known = cursor ? -1 - cursor->index : 0;
  const int32_t more = countRecords(c.data + (cursor ? cursor->offset : 0), c.end);
  if (more < 0) return ErrorWrongTypeInternal;
  if (cursor == nullptr) {
    cursor = &ctx->stackCursors[ctx->nextStackCursor];
    ctx->nextStackCursor = (ctx->nextStackCursor + 1) % StackRecordCursorCount;
  }
  *count = known + more;
  *cursor = StackRecordCursor{cell, cells > 0 ? cells : 1, -1 - *count, cells};
  return StatusOk;
}

int splitInterleavedList(EngineContext* ctx, int b) {
  Container c;
  int st = containerAt(ctx, 0, &c);
  if (st) return st;
  if (c.kind != ContainerKindList || b < 1) return ErrorWrongTypeInternal;
  if (countRecords(c.elements, c.end) < 0) return ErrorWrongTypeInternal;
  if (int64_t(ctx->descTop) + 3 * int64_t(b) >= ctx->descCapacity) return ErrorStackOverflow;
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + c.desc[1]) return ErrorDataOverflow;
  // One pass per sequence, the last one's list deepest; the records are
  // sound (counted above).
  for (int j = b - 1; j >= 0; j--) {
    uint64_t* out = ctx->dataBase + ctx->dataUsed;
    uint64_t* to = out;
    int64_t r = 0;
    for (uint64_t* rec = c.elements; rec < c.end; r++) {
      uint64_t* next = nextRecord(rec, c.end);
      if (r % b == j) {
        moveCells(to, rec, next - rec);
        to += next - rec;
      }
      rec = next;
    }
    containerRecordSteps += r;
    commitPush(ctx, ValueFlagContainer, int32_t(to - out), ContainerKindList);
  }
  dropValuesBelowTop(ctx, b, 1);
  return StatusOk;
}

void forgetStackCursorsFrom(EngineContext* ctx, int32_t cell) {
  for (StackRecordCursor& k : ctx->stackCursors)
    if (k.cell >= cell) k.cells = 0;
}

int pushStructField(EngineContext* ctx, int position, const char* name, int nameLength) {
  Container c;
  int st = containerAt(ctx, position, &c);
  if (st) return st;
  if (c.kind != ContainerKindStruct) return ErrorWrongTypeInternal;
  NameKey key = name ? lookupNameKey(ctx, name, nameLength) : 0;
  uint64_t* rec = key ? findField(c.elements, c.end, key) : nullptr;
  if (!rec) return ErrorUndefinedField;
  return pushRecord(ctx, rec);
}

int pushStructArrayField(EngineContext* ctx, int position, int n, const char* name,
                         int nameLength) {
  Container c;
  int st = containerAt(ctx, position, &c);
  if (st) return st;
  if (c.kind == ContainerKindStruct) {
    if (n != 1) return ErrorIndexOutOfRange;
    return pushStructField(ctx, position, name, nameLength);
  }
  if (c.kind != ContainerKindStructArray) return ErrorWrongTypeInternal;
  NameKey key = name ? lookupNameKey(ctx, name, nameLength) : 0;
  if (!key) return ErrorUndefinedField;
  uint64_t *from, *to;
  if (!structArrayElement(c, n, &from, &to)) return ErrorIndexOutOfRange;
  uint64_t* rec = findField(from, to, key);
  if (!rec) return ErrorUndefinedField;
  return pushRecord(ctx, rec);
}

// The dimension element of a cell or struct array is not one of its elements
// and is left out.
int explodeContainer(EngineContext* ctx, int* count) {
  Container c;
  int st = containerAt(ctx, 0, &c);
  if (st) return st;
  int32_t k = countRecords(c.elements, c.end);
  if (k < 0) return ErrorWrongTypeInternal;
  if (ctx->descTop + 3 * (int64_t(k) - 1) > ctx->descCapacity) return ErrorStackOverflow;
  popValues(ctx, 1);
  uint64_t* out = c.data;
  for (uint64_t* rec = c.elements; rec < c.end;) {
    ContainerElementHeader h = loadHeader(rec);
    uint64_t* next = rec + ContainerHeaderCells + h.cellCount;
    moveCells(out, rec + ContainerHeaderCells, h.cellCount);
    out += h.cellCount;
    commitPush(ctx, h.flags, h.cellCount, h.info);
    rec = next;
  }
  if (count) *count = k;
  return StatusOk;
}

int getStructFieldName(EngineContext* ctx, int position, int n, const char** name,
                       int* nameLength) {
  Container c;
  int st = containerAt(ctx, position, &c);
  if (st) return st;
  if (c.kind == ContainerKindList || c.kind == ContainerKindCell) return ErrorWrongTypeInternal;
  if (n < 1) return ErrorIndexOutOfRange;
  if (c.kind == ContainerKindStructArray && n > structArrayFields(c)) return ErrorIndexOutOfRange;
  uint64_t* rec = recordAt(c.elements, c.end, n - 1);
  if (!rec) return ErrorIndexOutOfRange;
  NameKey key = loadHeader(rec).key;
  const char* bytes = nullptr;
  int length = 0;
  if (key) getNameByKey(ctx, key, &bytes, &length);
  if (name) *name = bytes;
  if (nameLength) *nameLength = length;
  return StatusOk;
}

int getInlineFunctionParts(EngineContext* ctx, int position, const uint16_t** unit,
                           const char** text, int* textLength, const void** captured) {
  int kind, bytes;
  void* data;
  int st = getTypedBlock(ctx, position, &kind, &bytes, &data);
  if (st) return st;
  if (kind != BlockKindInlineFunction) return ErrorWrongTypeInternal;
  return getInlineFunctionPartsAt(data, bytes, unit, text, textLength, captured);
}

int getInlineFunctionPartsAt(const void* data, int64_t bytes, const uint16_t** unit,
                             const char** text, int* textLength, const void** captured) {
  const uint8_t* block = static_cast<const uint8_t*>(data);
  int16_t n, length;
  if (bytes < 2) return ErrorWrongTypeInternal;
  std::memcpy(&n, block, 2);
  if (n < 0 || 4 + 2 * int64_t(n) > bytes) return ErrorWrongTypeInternal;
  std::memcpy(&length, block + 2 + 2 * n, 2);
  if (length < 0 || 4 + 2 * int64_t(n) + length > bytes) return ErrorWrongTypeInternal;
  int64_t capturedAt = (2 * int64_t(n) + length + 11) / 8 * 8;
  if (unit) *unit = reinterpret_cast<const uint16_t*>(block + 2);
  if (text) *text = reinterpret_cast<const char*>(block + 4 + 2 * n);
  if (textLength) *textLength = length;
  if (captured) *captured = capturedAt < bytes ? block + capturedAt : nullptr;
  return StatusOk;
}
