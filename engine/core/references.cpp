// Variable references: field selection through a reference or on a struct
// value, field lookup (respecting the class of the running method), the
// value of `end`, and in-place growth of containers inside a variable block.
#include "engine/core/references.h"

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/indexing.h"
#include "engine/vm/interp.h"

namespace {

constexpr int ErrorNonStructVariable = 37;
// Cells from which a struct's field search is worth a noted key.
constexpr int32_t LargeStructCells = 64;

using Head = ContainerElementHeader;

// Kinds outside 0 to ContainerKindValueSequence are taken as class keys, negative ones included,
// and these are compared directly with methodClass in the lookups below.
bool isObjectKind(int32_t kind) { return kind < 0 || kind > ContainerKindValueSequence; }

}  // namespace

// Returns a copy: changes to it reach the stack only through storeReference.
VariableReference loadReference(EngineContext* ctx, int position) {
  VariableReference r;
  std::memcpy(&r, dataAt(ctx, position), sizeof r);
  return r;
}

void storeReference(EngineContext* ctx, int position, const VariableReference& r) {
  std::memcpy(dataAt(ctx, position), &r, sizeof r);
}

// Position must already be valid, since the descriptor is read without a check.
bool isReferenceAt(EngineContext* ctx, int position) {
  const int32_t* d = descriptorAt(ctx, position);
  return d[0] == ValueFlagReference && d[1] == ReferenceCells;
}

// The address holds only while the block stays where it is. Growth can move the variable to
// another block, so take r.block from the slot word again and recompute pointers afterwards.
uint64_t* referencedElement(EngineContext* ctx, const VariableReference& r) {
  return ctx->heapBase + r.block + r.offset;
}

// The slot is kept as a word index and turned into an address on use. The product is formed in 64
// bits so that a large index does not overflow.
int32_t* referenceSlotWord(EngineContext* ctx, const VariableReference& r) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(ctx->descBase) +
                                    4 * int64_t(r.slotWord));
}

// ---- field lookup ----

int findNestedFieldElement(EngineContext*, const uint64_t* elements, int32_t cells,
                           int32_t objectClass, int32_t wantedClass, int32_t* offset,
                           int32_t* partCells) {
  // The object is of the wanted class itself, so its whole element range is the part.
  if (objectClass == wantedClass) {
    *offset = 0;
    *partCells = cells;
    return StatusOk;
  }
  if (objectClass == 0) return ErrorWrongTypeInternal;
  // Depth-first over the leading parent parts (containers whose kind is
  // their own key), with an explicit stack of (cursor, end) pairs.
  constexpr int MaxDepth = 32;
  int32_t cursor[MaxDepth], end[MaxDepth];
  int depth = 0;
  cursor[0] = 0;
  end[0] = cells;
  while (depth >= 0) {
    // This level is used up: go back to the one above, whose cursor already stands past the part
    // just searched.
    if (cursor[depth] >= end[depth]) {
      depth--;
      continue;
    }
    const Head h = loadElementHeader(elements + cursor[depth]);
    // A parent part carries its class both as kind and as key. The test for key 0 keeps an unnamed
    // container of kind 0 from passing as one.
    const bool parent = h.flags == ValueFlagContainer && h.info == h.key && h.key != 0;
    if (!parent) {
      cursor[depth] = end[depth];  // the first field ends this level
      continue;
    }
    const int32_t inner = cursor[depth] + ContainerHeaderCells;
    // The cursor moves past this part before the search descends, so that popping resumes at its
    // sibling. With a 2-cell header at 0 and 6 cells of data, inner is 2 and the cursor becomes 8.
    cursor[depth] = inner + h.cellCount;
    if (h.info == wantedClass) {
      *offset = inner;
      *partCells = h.cellCount;
      return StatusOk;
    }
    // Nesting beyond the fixed stack ends the search with a status before cursor and end could be
    // written out of bounds.
    if (depth + 1 >= MaxDepth) return ErrorDataOverflow;
    depth++;
    cursor[depth] = inner;
    end[depth] = inner + h.cellCount;
  }
  return ErrorUndefinedField;
}

