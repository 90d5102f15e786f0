// Case tests and loop iteration for the `switch` and `for` opcodes.
#include "engine/vm/loops.h"

#include <cstring>
#include <limits>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/element_walk.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/indexing.h"

namespace {

// Word 0 of a block is its element code, word 1 the number of dimensions, and the extents follow
// from word 2. A 2 x 3 x 4 block gives 24, and any extent of 0 gives 0. The product is formed in
// 64 bits.
int64_t blockElementCount(const void* block) {
  int32_t d = blockWord(block, 1);
  int64_t n = 1;
  for (int32_t i = 0; i < d; i++) n *= blockWord(block, 2 + i);
  return n;
}

// Element i of a numeric, char or logical block by its value (real part).
double blockElementValue(const void* block, int64_t i) {
  int32_t code = blockWord(block, 0);
  const uint8_t* e = blockElements(block);
  // A complex block keeps its real parts first, so element i sits at the same offset as in a real
  // block.
  if (code == ElementCodeDouble || code == ElementCodeComplexDouble) return loadDouble(e + 8 * i);
  if (code == ElementCodeSingle || code == ElementCodeComplexSingle) {
    float f;
    std::memcpy(&f, e + 4 * i, 4);
    return f;
  }
  // Char and logical blocks take this integer path too. Codes above 128 are the unsigned classes.
  // An unsigned 64-bit value arrives in a signed int64_t, so it is reinterpreted before the
  // conversion, or values from 2^63 up would turn negative.
  int size = integerCodeSize(code);
  bool isUnsigned = code > 128;
  int64_t v = loadIntegerElement(e, size, isUnsigned, i);
  return isUnsigned && size == 8 ? double(uint64_t(v)) : double(v);
}

// Imaginary part of element i of a complex block (0 for a real one).
double blockElementImaginary(const void* block, int64_t i) {
  int32_t code = blockWord(block, 0);
  const uint8_t* e = blockElements(block);
  int64_t n = blockElementCount(block);
  // All n real parts come before the imaginary ones, so the partner of element i is element n + i.
  if (code == ElementCodeComplexDouble) return loadDouble(e + 8 * (n + i));
  if (code == ElementCodeComplexSingle) {
    float f;
    std::memcpy(&f, e + 4 * (n + i), 4);
    return f;
  }
  return 0;
}

// ---- switch ----

struct SwitchKey {
  // An empty key matches no case; caseTest then skips the comparison altogether.
  bool empty = false;
  bool isChar = false;
  double number = 0;
  // Points into the key's block on the value stack and owns nothing, so it is good only while the
  // key stays there.
  const uint16_t* codes = nullptr;
  int64_t count = 0;
};

// Reads the switch value at depth 1, below the case value. A numeric key must be a real scalar or
// empty when it is a plain double. A char key is kept whole as a run of 16-bit codes.
int readSwitchKey(EngineContext* ctx, SwitchKey* key) {
  const int32_t* d = descriptorAt(ctx, 1);
  if (isPlainFlags(d[0])) {
    if (d[1] == 0) {
      key->empty = true;
      return 0;
    }
    if ((d[0] & ValueFlagComplex) || d[1] != 1) return ErrorWrongTypeInternal;
    key->number = loadDouble(dataAt(ctx, 1));
    return 0;
  }
  if (!isArrayBlock(d[0], d[2])) return ErrorWrongTypeInternal;
  const uint64_t* block = dataAt(ctx, 1);
  int64_t count = blockElementCount(block);
  if (d[2] == BlockKindCharArray) {
    key->isChar = true;
    // An empty text counts as an empty key, so it does not match even an empty text in a case.
    key->empty = count == 0;
    key->codes = reinterpret_cast<const uint16_t*>(blockElements(block));
    key->count = count;
    return 0;
  }
  // The dimension test comes before the empty test, so an N-d numeric key is an error even when it
  // has no elements.
  if (blockWord(block, 1) != 2) return ErrorBadSize;
  if (count == 0) {
    key->empty = true;
    return 0;
  }
  if (count != 1) return ErrorBadSize;
  key->number = blockElementValue(block, 0);
  return 0;
}

// Only the element count and the codes are compared. Dimensions play no part: a 1 x 3 and a 3 x 1
// text with equal codes match.
bool sameCodes(const SwitchKey& key, const void* block) {
  int64_t count = blockElementCount(block);
  if (count != key.count) return false;
  return count == 0 ||
         std::memcmp(blockElements(block), key.codes, size_t(count) * sizeof(uint16_t)) == 0;
}

// One element of a list case: 0 with *match set, or the element's error.
int matchListElement(const SwitchKey& key, const ContainerElementHeader& h, const uint64_t* data,
                     bool* match) {
  // Inside a list a type mismatch is an error in both directions, unlike a bare numeric case,
  // which simply fails to match a char key.
  if (key.isChar) {
    if (!isArrayBlock(h.flags, h.info) || h.info != BlockKindCharArray)
      return ErrorWrongTypeInternal;
    *match = sameCodes(key, data);
    return 0;
  }
  if (isPlainFlags(h.flags)) {
    // One cell means a real scalar. An empty matrix has none and a complex scalar has two, so both
    // are refused.
    if (h.cellCount != 1) return ErrorBadSize;
    *match = loadDouble(data) == key.number;
    return 0;
  }
  if (isArrayBlock(h.flags, h.info) && h.info != BlockKindCharArray) return ErrorNotSupported;
  return ErrorWrongTypeInternal;
}

// Walks the list in order and stops at the first match or error, so an unsuitable element placed
// after the matching one goes unreported.
int matchList(EngineContext* ctx, const SwitchKey& key, bool* match) {
  int records = 0;
  ContainerElementHeader* first = nullptr;
  int st = getContainerElements(ctx, 0, &records, &first);
  if (st) return st;
  auto* rec = reinterpret_cast<const uint64_t*>(first);
  for (int i = 0; i < records; i++) {
    ContainerElementHeader h;
    std::memcpy(&h, rec, sizeof h);
    st = matchListElement(key, h, rec + ContainerHeaderCells, match);
    if (st || *match) return st;
    // Records lie back to back, each a header followed by cellCount data cells, so the next can be
    // found only through the size of this one.
    rec += ContainerHeaderCells + h.cellCount;
  }
  *match = false;
  return 0;
}

// A case value compared with the key; a char key never equals a number.
int matchCase(EngineContext* ctx, const SwitchKey& key, bool* match) {
  const int32_t* d = descriptorAt(ctx, 0);
  *match = false;
  if (d[0] == ValueFlagContainer && d[2] == ContainerKindList) return matchList(ctx, key, match);
  const uint64_t* data = dataAt(ctx, 0);
  if (isArrayBlock(d[0], d[2])) {
    if (d[2] == BlockKindCharArray) {
      // The two mixed cases differ: a text case under a numeric key is an error, while a numeric
      // case under a char key just does not match.
      if (!key.isChar) return ErrorWrongTypeInternal;
      *match = sameCodes(key, data);
      return 0;
    }
    if (key.isChar) return 0;
    int64_t n = blockElementCount(data);
    // A numeric array matches when at least one element equals the key. An empty array has none
    // and leaves the result false.
    for (int64_t i = 0; i < n && !*match; i++)
      *match = blockElementValue(data, i) == key.number && blockElementImaginary(data, i) == 0;
    return 0;
  }
  if (!isPlainFlags(d[0])) return ErrorWrongTypeInternal;
  if (key.isChar) return 0;
  bool complex = (d[0] & ValueFlagComplex) != 0;
  if (d[1] == (complex ? 2 : 1)) {
    *match = loadDouble(data) == key.number;
    return 0;
  }
  for (int32_t i = 0; i < d[1] && !*match; i++) *match = loadDouble(data + i) == key.number;
  return 0;
}

// ---- loop counter in the loop value's flags ----

constexpr uint32_t MaxLoopCount = 0xFFFFFFFFu >> 7;

}  // namespace

