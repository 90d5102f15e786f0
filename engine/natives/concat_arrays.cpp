// Joining numeric, char and logical arrays. Every value is first brought to
// the class of the first one, in place; then the result is pushed above them
// and filled slice by slice: for each slice outside the joined dimension, the
// run of every value follows the run of the one before, so the copy is a
// series of block copies without a per-element class test.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat_internal.h"
#include "engine/vm/subscripts.h"

namespace {

enum JoinClass { JoinDouble, JoinSingle, JoinInteger };

// The class of the result, taken from the first value.
struct Target {
  JoinClass cls;
  int size;  // bytes per element (of one part for complex values)
  bool isUnsigned;
  int32_t kind;  // integer classes: numeric, char or logical block
};

struct Operand {
  int d;
  int32_t dims[MaxArrayDims];
  const uint8_t* re;
  const uint8_t* im;  // null for real values
};

int readTarget(EngineContext* ctx, int position, Target* t) {
  t->isUnsigned = false;
  t->kind = BlockKindNumericArray;
  if (!getDoubleArray(ctx, position, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    t->cls = JoinDouble;
    t->size = 8;
    return StatusOk;
  }
  if (!getSingleArray(ctx, position, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    t->cls = JoinSingle;
    t->size = 4;
    return StatusOk;
  }
  t->cls = JoinInteger;
  int st =
      getIntegerArray(ctx, position, nullptr, nullptr, nullptr, &t->size, &t->isUnsigned, nullptr);
  if (st) return st;
  if (isCharValue(ctx, position)) t->kind = BlockKindCharArray;
  if (isLogicalValue(ctx, position)) t->kind = BlockKindLogicalArray;
  return StatusOk;
}

// Into a logical result every value becomes 0 or 1 (non-zero is true, as
// convertArgToLogical decides), so that the result holds only truth values;
// single values go through double, which that conversion accepts.
int convertToTruth(EngineContext* ctx, int position) {
  if (isLogicalValue(ctx, position)) return StatusOk;
  if (!getSingleArray(ctx, position, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    int st = convertArgsToFloat(ctx, position, false, nullptr);
    if (st) return st;
  }
  return convertArgToLogical(ctx, position);
}

// Unchecked: fractions truncate and values out of range wrap.
int convertToInteger(EngineContext* ctx, int position, const Target& t) {
  int size;
  bool isUnsigned;
  if (!getIntegerArray(ctx, position, nullptr, nullptr, nullptr, &size, &isUnsigned, nullptr) &&
      size == t.size && isUnsigned == t.isUnsigned)
    return StatusOk;  // the same element type: its bytes are copied as they are
  return convertArgToIntegerType(ctx, position, t.size, t.isUnsigned, false);
}

// The k values are walked from the deepest up with their descriptors and
// data side by side, so reading all of them costs one pass and no memory.
// Where values were converted, the walk passes over the originals (kept
// until the join succeeds) to the converted copies above them.
struct OperandWalk {
  const int32_t* desc;
  const uint64_t* data;
  int untilSkip;  // values before the originals; -1 for none
  int skip;       // originals passed over
  int64_t skipCells;
};

// The join's values when `converted` of them were copied and converted:
// k - converted in place, then the originals, then their copies on top.
struct JoinStack {
  int k;
  int converted;
  int64_t convertedCells;  // data cells of the originals
};

OperandWalk firstOperand(EngineContext* ctx, const JoinStack& js, int above = 0) {
  const int depth = js.k + js.converted + above - 1;
  OperandWalk w{descriptorAt(ctx, depth), ctx->dataBase + dataCellIndexAt(ctx, depth),
                js.converted > 0 ? js.k - js.converted : -1, js.converted, js.convertedCells};
  if (w.untilSkip == 0) {
    w.desc += 3 * w.skip;
    w.data += w.skipCells;
  }
  return w;
}
void nextOperand(OperandWalk* w) {
  w->data += w->desc[1];
  w->desc += 3;
  if (w->untilSkip >= 0 && --w->untilSkip == 0) {
    w->desc += 3 * w->skip;
    w->data += w->skipCells;
  }
}

// True when a value, read through its descriptor and data, already has the
// target's elements: the join copies its bytes as they are (as the
// conversions below would leave them).
bool isInTargetClass(const OperandWalk& w, const Target& t) {
  if (isPlainFlags(w.desc[0])) return t.cls == JoinDouble;
  const int32_t code = blockWord(w.data, 0);
  switch (t.cls) {
    case JoinDouble:
      return code == ElementCodeDouble || code == ElementCodeComplexDouble;
    case JoinSingle:
      return code == ElementCodeSingle || code == ElementCodeComplexSingle;
    default:
      if (t.kind == BlockKindLogicalArray) return w.desc[2] == BlockKindLogicalArray;
      return isIntegerCode(code) && integerCodeSize(code) == t.size && (code > 128) == t.isUnsigned;
  }
}

int convertOne(EngineContext* ctx, int p, const Target& t) {
  if (t.cls != JoinInteger) return convertArgsToFloat(ctx, p, t.cls == JoinSingle, nullptr);
  return t.kind == BlockKindLogicalArray ? convertToTruth(ctx, p) : convertToInteger(ctx, p, t);
}

// The values are walked once from the deepest up (finding a value by its
// position walks every value above it, which made joining many values of
// one class quadratic). From the deepest one of another class up, each
// value is copied to the top and converted there if it must be (a
// conversion in place would move every value above it); the originals stay
// until the join has succeeded. On failure the copies go, so the values are
// as they were and the owner's retry after an overflow joins the same ones.
int convertToTarget(EngineContext* ctx, JoinStack* js, const Target& t) {
  const int k = js->k;
  js->converted = 0;
  js->convertedCells = 0;
  OperandWalk w = firstOperand(ctx, *js);
  int from = k - 1;
  for (; from >= 0 && isInTargetClass(w, t); from--) nextOperand(&w);
  if (from < 0) return StatusOk;
  const int32_t firstWord = ctx->descTop - 3 * (from + 1);
  const int64_t firstCell = w.data - ctx->dataBase;
  int64_t cell = firstCell;
  for (int j = 0; j <= from; j++) {
    const int32_t* d = ctx->descBase + firstWord + 3 * j;
    const int32_t flags = d[0], cells = d[1], info = d[2];
    int st = StatusOk;
    if (!hasDescriptorRoom(ctx))
      st = ErrorStackOverflow;
    else if (!hasDataRoom(ctx, cells))
      st = ErrorDataOverflow;
    if (st == StatusOk) {
      if (cells > 0)
        std::memcpy(ctx->dataBase + ctx->dataUsed, ctx->dataBase + cell, size_t(cells) * 8);
      commitPush(ctx, flags, cells, info);
      ctx->valueStackSteps += cells;
      cell += cells;
      const OperandWalk top{descriptorAt(ctx, 0), ctx->dataBase + ctx->dataUsed - cells, -1, 0, 0};
      if (!isInTargetClass(top, t)) {
        st = convertOne(ctx, 0, t);
        if (st) popValues(ctx, 1);
      }
    }
    if (st) {
      popValues(ctx, j);
      return st;
    }
  }
  js->converted = from + 1;
  js->convertedCells = cell - firstCell;
  return StatusOk;
}

// Reads a plain matrix or array block already in the target class.
void readOperand(const OperandWalk& w, Operand* o) {
  const int32_t flags = w.desc[0];
  const uint8_t* base = reinterpret_cast<const uint8_t*>(w.data);
  o->re = base;
  o->im = nullptr;
  if (isPlainFlags(flags)) {
    const bool complex = flags & ValueFlagComplex;
    const int32_t cells = complex ? w.desc[1] / 2 : w.desc[1];
    o->d = 2;
    o->dims[1] = w.desc[2];
    o->dims[0] = w.desc[2] == 0 ? 0 : cells / w.desc[2];
    if (complex) o->im = base + int64_t(cells) * 8;
    return;
  }
  const int32_t code = blockWord(base, 0);
  o->d = blockWord(base, 1);
  int64_t count = 1;
  for (int j = 0; j < o->d; j++) {
    o->dims[j] = blockWord(base, 2 + j);
    count *= o->dims[j];
  }
  o->re = blockElements(base);
  if (isComplexCode(code)) o->im = o->re + count * (code == ElementCodeComplexDouble ? 8 : 4);
}

int32_t dimOf(const Operand& o, int j) { return j < o.d ? o.dims[j] : 1; }

// A value without rows (two-dimensional) or without columns adds nothing.
bool isEmptyForJoin(const Operand& o) { return (o.d == 2 && o.dims[0] == 0) || o.dims[1] == 0; }

// Starts the result's dimensions from one value, padded with 1 up to d + 1.
void startShape(const Operand& o, int d, int* rank, int32_t* dims) {
  *rank = o.d > d + 1 ? o.d : d + 1;
  for (int j = 0; j < *rank; j++) dims[j] = dimOf(o, j);
}

bool qualifiesAsReference(const Operand& o) { return o.d > 2 || o.dims[0] > 0; }

// The result's dimensions: those of the reference (the first value with more
// than two dimensions or with rows), grown along d by every later value that
// is not empty; the other dimensions must agree. Without a reference the last
// value gives the (empty) shape and *ref is k: no value is copied.
int shapeResult(EngineContext* ctx, const JoinStack& js, int d, int* ref, int* rank, int32_t* dims,
                bool* complex) {
  const int k = js.k;
  OperandWalk w = firstOperand(ctx, js);
  Operand o;
  *ref = k;
  *complex = false;
  int64_t along = 0;
  for (int i = 0; i < k; i++, nextOperand(&w)) {
    readOperand(w, &o);
    if (*ref == k) {
      if (!qualifiesAsReference(o)) {
        if (i == k - 1) startShape(o, d, rank, dims);
        continue;
      }
      *ref = i;
      startShape(o, d, rank, dims);
      along = dims[d];
      *complex = o.im != nullptr;
      continue;
    }
    if (isEmptyForJoin(o)) continue;
    if (o.d > *rank) return ErrorIncompatibleSize;
    for (int j = 0; j < *rank; j++)
      if (j != d && dimOf(o, j) != dims[j]) return ErrorIncompatibleSize;
    along += dimOf(o, d);
    if (along > INT32_MAX) return ErrorObjTooLarge;
    if (o.im) *complex = true;
  }
  if (*ref < k) dims[d] = int32_t(along);
  return StatusOk;
}

int pushResult(EngineContext* ctx, const Target& t, int rank, const int32_t* dims, bool complex,
               uint8_t** re, uint8_t** im) {
  void* r = nullptr;
  void* m = nullptr;
  int st;
  switch (t.cls) {
    case JoinDouble:
      st = pushDoubleArray(ctx, rank, dims, reinterpret_cast<double**>(&r),
                           complex ? reinterpret_cast<double**>(&m) : nullptr);
      break;
    case JoinSingle:
      st = pushSingleArray(ctx, rank, dims, reinterpret_cast<float**>(&r),
                           complex ? reinterpret_cast<float**>(&m) : nullptr);
      break;
    default:
      if (t.kind == BlockKindCharArray)
        st = pushCharArray(ctx, rank, dims, reinterpret_cast<uint16_t**>(&r));
      else if (t.kind == BlockKindLogicalArray)
        st = pushLogicalArray(ctx, rank, dims, reinterpret_cast<uint8_t**>(&r));
      else
        st = pushIntegerArray(ctx, rank, dims, t.size, t.isUnsigned, &r);
      break;
  }
  *re = static_cast<uint8_t*>(r);
  *im = static_cast<uint8_t*>(m);
  return st;
}

// Copies the runs of the joining values into the result: per slice outside
// dimension d, each value's run of inner x (its length along d) elements.
// The values lie below the result.
void copyRuns(EngineContext* ctx, const JoinStack& js, int d, int ref, int rank,
              const int32_t* dims, int size, uint8_t* re, uint8_t* im) {
  const int k = js.k;
  int64_t total = 1;
  for (int j = 0; j < rank; j++) total *= dims[j];
  if (total == 0 || ref >= k) return;
  // Elements of one step along d, and the slices outside it.
  int along = d;
  int32_t strides[3];
  getDimensionStrides(rank, dims, &along, strides);
  const int64_t inner = strides[1];
  const int64_t resultRun = inner * strides[2];
  const int64_t slices = strides[0];
  ctx->valueStackSteps += total;  // the cells moved, for the work count
  int64_t offset = 0;
  OperandWalk w = firstOperand(ctx, js, 1);
  Operand o;
  for (int i = 0; i < k; i++, nextOperand(&w)) {
    if (i < ref) continue;
    readOperand(w, &o);
    if (i > ref && isEmptyForJoin(o)) continue;
    const int64_t run = inner * dimOf(o, d);
    const size_t bytes = size_t(run * size);
    for (int64_t s = 0; s < slices && bytes > 0; s++) {
      const int64_t to = (s * resultRun + offset) * size;
      std::memcpy(re + to, o.re + s * run * size, bytes);
      if (!im) continue;
      if (o.im)
        std::memcpy(im + to, o.im + s * run * size, bytes);
      else
        std::memset(im + to, 0, bytes);
    }
    offset += run;
  }
}

}  // namespace

int joinArraysOnTop(EngineContext* ctx, int k, int d) {
  Target t;
  JoinStack js{k, 0, 0};
  int st = readTarget(ctx, k - 1, &t);
  if (!st) st = convertToTarget(ctx, &js, t);
  if (st) return st;
  int ref = 0, rank = 0;
  int32_t dims[MaxArrayDims];
  bool complex;
  uint8_t *re, *im;
  st = shapeResult(ctx, js, d, &ref, &rank, dims, &complex);
  if (t.cls == JoinInteger) complex = false;
  if (!st) st = pushResult(ctx, t, rank, dims, complex, &re, &im);
  if (st) {
    popValues(ctx, js.converted);
    return st;
  }
  copyRuns(ctx, js, d, ref, rank, dims, t.size, re, im);
  dropValuesBelowTop(ctx, 1, js.converted);
  return StatusOk;
}
