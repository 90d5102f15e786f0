// Index selection through a reference (OpcodeIndexReference,
// OpcodeIndexReferenceValue): integer indices
// narrow the reference in place, growing or converting the container when
// an assignment reaches beyond it; anything else reads the part as a value.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/indexing.h"
#include "engine/vm/interp.h"
#include "engine/vm/overload_args.h"
#include "engine/vm/subscripts.h"

namespace {

constexpr int ErrorNonListVariable = 38;

using Head = ContainerElementHeader;

int32_t methodClassOf(EngineContext* ctx) {
  return ctx->frameIndex >= 0 ? ctx->descBase[ctx->frameIndex + FrameMethodClass] : 0;
}

// The shape of a container part: dims (at least 2), element count, field
// count (-1 for lists and cells) and its first element (after the
// dimension element).
struct Shape {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  int fields;
  const uint64_t* first;
};

int64_t product(int d, const int32_t* dims) {
  int64_t n = 1;
  for (int i = 0; i < d; i++) n *= dims[i];
  return n;
}

// The shape of the container part a reference selects. Its records are
// counted by the resumable walk, so that asking again in a loop costs
// nothing.
int shapeOf(EngineContext* ctx, const VariableReference& r, Shape* s) {
  const uint64_t* base = variableBlockData(ctx, r.block);
  const uint64_t* e = base + r.offset;
  const Head h = loadElementHeader(e);
  s->d = 2;
  s->first = e + ContainerHeaderCells;
  s->fields = -1;
  if (h.flags != ValueFlagContainer) return ErrorWrongTypeInternal;
  if (h.info == ContainerKindCell || h.info == ContainerKindStructArray) {
    // The dimensions come from the dimension element.
    const int32_t desc[3] = {h.flags, h.cellCount, h.info};
    ContainerElementHeader* first = nullptr;
    int st =
        measureContainerData(ctx, desc, e + 2, '?', &s->d, s->dims, nullptr, &s->fields, &first);
    if (st) return st;
    if (s->d < 2) s->d = 2;
    s->first = reinterpret_cast<const uint64_t*>(first);
  } else if (h.info != ContainerKindList && h.info != ContainerKindStruct) {
    return ErrorWrongTypeInternal;
  }
  const int64_t records = countBlockRecords(ctx, r.block, r.offset, int32_t(s->first - base));
  if (records < 0) return ErrorWrongTypeInternal;
  switch (h.info) {
    case ContainerKindList:
      s->count = int(records);
      s->dims[0] = records ? 1 : 0;
      s->dims[1] = int32_t(records);
      break;
    case ContainerKindStruct:
      s->count = 1;
      s->fields = int(records);
      s->dims[0] = s->dims[1] = 1;
      break;
    case ContainerKindCell:
      s->count = int(records);
      break;
    default:
      s->count = s->fields > 0 ? int(records / s->fields) : int(product(s->d, s->dims));
      break;
  }
  return StatusOk;
}

// True when every index is a real, non-logical scalar (an int32 after the
// check): such indices can narrow the reference.
bool scalarIndices(EngineContext* ctx, int q) {
  for (int i = 0; i < q; i++) {
    if (isLogicalValue(ctx, i)) return false;
    int d = 0, count = 0;
    int32_t dims[MaxArrayDims];
    if (getValueSize(ctx, i, &d, dims, &count) || count != 1) return false;
  }
  return true;
}

// Marks a list result on top as a value sequence (a cell first becomes a
// list).
void markSequence(EngineContext* ctx) {
  int32_t* d = descriptorAt(ctx, 0);
  if (d[0] != ValueFlagContainer) return;
  if (d[2] == ContainerKindCell) setContainerDimensions(ctx, 0, nullptr);
  if (d[2] == ContainerKindList) d[2] = ContainerKindValueSequence;
}

// Selects from a value (the reference already resolved) at position q.
int indexAsValue(EngineContext* ctx, int structMode, int n, int32_t mask, NameKey field) {
  int st = selectValueElements(ctx, n, mask);
  if (st) return st;
  int32_t* d = descriptorAt(ctx, 0);
  if (d[0] == ValueFlagContainer && d[2] == ContainerKindCell)
    setContainerDimensions(ctx, 0, nullptr);
  if (structMode && d[0] == ValueFlagContainer &&
      (d[2] == ContainerKindStruct || d[2] == ContainerKindStructArray)) {
    st = selectVariableField(ctx, field, methodClassOf(ctx));
    if (st) return st;
  }
  markSequence(ctx);
  return StatusOk;
}

}  // namespace