int locateFieldElement(EngineContext* ctx, const uint64_t* elements, int32_t cells, NameKey field,
                       int32_t containerKind, int32_t methodClass, const uint64_t** element) {
  // A method running on an object of another class sees just the part belonging to its own class,
  // so the range is narrowed to that nested parent before the fields are searched. Outside a
  // method, or when no such part is found, access is refused.
  if (isObjectKind(containerKind) && containerKind != methodClass) {
    int32_t offset = 0, part = 0;
    if (methodClass == 0 ||
        findNestedFieldElement(ctx, elements, cells, containerKind, methodClass, &offset, &part))
      return ErrorInvalidFieldAccess;
    elements += offset;
    cells = part;
  }
  // Records lie back to back, so a header's cell count leads to the next one. The first match
  // wins, and an empty range falls straight through to the undefined-field status.
  for (int32_t at = 0; at < cells;) {
    const Head h = loadElementHeader(elements + at);
    if (h.key == field) {
      *element = elements + at;
      return StatusOk;
    }
    at += ContainerHeaderCells + h.cellCount;
  }
  return ErrorUndefinedField;
}

int findFieldElement(EngineContext* ctx, const uint64_t* elements, int32_t cells, NameKey field,
                     int32_t containerKind, int32_t methodClass, const uint64_t** element) {
  // On failure *element keeps the value it had, so callers must test the status before using it.
  int st = locateFieldElement(ctx, elements, cells, field, containerKind, methodClass, element);
  return st ? reportEngineError(ctx, st, -1, field, -1, nullptr) : StatusOk;
}

namespace {

int pushRecordCopy(EngineContext* ctx, const uint64_t* rec) {
  const Head h = loadElementHeader(rec);
  // Both checks come before any copying, so a failure leaves the stack as it was. The copied cells
  // become a value only with commitPush.
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, h.cellCount)) return ErrorDataOverflow;
  if (h.cellCount > 0)
    std::memmove(ctx->dataBase + ctx->dataUsed, rec + 2, size_t(h.cellCount) * 8);
  commitPush(ctx, h.flags, h.cellCount, h.info);
  return StatusOk;
}

}  // namespace

int pushFieldElementValue(EngineContext* ctx, const uint64_t* elements, int32_t cells,
                          NameKey field, int32_t containerKind, int32_t methodClass) {
  // The copy goes on top and the struct stays beneath it; selectFieldOfValue drops that
  // afterwards.
  const uint64_t* e = nullptr;
  int st = findFieldElement(ctx, elements, cells, field, containerKind, methodClass, &e);
  return st ? st : pushRecordCopy(ctx, e);
}

// Gathers the matching record of each array element into one value sequence. For records a, b, a,
// b and field a, the result holds two records.
int pushStructArrayFieldValues(EngineContext* ctx, const uint64_t* elements, int32_t cells,
                               NameKey field) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  uint64_t* out = ctx->dataBase + ctx->dataUsed;
  int64_t written = 0;
  bool any = false;
  for (int32_t at = 0; at < cells;) {
    Head h = loadElementHeader(elements + at);
    const int32_t rec = ContainerHeaderCells + h.cellCount;
    if (h.key == field) {
      // dataUsed does not move until the final push, so room is asked for everything written so
      // far plus this record, not for the record alone.
      if (!hasDataRoom(ctx, written + rec)) return ErrorDataOverflow;
      std::memmove(out + written, elements + at, size_t(rec) * 8);
      // The elements of a value sequence carry no name, so the field key is cleared in the copy;
      // the source record keeps its own.
      h.key = 0;
      storeElementHeader(out + written, h);
      written += rec;
      any = true;
    }
    at += rec;
  }
  // A missing name is an error only when there are records to search. An empty range gives an
  // empty sequence instead.
  if (!any && cells > 0) return reportEngineError(ctx, ErrorUndefinedField, -1, field, -1, nullptr);
  commitPush(ctx, ValueFlagContainer, int32_t(written), ContainerKindValueSequence);
  return StatusOk;
}

// The last index lies on top, so out is filled from its end. For v(3,5), position 0 holds 5 and
// gives out[1] = 4, then 3 gives out[0] = 2. On failure out may be partly filled.
int readIndexValues(EngineContext* ctx, int32_t* out, int n) {
  for (int i = 0; i < n; i++) {
    int32_t v = 0;
    int st = getIntegerScalar(ctx, i, false, &v);
    if (st == ErrorWrongTypeInternal) return 31;
    if (st) return st;
    if (v < 1) return ErrorIndexOutOfRange;
    out[n - 1 - i] = v - 1;
  }
  return StatusOk;
}

