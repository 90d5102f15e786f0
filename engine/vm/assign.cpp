// Indexed assignment (OpcodeAssignIndexed): the entry, and the container path for
// lists, cells and struct arrays. A container is rebuilt on the value stack
// (grown, with elements replaced or deleted) and stored through the
// reference, so a failure for room changes nothing.
#include "engine/vm/assign.h"

#include <cstddef>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/errors.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/assign_internal.h"
#include "engine/vm/index_lists.h"
#include "engine/vm/indexing.h"
#include "engine/vm/subscripts.h"

namespace {

using Head = ContainerElementHeader;

// A container element's shape: dims, element count, records per element.
struct Shape {
  int d;
  int32_t dims[MaxArrayDims + 1];
  int32_t count;
  int group;
  int32_t kind;
  const uint64_t* first;
};

// A cell's records are counted by the variable's walk position, which
// keeps the count while the cell changes only through it (a loop deleting
// the last element asks again each time).
int shapeOf(EngineContext* ctx, const VariableReference& r, Shape* s) {
  const uint64_t* base = variableBlockData(ctx, r.block);
  const uint64_t* e = base + r.offset;
  const Head h = loadElementHeader(e);
  const int32_t desc[3] = {h.flags, h.cellCount, h.info};
  const bool cell = h.flags == ValueFlagContainer && h.info == ContainerKindCell;
  int count = 0, fields = 0;
  ContainerElementHeader* first = nullptr;
  int st = measureContainerData(ctx, desc, e + 2, '?', &s->d, s->dims, cell ? nullptr : &count,
                                &fields, &first);
  if (st) return st;
  if (cell) {
    const int64_t records = countBlockRecords(
        ctx, r.block, r.offset, int32_t(reinterpret_cast<const uint64_t*>(first) - base));
    if (records < 0) return ErrorWrongTypeInternal;
    count = int(records);
  }
  if (s->d < 2) s->d = 2;
  s->count = count;
  s->group = fields < 0 ? 1 : fields;
  s->kind = h.info;
  s->first = reinterpret_cast<const uint64_t*>(first);
  return StatusOk;
}

// The dimension element of a cell (or struct array, fields appended).
int32_t dimensionRecordCells(int m) { return ContainerHeaderCells + 2 + (m + 1) / 2; }
void writeDimensionRecord(uint64_t* rec, int m, const int32_t* values) {
  const Head h{ValueFlagTypedBlock, 2 + (m + 1) / 2, BlockKindNumericArray, 0};
  std::memcpy(rec, &h, sizeof h);
  int32_t words[4 + MaxArrayDims + 2] = {ElementCodeInt32, 2, 1, m};
  for (int i = 0; i < m; i++) words[4 + i] = values[i];
  if (m % 2) words[4 + m] = 0;
  std::memcpy(rec + ContainerHeaderCells, words, size_t(4 + m + m % 2) * 4);
}

// Pushes an int32 row holding the cell offset of each element's first
// record, relative to first.
int pushRecordOffsets(EngineContext* ctx, const uint64_t* first, int32_t count, int group,
                      int32_t** out) {
  const int32_t dims[2] = {1, count};
  void* data = nullptr;
  int st = pushIntegerArray(ctx, 2, dims, 4, false, &data);
  if (st) return st;
  int32_t* o = static_cast<int32_t*>(data);
  int32_t cell = 0;
  for (int32_t i = 0; i < count; i++) {
    o[i] = cell;
    for (int g = 0; g < group; g++) cell += elementRecordCells(first + cell);
  }
  *out = o;
  return StatusOk;
}

// Pushes a container of `kind` (a cell or struct array gets its dimension
// element) whose element p is source(p): a pointer to its first record, or
// null for an empty matrix.
template <typename Source>
int pushBuiltContainer(EngineContext* ctx, int32_t kind, int d, const int32_t* dims, int group,
                       int64_t count, Source source) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  const bool withDims = kind == ContainerKindCell || kind == ContainerKindStructArray;
  int m = d;
  int32_t values[MaxArrayDims + 2];
  std::memcpy(values, dims, size_t(d) * 4);
  if (kind == ContainerKindStructArray) values[m++] = group;
  int64_t cells = withDims ? dimensionRecordCells(m) : 0;
  for (int64_t p = 0; p < count; p++) {
    const uint64_t* src = source(p);
    for (int g = 0, c = 0; g < group; g++) {
      const int32_t r = src ? elementRecordCells(src + c) : ContainerHeaderCells;
      c += r;
      cells += r;
    }
    if (cells > INT32_MAX) return ErrorDataOverflow;
  }
  if (!hasDataRoom(ctx, cells)) return ErrorDataOverflow;
  uint64_t* out = ctx->dataBase + ctx->dataUsed;
  uint64_t* w = out;
  if (withDims) {
    writeDimensionRecord(w, m, values);
    w += dimensionRecordCells(m);
  }
  for (int64_t p = 0; p < count; p++) {
    const uint64_t* src = source(p);
    if (!src) {
      for (int g = 0; g < group; g++) {
        const Head h{0, 0, 0, 0};
        std::memcpy(w, &h, sizeof h);
        w += ContainerHeaderCells;
      }
      continue;
    }
    int64_t c = 0;
    for (int g = 0; g < group; g++) c += elementRecordCells(src + c);
    std::memmove(w, src, size_t(c) * 8);
    w += c;
  }
  commitPush(ctx, ValueFlagContainer, int32_t(w - out), kind);
  return StatusOk;
}