// Expects the switch value at depth 1 and the case value on top. Success pops only the case value,
// leaving the key for the next case. An error returns with both still on the stack.
int caseTest(EngineContext* ctx, bool* match) {
  *match = false;
  if (!isValidPosition(ctx, 1)) return ErrorIllegal;
  SwitchKey key;
  int st = readSwitchKey(ctx, &key);
  if (st) return st;
  if (!key.empty) {
    st = matchCase(ctx, key, match);
    if (st) return st;
  }
  popValues(ctx, 1);
  return 0;
}

namespace {

// Record k (from 1) of the list or cell on top, found from the record the
// loop reached in its previous step (the loop value does not change while
// it runs); null when there is none.
const uint64_t* loopRecord(EngineContext* ctx, const uint64_t* first, uint32_t k) {
  const uint64_t* data = dataAt(ctx, 0);
  const uint64_t* end = data + valueCells(ctx, 0);
  // The walk is tied to the block's offset in the data stack rather than its address, and the
  // cursor positions below are offsets from the block's start.
  const int32_t key = int32_t(data - ctx->dataBase) + 1;
  ElementWalkCursor& w = ctx->loopWalk;
  const uint64_t* at = first;
  uint32_t i = 0;
  // The saved cursor is used only if block, size and first record agree and it stopped at the
  // previous record. For k = 5 it must hold index 3; the loop then steps over one record instead
  // of four. Anything else, such as a nested loop having taken the cursor, restarts from the first
  // record.
  if (k > 1 && w.block == key && w.cells == valueCells(ctx, 0) && w.first == first - data &&
      uint32_t(w.index) == k - 2) {
    at = data + w.offset;
    i = k - 2;
  }
  for (; at && i < k; i++) {
    // Both the header and the data it announces must fit before the end of the value, or the walk
    // gives up with null.
    if (end - at < ContainerHeaderCells) return nullptr;
    const int32_t cells = loadElementHeader(at).cellCount;
    if (cells < 0 || cells > end - at - ContainerHeaderCells) return nullptr;
    if (i == k - 1) break;
    at += ContainerHeaderCells + cells;
  }
  if (i != k - 1) return nullptr;
  w = newElementWalk(key, 0, valueCells(ctx, 0), int32_t(first - data), int32_t(k - 1),
                     int32_t(at - data));
  return at;
}

// Step k of a loop over a cell of one row: the 1 x 1 cell of element k.
int nextCellOfRow(EngineContext* ctx, const uint64_t* first, uint32_t k) {
  const uint64_t* rec = loopRecord(ctx, first, k);
  if (!rec) return ErrorIndexOutOfRange;
  int st = pushElementRecord(ctx, rec);
  // The pushed element becomes a container of one and is then given the dimensions 1 x 1. A
  // failure midway can leave pieces on the stack; the caller resets the stack tops.
  if (st == 0) st = buildListOrStruct(ctx, 1, false, nullptr, 0);
  const int32_t one[2] = {1, 1};
  if (st == 0) st = setContainerDimensions(ctx, 2, one);
  return st;
}

}  // namespace

