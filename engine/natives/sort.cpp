// sort: doubles with the Shell-sort kernels, every other class through
// sortIndicesWithComparator, lists of strings on the value stack. Every push
// and the workspace are obtained before the first slice is sorted, and the
// mode and dimension arguments are only read until then, so a failure
// (overflow included) leaves the arguments as they were.
#include "engine/natives/sort.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/vm/subscripts.h"

namespace {

// The parsed arguments of sort.
struct SortArgs {
  int nargin;
  bool descending;
  int dimPosition;  // stack position of the dimension argument, or -1
};

// Reads the mode from a char argument: first unit 'a' or 'd'; empty is
// ascending.
int readMode(EngineContext* ctx, int position, bool* descending) {
  int d, count, size;
  int32_t dims[MaxArrayDims];
  bool isUnsigned;
  void* data;
  int st = getIntegerArray(ctx, position, &d, dims, &count, &size, &isUnsigned, &data);
  if (st) return st;
  *descending = false;
  if (count == 0) return StatusOk;
  uint16_t unit;
  std::memcpy(&unit, data, 2);
  if (unit == 'd')
    *descending = true;
  else if (unit != 'a')
    return reportUnknownOptionArgument(ctx, position, "sort takes 'ascend' or 'descend'");
  return StatusOk;
}

// The mode is the last argument when it is a char array; sort(x, 'd', 2) is
// taken too, with the mode in the middle. What remains besides x is at most
// the dimension.
int parseSortArgs(EngineContext* ctx, int nargin, SortArgs* a) {
  a->nargin = nargin;
  a->descending = false;
  a->dimPosition = -1;
  int modePosition = -1;
  if (nargin >= 2 && isCharArrayValue(ctx, 0))
    modePosition = 0;
  else if (nargin == 3 && isCharArrayValue(ctx, 1))
    modePosition = 1;
  if (modePosition >= 0) {
    int st = readMode(ctx, modePosition, &a->descending);
    if (st) return st;
  }
  const int rest = nargin - 1 - (modePosition >= 0 ? 1 : 0);
  if (rest > 1) return ErrorTooManyArgin;
  if (rest == 1) a->dimPosition = modePosition == 0 ? 1 : 0;
  return StatusOk;
}

// ---- lists of strings ----

// Sorts the list, cell array or struct x (deepest of the arguments).
int sortStrings(EngineContext* ctx, const SortArgs& a, int nargout) {
  const int xPosition = a.nargin - 1;
  if (a.dimPosition >= 0) return ErrorWrongTypeInternal;
  int32_t n;
  int64_t cells;
  int st = countStringElements(ctx, xPosition, &n, &cells);
  if (!st) st = checkStringSortRoom(ctx, n, cells);
  if (st) return st;
  popValues(ctx, a.nargin - 1);
  int count;
  st = explodeContainer(ctx, &count);
  if (st) return st;
  void* indices;
  int32_t dims[2] = {n, 1};
  st = pushIntegerArray(ctx, 2, dims, 4, false, &indices);
  if (st) return st;
  int32_t* idx = static_cast<int32_t*>(indices);
  st = sortStringsOnStack(ctx, n, idx, a.descending);
  if (st) return st;
  if (nargout >= 2) {
    double* perm;
    st = pushDoubleMatrix(ctx, 1, n, &perm, nullptr);
    if (st) return st;
    for (int32_t k = 0; k < n; k++) perm[k] = double(n - idx[n - 1 - k]);
  }
  // Keep the order in the tail: the index array is dropped before the
  // strings are permuted.
  void* tail;
  st = getDataStackTail(ctx, cellsForBytes(4 * n) + 1, &tail);
  if (st) return st;
  int32_t* order = static_cast<int32_t*>(tail);
  if (n > 0) std::memcpy(order, idx, 4 * size_t(n));
  if (nargout >= 2) {
    dropValuesBelowTop(ctx, 1, 1);
    rotateTopValues(ctx, n + 1, n);  // the permutation under the strings
  } else {
    popValues(ctx, 1);
  }
  st = permuteStringsOnStack(ctx, n, order);
  if (st) return st;
  return buildListOrStruct(ctx, n, false, nullptr, 0);
}

// ---- arrays ----

// The class of an array x and its parts.
struct ArrayView {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  double* re = nullptr;
  double* im = nullptr;
  float* singleRe = nullptr;
  float* singleIm = nullptr;
  void* data = nullptr;
  int elementSize = 0;  // integer classes; 0 for single
  bool isUnsigned = false;
};

int readArrayIn(EngineContext* ctx, const int32_t* desc, uint64_t* data, ArrayView* v) {
  if (!getDoubleArrayIn(ctx, desc, data, &v->d, v->dims, &v->count, &v->re, &v->im))
    return StatusOk;
  if (!getSingleArrayIn(ctx, desc, data, &v->d, v->dims, &v->count, &v->singleRe, &v->singleIm))
    return StatusOk;
  return getIntegerArrayIn(ctx, desc, data, &v->d, v->dims, &v->count, &v->elementSize,
                           &v->isUnsigned, &v->data);
}

int readArray(EngineContext* ctx, int position, ArrayView* v) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  return readArrayIn(ctx, descriptorAt(ctx, position), dataAt(ctx, position), v);
}