int popIndexValues(EngineContext* ctx, int32_t* out, int n) {
  if (n > 16) return ErrorBadDimension;
  // The values are popped only once all of them have been read, so a bad index leaves the stack
  // unchanged.
  int st = readIndexValues(ctx, out, n);
  if (st) return st;
  popValues(ctx, n);
  return StatusOk;
}

// ---- growth inside a variable block ----

int growContainerInVariable(EngineContext* ctx, int32_t* slotWord, int32_t offset, int32_t units,
                            uint64_t** gap) {
  // The old block index and a copy of the walk notes are taken before the reservation, which may
  // change both. The updates further down need them to relate the old block to the new one.
  const int32_t old = *slotWord;
  const ElementWalks walks = ctx->elementWalks;
  const uint64_t* from = variableBlockData(ctx, old);
  const int32_t total = ContainerHeaderCells + loadElementHeader(from).cellCount;
  // One past the container's last unit. With offset 10, a 2-cell header and 6 cells this is 18;
  // growing by 2 moves what follows to 20 and leaves 18 and 19 as the gap.
  const int32_t partEnd =
      offset + ContainerHeaderCells + loadElementHeader(from + offset).cellCount;
  // Growth keeps room to spare in the block, so appending element after
  // element copies the container only now and then.
  int st = reserveVariableBlock(ctx, slotWord, total, total + units);
  if (st) return st;
  // The reservation may have put the variable in another block, so the index is read again and the
  // pointer from before must not be used any more.
  const int32_t fresh = *slotWord;
  uint64_t* to = variableBlockData(ctx, fresh);
  // The two ranges can overlap, hence memmove. Whatever follows the container in the variable
  // shifts up by units.
  std::memmove(to + partEnd + units, to + partEnd, size_t(total - partEnd) * 8);
  adjustCellCountsFrom(ctx, fresh, offset, units, &walks, old);
  // The walk stops at the container itself, whose own count comes last.
  Head h = loadElementHeader(to + offset);
  // This call takes the count from before the growth, so it stays ahead of the addition.
  noteElementResized(ctx, walks, old, fresh, offset, h.cellCount, units, true);
  h.cellCount += units;
  storeElementHeader(to + offset, h);
  // The gap still holds leftover cells. The caller must write record headers there before anything
  // walks the container.
  if (gap) *gap = to + partEnd;
  return StatusOk;
}

int appendEmptyFieldInVariable(EngineContext* ctx, int32_t* slotWord, int32_t offset,
                               NameKey field) {
  // The new field is a bare header without data, so the struct grows by one header and the record
  // lands behind its last field.
  uint64_t* gap = nullptr;
  int st = growContainerInVariable(ctx, slotWord, offset, ContainerHeaderCells, &gap);
  if (st) return st;
  storeElementHeader(gap, {ValueFlagContainer, 0, ContainerKindList, field});
  noteFieldAppended(ctx, *slotWord, offset, field);
  return StatusOk;
}

bool referencesNewStructPart(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0) || !isReferenceAt(ctx, 0)) return false;
  const VariableReference r = loadReference(ctx, 0);
  const Head h = loadElementHeader(referencedElement(ctx, r));
  return r.assign && (r.created || (h.flags == 0 && h.cellCount == 0));
}