// ---- enlarging containers ----

int buildEnlargedContainer(EngineContext* ctx, int oldD, const int32_t* oldDims, int fields,
                           int newD, const int32_t* newDims, const uint64_t* oldElements) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  const int m = newD + (fields >= 0 ? 1 : 0);
  const int32_t dimCells = 4 + (m + 1) / 2;
  const int group = fields >= 0 ? fields : 1;
  const int64_t oldCount = product(oldD, oldDims), newCount = product(newD, newDims);
  int64_t cells = dimCells;
  const uint64_t* p = oldElements;
  for (int64_t e = 0; e < oldCount * group; e++) {
    cells += elementRecordCells(p);
    p += elementRecordCells(p);
  }
  cells += (newCount - oldCount) * ContainerHeaderCells * group;
  if (cells > INT32_MAX || !hasDataRoom(ctx, cells)) return ErrorDataOverflow;
  uint64_t* out = ctx->dataBase + ctx->dataUsed;
  int32_t values[MaxArrayDims + 1];
  for (int i = 0; i < newD; i++) values[i] = newDims[i];
  if (fields >= 0) values[newD] = fields;
  storeElementHeader(
      out, {ValueFlagTypedBlock, dimCells - ContainerHeaderCells, BlockKindNumericArray, 0});
  int32_t words[4 + MaxArrayDims + 2] = {ElementCodeInt32, 2, 1, m};
  for (int i = 0; i < m; i++) words[4 + i] = values[i];
  if (m % 2) words[4 + m] = 0;
  std::memcpy(out + ContainerHeaderCells, words, size_t(4 + m + m % 2) * 4);
  uint64_t* w = out + dimCells;
  int32_t subs[MaxArrayDims] = {};
  p = oldElements;
  for (int64_t e = 0; e < newCount; e++) {
    // Subscripts of position e in storage order.
    int64_t rest = e;
    bool inside = true;
    for (int s = 0; s < newD; s++) {
      int k = s == 0 ? 1 : (s == 1 ? 0 : s);
      subs[k] = int32_t(rest % newDims[k]);
      rest /= newDims[k];
      inside = inside && subs[k] < (k < oldD ? oldDims[k] : 1);
    }
    // New struct elements take the field names of the first old element.
    const uint64_t* name = oldCount > 0 ? oldElements : nullptr;
    for (int g = 0; g < group; g++) {
      if (inside) {
        const int32_t c = elementRecordCells(p);
        std::memmove(w, p, size_t(c) * 8);
        w += c;
        p += c;
      } else {
        storeElementHeader(w, {0, 0, 0, fields >= 0 && name ? loadElementHeader(name).key : 0});
        w += ContainerHeaderCells;
        if (name) name += elementRecordCells(name);
      }
    }
  }
  commitPush(ctx, ValueFlagContainer, int32_t(cells),
             fields >= 0 ? ContainerKindStructArray : ContainerKindCell);
  return StatusOk;
}

int storeIntoVariableElement(EngineContext* ctx, VariableReference* r, int oldD,
                             const int32_t* oldDims, int fields, int newD, const int32_t* newDims) {
  const uint64_t* e = referencedElement(ctx, *r);
  const Head h = loadElementHeader(e);
  const uint64_t* elements = e + 2;
  if (h.info == ContainerKindCell || h.info == ContainerKindStructArray)
    elements += elementRecordCells(elements);
  int st = buildEnlargedContainer(ctx, oldD, oldDims, fields, newD, newDims, elements);
  if (st) return st;
  const int32_t built = valueCells(ctx, 0), kind = valueInfo(ctx, 0);
  uint64_t* gap = nullptr;
  int32_t* slotWord = referenceSlotWord(ctx, *r);
  st = growContainerInVariable(ctx, slotWord, r->offset, built - h.cellCount, &gap);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  r->block = *slotWord;
  forgetElementWalkIn(ctx, r->block);  // the part is rewritten whole
  uint64_t* part = referencedElement(ctx, *r);
  storeElementHeader(part, {ValueFlagContainer, built, kind, h.key});
  std::memcpy(part + 2, dataAt(ctx, 0), size_t(built) * 8);
  popValues(ctx, 1);
  return StatusOk;
}