// Sorts one slice of a non-double array through the index kernel: the slice
// is copied into work and written back in sorted order.
void sortSliceByIndex(const ArrayView& v, int64_t base, int32_t n, int32_t stride, bool descending,
                      int32_t* idx, int32_t* workspace, uint8_t* work, double* perm) {
  const bool single = v.singleRe != nullptr;
  const int size = single ? 4 : v.elementSize;
  uint8_t* data = single ? reinterpret_cast<uint8_t*>(v.singleRe) : static_cast<uint8_t*>(v.data);
  SortKeyView view{
      data + base * size,
      single && v.singleIm ? reinterpret_cast<uint8_t*>(v.singleIm) + base * 4 : nullptr,
      uint8_t(descending ? 0 : 1), stride};
  sortElementIndices(&view, single ? 0 : size, v.isUnsigned, n, idx, descending, workspace);
  auto permute = [&](uint8_t* first) {
    for (int32_t k = 0; k < n; k++)
      std::memcpy(work + k * size, first + int64_t(k) * stride * size, size);
    for (int32_t k = 0; k < n; k++)
      std::memcpy(first + int64_t(k) * stride * size, work + int64_t(idx[k]) * size, size);
  };
  permute(data + base * size);
  if (view.imaginary) permute(reinterpret_cast<uint8_t*>(v.singleIm) + base * 4);
  if (perm)
    for (int32_t k = 0; k < n; k++) perm[base + int64_t(k) * stride] = double(idx[k] + 1);
}

// The workspace of the radix sort of every slice of an integer or real
// single x by value, or -1 when they go through the index kernel: slices
// too short, a complex single, or singles whose equal elements differ
// (zeros of both signs, NaNs of several bit patterns), whose order the
// index kernel's ties decide.
int64_t elementRadixCells(const ArrayView& v, int32_t n, int32_t stride) {
  if (v.re || v.singleIm || v.count == 0) return -1;
  const int64_t cells = elementSortWorkspaceCells(v.singleRe ? 4 : v.elementSize, n, stride);
  if (cells < 0 || (v.singleRe && !singlesSortByValue(v.singleRe, v.count))) return -1;
  return cells;
}

// One slice of an integer or real single array by the radix sort.
int64_t sortElementSlice(const ArrayView& v, int64_t base, int32_t n, int32_t stride,
                         bool descending, uint64_t* workspace) {
  if (v.singleRe)
    return sortElementsFast(v.singleRe + base, 4, ElementOrder::Float, n, stride, descending,
                            workspace);
  const ElementOrder order = v.isUnsigned ? ElementOrder::Unsigned : ElementOrder::Signed;
  return sortElementsFast(static_cast<uint8_t*>(v.data) + base * v.elementSize, v.elementSize,
                          order, n, stride, descending, workspace);
}

// Answers the elements visited and comparisons made.
int64_t sortDoubleSlice(const ArrayView& v, int64_t base, int32_t n, int32_t stride,
                        bool descending, double* perm, uint64_t* workspace) {
  if (v.im) {
    shellSortComplexByMagnitude(v.re + base, v.im + base, perm ? perm + base : nullptr, n, stride,
                                descending);
    return 0;
  }
  if (perm)
    return sortDoublesWithPositions(v.re + base, perm + base, n, stride, descending, workspace);
  return sortDoublesFast(v.re + base, n, stride, descending, workspace);
}

// Slices of a real double rows x columns matrix along its default
// dimension: {outer, stride, n}.
void defaultMatrixStrides(int32_t rows, int32_t columns, int32_t strides[3]) {
  const int32_t dims[2] = {rows, columns};
  int dim = -1;
  getDimensionStrides(2, dims, &dim, strides);
}

