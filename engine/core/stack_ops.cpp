// Rearrangements of the value stack. Everything works in place without a
// buffer: removals move the kept data down once, rotations use the
// cycle-leader method.
#include "engine/core/stack_ops.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/core/args.h"
#include "engine/core/stack_poison.h"
#include "engine/core/value_stack.h"

namespace {

// Cells of the top n values.
int32_t cellsOfTop(EngineContext* ctx, int n) {
  const int32_t* d = ctx->descBase + ctx->descTop;
  int32_t cells = 0;
  for (int i = 0; i < n; i++) {
    d -= 3;
    cells += d[1];
  }
  if (n > 0) ctx->valueStackSteps += n;
  return cells;
}

// Rotates a[0..length) left by shift: the first shift words end up last.
// One cycle per gcd(length, shift), each moved through one saved word.
template <typename T>
void rotateLeft(T* a, int32_t length, int32_t shift) {
  if (shift <= 0 || shift >= length) return;
  int32_t g = std::gcd(length, shift);
  for (int32_t start = 0; start < g; start++) {
    T saved = a[start];
    int32_t j = start;
    for (;;) {
      int32_t next = j + shift;
      if (next >= length) next -= length;
      if (next == start) break;
      a[j] = a[next];
      j = next;
    }
    a[j] = saved;
  }
}

}  // namespace

void dropValuesBelowTop(EngineContext* ctx, int keep, int drop) {
  if (drop <= 0) return;
  int32_t kept = cellsOfTop(ctx, keep);
  int32_t dropped = cellsOfTop(ctx, keep + drop) - kept;
  uint64_t* top = ctx->dataBase + ctx->dataUsed - kept;
  if (dropped > 0 && kept > 0) std::memmove(top - dropped, top, size_t(kept) * 8);
  if (dropped > 0) ctx->valueStackSteps += kept;
  ctx->dataUsed -= dropped;
  if (dropped > 0) poisonVacatedCells(ctx->dataBase + ctx->dataUsed, dropped);
  int32_t* words = ctx->descBase + ctx->descTop - 3 * keep;
  if (keep > 0) std::memmove(words - 3 * drop, words, size_t(keep) * 12);
  ctx->descTop -= 3 * drop;
}

void rotateTopValues(EngineContext* ctx, int n, int k) {
  if (k <= 0 || k >= n) return;
  int32_t upper = cellsOfTop(ctx, n - k);
  int32_t total = cellsOfTop(ctx, n);
  if (upper > 0 && total > upper) {
    rotateLeft(ctx->dataBase + ctx->dataUsed - total, total, total - upper);
    ctx->valueStackSteps += total;
  }
  rotateLeft(ctx->descBase + ctx->descTop - 3 * n, 3 * n, 3 * k);
}

// In one pass over the cells whatever n is: reversing all the cells puts the
// values in reverse order with their own cells reversed, which are turned
// back one value at a time.
void reverseTopValues(EngineContext* ctx, int n) {
  if (n < 2) return;
  int32_t* words = ctx->descBase + ctx->descTop - 3 * n;
  int32_t total = cellsOfTop(ctx, n);
  uint64_t* data = ctx->dataBase + ctx->dataUsed - total;
  std::reverse(data, data + total);
  for (int i = n - 1; i >= 0; i--) {
    int32_t cells = words[3 * i + 1];
    std::reverse(data, data + cells);
    data += cells;
  }
  for (int i = 0, j = n - 1; i < j; i++, j--)
    std::swap_ranges(words + 3 * i, words + 3 * i + 3, words + 3 * j);
}

// The top value becomes the deepest of the top n.
void sinkTopValue(EngineContext* ctx, int n) { rotateTopValues(ctx, n, n - 1); }

int copyValuesToTop(EngineContext* ctx, int depth, int m) {
  if (m <= 0) return StatusOk;
  if (ctx->descTop + 3 * m > ctx->descCapacity) return ErrorStackOverflow;
  int32_t above = cellsOfTop(ctx, depth);
  int32_t cells = cellsOfTop(ctx, depth + m) - above;
  if (int64_t(ctx->dataUsed) + cells > ctx->dataCapacity) return ErrorDataOverflow;
  uint64_t* end = ctx->dataBase + ctx->dataUsed;
  std::memcpy(end, end - above - cells, size_t(cells) * 8);
  ctx->valueStackSteps += cells;
  int32_t* words = ctx->descBase + ctx->descTop;
  std::memcpy(words, words - 3 * (depth + m), size_t(m) * 12);
  ctx->descTop += 3 * m;
  ctx->dataUsed += cells;
  return StatusOk;
}