// Pushes the next element or column of the loop value on top. The step count lives in the
// descriptor's flags above the low 7 bits and is advanced only after a successful push, so a
// failed step leaves it unchanged. ErrorIndexOutOfRange marks the end of the iteration.
int forNextElement(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  // An index is kept rather than only the pointer, because the descriptor is written again through
  // ctx->descBase after values have been pushed.
  const int32_t at = ctx->descTop - 3;  // the loop value's descriptor
  int32_t* d = ctx->descBase + at;
  const int32_t flags = d[0], own = flags & ValueFlagBitsMask;
  // The stored count is the number of steps done: 0 on the first call gives k = 1, a stored 4
  // gives k = 5.
  const uint32_t k = (uint32_t(flags) >> 7) + 1;
  // The count has 25 bits, so 33554431 is the last step that can be stored without shifting bits
  // out.
  if (k > MaxLoopCount) return ErrorObjTooLarge;
  const int32_t advanced = int32_t((k << 7) | uint32_t(own));
  int st;
  if (own == ValueFlagContainer && d[2] == ContainerKindList) {
    // The element is copied with the loop value's own flags in place.
    d[0] = own;
    const uint64_t* rec = loopRecord(ctx, dataAt(ctx, 0), k);
    st = rec ? pushElementRecord(ctx, rec) : ErrorIndexOutOfRange;
    ctx->descBase[at] = st == 0 ? advanced : flags;
    return st;
  }
  if (own == ValueFlagContainer && d[2] == ContainerKindCell) {
    int cd = 0;
    int32_t dims[MaxArrayDims];
    ContainerElementHeader* first = nullptr;
    st = measureContainerData(ctx, d, dataAt(ctx, 0), 'c', &cd, dims, nullptr, nullptr, &first);
    // Cells of other shapes fall through to the general (:, k) selection below.
    if (st == 0 && cd == 2 && dims[0] == 1) {
      // A row of cells: element k alone, without copying the whole cell.
      const int32_t depth = ctx->descTop;
      const int32_t used = ctx->dataUsed;
      st = nextCellOfRow(ctx, reinterpret_cast<const uint64_t*>(first), k);
      if (st) {
        // Puts both stack tops back, dropping whatever the failed step had pushed above the loop
        // value.
        ctx->descTop = depth;
        ctx->dataUsed = used;
        return st;
      }
      ctx->descBase[at] = advanced;
      return 0;
    }
  }
  if (isPlainFlags(own)) {
    int32_t columns = d[2], cells = d[1];
    bool complex = (own & ValueFlagComplex) != 0;
    if (cells <= 0 || columns <= 0 || k > uint32_t(columns)) return ErrorIndexOutOfRange;
    int32_t count = complex ? cells / 2 : cells;
    int32_t rows = count / columns;
    const uint64_t* src = dataAt(ctx, 0);
    double *re = nullptr, *im = nullptr;
    st = pushDoubleMatrix(ctx, rows, 1, &re, complex ? &im : nullptr);
    if (st) return st;
    for (int32_t r = 0; r < rows; r++) {
      // Elements are stored row by row. In a 2 x 3 matrix, step k = 2 reads cells 1 and 4. For
      // complex values the imaginary part lies a further count cells on.
      int64_t cell = int64_t(r) * columns + (k - 1);
      storeDouble(re + r, loadDouble(src + cell));
      if (complex) storeDouble(im + r, loadDouble(src + count + cell));
    }
    ctx->descBase[at] = advanced;
    return 0;
  }
  bool container = own == ValueFlagContainer || (own & ValueFlagContainer) != 0;
  if (container || isArrayBlock(own, d[2])) {
    // A value without elements (an empty array, cell or struct array) runs
    // no iteration: selecting (:, k) from it would give another empty value.
    const int32_t plain[3] = {own, d[1], d[2]};
    int count = 0;
    if (getValueSizeIn(ctx, plain, dataAt(ctx, 0), nullptr, nullptr, &count) == 0 && count == 0)
      return ErrorIndexOutOfRange;
    // N-d arrays, char and logical arrays, cells, structs and objects: a
    // copy indexed with (:, k, :, ...) over all sixteen positions.
    st = copyValuesToTop(ctx, 0, 1);
    if (st) return st;
    // The copy carries the step count in its flags as well; it is cleared so that the selection
    // sees an ordinary value.
    descriptorAt(ctx, 0)[0] = own;
    st = pushRealScalar(ctx, double(k));
    if (st) {
      popValues(ctx, 1);
      return st;
    }
    // The mask has all sixteen bits set except bit 1, the column position, which takes the pushed
    // k.
    st = selectValueElements(ctx, 16, 0xFFFD);
    if (st) {
      popValues(ctx, 2);
      return st;
    }
    ctx->descBase[at] = advanced;
    return 0;
  }
  return ErrorWrongType;
}