int sortArray(EngineContext* ctx, const SortArgs& a, int nargout) {
  const int xPosition = a.nargin - 1;
  ArrayView v;
  int st = readArray(ctx, xPosition, &v);
  if (st) return st;
  int dim = -1;
  if (a.dimPosition >= 0) {
    int32_t given;
    st = getIntegerScalar(ctx, a.dimPosition, false, &given);
    if (st) return st;
    if (given < 1) return ErrorBadDimension;
    dim = given - 1;
  }
  int32_t strides[3];
  getDimensionStrides(v.d, v.dims, &dim, strides);
  const int32_t outer = strides[0], stride = strides[1], n = strides[2];
  double* perm = nullptr;
  if (nargout >= 2) {
    st = pushDoubleArray(ctx, v.d, v.dims, &perm, nullptr);
    if (st) return st;
  }
  int32_t* idx = nullptr;
  uint8_t* work = nullptr;
  uint64_t* doubleWork = nullptr;
  // Real doubles: the radix sort's keys and buffers; one output of other
  // classes by value: the radix sort's; others: n indices, n entries of the
  // index kernel's workspace, then one slice.
  const int64_t radixCells = perm ? -1 : elementRadixCells(v, n, stride);
  const int64_t tailCells = !v.re  ? (radixCells >= 0 ? radixCells : 2 * int64_t(n))
                            : v.im ? 0
                                   : doubleSortWorkspaceCells(n, stride, perm != nullptr);
  if (v.count > 0 && tailCells > 0) {
    void* tail;
    st = tailCells > INT32_MAX ? ErrorDataOverflow
                               : getDataStackTail(ctx, int32_t(tailCells), &tail);
    if (st) {
      if (perm) popValues(ctx, 1);
      return st;
    }
    idx = static_cast<int32_t*>(tail);
    work = static_cast<uint8_t*>(tail) + 8 * int64_t(n);
    doubleWork = static_cast<uint64_t*>(tail);
  }
  // Pushes never move data below them, so the parts of x stay valid.
  for (int32_t o = 0; o < outer && v.count > 0; o++)
    for (int32_t r = 0; r < stride; r++) {
      const int64_t base = int64_t(o) * n * stride + r;
      if (perm)
        for (int32_t k = 0; k < n; k++) perm[base + int64_t(k) * stride] = k + 1;
      if (n < 2) continue;
      if (v.re)
        ctx->valueStackSteps += sortDoubleSlice(v, base, n, stride, a.descending, perm, doubleWork);
      else if (radixCells >= 0)
        ctx->valueStackSteps += sortElementSlice(v, base, n, stride, a.descending, doubleWork);
      else
        sortSliceByIndex(v, base, n, stride, a.descending, idx, idx + n, work, perm);
    }
  if (perm) {
    rotateTopValues(ctx, a.nargin + 1, 1);  // x on top, the permutation under it
    dropValuesBelowTop(ctx, 2, a.nargin - 1);
  } else {
    rotateTopValues(ctx, a.nargin, 1);
    dropValuesBelowTop(ctx, 1, a.nargin - 1);
  }
  return StatusOk;
}

}  // namespace

namespace {

// A value sorted in place by value along its default dimension: its parts
// and slices, and the workspace of its radix sort (-1: the native sorts it).
struct ValueSort {
  ArrayView v;
  int32_t outer = 0, stride = 0, n = 0;
  int64_t cells = -1;
};

ValueSort planValueSort(EngineContext* ctx, const int32_t* desc, uint64_t* data) {
  ValueSort p;
  if (readArrayIn(ctx, desc, data, &p.v) || p.v.im || p.v.singleIm || p.v.count == 0) return p;
  int32_t strides[3];
  int dim = -1;
  getDimensionStrides(p.v.d, p.v.dims, &dim, strides);
  p.outer = strides[0];
  p.stride = strides[1];
  p.n = strides[2];
  p.cells = p.v.re ? doubleSortWorkspaceCells(p.n, p.stride, false)
                   : elementRadixCells(p.v, p.n, p.stride);
  return p;
}

}  // namespace

int64_t valueSortWorkspaceCells(EngineContext* ctx, const int32_t* desc, uint64_t* data) {
  return planValueSort(ctx, desc, data).cells;
}

int64_t sortValueInPlace(EngineContext* ctx, const int32_t* desc, uint64_t* data,
                         uint64_t* workspace) {
  const ValueSort p = planValueSort(ctx, desc, data);
  int64_t work = 0;
  for (int32_t o = 0; o < p.outer && p.cells >= 0 && p.n >= 2; o++)
    for (int32_t r = 0; r < p.stride; r++) {
      const int64_t base = int64_t(o) * p.n * p.stride + r;
      work += p.v.re ? sortDoubleSlice(p.v, base, p.n, p.stride, false, nullptr, workspace)
                     : sortElementSlice(p.v, base, p.n, p.stride, false, workspace);
    }
  return work;
}

int64_t doubleMatrixSortWorkspaceCells(int32_t rows, int32_t columns) {
  int32_t strides[3];
  defaultMatrixStrides(rows, columns, strides);
  return doubleSortWorkspaceCells(strides[2], strides[1], true);
}