void repushPoppedValue(EngineContext* ctx) {
  ctx->descTop += 3;
  ctx->dataUsed += valueCells(ctx, 0);
}

int getDataStackTail(EngineContext* ctx, int n, void** p) {
  if (n < 0 || ctx->dataCapacity < int64_t(ctx->dataUsed) + n) return ErrorDataOverflow;
  if (p) *p = ctx->dataBase + ctx->dataCapacity - n;
  return StatusOk;
}

int getDataStackFreeSpace(EngineContext* ctx, int* bytes, void** p) {
  int64_t free = (int64_t(ctx->dataCapacity) - ctx->dataUsed) * 8;
  if (bytes) *bytes = free > INT32_MAX ? INT32_MAX : int32_t(free);
  if (p) *p = ctx->dataBase + ctx->dataUsed;
  return StatusOk;
}

int getPackedValueSize(EngineContext* ctx, int position, int* cells) {
  if (position < 0 || 3 * (position + 1) > ctx->descTop) return ErrorWrongTypeInternal;
  if (cells) *cells = valueCells(ctx, position) + 2;
  return StatusOk;
}

int copyValueToBuffer(EngineContext* ctx, int position, void* buffer) {
  if (position < 0 || 3 * (position + 1) > ctx->descTop) return ErrorWrongTypeInternal;
  const int32_t* d = descriptorAt(ctx, position);
  PackedValueHeader h = {d[0], d[1], d[2], 0};
  std::memcpy(buffer, &h, sizeof h);
  std::memcpy(static_cast<uint8_t*>(buffer) + sizeof h, dataAt(ctx, position), size_t(d[1]) * 8);
  return StatusOk;
}

int pushValueFromBuffer(EngineContext* ctx, const void* buffer) {
  PackedValueHeader h;
  std::memcpy(&h, buffer, sizeof h);
  if (h.cellCount < 0) return ErrorWrongTypeInternal;
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + h.cellCount) return ErrorDataOverflow;
  std::memcpy(ctx->dataBase + ctx->dataUsed, static_cast<const uint8_t*>(buffer) + sizeof h,
              size_t(h.cellCount) * 8);
  commitPush(ctx, h.flags, h.cellCount, h.info);
  return StatusOk;
}

// ---- named arguments ----
// A marker can stand at positions n-1 down to 1; its value lies just above.

bool hasNamedArgs(EngineContext* ctx, int n) {
  for (int q = n - 1; q >= 1; q--)
    if (valueFlags(ctx, q) == ValueFlagNamedArgMarker) return true;
  return false;
}

int findNamedArg(EngineContext* ctx, int n, NameKey key) {
  if (key == 0) return -1;
  for (int q = n - 1; q >= 1; q--) {
    const int32_t* d = descriptorAt(ctx, q);
    if (d[0] == ValueFlagNamedArgMarker && d[2] == key) return q - 1;
  }
  return -1;
}

int takeNamedRealArg(EngineContext* ctx, int n, NameKey key, double* x) {
  int p = findNamedArg(ctx, n, key);
  if (p < 0) return ErrorUnknownNamedArg;
  int st = getRealScalar(ctx, p, x);
  if (st) return st;
  dropValuesBelowTop(ctx, p, 2);
  return StatusOk;
}

int takeNamedIntegerArg(EngineContext* ctx, int n, NameKey key, bool isUnsigned, int32_t* out) {
  int p = findNamedArg(ctx, n, key);
  if (p < 0) return ErrorUnknownNamedArg;
  int st = getIntegerScalar(ctx, p, isUnsigned, out);
  if (st) return st;
  dropValuesBelowTop(ctx, p, 2);
  return StatusOk;
}

int takeNamedLogicalArg(EngineContext* ctx, int n, NameKey key, bool* out) {
  int p = findNamedArg(ctx, n, key);
  if (p < 0) return ErrorUnknownNamedArg;
  int st = getLogicalScalar(ctx, p, out);
  if (st) return st;
  dropValuesBelowTop(ctx, p, 2);
  return StatusOk;
}

// Moves each run of consecutive marker-value pairs, deepest first, above the
// positional arguments; the pairs keep their order. The moved part grows at
// the top, so the scan continues at the same position after each move.
void moveNamedArgsToTop(EngineContext* ctx, int n) {
  int moved = 0;
  int q = n - 1;
  while (q >= moved + 1) {
    if (valueFlags(ctx, q) != ValueFlagNamedArgMarker) {
      q--;
      continue;
    }
    int run = 1;
    while (q - 2 * run >= moved + 1 && valueFlags(ctx, q - 2 * run) == ValueFlagNamedArgMarker)
      run++;
    rotateTopValues(ctx, q + 1, 2 * run);
    moved += 2 * run;
  }
}

