// `x = [x, a, ...]` and `x = [x; a]` on a variable: the compiler passes x to
// the concatenation as a reference (see concat_append.h). When the result
// only adds elements after x's own in storage order, they are written into
// x's heap block, which keeps room to spare, so a loop of such statements
// costs amortised constant time per element instead of copying x to the
// stack and back each time. Anything else reads x as a value and
// concatenates as usual, with the same result.
#include "engine/vm/concat_append.h"

#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/heap.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/vm/indexing.h"

namespace {

// A real two-dimensional array in one of the forms a concatenation result
// takes: a plain double matrix, or an array block (single, integer, char,
// logical) with two dimensions.
struct Part {
  int32_t flags, info, code;  // code: element code of an array block, 0 when plain
  int size;                   // bytes per element
  int32_t rows, columns;
  const uint8_t* elements;
};

bool readPart(const int32_t* desc, const uint64_t* cells, Part* p) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(cells);
  p->flags = desc[0];
  p->info = desc[2];
  if (desc[0] == 0) {
    p->code = 0;
    p->size = 8;
    p->columns = desc[2];
    p->rows = desc[2] > 0 ? desc[1] / desc[2] : 0;
    p->elements = bytes;
    return desc[2] >= 0 && int64_t(p->rows) * p->columns == desc[1];
  }
  if (!isArrayBlock(desc[0], desc[2]) || desc[1] < arrayHeaderCells(2)) return false;
  p->code = blockWord(bytes, 0);
  if (blockWord(bytes, 1) != 2 || isComplexCode(p->code)) return false;
  p->size = p->code == ElementCodeDouble   ? 8
            : p->code == ElementCodeSingle ? 4
                                           : integerCodeSize(p->code);
  p->rows = blockWord(bytes, 2);
  p->columns = blockWord(bytes, 3);
  p->elements = blockElements(bytes);
  const int64_t need = arrayHeaderCells(2) + (int64_t(p->rows) * p->columns * p->size + 7) / 8;
  return p->rows >= 0 && p->columns >= 0 && need == desc[1];
}

int64_t countOf(const Part& p) { return int64_t(p.rows) * p.columns; }

// The shape x takes when the n - 1 values above it join it, or false when
// that is not x's elements followed by theirs: every value of x's own form
// (so nothing is converted), x with elements, each other value empty
// (which the join passes over) or rows of x's width (vertical) or a row
// (horizontal, x being a row).
bool appendedShape(EngineContext* ctx, const Part& x, bool vertical, int n, int32_t* rows,
                   int32_t* columns) {
  // A double array block would come out of the join as a plain matrix.
  if (x.code == ElementCodeDouble) return false;
  if (countOf(x) == 0 || (!vertical && x.rows != 1)) return false;
  int64_t along = vertical ? x.rows : x.columns;
  for (int p = n - 2; p >= 0; p--) {
    Part t;
    if (!readPart(descriptorAt(ctx, p), dataAt(ctx, p), &t)) return false;
    if (t.flags != x.flags || t.code != x.code || (x.code != 0 && t.info != x.info)) return false;
    if (countOf(t) == 0) continue;  // the join passes over empty values
    if (vertical ? t.columns != x.columns : t.rows != 1) return false;
    along += vertical ? t.rows : t.columns;
  }
  *rows = vertical ? int32_t(along < INT32_MAX ? along : INT32_MAX) : 1;
  *columns = vertical ? x.columns : int32_t(along < INT32_MAX ? along : INT32_MAX);
  const bool floating = x.code == 0 || x.code == ElementCodeSingle;
  const int64_t limit = floating ? MaxFloatArrayCount : MaxIntegerArrayCount;
  return along <= limit;
}

// Writes the values above x after its elements in the variable's block;
// 5 (nothing changed) when the heap has no room.
int appendToBlock(EngineContext* ctx, const VariableReference& r, const Part& x, int n,
                  int32_t rows, int32_t columns) {
  const int64_t count = int64_t(rows) * columns;
  const int32_t header = x.code == 0 ? 0 : arrayHeaderCells(2);
  const int64_t cells = header + (count * x.size + 7) / 8;
  const int32_t oldCells = loadElementHeader(referencedElement(ctx, r)).cellCount;
  int32_t* slotWord = referenceSlotWord(ctx, r);
  int st = reserveVariableBlock(ctx, slotWord, ContainerHeaderCells + oldCells,
                                int32_t(ContainerHeaderCells + cells));
  if (st) return st;
  uint64_t* e = variableBlockData(ctx, *slotWord);
  auto* first = reinterpret_cast<uint8_t*>(e + ContainerHeaderCells + header);
  // A new last cell starts zero, so that the bytes after the last element
  // are zero as in a pushed array.
  if (cells > oldCells) e[ContainerHeaderCells + cells - 1] = 0;
  uint8_t* at = first + countOf(x) * x.size;
  for (int p = n - 2; p >= 0; p--) {
    Part t;
    readPart(descriptorAt(ctx, p), dataAt(ctx, p), &t);
    const size_t bytes = size_t(countOf(t)) * size_t(t.size);
    if (bytes > 0) std::memcpy(at, t.elements, bytes);
    at += bytes;
  }
  if (header > 0) {
    setBlockWord(e + ContainerHeaderCells, 2, rows);
    setBlockWord(e + ContainerHeaderCells, 3, columns);
  }
  const int32_t head[3] = {x.flags, int32_t(cells), x.code == 0 ? columns : x.info};
  std::memcpy(e, head, sizeof head);
  return StatusOk;
}

// Appends in place when the instruction after the concatenation stores its
// result into the variable the reference names; *done tells whether it did.
int tryAppend(EngineContext* ctx, bool vertical, int n, const uint16_t* next, bool* done) {
  *done = false;
  const VariableReference r = loadReference(ctx, n - 1);
  if (next == nullptr || next[0] != OpcodeStoreVariable || int16_t(next[1]) != r.slot) return 0;
  if (r.offset != 0 || r.block <= 0 || *referenceSlotWord(ctx, r) != r.block) return 0;
  const uint64_t* e = referencedElement(ctx, r);
  const ContainerElementHeader h = loadElementHeader(e);
  const int32_t desc[3] = {h.flags, h.cellCount, h.info};
  Part x;
  int32_t rows = 0, columns = 0;
  if (!readPart(desc, e + ContainerHeaderCells, &x) ||
      !appendedShape(ctx, x, vertical, n, &rows, &columns))
    return 0;
  const int st = appendToBlock(ctx, r, x, n, rows, columns);
  if (st) return st;
  // The store that follows takes a void value and leaves the variable as
  // it now is.
  popValues(ctx, n);
  *done = true;
  return pushVoidValue(ctx);
}

}  // namespace

int concatenateOntoReference(EngineContext* ctx, bool vertical, int n, const uint16_t* next) {
  if (n < 1 || !isValidPosition(ctx, n - 1)) return ErrorIllegal;
  if (n == 1) return StatusOk;  // one value is its own concatenation
  bool done = false;
  int st = tryAppend(ctx, vertical, n, next, &done);
  if (st || done) return st;
  st = resolveReferenceBelow(ctx, n - 1);
  if (st) return st;
  return vertical ? natives::vertcat(ctx, n) : natives::horzcat(ctx, n);
}