int createFieldChainInVariable(EngineContext* ctx, const uint16_t* keyUnits, int32_t stride,
                               int32_t m) {
  // At least one key is needed, because keyUnits[0] is read below without a further check.
  if (m < 1 || !referencesNewStructPart(ctx)) return ErrorIllegal;
  VariableReference r = loadReference(ctx, 0);
  uint64_t* e = referencedElement(ctx, r);
  const Head old = loadElementHeader(e);
  int32_t* slotWord = referenceSlotWord(ctx, r);
  // The part becomes an empty struct before the growth, which adds the new units to the count it
  // finds in this header. The key is kept so that the part keeps its name in its parent.
  storeElementHeader(e, {ValueFlagContainer, 0, ContainerKindStruct, old.key});
  uint64_t* gap = nullptr;
  int st = growContainerInVariable(ctx, slotWord, r.offset, ContainerHeaderCells * m, &gap);
  if (st) {
    // Nothing moved: the part is as it was for the run again.
    storeElementHeader(e, old);
    return st;
  }
  noteRecordRewritten(ctx, *slotWord, r.offset, old.cellCount);
  for (int32_t j = 0; j < m; j++) {
    // Keys are signed 16-bit numbers stored in unsigned units, so the cast restores negative ones:
    // the unit 65533 is key -3.
    const NameKey key = int16_t(keyUnits[int64_t(j) * stride]);
    const bool last = j == m - 1;
    // A record's count covers all the headers nested after it. For m = 3 and 2-cell headers, they
    // lie at gap + 0, + 2 and + 4 with counts 4, 2 and 0.
    storeElementHeader(gap + int64_t(ContainerHeaderCells) * j,
                       {ValueFlagContainer, ContainerHeaderCells * (m - 1 - j),
                        last ? ContainerKindList : ContainerKindStruct, key});
  }
  // Only the first key is a field of the struct at r.offset; the others lie inside it.
  noteFieldAppended(ctx, *slotWord, r.offset, int16_t(keyUnits[0]));
  r.block = *slotWord;
  // The reference moves to the innermost header, for m = 3 at gap + 4. With created set, a further
  // selection turns that placeholder into a struct.
  r.offset = int32_t(gap - variableBlockData(ctx, r.block)) + ContainerHeaderCells * (m - 1);
  r.created = 1;
  storeReference(ctx, 0, r);
  return StatusOk;
}

// ---- field selection ----

