// Element selection: arrays by an odometer walk over the analysed index
// positions, lists by an int32 index, and containers through an int32 array
// of element offsets that is indexed like any array and then gathered.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/subscripts.h"

namespace {

// One position of the walk, in storage order.
struct Axis {
  const int32_t* list;  // one-based entries
  const uint8_t* mask;
  int32_t maskCount;
  int32_t size;  // result size along this position
  // Counted in elements, not bytes; copyInner and copyRuns multiply by the element width.
  int64_t stride;
  int32_t counter;
  int32_t at;  // current zero-based source index
};

// Returns maskCount when no entry is set, so the result is a valid index only for a mask with a
// true entry.
int32_t firstTrue(const Axis& x) {
  int32_t i = 0;
  while (i < x.maskCount && x.mask[i] == 0) i++;
  return i;
}
int32_t nextTrue(const Axis& x, int32_t from) {
  int32_t i = from + 1;
  while (i < x.maskCount && x.mask[i] == 0) i++;
  return i;
}
// Reads list[0] unchecked, so a list must have an entry here; copyElements returns on an empty
// result before any axis is set up.
int32_t startOf(const Axis& x) {
  if (x.list) return x.list[0] - 1;
  if (x.mask) return firstTrue(x);
  return 0;
}

// Sets up the axes in storage order (positions 0 and 1 swapped).
int setUpAxes(const IndexAnalysis& a, int srcD, const int32_t* srcSizes, Axis* axes) {
  const int m = a.count;
  int64_t stride = 1;
  for (int p = 0; p < m; p++) {
    // Storage runs along the second index fastest. For a 2x3 source with two indices, axis 0 is
    // index 1 with stride 1 and axis 1 is index 0 with stride 3, so element (r, c), zero-based,
    // lies at r * 3 + c.
    int k = m == 1 ? 0 : (p == 0 ? 1 : (p == 1 ? 0 : p));
    Axis& x = axes[p];
    x.list = a.lists[k];
    x.mask = a.masks[k];
    x.maskCount = a.maskCount[k];
    x.size = a.sizes[k];
    x.stride = stride;
    x.counter = 0;
    x.at = startOf(x);
    // A single index keeps stride 1 and so runs over the whole array linearly. Index positions
    // past the source's dimensions count as size 1 and leave the stride as it is.
    if (m > 1) stride *= k < srcD ? srcSizes[k] : 1;
  }
  return m;
}

// Advances the odometer; returns the change of the source offset.
int64_t advance(Axis* axes, int m) {
  // An axis that runs out goes back to its start and carries into the next one, and both moves add
  // up in delta. For a fully selected 2x3x4 source the outer axes have strides 3 and 6: stepping
  // from row 1 of one page to row 0 of the next gives -3 + 6 = 3.
  int64_t delta = 0;
  for (int p = 0; p < m; p++) {
    Axis& x = axes[p];
    int32_t old = x.at;
    if (++x.counter < x.size) {
      x.at = x.list ? x.list[x.counter] - 1 : (x.mask ? nextTrue(x, x.at) : x.at + 1);
      return delta + (int64_t(x.at) - old) * x.stride;
    }
    x.counter = 0;
    x.at = startOf(x);
    delta += (int64_t(x.at) - old) * x.stride;
  }
  return delta;
}

// Copies the elements of the innermost position for one setting of the
// others: a colon is one contiguous run, a list or mask a gather.
template <int W>
uint8_t* copyInner(const Axis& x, const uint8_t* src, uint8_t* dst, int width) {
  // A nonzero W makes the copy size a compile-time constant, so each small memcpy can become a
  // plain load and store; W 0 falls back to the run-time width.
  const int w = W ? W : width;
  if (x.list) {
    for (int32_t i = 0; i < x.size; i++, dst += w)
      std::memcpy(dst, src + (int64_t(x.list[i]) - 1) * x.stride * w, size_t(w));
    return dst;
  }
  if (x.mask) {
    // Every element is written and the output moves on only past a true
    // one, so a random mask costs no mispredicted branches; the walk stops
    // at the last true element, so nothing is written beyond the run.
    int32_t k = 0;
    for (int32_t i = 0; i < x.maskCount && k < x.size; i++) {
      // With mask 0 1 0 1 and size 2, entry 0 lands in slot 0 and is overwritten by entry 1, then
      // entry 2 lands in slot 1 and is overwritten by entry 3, which ends the loop.
      std::memcpy(dst + int64_t(k) * w, src + int64_t(i) * x.stride * w, size_t(w));
      k += x.mask[i] != 0;
    }
    return dst + int64_t(k) * w;
  }
  if (x.stride == 1) {
    std::memcpy(dst, src, size_t(x.size) * size_t(w));
    return dst + int64_t(x.size) * w;
  }
  // A colon on an axis whose neighbours in storage are not adjacent, as when one column is taken
  // from a matrix: the elements lie stride apart.
  for (int32_t i = 0; i < x.size; i++, dst += w)
    std::memcpy(dst, src + int64_t(i) * x.stride * w, size_t(w));
  return dst;
}

// Taking column 2 of a 4x5 source: axis 0 has one element at source index 1, so f becomes 1 with
// size 4 and stride 5. The offset starts at 1, there is 4 / 4 = 1 run, and copyInner reads
// elements 1, 6, 11 and 16.
template <int W>
void copyRuns(Axis* axes, int m, const uint8_t* src, uint8_t* dst, int width, int64_t count) {
  // Positions of one element (a column's single index) only offset the
  // walk; the first longer one is walked by copyInner from its first
  // element, the outer ones by the odometer.
  int f = 0;
  while (f + 1 < m && axes[f].size == 1) f++;
  int64_t offset = 0;
  // Axis f is left out because copyInner counts its entries from the axis's zero; adding its start
  // here would apply it twice.
  for (int p = 0; p < m; p++)
    if (p != f) offset += int64_t(axes[p].at) * axes[p].stride;
  // The division needs a nonzero size, which the check for an empty result in copyElements
  // provides.
  const int64_t runs = count / axes[f].size;
  for (int64_t r = 0; r < runs; r++) {
    dst = copyInner<W>(axes[f], src + offset * width, dst, width);
    if (r + 1 < runs) offset += advance(axes + f + 1, m - f - 1);
  }
}

void copyElements(const IndexAnalysis& a, int srcD, const int32_t* srcSizes, const uint8_t* src,
                  uint8_t* dst, int width) {
  // Must come before setUpAxes, which reads the first entry of each list.
  if (a.resultCount <= 0) return;
  Axis axes[MaxIndexPositions];
  const int m = setUpAxes(a, srcD, srcSizes, axes);
  switch (width) {
    case 8:
      return copyRuns<8>(axes, m, src, dst, width, a.resultCount);
    case 4:
      return copyRuns<4>(axes, m, src, dst, width, a.resultCount);
    case 2:
      return copyRuns<2>(axes, m, src, dst, width, a.resultCount);
    case 1:
      return copyRuns<1>(axes, m, src, dst, width, a.resultCount);
    default:
      return copyRuns<0>(axes, m, src, dst, width, a.resultCount);
  }
}

// The result's shape: one index list shapes it (a row or column source keeps
// its orientation), a logical mask of a row gives a row, several indices
// give their counts.
int resultShape(EngineContext* ctx, const IndexAnalysis& a, int srcD, const int32_t* srcSizes,
                int32_t colonMask, int32_t* dims) {
  if (a.count == 1 && a.lists[0]) {
    int d = 0;
    int32_t idims[MaxArrayDims];
    getIntegerArray(ctx, a.firstStack, &d, idims, nullptr, nullptr, nullptr, nullptr);
    bool column = srcD == 2 && srcSizes[1] == 1;
    bool row = srcD == 2 && srcSizes[0] == 1;
    // A row list over a column source is turned to a column: a 1x3 list over a 5x1 source gives
    // 3x1.
    if (d == 2 && idims[0] == 1 && column && !row) {
      dims[0] = idims[1];
      dims[1] = 1;
      return 2;
    }
    if (d == 2 && idims[0] == 1 && column && row) {
      dims[0] = idims[1];
      dims[1] = 1;
      return 2;
    }
    // The mirror case: a 4x1 list over a 1x9 source gives 1x4.
    if (d == 2 && idims[1] == 1 && row) {
      dims[0] = 1;
      dims[1] = idims[0];
      return 2;
    }
    // Otherwise the result takes the list's own shape, so a 2x2 list over a matrix gives a 2x2
    // result.
    for (int i = 0; i < d; i++) dims[i] = idims[i];
    return d;
  }
  if (a.count == 1 && a.masks[0] && (colonMask & 1) == 0 && srcD == 2 && srcSizes[0] == 1) {
    dims[0] = 1;
    dims[1] = int32_t(a.resultCount);
    return 2;
  }
  for (int k = 0; k < a.count; k++) dims[k] = a.sizes[k];
  // A lone colon, or a mask over a source that is not a row, gives a column of the selected count.
  if (a.count == 1) {
    dims[1] = 1;
    return 2;
  }
  return a.count;
}

// Negative element codes are the floating types, -8 double and -4 single; other codes go to the
// integer push, which has no imaginary part, so *im stays null there.
int pushResult(EngineContext* ctx, int d, const int32_t* dims, int elementCode, bool isUnsigned,
               int blockKind, bool complex, void** re, void** im) {
  *im = nullptr;
  if (elementCode == -8) {
    double *r = nullptr, *i = nullptr;
    int st = pushDoubleArray(ctx, d, dims, &r, complex ? &i : nullptr);
    *re = r;
    *im = i;
    return st;
  }
  if (elementCode == -4) {
    float *r = nullptr, *i = nullptr;
    int st = pushSingleArray(ctx, d, dims, &r, complex ? &i : nullptr);
    *re = r;
    *im = i;
    return st;
  }
  int st = pushIntegerArray(ctx, d, dims, elementCode, isUnsigned, re);
  // Stamps the caller's block kind on the new descriptor, so that the selection keeps the kind of
  // its source rather than the one the push gave it.
  if (st == 0) descriptorAt(ctx, 0)[2] = blockKind;
  return st;
}

}  // namespace