// Deleting the last elements of a cell held as the whole of a variable: the
// records kept stay where they are, the dimension element is rewritten in
// place and the block shrinks to the value, so nothing is copied.
bool deleteTrailingInPlace(EngineContext* ctx, const VariableReference& r, const Shape& s,
                           const DeletionPlan& plan, int q) {
  if (r.offset != 0 || s.kind != ContainerKindCell || s.group != 1 || plan.all || plan.outer != 1 ||
      !plan.list || plan.listCount <= 0 || plan.newD != s.d)
    return false;
  // The list is sorted and distinct: it names the last elements when its
  // first and last entries do.
  const int32_t n = plan.listCount;
  if (plan.list[0] != plan.length - n + 1 || plan.list[n - 1] != plan.length) return false;
  if (*referenceSlotWord(ctx, r) != r.block) return false;
  uint64_t* base = referencedElement(ctx, r);
  if (s.first != base + 2 + dimensionRecordCells(s.d)) return false;
  int64_t kept = 1;
  for (int k = 0; k < plan.newD; k++) kept *= plan.newDims[k];
  if (kept >= s.count) return false;
  // The cut lies at the first record deleted, found without walking the
  // records kept.
  const int32_t first = int32_t(s.first - base);
  const uint64_t* end = seekBlockRecordBack(ctx, r.block, 0, first, kept);
  if (!end) return false;
  const int32_t oldCells = loadElementHeader(base).cellCount;
  writeDimensionRecord(base + 2, s.d, plan.newDims);
  const int32_t cells = int32_t(end - (base + 2));
  std::memcpy(reinterpret_cast<uint8_t*>(base) + offsetof(Head, cellCount), &cells, 4);
  noteRecordsCut(ctx, r.block, 0, first, kept, int32_t(end - base), oldCells, cells);
  shrinkVariableBlock(ctx, r.block, 2 + cells);
  ctx->valueStackSteps++;
  finishAssignment(ctx, ctx->descTop, ctx->dataUsed, q);
  return true;
}

int deleteContainerElements(EngineContext* ctx, const VariableReference& r, const Shape& s, int n,
                            int32_t colonMask, int q) {
  // A struct is a struct array of one element (none when it has no field).
  DeletionPlan plan;
  int st = planElementDeletion(ctx, s.d, s.dims, n, colonMask, q, &plan);
  if (st) return st;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  if (plan.noop) {
    finishAssignment(ctx, descTop, dataUsed, q);
    return StatusOk;
  }
  if (deleteTrailingInPlace(ctx, r, s, plan, q)) return StatusOk;
  int32_t* offsets = nullptr;
  st = pushRecordOffsets(ctx, s.first, s.count, s.group, &offsets);
  if (st) return st;
  int64_t kept = 1;
  for (int k = 0; k < plan.newD; k++) kept *= plan.newDims[k];
  // map[k]: the element number of the k-th element kept.
  const int32_t mdims[2] = {1, int32_t(kept)};
  void* mapData = nullptr;
  st = pushIntegerArray(ctx, 2, mdims, 4, false, &mapData);
  int32_t* map = static_cast<int32_t*>(mapData);
  for (int64_t p = 0, k = 0; st == 0 && p < s.count && k < kept; p++)
    if (!isDeletedElement(plan, p)) map[k++] = int32_t(p);
  auto source = [&](int64_t p) -> const uint64_t* { return s.first + offsets[map[p]]; };
  // Deleting every element of a struct array leaves the struct without
  // fields, the value of no element that selecting none gives too.
  const bool none =
      kept == 0 && (s.kind == ContainerKindStruct || s.kind == ContainerKindStructArray);
  if (st == 0)
    st = pushBuiltContainer(ctx, none ? ContainerKindStruct : s.kind, plan.newD, plan.newDims,
                            none ? 0 : s.group, kept, source);
  if (st == 0) return storeAndFinishAssignment(ctx, q + 3, descTop, dataUsed, q);
  ctx->descTop = descTop;
  ctx->dataUsed = dataUsed;
  return st;
}

}  // namespace