namespace {

// Compares two elements of an integer class.
bool classLess(int64_t a, int64_t b, bool isUnsigned) {
  return isUnsigned ? uint64_t(a) < uint64_t(b) : a < b;
}

// Steps an integer range held as [start, end], [start, step, end], or four elements whose last
// only marks an unsigned descending range. The first element is the running value and is
// overwritten at each step.
int nextTypedRangeValue(EngineContext* ctx, uint64_t* block) {
  int32_t code = blockWord(block, 0);
  if (!isIntegerCode(code) || blockWord(block, 1) != 2) return ErrorWrongType;
  int64_t m = blockElementCount(block);
  if (m < 2 || m > 4) return ErrorWrongType;
  int size = integerCodeSize(code);
  bool isUnsigned = code > 128;
  uint8_t* el = blockElements(block);
  int64_t start = loadIntegerElement(el, size, isUnsigned, 0);
  int64_t step = m == 2 ? 1 : loadIntegerElement(el, size, isUnsigned, 1);
  int64_t end = loadIntegerElement(el, size, isUnsigned, m == 4 ? 2 : m - 1);
  // An unsigned step cannot be below zero, so the direction comes from the element count instead.
  bool descending = isUnsigned ? m == 4 : step < 0;
  // A step of 0 never reaches the end: the range is empty.
  if (step == 0) return ErrorIndexOutOfRange;
  if (descending ? classLess(start, end, isUnsigned) : classLess(end, start, isUnsigned))
    return ErrorIndexOutOfRange;
  int32_t dims[2] = {1, 1};
  void* out = nullptr;
  int st = pushIntegerArray(ctx, 2, dims, size, isUnsigned, &out);
  if (st) return st;
  storeIntegerElement(out, size, 0, uint64_t(start));
  // The sum wraps to the element size, which is how an unsigned range descends: in 8 bits, 10 plus
  // a step of 251 is 261, stored as 5. The store follows the push, so a failed push does not lose
  // a value.
  storeIntegerElement(el, size, 0, uint64_t(start) + uint64_t(step));
  int64_t next = loadIntegerElement(el, size, isUnsigned, 0);
  // A step that moved against the direction has wrapped. For 8-bit unsigned 250:10:255 the next
  // value is 260, stored as 4, which is below 250; without this test the loop would start over
  // from 4.
  bool wrapped =
      descending ? classLess(start, next, isUnsigned) : classLess(next, start, isUnsigned);
  if (wrapped) {
    // The class's arithmetic wrapped past its end: nothing is left.
    static const uint64_t exhausted[3][4] = {{2, 1}, {2, 1, 1}, {0, 1, 1}};
    // Each row is a range already past its end: start 2 above end 1 when ascending, start 0 below
    // end 1 when descending. The fourth element needs no rewrite, since its value is not read.
    for (int64_t i = 0; i < (m == 4 ? 3 : m); i++)
      storeIntegerElement(el, size, i, exhausted[m - 2][i]);
  }
  return 0;
}

}  // namespace