int addFieldToVariableStructArray(EngineContext* ctx, VariableReference* r, int count, int fields,
                                  NameKey field) {
  const Head h = loadElementHeader(referencedElement(ctx, *r));
  if (h.flags != ValueFlagContainer || h.info != ContainerKindStructArray) return ErrorIllegal;
  // The start of every element is noted in the free data-stack space, taken
  // before anything changes.
  if (!hasDataRoom(ctx, (int64_t(count) + 2) / 2)) return ErrorDataOverflow;
  uint64_t* gap = nullptr;
  int32_t* slotWord = referenceSlotWord(ctx, *r);
  int st = growContainerInVariable(ctx, slotWord, r->offset, ContainerHeaderCells * count, &gap);
  if (st) return st;
  r->block = *slotWord;
  forgetElementWalkIn(ctx, r->block);  // every element moves
  uint64_t* part = referencedElement(ctx, *r);
  uint64_t* dimRec = part + 2;
  uint64_t* elements = dimRec + elementRecordCells(dimRec);
  // The field count is the last value of the dimension array.
  uint8_t* block = reinterpret_cast<uint8_t*>(dimRec + 2);
  const int32_t m = blockWord(block, 3);
  setBlockWord(block, 4 + m - 1, fields + 1);
  // Start offsets (cells from elements) of each old element, then move from
  // the last: element e moves up by 2e cells and gets the new field after it.
  int32_t* starts = reinterpret_cast<int32_t*>(ctx->dataBase + ctx->dataUsed);
  int32_t start = 0;
  for (int e = 0; e < count; e++) {
    storeInt32(starts + e, start);
    for (int f = 0; f < fields; f++) start += elementRecordCells(elements + start);
  }
  int32_t end = start;
  for (int e = count - 1; e >= 0; e--) {
    const int32_t begin = loadInt32(starts + e);
    const int32_t length = end - begin;
    std::memmove(elements + begin + 2 * e, elements + begin, size_t(length) * 8);
    storeElementHeader(elements + begin + 2 * e + length, {0, 0, 0, field});
    end = begin;
  }
  return StatusOk;
}