namespace {

// Pushes an int32 array shaped d x dims holding 1 ... count and indexes it
// with copies of the q indices: the selected element numbers stay on top.
int selectElementNumbers(EngineContext* ctx, int d, const int32_t* dims, int64_t count, int n,
                         int32_t colonMask, int q) {
  void* data = nullptr;
  int st = pushIntegerArray(ctx, d, dims, 4, false, &data);
  if (st) return st;
  int32_t* numbers = static_cast<int32_t*>(data);
  for (int64_t p = 0; p < count; p++) numbers[p] = int32_t(p + 1);
  st = copyValuesToTop(ctx, 1, q);
  if (st) return st;
  return selectValueElements(ctx, n, colonMask);
}

// The dimensions after the assignment the analysis describes (trailing
// ones dropped); returns the element count.
int64_t grownShape(int d, const int32_t* dims, const IndexAnalysis& a, int* newD,
                   int32_t* newDims) {
  *newD = a.grow ? a.grownCount : d;
  std::memcpy(newDims, a.grow ? a.grown : dims, size_t(*newD) * 4);
  while (*newD > 2 && newDims[*newD - 1] == 1) --*newD;
  int64_t count = 1;
  for (int k = 0; k < *newD; k++) count *= newDims[k];
  return count;
}

// True when one element is assigned, beyond the old ones, and it is the
// last of the grown value (v(end + 1) = {x} on a row, v(k, 1) on a column).
bool growsByTheLastElement(const IndexAnalysis& a, int newD, const int32_t* newDims,
                           int64_t newCount) {
  if (!a.grow || a.resultCount != 1 || newD != 2 || a.count < 1 || a.count > 2) return false;
  for (int k = 0; k < a.count; k++)
    if (a.lists[k] == nullptr || a.listCount[k] != 1) return false;
  // The lists hold one-based indices.
  const int64_t linear =
      a.lists[0][0] - 1 + (a.count == 2 ? (int64_t(a.lists[1][0]) - 1) * newDims[0] : 0);
  return linear == newCount - 1;
}

// v(k) = {x} (or v(1, k), v(k, 1)) one element past the end of a cell row
// or column, as a loop that fills a cell does: x's record is appended in
// the variable block, which keeps room to spare, without rebuilding the
// cell; the element walks stay noted, so that nothing counts the elements
// again. *appended is false, and nothing has changed, for any other case.
int appendCellElementByIndex(EngineContext* ctx, const VariableReference& r, int n,
                             int32_t colonMask, int q, bool* appended) {
  *appended = false;
  const uint64_t* e = referencedElement(ctx, r);
  const Head h = loadElementHeader(e);
  const int32_t* rd = descriptorAt(ctx, q + 1);
  if (h.info != ContainerKindCell || colonMask != 0 || n < 1 || n > 2 ||
      !isIndexableContainer(rd[0], rd[2]) ||
      (rd[2] != ContainerKindList && rd[2] != ContainerKindCell))
    return StatusOk;
  for (int k = 0; k < n; k++) {
    int count = 0;
    if (getValueSize(ctx, k, nullptr, nullptr, &count) != 0 || count != 1) return StatusOk;
  }
  // The dimensions from the cell's dimension element, without counting its
  // elements; the right-hand side holds one element.
  const int32_t desc[3] = {h.flags, h.cellCount, h.info};
  int d = 0, rhsCount = 0;
  int32_t dims[MaxArrayDims];
  if (measureContainerData(ctx, desc, e + 2, '?', &d, dims, nullptr, nullptr, nullptr) != 0 ||
      getContainerShape(ctx, q + 1, 'c', nullptr, nullptr, &rhsCount, nullptr, nullptr) != 0 ||
      rhsCount != 1)
    return StatusOk;
  if (d < 2) d = 2;
  const int32_t one[2] = {1, 1};
  IndexAnalysis a;
  if (analyzeIndices(ctx, d, dims, 2, one, n, colonMask, false, true, &a) != 0) return StatusOk;
  int newD = 0;
  int32_t newDims[MaxIndexPositions + 2];
  const int64_t newCount = grownShape(d, dims, a, &newD, newDims);
  if (!growsByTheLastElement(a, newD, newDims, newCount)) return StatusOk;
  VariableReference grown = r;
  int st = appendCellElementInVariable(ctx, &grown, newDims, q + 1, appended);
  if (st == 0 && *appended) finishAssignment(ctx, ctx->descTop, ctx->dataUsed, q);
  return st;
}

// v(k) = {x} (or v(i, j) = {x}) into an element that a cell or list has
// already: x's record is written over that element through the reference,
// as v{k} = x writes it, so that only the element's size moves anything
// and a loop that fills a preallocated cell runs in linear time.
// *stored is false, and nothing has changed, for any other case.
int storeCellElementByIndex(EngineContext* ctx, const VariableReference& r, int n,
                            int32_t colonMask, int q, bool* stored) {
  *stored = false;
  const uint64_t* e = referencedElement(ctx, r);
  const Head h = loadElementHeader(e);
  const int32_t* rd = descriptorAt(ctx, q + 1);
  const bool cell = h.info == ContainerKindCell;
  if ((!cell && h.info != ContainerKindList) || colonMask != 0 || n < 1 || n > 2 || q != n ||
      rd[0] != ValueFlagContainer || (rd[2] != ContainerKindList && rd[2] != ContainerKindCell))
    return StatusOk;
  int32_t idx[2];
  for (int k = 0; k < n; k++)
    if (isLogicalValue(ctx, k)) return StatusOk;
  if (readIndexValues(ctx, idx, n) != 0) return StatusOk;
  int rhsCount = 0;
  ContainerElementHeader* rhsFirst = nullptr;
  if (getContainerShape(ctx, q + 1, 'c', nullptr, nullptr, &rhsCount, nullptr, &rhsFirst) != 0 ||
      rhsCount != 1)
    return StatusOk;
  // The element's number, when it lies inside the container.
  const uint64_t* base = variableBlockData(ctx, r.block);
  int32_t first = r.offset + ContainerHeaderCells;
  int64_t linear = -1;
  if (cell) {
    const int32_t desc[3] = {h.flags, h.cellCount, h.info};
    int d = 0;
    int32_t dims[MaxArrayDims];
    ContainerElementHeader* firstRecord = nullptr;
    if (measureContainerData(ctx, desc, e + 2, '?', &d, dims, nullptr, nullptr, &firstRecord) != 0)
      return StatusOk;
    if (d < 2) d = 2;
    first = int32_t(reinterpret_cast<const uint64_t*>(firstRecord) - base);
    int64_t count = 1;
    for (int k = 0; k < d; k++) count *= dims[k];
    if (n == 1 && idx[0] < count) linear = idx[0];
    if (n == 2 && d == 2 && idx[0] < dims[0] && idx[1] < dims[1])
      linear = subscriptsToLinearIndex(d, dims, n, idx);
  } else {
    const int64_t count = countBlockRecords(ctx, r.block, r.offset, first);
    const int32_t k = n == 1 ? idx[0] : idx[1];
    if ((n == 1 || idx[0] == 0) && k < count) linear = k;
  }
  const uint64_t* el =
      linear < 0 ? nullptr : seekBlockRecord(ctx, r.block, r.offset, first, linear);
  if (!el) return StatusOk;
  VariableReference element = r;
  element.offset = int32_t(el - base);
  const Head x = loadElementHeader(reinterpret_cast<const uint64_t*>(rhsFirst));
  const int32_t head[3] = {x.flags, x.cellCount, x.info};
  int st = storeRecordThroughReference(ctx, &element, head,
                                       reinterpret_cast<const uint64_t*>(rhsFirst) + 2);
  if (st) return st;
  finishAssignment(ctx, ctx->descTop, ctx->dataUsed, q);
  *stored = true;
  return StatusOk;
}

// v(1) = x, v(1, 1) = x ... on a struct v with a struct x: subscripts of
// ones name the struct itself, which x replaces, so v stays a struct (as
// v(1, 1).f = y keeps it one). *stored is false, and nothing has changed,
// for any other case.
int storeStructOverItself(EngineContext* ctx, const VariableReference& r, int n, int32_t colonMask,
                          int q, bool* stored) {
  *stored = false;
  const Head h = loadElementHeader(referencedElement(ctx, r));
  const int32_t* rd = descriptorAt(ctx, q + 1);
  if (h.info != ContainerKindStruct || colonMask != 0 || n < 1 || q != n ||
      rd[0] != ValueFlagContainer || rd[2] != ContainerKindStruct)
    return StatusOk;
  const int32_t head[3] = {rd[0], rd[1], rd[2]};
  int32_t idx[MaxIndexPositions];
  for (int k = 0; k < n; k++)
    if (isLogicalValue(ctx, k)) return StatusOk;
  if (readIndexValues(ctx, idx, n) != 0) return StatusOk;
  for (int k = 0; k < n; k++)
    if (idx[k] != 0) return StatusOk;
  VariableReference self = r;
  int st = storeRecordThroughReference(ctx, &self, head, dataAt(ctx, q + 1));
  if (st) return st;
  finishAssignment(ctx, ctx->descTop, ctx->dataUsed, q);
  *stored = true;
  return StatusOk;
}

}  // namespace