// Pushes the current value of a range built by packForRange and moves the range on in place. For
// 1:2:6 it yields 1, 3 and 5, then finds 7 past the end and returns ErrorIndexOutOfRange.
int forNextRange(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  const int32_t* d = descriptorAt(ctx, 0);
  uint64_t* p = dataAt(ctx, 0);
  if (d[0] == ValueFlagTypedBlock && d[2] == BlockKindNumericArray)
    return nextTypedRangeValue(ctx, p);
  if (!isPlainFlags(d[0])) return ErrorWrongType;
  int32_t n = d[2];
  bool complex = (d[0] & ValueFlagComplex) != 0;
  // A complex range holds its imaginary parts after the n real ones; only the real parts drive the
  // loop.
  if (n < 2 || n > 3 || d[1] != (complex ? 2 * n : n)) return ErrorWrongType;
  double s = loadDouble(p), t = n == 3 ? loadDouble(p + 1) : 1.0, e = loadDouble(p + n - 1);
  // Written so that a NaN bound or step, or a step of 0, ends the loop.
  bool more = t > 0 ? s <= e : (t < 0 ? e <= s : false);
  if (!more) return ErrorIndexOutOfRange;
  int st = pushRealScalar(ctx, s);
  if (st) return st;
  // A step lost in the start's rounding would never reach the end: the
  // loop ends after this value instead of running forever.
  double next = s + t;
  // The NaN makes both comparisons of the next call false. Starting at 2^53 with step 1, the sum
  // rounds back to 2^53, so that value is delivered once.
  storeDouble(p, next == s ? std::numeric_limits<double>::quiet_NaN() : next);
  return 0;
}

