// unique: the distinct elements of an array or a list of strings in
// ascending order, with the first occurrence of each (i) and the number of
// each element's value among them (j). Doubles are sorted and compacted in
// the argument's own storage; other classes are sorted through an index
// array in the data-stack tail and copied into a new value. Every overflow
// is found before the argument changes, so a retry sees it as it was.
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/sets.h"
#include "engine/natives/sort.h"
#include "numerics/linalg/sorting.h"

namespace {

// The index rows pushed under x: j (nargout 3) deepest, then i.
struct IndexRows {
  int pushed = 0;
  double* i = nullptr;
  double* j = nullptr;
};

// Pushes the index rows of n entries and moves x back on top.
int pushIndexRows(EngineContext* ctx, int nargout, int32_t n, IndexRows* r) {
  if (nargout >= 3) {
    int st = pushDoubleMatrix(ctx, 1, n, &r->j, nullptr);
    if (st) return st;
    r->pushed++;
  }
  if (nargout >= 2) {
    int st = pushDoubleMatrix(ctx, 1, n, &r->i, nullptr);
    if (st) {
      popValues(ctx, r->pushed);
      r->pushed = 0;
      return st;
    }
    r->pushed++;
  }
  // The rotation moves the rows' data down under x: find them again.
  rotateTopValues(ctx, r->pushed + 1, 1);
  if (r->i) r->i = reinterpret_cast<double*>(dataAt(ctx, 1));
  if (r->j) r->j = reinterpret_cast<double*>(dataAt(ctx, r->i ? 2 : 1));
  return StatusOk;
}

// Puts x back under nothing: the rows pushed for it are removed.
int undoIndexRows(EngineContext* ctx, const IndexRows& r, int status) {
  rotateTopValues(ctx, r.pushed + 1, r.pushed);
  popValues(ctx, r.pushed);
  return status;
}

// Cuts the plain double row at position 1 (i, under u) to its first m
// entries, moving u's data down.
void cutRowUnderTop(EngineContext* ctx, int32_t m) {
  int32_t* d = descriptorAt(ctx, 1);
  const int32_t delta = d[1] - m;
  if (delta <= 0) return;
  uint64_t* top = dataAt(ctx, 0);
  std::memmove(top - delta, top, size_t(valueCells(ctx, 0)) * 8);
  d[1] = m;
  d[2] = m;
  ctx->dataUsed -= delta;
}

// ---- doubles ----

int uniqueDoubles(EngineContext* ctx, int nargout, int32_t n, bool isRow, bool complex) {
  IndexRows r;
  int st = pushIndexRows(ctx, nargout, n, &r);
  if (st) return st;
  // The radix sort's workspace, lent until the next push: checked before x
  // changes shape, taken after.
  const int64_t workCells = complex ? 0 : doubleSortWorkspaceCells(n, 1, r.i != nullptr);
  void* tail = nullptr;
  if (workCells > 0) {
    st = workCells > INT32_MAX ? ErrorDataOverflow
                               : getDataStackTail(ctx, int32_t(workCells), &tail);
    if (st) return undoIndexRows(ctx, r, st);
  }
  if (!isRow) {
    const int32_t column[2] = {n, 1};
    st = reshapeValue(ctx, 2, column);
    if (st) return undoIndexRows(ctx, r, st);
  }
  int rows, columns;
  double *re, *im;
  getDoubleMatrix(ctx, 0, &rows, &columns, &re, &im);
  if (workCells > 0 && getDataStackTail(ctx, int32_t(workCells), &tail)) tail = nullptr;
  uint64_t* work = static_cast<uint64_t*>(tail);
  if (r.i)
    for (int32_t k = 0; k < n; k++) r.i[k] = k + 1;
  // Complex values in a total order, so that equal values are adjacent
  // (magnitude alone would let 3i come between two 3s).
  if (complex) {
    shellSortComplexForSets(re, im, r.i, n);
  } else if (r.i) {
    ctx->valueStackSteps += sortDoublesWithPositions(re, r.i, n, 1, false, work);
  } else {
    ctx->valueStackSteps += sortDoublesFast(re, n, 1, false, work);
  }
  ctx->valueStackSteps += n;
  // Retain each element that differs from the last retained one; a NaN
  // differs from everything, so every NaN is retained.
  int32_t u = 0;
  for (int32_t k = 0; k < n; k++) {
    const double position = r.i ? r.i[k] : 0;
    if (u == 0 || re[k] != re[u - 1] || (complex && im[k] != im[u - 1])) {
      re[u] = re[k];
      if (complex) im[u] = im[k];
      if (r.i) r.i[u] = position;
      u++;
    }
    if (r.j) r.j[int32_t(position) - 1] = u;
  }
  // Shrink x in place: a row stays a row, anything else is a column.
  if (complex) std::memmove(re + u, im, size_t(u) * 8);
  int32_t* d = descriptorAt(ctx, 0);
  const int32_t cells = complex ? 2 * u : u;
  ctx->dataUsed -= d[1] - cells;
  d[1] = cells;
  d[2] = isRow ? u : 1;
  if (r.i) cutRowUnderTop(ctx, u);
  return StatusOk;
}

// ---- single, integer, char and logical ----

// The parts of a non-double array.
struct TypedParts {
  uint8_t* re = nullptr;  // elements (real parts of singles)
  uint8_t* im = nullptr;  // imaginary parts of complex singles
  int size = 0;           // bytes per element
  bool isUnsigned = false;
  bool single = false;
  int32_t kind = 0;  // block kind: numeric, char or logical
};

int readTypedParts(EngineContext* ctx, TypedParts* p, int* d, int32_t* dims, int* count) {
  float *re, *im;
  if (!getSingleArray(ctx, 0, d, dims, count, &re, &im)) {
    p->re = reinterpret_cast<uint8_t*>(re);
    p->im = reinterpret_cast<uint8_t*>(im);
    p->size = 4;
    p->single = true;
    p->kind = BlockKindNumericArray;
    return StatusOk;
  }
  void* data;
  int st = getIntegerArray(ctx, 0, d, dims, count, &p->size, &p->isUnsigned, &data);
  if (st) return st;
  p->re = static_cast<uint8_t*>(data);
  p->kind = valueInfo(ctx, 0);
  return StatusOk;
}

// True when element a differs from element b (in sorted order, a NaN always).
bool typedDiffers(const TypedParts& p, int32_t a, int32_t b) {
  if (p.single) {
    float x, y;
    std::memcpy(&x, p.re + 4 * int64_t(a), 4);
    std::memcpy(&y, p.re + 4 * int64_t(b), 4);
    if (x != y) return true;
    if (!p.im) return false;
    std::memcpy(&x, p.im + 4 * int64_t(a), 4);
    std::memcpy(&y, p.im + 4 * int64_t(b), 4);
    return x != y;
  }
  return std::memcmp(p.re + int64_t(a) * p.size, p.re + int64_t(b) * p.size, size_t(p.size)) != 0;
}

int pushTypedResult(EngineContext* ctx, const TypedParts& p, const int32_t* dims, uint8_t** re,
                    uint8_t** im) {
  if (p.single) {
    float *r, *i;
    int st = pushSingleArray(ctx, 2, dims, &r, p.im ? &i : nullptr);
    *re = reinterpret_cast<uint8_t*>(r);
    if (p.im) *im = reinterpret_cast<uint8_t*>(i);
    return st;
  }
  void* data;
  int st;
  if (p.kind == BlockKindCharArray) {
    uint16_t* units;
    st = pushCharArray(ctx, 2, dims, &units);
    data = units;
  } else if (p.kind == BlockKindLogicalArray) {
    uint8_t* bytes;
    st = pushLogicalArray(ctx, 2, dims, &bytes);
    data = bytes;
  } else {
    st = pushIntegerArray(ctx, 2, dims, p.size, p.isUnsigned, &data);
  }
  *re = static_cast<uint8_t*>(data);
  return st;
}

int uniqueTyped(EngineContext* ctx, int nargout) {
  TypedParts p;
  int d, n;
  int32_t dims[MaxArrayDims];
  int st = readTypedParts(ctx, &p, &d, dims, &n);
  if (st) return toNativeStatus(st);
  const bool isRow = dims[0] == 1;
  IndexRows r;
  st = pushIndexRows(ctx, nargout, n, &r);
  if (st) return st;
  readTypedParts(ctx, &p, &d, dims, &n);  // x moved above the rows
  // The kernel's workspace below the index array, which must outlive it.
  const int32_t tailCells = cellsForBytes(4 * n);
  void* tail;
  st = getDataStackTail(ctx, 2 * tailCells, &tail);
  if (st) return undoIndexRows(ctx, r, st);
  int32_t* work = static_cast<int32_t*>(tail);
  int32_t* idx = reinterpret_cast<int32_t*>(static_cast<uint64_t*>(tail) + tailCells);
  SortKeyView view{p.re, p.im, 1, 1};
  // Complex singles in a total order, so that equal values are adjacent.
  if (p.im)
    sortIndicesWithComparator(n, compareComplexSingleForSets, idx, &view, false, work);
  else
    sortElementIndices(&view, p.single ? 0 : p.size, p.isUnsigned, n, idx, false, work);
  int32_t u = 1;
  for (int32_t k = 1; k < n; k++)
    if (typedDiffers(p, idx[k], idx[k - 1])) u++;
  // The new value must fit below the index array in the tail.
  const int64_t cells = arrayHeaderCells(2) + cellsForBytes(u * p.size * (p.im ? 2 : 1));
  if (!hasDescriptorRoom(ctx)) return undoIndexRows(ctx, r, ErrorStackOverflow);
  if (ctx->dataUsed + cells + 1 > int64_t(ctx->dataCapacity) - tailCells)
    return undoIndexRows(ctx, r, ErrorDataOverflow);
  const int32_t shape[2] = {isRow ? 1 : u, isRow ? u : 1};
  uint8_t *re = nullptr, *im = nullptr;
  st = pushTypedResult(ctx, p, shape, &re, &im);
  if (st) return undoIndexRows(ctx, r, st);
  int32_t run = 0;
  for (int32_t k = 0; k < n; k++) {
    const int32_t e = idx[k];
    if (k == 0 || typedDiffers(p, e, idx[k - 1])) {
      std::memcpy(re + int64_t(run) * p.size, p.re + int64_t(e) * p.size, size_t(p.size));
      if (p.im) std::memcpy(im + int64_t(run) * 4, p.im + int64_t(e) * 4, 4);
      if (r.i) r.i[run] = e + 1;
      run++;
    }
    if (r.j) r.j[e] = run;
  }
  dropValuesBelowTop(ctx, 1, 1);
  if (r.i) cutRowUnderTop(ctx, u);
  return StatusOk;
}

// ---- lists of strings ----

int uniqueStrings(EngineContext* ctx, int nargout) {
  int32_t n;
  int64_t cells;
  int st = countStringElements(ctx, 0, &n, &cells);
  if (!st) st = checkStringSortRoom(ctx, n, cells);
  if (st) return st;
  IndexRows r;
  st = pushIndexRows(ctx, nargout, n, &r);
  if (st) return st;
  int count;
  st = explodeContainer(ctx, &count);
  if (st) return st;
  void* indices;
  const int32_t column[2] = {n, 1};
  st = pushIntegerArray(ctx, 2, column, 4, false, &indices);
  if (st) return st;
  const int32_t* idx = static_cast<const int32_t*>(indices);
  st = sortStringsOnStack(ctx, n, static_cast<int32_t*>(indices), false);
  if (st) return st;
  void* tail;
  st = getDataStackTail(ctx, cellsForBytes(4 * n) + 1, &tail);
  if (st) return st;
  int32_t* order = static_cast<int32_t*>(tail);
  if (n > 0) std::memcpy(order, idx, 4 * size_t(n));
  popValues(ctx, 1);
  st = permuteStringsOnStack(ctx, n, order);
  if (st) return st;
  // The sorted strings lie deepest first, string k at position n-1-k; one
  // that equals the one before it is dropped. The marks and the table of
  // the strings' cells lie in the tail under the order.
  st = getDataStackTail(ctx, 2 * cellsForBytes(4 * n) + 1 + cellsForBytes(n), &tail);
  if (st) return st;
  uint8_t* dropped = static_cast<uint8_t*>(tail);
  int32_t* cell = reinterpret_cast<int32_t*>(static_cast<uint64_t*>(tail) + cellsForBytes(n));
  tableDataCells(ctx, n, cell);
  int32_t u = 0;
  StringKey last{};
  for (int32_t k = 0; k < n; k++) {
    const int32_t position = n - order[n - 1 - k];
    const StringKey key = stringKeyAt(ctx, n - 1 - k, cell[n - 1 - k]);
    dropped[k] = k > 0 && compareStringKeys(key, last) == 0;
    last = key;
    if (!dropped[k]) {
      if (r.i) r.i[u] = position;
      u++;
    }
    if (r.j) r.j[position - 1] = u;
  }
  keepTopValues(ctx, n, [dropped](int k) { return !dropped[k]; });
  st = buildListOrStruct(ctx, u, false, nullptr, 0);
  if (st) return st;
  if (r.i) cutRowUnderTop(ctx, u);
  return StatusOk;
}

}  // namespace

int computeUniqueOfTop(EngineContext* ctx, int nargout) {
  if (isListOrCell(ctx, 0) || isStructOrStructArray(ctx, 0)) return uniqueStrings(ctx, nargout);
  int d, n;
  int32_t dims[MaxArrayDims];
  double *re, *im;
  const bool isDouble = getDoubleArray(ctx, 0, &d, dims, &n, &re, &im) == StatusOk;
  if (!isDouble) {
    int st = getValueSize(ctx, 0, &d, dims, &n);
    if (st) return toNativeStatus(st);
  }
  if (n == 0) {
    IndexRows r;
    return pushIndexRows(ctx, nargout, 0, &r);
  }
  if (isDouble)
    return uniqueDoubles(ctx, nargout, n, isPlainMatrix(ctx, 0) && dims[0] == 1, im != nullptr);
  return uniqueTyped(ctx, nargout);
}

int natives::unique(EngineContext* ctx, int nargout) {
  int st = checkArgumentSignature(ctx, 1, nullptr);
  if (st) return st;
  return computeUniqueOfTop(ctx, nargout < 1 ? 1 : nargout);
}