namespace {

// Value case of 102: the struct (or object, struct array) on top is replaced
// by its field's value.
int selectFieldOfValue(EngineContext* ctx, NameKey field, int32_t methodClass) {
  // The field's value is pushed above the struct, which is dropped only after success, so a
  // failure leaves the original value on top.
  const int32_t* d = descriptorAt(ctx, 0);
  if (d[0] != ValueFlagContainer) return ErrorWrongType;
  const int32_t kind = d[2];
  const uint64_t* data = dataAt(ctx, 0);
  int st;
  if (kind == ContainerKindStructArray) {
    int count = 0;
    ContainerElementHeader* first = nullptr;
    st = getContainerShape(ctx, 0, 's', nullptr, nullptr, &count, nullptr, &first);
    if (st) return st;
    const uint64_t* elements = reinterpret_cast<const uint64_t*>(first);
    // The elements begin behind the array's shape data, so their length is counted from the first
    // element to the end of the value.
    const int32_t cells = int32_t(data + d[1] - elements);
    st = pushStructArrayFieldValues(ctx, elements, cells, field);
  } else if (kind == ContainerKindStruct && d[1] == 0) {
    // A struct without fields has no element: every field of it is the
    // empty comma list, as for any struct array of no elements.
    st = pushStructArrayFieldValues(ctx, data, 0, field);
  } else if (kind == ContainerKindStruct || isObjectKind(kind)) {
    if (isObjectKind(kind) && methodClass == 0)
      return reportEngineError(ctx, ErrorInvalidFieldAccess, -1, field, -1, nullptr);
    st = pushFieldElementValue(ctx, data, d[1], field, kind, methodClass);
  } else {
    return ErrorWrongType;
  }
  if (st) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

}  // namespace

// A plain value on top is replaced by its field. A reference normally stays a reference, with its
// offset moved to the field's record and no data copied; an assignment to a missing field appends
// an empty one first.
int selectVariableField(EngineContext* ctx, NameKey field, int32_t methodClass) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  if (!isReferenceAt(ctx, 0)) return selectFieldOfValue(ctx, field, methodClass);
  VariableReference r = loadReference(ctx, 0);
  uint64_t* e = referencedElement(ctx, r);
  Head h = loadElementHeader(e);
  // An assignment may also turn an existing [] into a struct (a new global
  // or persistent variable starts as [], new cell elements are []).
  if (r.assign && (r.created || (h.flags == 0 && h.cellCount == 0))) {
    // The old count must be passed on before h is replaced by the empty struct's header.
    noteRecordRewritten(ctx, r.block, r.offset, h.cellCount);
    h = {ValueFlagContainer, 0, ContainerKindStruct, h.key};
    storeElementHeader(e, h);
    r.created = 0;
    storeReference(ctx, 0, r);
  }
  // A struct array, or a read from a struct without fields, can yield several values or none,
  // which a single offset cannot name. The reference is therefore resolved to a value and the
  // selection made on that.
  const bool noElement = !r.assign && h.info == ContainerKindStruct && h.cellCount == 0;
  if (h.flags == ValueFlagContainer && (h.info == ContainerKindStructArray || noElement)) {
    int st = resolveStackTopReference(ctx);
    return st ? st : selectFieldOfValue(ctx, field, methodClass);
  }
  if (h.flags != ValueFlagContainer || (h.info != ContainerKindStruct && !isObjectKind(h.info)))
    return reportEngineError(ctx, ErrorNonStructVariable, r.slot, field, -1, nullptr);
  const uint64_t* found = nullptr;
  // A name newer than every field of a large struct is none of them: a
  // loop that adds fields does not search the ones it added before. (A
  // small struct is searched at once, keeping its walk slot for others.)
  const bool newName = r.assign && h.info == ContainerKindStruct && field < 0 &&
                       h.cellCount >= LargeStructCells &&
                       field < lowestFieldKey(ctx, r.block, r.offset);
  // With a lowest field key of -40, key -41 skips the search while -12 is still looked up.
  int st = newName
               ? ErrorUndefinedField
               : locateFieldElement(ctx, e + 2, h.cellCount, field, h.info, methodClass, &found);
  if (st == ErrorUndefinedField && r.assign) {
    // The new header will stand at the struct's present end: offset 10, a 2-cell header and 70
    // cells give 82. Being relative to the block, this stays right even if the growth moves the
    // variable.
    const int32_t at = r.offset + ContainerHeaderCells + h.cellCount;
    // The existing fields are counted before the append, while r.block and h still describe the
    // struct as it is.
    const int64_t records =
        newName ? countBlockRecords(ctx, r.block, r.offset, at - h.cellCount) : -1;
    st = appendEmptyFieldInVariable(ctx, referenceSlotWord(ctx, r), r.offset, field);
    if (st) return st;
    // The append may have changed the block, so r.block is refreshed before it is used or stored
    // again; e is stale from here on.
    r.block = *referenceSlotWord(ctx, r);
    // The walk goes on at the new field, so that storing its value does not
    // walk the fields before it.
    if (records >= 0)
      noteRecordsAppended(ctx, r.block, r.offset, at - h.cellCount, records, at, records + 1);
    r.offset = at;
    r.created = 1;
    storeReference(ctx, 0, r);
    return StatusOk;
  }
  if (st) return reportEngineError(ctx, st, r.slot, field, -1, nullptr);
  // The pointer is turned back into an offset within the block, the form a reference keeps.
  r.offset = int32_t(found - (ctx->heapBase + r.block));
  r.created = 0;
  storeReference(ctx, 0, r);
  return StatusOk;
}

namespace {

// The char value at position 0 interned as a field name.
int internFieldName(EngineContext* ctx, NameKey* key) {
  if (!isCharValue(ctx, 0)) return ErrorWrongType;
  int count = 0, size = 0;
  void* data = nullptr;
  int st = getIntegerArray(ctx, 0, nullptr, nullptr, &count, &size, nullptr, &data);
  if (st) return st;
  char name[FieldNameLimit + 1];
  // The length is checked before the fixed buffer is filled. The name gets no terminator, so its
  // length is passed along with it.
  if (count > FieldNameLimit) return 212;
  for (int i = 0; i < count; i++) {
    uint16_t c;
    std::memcpy(&c, static_cast<const uint8_t*>(data) + 2 * i, 2);
    name[i] = char(c & 0xFF);
  }
  return internName(ctx, name, count, FieldNameLimit, key);
}

}  // namespace