// Replaces the n operands on top, start, optional step and end, by the single row that
// forNextRange consumes.
int packForRange(EngineContext* ctx, int n) {
  if ((n != 2 && n != 3) || !isValidPosition(ctx, n - 1)) return ErrorIllegal;
  // Must be read before the conversion to a common class, which can hide what class the step had.
  bool stepWasUnsigned = false;
  if (n == 3) {
    const int32_t* s = descriptorAt(ctx, 1);
    stepWasUnsigned = isArrayBlock(s[0], s[2]) && s[2] == BlockKindNumericArray &&
                      isIntegerCode(blockWord(dataAt(ctx, 1), 0)) &&
                      blockWord(dataAt(ctx, 1), 0) > 128;
  }
  int st = convertArgsToCommonType(ctx, n);
  if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;

  bool allDouble = true;
  int64_t freed = 0;
  for (int i = 0; i < n; i++) {
    const int32_t* b = descriptorAt(ctx, i);
    bool complex = (b[0] & ValueFlagComplex) != 0;
    allDouble = allDouble && isPlainFlags(b[0]) && b[1] == (complex ? 2 : 1);
    freed += b[1];
  }
  if (allDouble) {
    double re[3], im[3];
    bool complexRow = false;
    for (int i = 0; i < n; i++) {
      // The start lies deepest on the stack, so depth n - 1 - i yields the operands in source
      // order.
      const uint64_t* v = dataAt(ctx, n - 1 - i);
      bool complex = (descriptorAt(ctx, n - 1 - i)[0] & ValueFlagComplex) != 0;
      re[i] = loadDouble(v);
      im[i] = complex ? loadDouble(v + 1) : 0.0;
      // An imaginary part on the end value alone does not make the row complex.
      if (i < n - 1 && im[i] != 0) complexRow = true;
    }
    int64_t needed = complexRow ? 2 * n : n;
    // Checked before the pop, counting the operands' own cells as free, so an overflow leaves them
    // in place. Three real scalars give back 3 cells and need 3, which fits even on a full stack.
    if (ctx->dataCapacity - (ctx->dataUsed - freed) < needed) return ErrorDataOverflow;
    popValues(ctx, n);
    double *outRe = nullptr, *outIm = nullptr;
    st = pushDoubleMatrix(ctx, 1, n, &outRe, complexRow ? &outIm : nullptr);
    if (st) return st;
    for (int i = 0; i < n; i++) {
      storeDouble(outRe + i, re[i]);
      if (complexRow) storeDouble(outIm + i, im[i]);
    }
    return 0;
  }

  // The values are copied out first, because the new array is built where the popped operands
  // were.
  uint64_t bits[4] = {0, 0, 0, 0};
  int size = 0;
  bool isUnsigned = false;
  for (int i = 0; i < n; i++) {
    int dims = 0, count = 0;
    int32_t shape[MaxArrayDims];
    void* data = nullptr;
    st = getIntegerArray(ctx, n - 1 - i, &dims, shape, &count, &size, &isUnsigned, &data);
    if (st) return st;
    if (count != 1) return ErrorNonScalarArg;
    bits[i] = uint64_t(loadIntegerElement(data, size, isUnsigned, 0));
  }
  int m = n;
  // A step that was not unsigned before the conversion, but has its top bit set afterwards, is
  // taken as negative. In 8 bits 251 stands for -5, and the extra element records the descent. A
  // step that was already unsigned stays ascending, however large.
  if (n == 3 && isUnsigned && !stepWasUnsigned && ((bits[1] >> (8 * size - 1)) & 1u)) m = 4;
  int64_t needed = arrayHeaderCells(2) + cellsForBytes(m * size);
  if (ctx->dataCapacity - (ctx->dataUsed - freed) <= needed) return ErrorDataOverflow;
  popValues(ctx, n);
  int32_t dims[2] = {1, m};
  void* out = nullptr;
  st = pushIntegerArray(ctx, 2, dims, size, isUnsigned, &out);
  if (st) return st;
  for (int i = 0; i < m; i++) storeIntegerElement(out, size, i, bits[i]);
  return 0;
}