int assignContainerPath(EngineContext* ctx, const VariableReference& r, int n, int32_t colonMask,
                        int q) {
  Shape s;
  int st = shapeOf(ctx, r, &s);
  if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  int rhsCount = 0;
  const int32_t* rd = descriptorAt(ctx, q + 1);
  const bool rhsContainer = isIndexableContainer(rd[0], rd[2]);
  if (getValueSize(ctx, q + 1, nullptr, nullptr, &rhsCount) == 0 && rhsCount == 0)
    return deleteContainerElements(ctx, r, s, n, colonMask, q);
  const bool rhsListLike =
      rhsContainer && (rd[2] == ContainerKindList || rd[2] == ContainerKindCell);
  if (!rhsListLike || s.group != 1 || s.kind == ContainerKindStruct) return ErrorWrongType;
  // The right-hand side's elements.
  int rhsD = 0;
  int32_t rhsDims[MaxArrayDims];
  ContainerElementHeader* rhsFirst = nullptr;
  st = getContainerShape(ctx, q + 1, 'c', &rhsD, rhsDims, &rhsCount, nullptr, &rhsFirst);
  if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  if (rhsD < 2) rhsD = 2;
  IndexAnalysis a;
  st = analyzeIndices(ctx, s.d, s.dims, rhsD, rhsDims, n, colonMask, false, true, &a);
  if (st) return st;
  if (rhsCount > 1 && rhsCount != a.resultCount) return ErrorIncompatibleAssignment;
  int newD = 0;
  int32_t newDims[MaxIndexPositions + 2];
  const int64_t newCount = grownShape(s.d, s.dims, a, &newD, newDims);
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  auto fail = [&](int code) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return code;
  };
  st = selectElementNumbers(ctx, newD, newDims, newCount, n, colonMask, q);
  if (st) return fail(st);
  int selected = 0;
  void* selData = nullptr;
  st = getIntegerArray(ctx, 0, nullptr, nullptr, &selected, nullptr, nullptr, &selData);
  if (st) return fail(st);
  const int32_t* sel = static_cast<const int32_t*>(selData);
  for (int i = 0; i < selected; i++)
    if (sel[i] < 1 || sel[i] > newCount) return fail(ErrorIndexOutOfRange);
  if (selected == 0 && rhsCount > 1) return fail(ErrorBadSize);
  if (selected == 0 && !a.grow) {
    finishAssignment(ctx, descTop, dataUsed, q);
    return StatusOk;
  }
  if (rhsCount != 1 && rhsCount != selected) return fail(ErrorIncompatibleAssignment);
  // pick[p]: which right-hand side element replaces element p (-1: none);
  // when p is selected several times the last selection wins, as for arrays.
  const int32_t pdims[2] = {1, int32_t(newCount)};
  void* pickData = nullptr;
  st = pushIntegerArray(ctx, 2, pdims, 4, false, &pickData);
  if (st) return fail(st);
  int32_t* pick = static_cast<int32_t*>(pickData);
  for (int64_t p = 0; p < newCount; p++) pick[p] = -1;
  getIntegerArray(ctx, 1, nullptr, nullptr, nullptr, nullptr, nullptr, &selData);
  sel = static_cast<const int32_t*>(selData);
  for (int i = 0; i < selected; i++) pick[sel[i] - 1] = rhsCount == 1 ? 0 : i;
  int32_t *oldOffsets = nullptr, *rhsOffsets = nullptr;
  st = pushRecordOffsets(ctx, s.first, s.count, 1, &oldOffsets);
  if (st) return fail(st);
  getContainerShape(ctx, q + 4, 'c', nullptr, nullptr, nullptr, nullptr, &rhsFirst);
  const uint64_t* rhsRecords = reinterpret_cast<const uint64_t*>(rhsFirst);
  st = pushRecordOffsets(ctx, rhsRecords, rhsCount, 1, &rhsOffsets);
  if (st) return fail(st);
  auto source = [&](int64_t p) -> const uint64_t* {
    if (pick[p] >= 0) return rhsRecords + rhsOffsets[pick[p]];
    int32_t subs[MaxIndexPositions + 2];
    linearIndexToSubscripts(newD, newDims, p, subs);
    for (int k = 0; k < newD; k++)
      if (subs[k] >= (k < s.d ? s.dims[k] : 1)) return nullptr;
    return s.first + oldOffsets[subscriptsToLinearIndex(s.d, s.dims, newD, subs)];
  };
  // A list that grows becomes a cell array.
  const int32_t kind =
      s.kind == ContainerKindList && !a.grow ? ContainerKindList : ContainerKindCell;
  st = pushBuiltContainer(ctx, kind, newD, newDims, 1, newCount, source);
  if (st) return fail(st);
  return storeAndFinishAssignment(ctx, q + 5, descTop, dataUsed, q);
}