namespace {

// Growth of a cell or struct array part for integer indices; *grow is set
// and newDims filled when the indices reach beyond it.
void growthForArray(const Shape& s, int n, const int32_t* idx, int* newD, int32_t* newDims,
                    bool* grow) {
  *newD = s.d;
  for (int i = 0; i < s.d; i++) newDims[i] = s.dims[i];
  *grow = false;
  if (n == 1) {
    const int32_t v = idx[0] + 1;
    if (v <= s.count) return;
    const bool empty = s.count == 0;
    if (s.d == 2 && (s.dims[0] == 1 || empty)) {
      newDims[0] = 1;
      newDims[1] = v;
      *grow = true;
    } else if (s.d == 2 && s.dims[1] == 1) {
      newDims[0] = v;
      *grow = true;
    }
    return;
  }
  for (int k = 0; k < n; k++) {
    const int32_t v = idx[k] + 1;
    if (k < s.d) {
      if (v > newDims[k]) {
        newDims[k] = v;
        *grow = true;
      }
    } else if (v > 1) {
      for (int j = *newD; j <= k; j++) newDims[j] = 1;
      newDims[k] = v;
      *newD = k + 1;
      *grow = true;
    }
  }
}

// True when a cell or struct array part growing to newDims keeps its
// elements in place and only gains elements after them: a row or column (or
// an empty cell) growing along its length, with a two-value dimension record
// (three with the field count of a struct array, which needs an element to
// name the fields of the new ones).
bool growsAtTheEnd(const Head& h, const Shape& s, const uint64_t* part, int newD,
                   const int32_t* newDims) {
  const bool structArray = h.info == ContainerKindStructArray;
  if (!(h.info == ContainerKindCell || (structArray && s.count > 0))) return false;
  if (s.d != 2 || newD != 2) return false;
  const auto* record = reinterpret_cast<const uint8_t*>(part + 2 + ContainerHeaderCells);
  if (blockWord(record, 3) != (structArray ? 3 : 2)) return false;
  if (s.count == 0) return newDims[0] == 1 || newDims[1] == 1;
  return (s.dims[0] == 1 && newDims[0] == 1) || (s.dims[1] == 1 && newDims[1] == 1);
}

// Appends the new elements (empty, struct fields named as in the first
// element) after the last one in the variable block, which keeps room to
// spare: a run of appends copies the container only now and then. *at gets
// the offset of the first new element from the block's first unit. The
// last new record gets lastCells cells of room (the caller fills them).
int appendContainerElements(EngineContext* ctx, VariableReference* r, const Shape& s, int group,
                            const int32_t* newDims, int32_t* at,
                            int32_t lastCells = ContainerHeaderCells) {
  const int64_t added = int64_t(newDims[0]) * newDims[1] - s.count;
  const int64_t units = added * group * ContainerHeaderCells + lastCells - ContainerHeaderCells;
  if (units > INT32_MAX / 2) return ErrorObjTooLarge;
  const int32_t firstOffset = int32_t(s.first - referencedElement(ctx, *r));
  uint64_t* gap = nullptr;
  int32_t* slotWord = referenceSlotWord(ctx, *r);
  int st = growContainerInVariable(ctx, slotWord, r->offset, int32_t(units), &gap);
  if (st) return st;
  r->block = *slotWord;
  uint64_t* part = referencedElement(ctx, *r);
  const bool structArray = loadElementHeader(part).info == ContainerKindStructArray;
  const uint64_t* name = part + firstOffset;
  *at = int32_t(gap - variableBlockData(ctx, r->block));
  for (int g = 0; g < group; g++) {
    const NameKey key = structArray ? loadElementHeader(name).key : 0;
    if (structArray) name += elementRecordCells(name);
    for (int64_t e = 0; e < added; e++)
      storeElementHeader(gap + (e * group + g) * ContainerHeaderCells, {0, 0, 0, key});
  }
  auto* record = reinterpret_cast<uint8_t*>(part + 2 + ContainerHeaderCells);
  setBlockWord(record, 4, newDims[0]);
  setBlockWord(record, 5, newDims[1]);
  noteRecordsAppended(ctx, r->block, r->offset, r->offset + firstOffset, int64_t(s.count) * group,
                      *at, (int64_t(s.count) + added) * group);
  return StatusOk;
}

}  // namespace

int appendCellElementInVariable(EngineContext* ctx, VariableReference* r, const int32_t* newDims,
                                int rhsPosition, bool* done) {
  *done = false;
  Shape s;
  uint64_t* part = referencedElement(ctx, *r);
  const Head h = loadElementHeader(part);
  ContainerElementHeader* first = nullptr;
  int count = 0;
  if (h.info != ContainerKindCell || shapeOf(ctx, *r, &s) != 0 ||
      !growsAtTheEnd(h, s, part, 2, newDims) ||
      getContainerShape(ctx, rhsPosition, 'c', nullptr, nullptr, &count, nullptr, &first) != 0 ||
      count != 1)
    return StatusOk;
  const int32_t cells = elementRecordCells(reinterpret_cast<const uint64_t*>(first));
  const int64_t added = int64_t(newDims[0]) * newDims[1] - s.count;
  int32_t at = 0;
  int st = appendContainerElements(ctx, r, s, 1, newDims, &at, cells);
  if (st) return st;
  // The value stack stays where it was; its element is read again all the
  // same, after the block grew.
  getContainerShape(ctx, rhsPosition, 'c', nullptr, nullptr, nullptr, nullptr, &first);
  std::memcpy(variableBlockData(ctx, r->block) + at + (added - 1) * ContainerHeaderCells, first,
              size_t(cells) * 8);
  *done = true;
  return StatusOk;
}