// The result is pushed above the index values, filled from the source, and only then are the index
// values dropped from beneath it. re, im and the lists and masks in the analysis must therefore
// stay readable across the push.
int selectArrayElements(EngineContext* ctx, const void* re, const void* im, int srcD,
                        const int32_t* srcSizes, int blockKind, int elementCode, bool isUnsigned,
                        int n, int32_t colonMask) {
  // The axes live in a fixed array of MaxIndexPositions in copyElements.
  if (n > MaxIndexPositions) return ErrorBadDimension;
  IndexAnalysis a;
  int st = analyzeIndices(ctx, srcD, srcSizes, 0, nullptr, n, colonMask, false, false, &a);
  if (st) return st;
  int32_t dims[MaxArrayDims];
  // Done before the push, because it reads the index value by its stack position and a push shifts
  // those positions.
  int d = resultShape(ctx, a, srcD, srcSizes, colonMask, dims);
  void *outRe = nullptr, *outIm = nullptr;
  st = pushResult(ctx, d, dims, elementCode, isUnsigned, blockKind, im != nullptr, &outRe, &outIm);
  if (st) return st;
  const int width = elementCode < 0 ? -elementCode : elementCode;
  if (a.resultCount > 0 && outRe) {
    copyElements(a, srcD, srcSizes, static_cast<const uint8_t*>(re), static_cast<uint8_t*>(outRe),
                 width);
    if (im && outIm)
      copyElements(a, srcD, srcSizes, static_cast<const uint8_t*>(im), static_cast<uint8_t*>(outIm),
                   width);
  }
  // Only the positions that are not colons have a value on the stack to drop.
  dropValuesBelowTop(ctx, 1, a.nonColon);
  return StatusOk;
}