// ---- transpose ----

namespace {

// Copies element (i, j) of an r x c matrix to (j, i) of its transpose.
template <int Size>
void transposeElements(const uint8_t* src, uint8_t* dst, int32_t r, int32_t c) {
  for (int32_t i = 0; i < r; i++) {
    const uint8_t* row = src + int64_t(i) * c * Size;
    for (int32_t j = 0; j < c; j++)
      std::memcpy(dst + (int64_t(j) * r + i) * Size, row + int64_t(j) * Size, Size);
  }
}

void transposeBySize(int size, const uint8_t* src, uint8_t* dst, int32_t r, int32_t c) {
  switch (size) {
    case 1:
      transposeElements<1>(src, dst, r, c);
      break;
    case 2:
      transposeElements<2>(src, dst, r, c);
      break;
    case 4:
      transposeElements<4>(src, dst, r, c);
      break;
    default:
      transposeElements<8>(src, dst, r, c);
      break;
  }
}

int transposePlain(EngineContext* ctx, int32_t* d) {
  int32_t flags = d[0], cells = d[1], columns = d[2];
  bool complex = flags & ValueFlagComplex;
  int32_t rows = columns == 0 ? 0 : (complex ? cells / 2 : cells) / columns;
  // A row and a column hold their elements in the same order.
  if (rows == 1 || columns == 1) {
    d[2] = rows;
    return StatusOk;
  }
  if (cells == 0) {
    // Empty: the transpose is [] as well.
    d[0] = 0;
    d[2] = 0;
    return StatusOk;
  }
  double *re, *im;
  int st = pushDoubleMatrix(ctx, columns, rows, &re, complex ? &im : nullptr);
  if (st) return st;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(dataAt(ctx, 1));
  int64_t count = int64_t(rows) * columns;
  transposeElements<8>(src, reinterpret_cast<uint8_t*>(re), rows, columns);
  if (complex) transposeElements<8>(src + count * 8, reinterpret_cast<uint8_t*>(im), rows, columns);
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

// Pushes an empty block of the class of the array block at position 0 with
// dimensions [r, c]; the caller fills it.
int pushSameClassBlock(EngineContext* ctx, int32_t kind, int32_t code, int32_t r, int32_t c,
                       uint8_t** first) {
  int32_t dims[2] = {r, c};
  void* p = nullptr;
  int st;
  if (code == ElementCodeSingle || code == ElementCodeComplexSingle) {
    float *re, *im;
    st = pushSingleArray(ctx, 2, dims, &re, code == ElementCodeComplexSingle ? &im : nullptr);
    p = re;
  } else {
    st = pushIntegerArray(ctx, 2, dims, integerCodeSize(code), code > 128, &p);
    if (!st) descriptorAt(ctx, 0)[2] = kind;
  }
  *first = static_cast<uint8_t*>(p);
  return st;
}

int transposeBlock(EngineContext* ctx, int32_t kind) {
  void* block = dataAt(ctx, 0);
  int32_t code = blockWord(block, 0);
  if (code == ElementCodeDouble || code == ElementCodeComplexDouble) return ErrorNonMatrix;
  if (blockWord(block, 1) != 2) return ErrorNonMatrix;
  int32_t r = blockWord(block, 2), c = blockWord(block, 3);
  if (r < 2 || c < 2) {
    setBlockWord(block, 2, c);
    setBlockWord(block, 3, r);
    return StatusOk;
  }
  uint8_t* dst;
  int st = pushSameClassBlock(ctx, kind, code, c, r, &dst);
  if (st) return st;
  const uint8_t* src = blockElements(dataAt(ctx, 1));
  bool single = code == ElementCodeSingle || code == ElementCodeComplexSingle;
  int size = single ? 4 : integerCodeSize(code);
  int64_t count = int64_t(r) * c;
  transposeBySize(size, src, dst, r, c);
  if (code == ElementCodeComplexSingle) transposeBySize(4, src + count * 4, dst + count * 4, r, c);
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

}  // namespace

int transposeTopValue(EngineContext* ctx) {
  if (ctx->descTop < 3) return ErrorWrongTypeInternal;
  int32_t* d = descriptorAt(ctx, 0);
  if (isPlainFlags(d[0])) return transposePlain(ctx, d);
  if (isArrayBlock(d[0], d[2])) return transposeBlock(ctx, d[2]);
  return ErrorWrongTypeInternal;
}