namespace {

// A reference narrowed by integer indices: checks the index count, works out
// the grown shape (an assignment may grow a container or turn a list or
// struct into a cell or struct array; a read beyond the end is an error),
// then narrows the reference to the element.
int narrowByIntegers(EngineContext* ctx, VariableReference* r, int structMode, int n,
                     const int32_t* idx, NameKey field) {
  Shape s;
  int st = shapeOf(ctx, *r, &s);
  if (st) return st;
  const Head h = loadElementHeader(referencedElement(ctx, *r));
  const bool listOrStruct = h.info == ContainerKindList || h.info == ContainerKindStruct;
  int fields = h.info == ContainerKindStruct ? s.count == 0 ? 0 : s.fields : s.fields;
  if (h.info == ContainerKindStruct) {
    // A struct counts as 1 x 1 with all its records as one element.
    fields = s.fields;
  }
  if (!listOrStruct && n >= 2 && n < s.d)
    return reportEngineError(ctx, ErrorWrongNumIndices, r->slot, 0, n, nullptr);
  int newD = s.d;
  int32_t newDims[MaxArrayDims];
  bool grow = false;
  bool convert = false;
  if (listOrStruct) {
    if (s.count == 0 && h.info == ContainerKindList) s.dims[0] = 1;
    if (n >= 2) {
      // A read by a row or column of the list's own shape, trailing
      // subscripts of 1 included, reads it as it is.
      bool plainRead = !r->assign && (idx[0] == 0 || idx[1] == 0);
      for (int k = 2; k < n; k++) plainRead = plainRead && idx[k] == 0;
      growthForArray(s, n, idx, &newD, newDims, &grow);
      // A struct subscripted by ones is the struct itself and stays one.
      convert = !plainRead && !(h.info == ContainerKindStruct && !grow);
    } else if (h.info == ContainerKindStruct) {
      newDims[0] = 1;
      newDims[1] = idx[0] + 1;
      newD = 2;
      grow = convert = idx[0] > 0;
    } else {
      newD = 2;
      newDims[0] = 1;
      newDims[1] = idx[0] + 1 > s.count ? idx[0] + 1 : s.count;
      grow = idx[0] + 1 > s.count;
    }
  } else {
    growthForArray(s, n, idx, &newD, newDims, &grow);
  }
  if ((grow || convert) && !r->assign)
    return reportEngineError(ctx, ErrorIndexOutOfRange, r->slot, 0, -1, nullptr);
  bool created = false;
  int32_t appendedAt = -1;  // offset of the first element appended in place
  const int oldCount = s.count;
  if (h.info == ContainerKindList && !convert && grow) {
    uint64_t* gap = nullptr;
    const int32_t added = newDims[1] - s.count;
    int32_t* slotWord = referenceSlotWord(ctx, *r);
    st = growContainerInVariable(ctx, slotWord, r->offset, ContainerHeaderCells * added, &gap);
    if (st) return st;
    r->block = *slotWord;
    for (int32_t i = 0; i < added; i++) storeElementHeader(gap + 2 * i, {0, 0, 0, 0});
    appendedAt = int32_t(gap - variableBlockData(ctx, r->block));
    noteRecordsAppended(ctx, r->block, r->offset, r->offset + ContainerHeaderCells, s.count,
                        appendedAt, newDims[1]);
    created = true;
  } else if (grow && !convert && (h.info == ContainerKindCell || fields > 0) &&
             growsAtTheEnd(h, s, referencedElement(ctx, *r), newD, newDims)) {
    st = appendContainerElements(ctx, r, s, fields < 1 ? 1 : fields, newDims, &appendedAt);
    if (st) return st;
    created = true;
  } else if (grow || convert) {
    const int f = h.info == ContainerKindList || h.info == ContainerKindCell ? -1 : fields;
    int oldD = s.d;
    int32_t oldDims[MaxArrayDims];
    for (int i = 0; i < oldD; i++) oldDims[i] = s.dims[i];
    st = storeIntoVariableElement(ctx, r, oldD, oldDims, f, newD, newDims);
    if (st) return st;
    created = grow;
  }
  st = shapeOf(ctx, *r, &s);
  if (st) return st;
  const Head now = loadElementHeader(referencedElement(ctx, *r));
  int group = 1;
  if (now.info == ContainerKindStruct) {
    group = 0;
    s.count = 1;
    s.d = 2;
    s.dims[0] = s.dims[1] = 1;
  } else if (now.info == ContainerKindStructArray) {
    group = s.fields;
  }
  if (structMode && r->assign && now.info == ContainerKindStructArray) {
    bool has = false;
    const uint64_t* p = s.first;
    for (int f = 0; f < s.fields && !has; f++, p += elementRecordCells(p))
      has = loadElementHeader(p).key == field;
    if (!has && s.count > 0) {
      st = addFieldToVariableStructArray(ctx, r, s.count, s.fields, field);
      if (st) return st;
      appendedAt = -1;  // the elements moved apart
      created = true;
      st = shapeOf(ctx, *r, &s);
      if (st) return st;
      group = s.fields;
    }
  }
  const int64_t linear = n == 1 ? idx[0] : subscriptsToLinearIndex(s.d, s.dims, n, idx);
  if (linear >= s.count)
    return reportEngineError(ctx, ErrorIndexOutOfRange, r->slot, 0, -1, nullptr);
  const uint64_t* el = s.first;
  if (appendedAt >= 0 && linear >= oldCount && group > 0) {
    // A new element: right where the append put it, without a walk.
    el = variableBlockData(ctx, r->block) + appendedAt +
         (linear - oldCount) * group * ContainerHeaderCells;
  } else if (group > 0) {
    const int32_t first = int32_t(s.first - variableBlockData(ctx, r->block));
    el = seekBlockRecord(ctx, r->block, r->offset, first, linear * group);
    if (!el) return reportEngineError(ctx, ErrorIndexOutOfRange, r->slot, 0, -1, nullptr);
  }
  if (structMode) {
    const uint64_t* part = now.info == ContainerKindStruct ? referencedElement(ctx, *r) : nullptr;
    const uint64_t* fields0 = part ? part + 2 : el;
    int32_t cells = 0;
    if (part) {
      cells = now.cellCount;
    } else {
      const uint64_t* q = el;
      for (int f = 0; f < group; f++) q += elementRecordCells(q);
      cells = int32_t(q - el);
    }
    const uint64_t* found = nullptr;
    st = locateFieldElement(ctx, fields0, cells, field, ContainerKindStruct, 0, &found);
    if (st == ErrorUndefinedField && r->assign && part) {
      // A plain struct in assign mode gets the field appended.
      const int32_t at = r->offset + ContainerHeaderCells + now.cellCount;
      st = appendEmptyFieldInVariable(ctx, referenceSlotWord(ctx, *r), r->offset, field);
      if (st) return st;
      r->block = *referenceSlotWord(ctx, *r);
      r->offset = at;
      r->created = 1;
      return StatusOk;
    }
    if (st) return reportEngineError(ctx, st, r->slot, field, -1, nullptr);
    el = found;
  }
  r->offset = int32_t(el - (ctx->heapBase + r->block));
  r->created = created ? 1 : 0;
  return StatusOk;
}

// A container value (no reference) selected by integer indices.
// The n indices still lie above the container.
int indexValueByIntegers(EngineContext* ctx, int structMode, int n, const int32_t* idx,
                         NameKey field) {
  const int32_t* d = descriptorAt(ctx, n);
  int st;
  if (d[2] == ContainerKindStruct) {
    for (int i = 0; i < n; i++)
      if (idx[i] != 0) return ErrorIndexOutOfRange;
    popValues(ctx, n);
    return structMode ? selectVariableField(ctx, field, methodClassOf(ctx)) : StatusOk;
  }
  Shape s;
  st = getContainerShape(ctx, n, '?', &s.d, s.dims, &s.count, &s.fields, nullptr);
  if (st) return st;
  if (s.d < 2) s.d = 2;
  const int64_t linear = n == 1 ? idx[0] : subscriptsToLinearIndex(s.d, s.dims, n, idx);
  if (linear >= s.count) return ErrorIndexOutOfRange;
  st = pushContainerElement(ctx, n, int(linear + 1));
  if (st) return st;
  dropValuesBelowTop(ctx, 1, n + 1);
  return structMode ? selectVariableField(ctx, field, methodClassOf(ctx)) : StatusOk;
}

bool usablePart(const Head& h, int structMode) {
  if (h.flags != ValueFlagContainer) return false;
  if (structMode) return h.info == ContainerKindStruct || h.info == ContainerKindStructArray;
  return h.info == ContainerKindList || h.info == ContainerKindCell;
}

}  // namespace