namespace {

// The store into the designated element by its kind: a list, cell,
// struct or struct array, or an array (absent: the destination has no
// class yet).
int assignByKind(EngineContext* ctx, const VariableReference& r, const Head& h, bool absent, int n,
                 int colonMask, int q) {
  bool done = false;
  int st = 0;
  if (!absent && h.flags == ValueFlagContainer) {
    st = storeCellElementByIndex(ctx, r, n, colonMask, q, &done);
    if (st == 0 && !done) st = appendCellElementByIndex(ctx, r, n, colonMask, q, &done);
    if (st == 0 && !done) st = storeStructOverItself(ctx, r, n, colonMask, q, &done);
    if (st != 0 || done) return st;
  }
  // Every path below writes in place only inside an element's data, or
  // stores a new element through the reference, which keeps the walk
  // positions right.
  if (!absent && h.flags == ValueFlagContainer)
    return isIndexableContainer(h.flags, h.info) ? assignContainerPath(ctx, r, n, colonMask, q)
                                                 : ErrorWrongType;
  return assignArrayPath(ctx, r, absent, n, colonMask, q);
}

}  // namespace

int assignIndexed(EngineContext* ctx, int n, int colonMask) {
  if (n > MaxIndexPositions) return reportTooManySubscripts(ctx, n);
  int q = 0;
  int st = checkIndexArguments(ctx, n, colonMask, &q, true);
  if (!isValidPosition(ctx, q + 1) || !isReferenceAt(ctx, q)) return st ? st : ErrorIllegal;
  const VariableReference r = loadReference(ctx, q);
  if (st) return reportOnVariable(ctx, st, r.slot);
  const Head h = loadElementHeader(referencedElement(ctx, r));
  const int32_t* rd = descriptorAt(ctx, q + 1);
  const bool rhsContainer = isIndexableContainer(rd[0], rd[2]);
  const bool emptyList =
      h.flags == ValueFlagContainer && h.info == ContainerKindList && h.cellCount == 0;
  // A variable or field just created has no class unless a container
  // arrives; the reference keeps its flag so that a retry decides alike.
  const bool absent = r.created != 0 && (!emptyList || !rhsContainer);
  // No subscript at all (m(e{:}) = x with e empty) says nowhere to store;
  // an object's subsasgn still receives the empty subscript list.
  const bool noSubscripts = n == 0 && isPlainIndexedData(ctx, q);
  st = noSubscripts ? ErrorWrongNumIndices : assignByKind(ctx, r, h, absent, n, colonMask, q);
  if (st && r.created != 0 && emptyList && !isOverflowStatus(st)) {
    // A fresh variable whose first assignment fails is the empty matrix.
    const Head empty{0, 0, 0, h.key};
    std::memcpy(referencedElement(ctx, r), &empty, sizeof empty);
    noteRecordRewritten(ctx, r.block, r.offset, 0);
  }
  if (noSubscripts) return noSubscriptsToAssign(ctx, q);
  return reportOnVariable(ctx, st, r.slot);
}