int selectVariableDynamicField(EngineContext* ctx, int32_t methodClass) {
  if (!isValidPosition(ctx, 1)) return ErrorIllegal;
  NameKey key = 0;
  int st = internFieldName(ctx, &key);
  if (st) return st;
  // Brings the reference to the top with the name beneath it. A failure swaps them back, and
  // success drops the name from under the result.
  rotateTopValues(ctx, 2, 1);
  st = selectVariableField(ctx, key, methodClass);
  if (st) {
    rotateTopValues(ctx, 2, 1);
    return st;
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int indexVariableDynamicField(EngineContext* ctx, int n, int32_t colonMask) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  NameKey key = 0;
  int st = internFieldName(ctx, &key);
  if (st) return st;
  // The name waits under the indexed value: a failure (an overload of the
  // error path, a retry after growth) finds the instruction's values as
  // they were.
  const int q = countNonColonIndices(n, colonMask);
  // The name, q index values and the indexed value must all be there, which makes q + 2 values.
  if (!isValidPosition(ctx, q + 1)) return ErrorIllegal;
  // Colons have no value on the stack: v(:,2) has n = 2 but q = 1. The three values are then
  // rotated by 2 to put the name lowest, and the rotation by 1 on failure completes the circle and
  // restores the order.
  rotateTopValues(ctx, q + 2, q + 1);
  st = indexVariableReference(ctx, 1, n, colonMask, key);
  if (st) {
    rotateTopValues(ctx, q + 2, 1);
    return st;
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

// ---- end and beginning ----

namespace {

// Measures the selected part where it lies in the heap, so that `end` does not copy it to the
// stack. For a plain struct *none is set and no dimensions are given.
int referenceSize(EngineContext* ctx, const VariableReference& r, int* d, int32_t* dims,
                  bool* none) {
  const uint64_t* e = referencedElement(ctx, r);
  const Head h = loadElementHeader(e);
  *none = false;
  if (h.flags == ValueFlagContainer) {
    if (h.info == ContainerKindStruct) {
      *none = true;
      return StatusOk;
    }
    if (h.info == ContainerKindList) {
      // Counted by the resumable walk, so that `end` in a loop of appends
      // does not walk the whole list each time.
      const int64_t n = countBlockRecords(ctx, r.block, r.offset, r.offset + ContainerHeaderCells);
      if (n < 0 || n > INT32_MAX) return ErrorIllegal;
      *d = 2;
      // A list counts as a row: five records give 1 by 5, and an empty list gives 0 by 0.
      dims[0] = n ? 1 : 0;
      dims[1] = int32_t(n);
      return StatusOk;
    }
    if (h.info == ContainerKindCell || h.info == ContainerKindStructArray) {
      // The heap header is rearranged as a stack descriptor, so that the same measuring routine
      // can work on data inside a block.
      const int32_t desc[3] = {h.flags, h.cellCount, h.info};
      int st = measureContainerData(ctx, desc, e + 2, '?', d, dims, nullptr, nullptr, nullptr);
      if (st) return ErrorIllegal;
      if (*d < 2) *d = 2;
      return StatusOk;
    }
  }
  int st = decodeArrayElementShape(ctx, e, d, dims);
  if (st) return reportEngineError(ctx, st, r.slot, 0, -1, nullptr);
  return StatusOk;
}

}  // namespace

// `beginning` is answered with 1 before the indexed value is looked at. For `end`, the size comes
// from the heap part, the container shape or the plain value, depending on what lies at depth.
int pushIndexEnd(EngineContext* ctx, int depth, int k, int n, int beginning) {
  if (beginning) return pushRealScalar(ctx, 1);
  if (!isValidPosition(ctx, depth)) return ErrorIllegal;
  int d = 0;
  int32_t dims[MaxArrayDims] = {};
  bool none = false;
  const int32_t* desc = descriptorAt(ctx, depth);
  int st;
  if (isReferenceAt(ctx, depth)) {
    st = referenceSize(ctx, loadReference(ctx, depth), &d, dims, &none);
  } else if (desc[0] == ValueFlagContainer) {
    st = getContainerShape(ctx, depth, '?', &d, dims, nullptr, nullptr, nullptr);
    if (st) return 35;
    if (d < 2) d = 2;
  } else {
    st = getValueSize(ctx, depth, &d, dims, nullptr);
  }
  if (st) return st;
  // A null dims tells the callee that the part is a plain struct, for which referenceSize gave no
  // dimensions.
  return pushEndValueForIndex(ctx, k, n, d, none ? nullptr : dims);
}