int indexVariableReference(EngineContext* ctx, int structMode, int n, int32_t colonMask,
                           NameKey field) {
  if (n > MaxIndexPositions) return reportTooManySubscripts(ctx, n);
  int q = countNonColonIndices(n, colonMask);
  // An object's indices go to its class's method as they were written.
  if (isObjectAt(ctx, q)) return isReferenceAt(ctx, q) ? ErrorNonListVariable : ErrorWrongType;
  int st = checkIndexArguments(ctx, n, colonMask, &q, false);
  const bool reference = isValidPosition(ctx, q) && isReferenceAt(ctx, q);
  if (st) {
    return reference ? reportEngineError(ctx, st, loadReference(ctx, q).slot, 0, -1, nullptr) : st;
  }
  const bool integers = q == n && scalarIndices(ctx, q);
  if (!reference) {
    const int32_t* d = descriptorAt(ctx, q);
    if (!usablePart({d[0], d[1], d[2], 0}, structMode)) return ErrorWrongType;
    if (!integers) return indexAsValue(ctx, structMode, n, colonMask, field);
    int32_t idx[MaxIndexPositions];
    st = readIndexValues(ctx, idx, n);
    if (st) return st;
    return indexValueByIntegers(ctx, structMode, n, idx, field);
  }
  VariableReference r = loadReference(ctx, q);
  uint64_t* e = referencedElement(ctx, r);
  Head h = loadElementHeader(e);
  if (!usablePart(h, structMode)) {
    if (r.assign && (r.created || (h.flags == 0 && h.cellCount == 0))) {
      noteRecordRewritten(ctx, r.block, r.offset, h.cellCount);
      h = {ValueFlagContainer, 0, structMode ? ContainerKindStruct : ContainerKindList, h.key};
      storeElementHeader(e, h);
      r.created = 0;
      storeReference(ctx, q, r);
    } else {
      int32_t shown = -1;
      if (q > 0 && !(colonMask & (1 << (n - 1))) && !isLogicalValue(ctx, 0) &&
          getIntegerScalar(ctx, 0, false, &shown))
        shown = -1;
      return reportEngineError(ctx, ErrorNonListVariable, r.slot, 0, shown, nullptr);
    }
  }
  if (!integers) {
    // Ranges, masks, colons: the part is read as a value.
    rotateTopValues(ctx, q + 1, 1);
    st = resolveStackTopReference(ctx);
    rotateTopValues(ctx, q + 1, q);
    if (st == 0) st = indexAsValue(ctx, structMode, n, colonMask, field);
    if (st == ErrorWrongTypeInternal || st == 28 || st == ErrorIndexOutOfRange)
      return reportEngineError(ctx, st, r.slot, 0, -1, nullptr);
    return st;
  }
  int32_t idx[MaxIndexPositions];
  st = readIndexValues(ctx, idx, n);
  if (st) return reportEngineError(ctx, st, r.slot, 0, -1, nullptr);
  // The indices go only once the reference is narrowed, so that a failure
  // for room can be run again.
  st = narrowByIntegers(ctx, &r, structMode, n, idx, field);
  if (st) return st;
  storeReference(ctx, q, r);
  popValues(ctx, n);
  return StatusOk;
}