int64_t sortDoubleMatrixWithPositions(double* values, double* positions, int32_t rows,
                                      int32_t columns, uint64_t* workspace) {
  int32_t strides[3];
  defaultMatrixStrides(rows, columns, strides);
  const int32_t outer = strides[0], stride = strides[1], n = strides[2];
  int64_t work = 0;
  for (int32_t o = 0; o < outer; o++)
    for (int32_t r = 0; r < stride; r++) {
      const int64_t base = int64_t(o) * n * stride + r;
      for (int32_t k = 0; k < n; k++) positions[base + int64_t(k) * stride] = k + 1;
      if (n >= 2)
        work +=
            sortDoublesWithPositions(values + base, positions + base, n, stride, false, workspace);
    }
  return work;
}

bool isCharArrayValue(EngineContext* ctx, int position) {
  if (!isValidPosition(ctx, position)) return false;
  return valueFlags(ctx, position) == ValueFlagTypedBlock &&
         valueInfo(ctx, position) == BlockKindCharArray;
}

int countStringElements(EngineContext* ctx, int position, int32_t* count, int64_t* cells) {
  ContainerElementHeader* first;
  int st = getContainerShape(ctx, position, '?', nullptr, nullptr, nullptr, nullptr, &first);
  if (st) return st;
  const uint64_t* end = dataAt(ctx, position) + valueCells(ctx, position);
  const uint64_t* rec = reinterpret_cast<const uint64_t*>(first);
  int32_t records = 0;
  int64_t total = 0;
  for (; rec < end; records++) {
    ContainerElementHeader h;
    std::memcpy(&h, rec, sizeof h);
    if (h.flags != ValueFlagTypedBlock || h.info != BlockKindCharArray)
      return ErrorWrongTypeInternal;
    rec += ContainerHeaderCells + h.cellCount;
    total += h.cellCount;
  }
  *count = records;
  *cells = total;
  return StatusOk;
}

int checkStringSortRoom(EngineContext* ctx, int32_t n, int64_t cells) {
  if (ctx->descTop + 3 * (2 * int64_t(n) + 6) >= ctx->descCapacity) return ErrorStackOverflow;
  // Exploding frees 2 cells a string; the largest need after it, index
  // rows (2n), index array (n/2) and the sort's tail (keys, workspace and
  // table of cells: 5n), fits in what this leaves.
  static_assert(sizeof(StringKey) == 32);
  if (!hasDataRoom(ctx, cells + 6 * int64_t(n) + 24)) return ErrorDataOverflow;
  return StatusOk;
}

int sortStringsOnStack(EngineContext* ctx, int32_t n, int32_t* idx, bool descending) {
  // The tail holds the keys, the kernel's workspace and the table of cells.
  const int32_t keyCells = int32_t(sizeof(StringKey) / 8) * n, workCells = cellsForBytes(4 * n);
  void* tail;
  int st = getDataStackTail(ctx, keyCells + workCells + cellsForBytes(4 * (n + 1)), &tail);
  if (st) return st;
  StringKey* key = static_cast<StringKey*>(tail);
  int32_t* work = reinterpret_cast<int32_t*>(static_cast<uint64_t*>(tail) + keyCells);
  int32_t* cell = reinterpret_cast<int32_t*>(static_cast<uint64_t*>(tail) + keyCells + workCells);
  tableDataCells(ctx, n + 1, cell);
  for (int32_t v = 0; v < n; v++) key[v] = stringKeyAt(ctx, v + 1, cell[v + 1]);
  StackStrings strings{key, 0};
  sortIndicesWithComparator(n, compareStringElements, idx, &strings, descending, work);
  // Comparisons are the sort's work: the count tests read grows n log n.
  ctx->valueStackSteps += strings.comparisons;
  return StatusOk;
}

int permuteStringsOnStack(EngineContext* ctx, int32_t n, const int32_t* order) {
  // The kernel's index v names stack position v, that is list position
  // n-1-v, and the sorted order is read backwards. Copies in that order go
  // on top, then the originals are dropped; the table of their cells lies
  // in the tail right below the order.
  void* tail;
  const int32_t orderCells = cellsForBytes(4 * n) + 1;
  int st = getDataStackTail(ctx, orderCells + cellsForBytes(4 * n), &tail);
  if (st) return st;
  return pickTopValues(
      ctx, n, n, [order, n](int j) { return order[n - 1 - j]; }, static_cast<int32_t*>(tail));
}

int natives::sort(EngineContext* ctx, int nargin, int nargout) {
  if (nargin < 1 || nargin > 3) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  if (nargout == 0) {
    popValues(ctx, nargin);
    return StatusOk;
  }
  // -1, a statement whose value becomes ans, asks for one result.
  if (nargout < 0) nargout = 1;
  SortArgs a;
  st = parseSortArgs(ctx, nargin, &a);
  if (st) return st;
  const int xPosition = nargin - 1;
  if (isListOrCell(ctx, xPosition) || isStructOrStructArray(ctx, xPosition))
    return sortStrings(ctx, a, nargout);
  return sortArray(ctx, a, nargout);
}