namespace {

// Header and payload together, which is the distance from this record to the next one.
int32_t recordCellsAt(const uint64_t* rec) {
  ContainerElementHeader h;
  std::memcpy(&h, rec, sizeof h);
  return ContainerHeaderCells + h.cellCount;
}

}  // namespace

// Copies the chosen records to the free data space above the stack and commits them as one list at
// the end, so an error on the way leaves the stack without a partial result. Indices may repeat or
// come in any order.
int selectListElements(EngineContext* ctx, const uint64_t* first, int length, bool colon,
                       const BlockRecordRun* run) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  const int32_t* list = nullptr;
  int count = length;
  if (!colon) {
    int size = 0;
    bool isUnsigned = false;
    void* data = nullptr;
    int st = getIntegerArray(ctx, 0, nullptr, nullptr, &count, &size, &isUnsigned, &data);
    // Indices must be signed 32-bit integers; they are all range-checked before the first record
    // is copied.
    if (st || size != 4 || isUnsigned) return ErrorIllegal;
    list = static_cast<const int32_t*>(data);
    for (int i = 0; i < count; i++)
      if (list[i] < 1 || list[i] > length) return ErrorIndexOutOfRange;
  }
  uint64_t* out = ctx->dataBase + ctx->dataUsed;
  int64_t written = 0;
  const uint64_t* cursor = first;
  int at = 0;  // element number of cursor
  for (int i = 0; i < count; i++) {
    int want = colon ? i : list[i] - 1;
    if (run) {
      // Records in a variable block: the block's walk position is reused.
      cursor = seekBlockRecord(ctx, run->block, run->container, run->first, want);
      if (!cursor) return ErrorIndexOutOfRange;
    } else {
      // Records vary in length and can only be walked forwards, so a smaller index restarts from
      // the first. Ascending indices need one pass; 3 then 1 walks two records and starts over.
      if (want < at) {
        cursor = first;
        at = 0;
      }
      for (; at < want; at++) cursor += recordCellsAt(cursor);
    }
    int32_t cells = recordCellsAt(cursor);
    if (!hasDataRoom(ctx, written + cells)) return ErrorDataOverflow;
    std::memmove(out + written, cursor, size_t(cells) * 8);
    written += cells;
  }
  if (written > INT32_MAX) return ErrorDataOverflow;
  commitPush(ctx, ValueFlagContainer, int32_t(written), ContainerKindList);
  if (!colon) dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int buildListElementOffsets(EngineContext* ctx, int position, bool absolute) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  return buildListElementOffsetsOf(ctx, descriptorAt(ctx, position), dataAt(ctx, position),
                                   absolute);
}

// Pushes an int32 array shaped like the container, holding the cell offset at which each element
// starts. Offsets count from the first element, or from the data stack's base when absolute is
// set; selectContainerElements expects the matching base.
int buildListElementOffsetsOf(EngineContext* ctx, const int32_t* descriptor, const uint64_t* data,
                              bool absolute) {
  int d = 0, count = 0, f = 0;
  int32_t dims[MaxArrayDims];
  ContainerElementHeader* first = nullptr;
  int st = measureContainerData(ctx, descriptor, data, '?', &d, dims, &count, &f, &first);
  if (st) return st;
  const uint64_t* rec = reinterpret_cast<const uint64_t*>(first);
  const int32_t base = absolute ? int32_t(rec - ctx->dataBase) : 0;
  void* offsets = nullptr;
  st = pushIntegerArray(ctx, d < 2 ? 2 : d, dims, 4, false, &offsets);
  if (st) return st;
  // A negative field count marks a cell, with one record per element; a struct array element is a
  // run of f records, one per field.
  const int group = f < 0 ? 1 : f;
  int32_t cell = 0;
  for (int e = 0; e < count; e++) {
    storeInt32(static_cast<uint8_t*>(offsets) + 4 * e, base + cell);
    // With two-cell headers, a cell whose elements have payloads of 3 and 1 cells gets offsets 0
    // and 5.
    for (int i = 0; i < group; i++) cell += recordCellsAt(rec + cell);
  }
  return StatusOk;
}

namespace {

int64_t groupCells(const uint64_t* rec, int group) {
  int64_t cells = 0;
  for (int i = 0; i < group; i++) cells += recordCellsAt(rec + cells);
  return cells;
}

void writeDimensionRecord(uint64_t* rec, int m, const int32_t* values) {
  // For m = 3 this is 2 + 2 = 4 cells: four header words, three values and one zero word of
  // padding. With the two-cell record header that makes 6, which must agree with head in
  // selectContainerElements.
  const int32_t cells = 2 + (m + 1) / 2;  // array header and the values
  ContainerElementHeader h{ValueFlagTypedBlock, cells, BlockKindNumericArray, 0};
  std::memcpy(rec, &h, sizeof h);
  int32_t words[4 + MaxArrayDims + 2] = {ElementCodeInt32, 2, 1, m};
  for (int i = 0; i < m; i++) words[4 + i] = values[i];
  if (m % 2) words[4 + m] = 0;
  std::memcpy(rec + ContainerHeaderCells, words, size_t(4 + m + m % 2) * 4);
}

}  // namespace

// Gathers the elements named by the offset array at offsetPos. With sourcePos at 0 or above,
// offsets are relative to that container's first element and its own field count is used; a
// negative sourcePos means offsets from the data stack's base and the caller's fieldCount.
int selectContainerElements(EngineContext* ctx, int sourcePos, int offsetPos, int fieldCount) {
  const uint64_t* base = ctx->dataBase;
  int fields = fieldCount;
  if (sourcePos >= 0) {
    ContainerElementHeader* first = nullptr;
    int st = getContainerShape(ctx, sourcePos, '?', nullptr, nullptr, nullptr, &fields, &first);
    if (st) return st;
    base = reinterpret_cast<const uint64_t*>(first);
  }
  int d = 0, count = 0, size = 0;
  bool isUnsigned = false;
  // One slot more than an array's dimensions, for the field count appended to a struct array's
  // shape.
  int32_t dims[MaxArrayDims + 1];
  void* offsets = nullptr;
  int st = getIntegerArray(ctx, offsetPos, &d, dims, &count, &size, &isUnsigned, &offsets);
  if (st) return st;
  if (size != 4) return ErrorIllegal;
  if (count == 0 || fields == 0)
    return buildListOrStruct(ctx, 0, false, fields < 0 ? nullptr : "", 0);
  const int group = fields < 0 ? 1 : fields;
  int32_t kind = fields < 0 ? ContainerKindCell : ContainerKindStructArray;
  int m = d;
  if (fields >= 0) dims[m++] = fields;
  // A single selected element becomes a plain struct, which has no dimension record, so head is 0.
  if (kind == ContainerKindStructArray && count == 1) {
    kind = ContainerKindStruct;
    m = 0;
  }
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  const int64_t head = m ? 4 + (m + 1) / 2 : 0;
  int64_t cells = head;
  const uint8_t* at = static_cast<const uint8_t*>(offsets);
  // First pass: the total is measured and checked for room before anything is written, and
  // checking at each step stops it long before the 64-bit sum could overflow.
  for (int e = 0; e < count; e++) {
    cells += groupCells(base + loadInt32(at + 4 * e), group);
    if (cells > INT32_MAX || !hasDataRoom(ctx, cells)) return ErrorDataOverflow;
  }
  ctx->valueStackSteps += cells;  // the cells moved, for the work count
  uint64_t* out = ctx->dataBase + ctx->dataUsed;
  if (m) writeDimensionRecord(out, m, dims);
  uint64_t* w = out + head;
  // Second pass, in the order of the offsets, so repeated offsets copy their element again.
  for (int e = 0; e < count; e++) {
    const uint64_t* src = base + loadInt32(at + 4 * e);
    int64_t c = groupCells(src, group);
    std::memmove(w, src, size_t(c) * 8);
    w += c;
  }
  commitPush(ctx, ValueFlagContainer, int32_t(cells), kind);
  return StatusOk;
}
