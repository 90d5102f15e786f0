// Range subscripts read without building the range. The points are the
// whole numbers start + k x step, the bits the built range would hold (see
// isWholeRange); the first and the last bound them all, so checking those
// two checks every point. The result takes the place of the reference and
// the colon's arguments only when the data stack has room for it (a double
// result is written over them, any other pushed above and moved down): the
// two instructions are then never left half done, and a retry after growth
// runs them as they were.
#include "engine/vm/index_range.h"

#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/locals.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/ranges.h"
#include "engine/vm/indexing.h"

namespace {

// Which subscript the range is: x(r), A(r, :) or A(:, r).
enum class RangeAt { Linear, Rows, Columns };

bool rangePosition(int n, int colonMask, RangeAt* at) {
  if (n == 1 && colonMask == 0)
    *at = RangeAt::Linear;
  else if (n == 2 && colonMask == 2)
    *at = RangeAt::Rows;
  else if (n == 2 && colonMask == 1)
    *at = RangeAt::Columns;
  else
    return false;
  return true;
}

// The range's bounds from the colon's arguments, all plain real scalars.
bool readBounds(EngineContext* ctx, int nargs, double* start, double* step, double* end) {
  for (int p = 0; p < nargs; p++)
    if (valueFlags(ctx, p) != 0 || valueCells(ctx, p) != 1) return false;
  *end = loadDouble(dataAt(ctx, 0));
  *step = nargs == 3 ? loadDouble(dataAt(ctx, 1)) : 1.0;
  *start = loadDouble(dataAt(ctx, nargs - 1));
  return true;
}

// count elements of width W bytes from src at the one-based first, step
// apart.
template <int W>
void copyStrided(uint8_t* out, const uint8_t* src, int64_t first, int64_t step, int32_t count) {
  const uint8_t* p = src + (first - 1) * W;
  if (step == 1) {
    std::memcpy(out, p, size_t(count) * W);
    return;
  }
  for (int32_t i = 0; i < count; i++)
    std::memcpy(out + int64_t(i) * W, p + int64_t(i) * step * W, W);
}

struct Source {
  const uint8_t* data;    // elements in storage order (rows one after another)
  int width;              // bytes an element
  int elementCode;        // -8 double, -4 single, else an integer's size
  bool isUnsigned;        // of an integer class
  int32_t blockKind;      // of an integer, char or logical block
  int32_t block;          // the variable's heap block
  int32_t rows, columns;  // of a matrix; rows x columns = total elements
  int64_t total;
  bool column;  // a column vector keeps its orientation under x(r)
};

struct Points {
  int64_t first, step;
  int32_t count;
};

// The result's rows and columns, 0 when it would be empty.
void resultShape(const Source& s, RangeAt at, int32_t count, int32_t* rows, int32_t* columns) {
  switch (at) {
    case RangeAt::Linear:
      *rows = s.column ? count : 1;
      *columns = s.column ? 1 : count;
      return;
    case RangeAt::Rows:
      *rows = count;
      *columns = s.columns;
      return;
    case RangeAt::Columns:
      *rows = s.rows;
      *columns = count;
      return;
  }
}

// Matrices are stored row by row: A(r, :) copies whole rows, A(:, r) the
// same run of each row.
template <int W>
void copySelection(uint8_t* out, const Source& s, RangeAt at, const Points& r) {
  const int64_t rowBytes = int64_t(s.columns) * W;
  switch (at) {
    case RangeAt::Linear:
      copyStrided<W>(out, s.data, r.first, r.step, r.count);
      return;
    case RangeAt::Rows:
      if (r.step == 1) {
        std::memcpy(out, s.data + (r.first - 1) * rowBytes, size_t(rowBytes) * r.count);
        return;
      }
      for (int32_t i = 0; i < r.count; i++)
        std::memcpy(out + i * rowBytes, s.data + (r.first - 1 + i * r.step) * rowBytes,
                    size_t(rowBytes));
      return;
    case RangeAt::Columns:
      for (int32_t i = 0; i < s.rows; i++)
        copyStrided<W>(out + int64_t(i) * r.count * W, s.data + i * rowBytes, r.first, r.step,
                       r.count);
      return;
  }
}

void copySelectionOf(uint8_t* out, const Source& s, RangeAt at, const Points& r) {
  switch (s.width) {
    case 1:
      return copySelection<1>(out, s, at, r);
    case 2:
      return copySelection<2>(out, s, at, r);
    case 4:
      return copySelection<4>(out, s, at, r);
    default:
      return copySelection<8>(out, s, at, r);
  }
}

// The real array a reference made for reading (or, double only, for an
// assignment) designates; not a part the reference created. Matrices of
// two dimensions only when the range is a row or column subscript.
bool readSource(EngineContext* ctx, int position, RangeAt at, bool assign, Source* s) {
  if (!isReferenceAt(ctx, position)) return false;
  const VariableReference r = loadReference(ctx, position);
  if ((r.assign != 0) != assign || r.created) return false;
  const uint64_t* e = referencedElement(ctx, r);
  int d = 0;
  int32_t dims[MaxArrayDims];
  const double *re = nullptr, *im = nullptr;
  const float *fre = nullptr, *fim = nullptr;
  const void* data = nullptr;
  *s = Source{};
  if (getDoubleArrayLayout(ctx, e, &d, dims, nullptr, &re, &im) == 0) {
    if (im) return false;
    s->data = reinterpret_cast<const uint8_t*>(re);
    s->elementCode = -8;
  } else if (assign) {
    return false;
  } else if (getSingleArrayLayout(ctx, e, &d, dims, nullptr, &fre, &fim) == 0) {
    if (fim) return false;
    s->data = reinterpret_cast<const uint8_t*>(fre);
    s->elementCode = -4;
  } else {
    int size = 0;
    if (decodeIntegerArrayHeader(e, &d, dims, nullptr, &size, &s->isUnsigned, &data) != 0)
      return false;
    s->data = static_cast<const uint8_t*>(data);
    s->elementCode = size;
    s->blockKind = loadElementHeader(e).info;
  }
  if (at != RangeAt::Linear && d != 2) return false;
  s->width = s->elementCode < 0 ? -s->elementCode : s->elementCode;
  s->block = r.block;
  s->total = 1;
  for (int k = 0; k < d; k++) s->total *= dims[k];
  s->rows = d >= 1 ? dims[0] : 1;
  s->columns = d >= 2 ? dims[1] : 1;
  s->column = d == 2 && dims[1] == 1;
  return true;
}

// A single, integer, char or logical result of rows x columns pushed above
// the stack as the general selection pushes it; false, with nothing pushed,
// without room.
bool pushTypedResult(EngineContext* ctx, const Source& s, int32_t rows, int32_t columns,
                     uint8_t** out) {
  const int32_t dims[2] = {rows, columns};
  if (s.elementCode == -4) {
    float* re = nullptr;
    if (pushSingleArray(ctx, 2, dims, &re, nullptr) != 0) return false;
    *out = reinterpret_cast<uint8_t*>(re);
    return true;
  }
  void* data = nullptr;
  if (pushIntegerArray(ctx, 2, dims, s.elementCode, s.isUnsigned, &data) != 0) return false;
  descriptorAt(ctx, 0)[2] = s.blockKind;
  *out = static_cast<uint8_t*>(data);
  return true;
}

// The points when they are whole indices within limit.
bool wholePointsWithin(double start, double step, double end, int64_t limit, Points* p) {
  const int64_t count = countRealRange(start, end, step);
  if (count < 1 || !isWholeRange(start, step, count)) return false;
  const double last = start + double(count - 1) * step;
  const double low = step > 0 ? start : last, high = step > 0 ? last : start;
  if (!(low >= 1) || !(high <= double(limit))) return false;
  p->first = int64_t(start);
  p->step = int64_t(step);
  p->count = int32_t(count);
  return true;
}

}  // namespace

bool indexByRangeSubscript(EngineContext* ctx, const uint16_t* pc) {
  const int nargs = int16_t(pc[0]);
  if (pc[1] != OpcodeEvaluateIndex || (nargs != 2 && nargs != 3)) return false;
  const int nargout = int16_t(pc[4]);
  RangeAt at;
  if ((nargout != 1 && nargout != -1) || !rangePosition(int16_t(pc[2]), int16_t(pc[3]), &at))
    return false;
  if (!isValidPosition(ctx, nargs)) return false;
  double start, step, end;
  Source s;
  if (!readBounds(ctx, nargs, &start, &step, &end) || !readSource(ctx, nargs, at, false, &s))
    return false;
  const int64_t limit =
      at == RangeAt::Linear ? s.total : (at == RangeAt::Rows ? s.rows : s.columns);
  Points points;
  if (!wholePointsWithin(start, step, end, limit, &points)) return false;
  int32_t rows = 0, columns = 0;
  resultShape(s, at, points.count, &rows, &columns);
  if (rows <= 0 || columns <= 0) return false;
  if (s.elementCode != -8) {
    // Pushed above, then moved over the reference and the arguments.
    uint8_t* out = nullptr;
    if (!pushTypedResult(ctx, s, rows, columns, &out)) return false;
    copySelectionOf(out, s, at, points);
    dropValuesBelowTop(ctx, 1, nargs + 1);
    return true;
  }
  // A double result straight over the reference and the arguments, read
  // above.
  int64_t freed = 0;
  for (int p = 0; p <= nargs; p++) freed += valueCells(ctx, p);
  const int64_t cells = int64_t(rows) * columns;
  if (ctx->dataCapacity - (ctx->dataUsed - freed) < cells) return false;
  popValues(ctx, nargs + 1);
  copySelection<8>(reinterpret_cast<uint8_t*>(ctx->dataBase + ctx->dataUsed), s, at, points);
  commitPush(ctx, 0, int32_t(cells), columns);  // a plain matrix: its cells and columns
  ctx->valueStackSteps += cells;
  return true;
}

bool assignByRangeSubscript(EngineContext* ctx, const uint16_t* pc) {
  const int nargs = int16_t(pc[0]);
  if (pc[1] != OpcodeAssignIndexed || pc[2] != 1 || pc[3] != 0 || (nargs != 2 && nargs != 3))
    return false;
  if (!isValidPosition(ctx, nargs + 1)) return false;
  double start, step, end;
  Source s;
  if (!readBounds(ctx, nargs, &start, &step, &end) ||
      !readSource(ctx, nargs, RangeAt::Linear, true, &s))
    return false;
  // A plain real right-hand side of one element or of one per point (its
  // shape aside, as the general way takes it).
  const int rhs = nargs + 1;
  const int32_t rhsCount = valueCells(ctx, rhs);
  Points points;
  if (valueFlags(ctx, rhs) != 0 || rhsCount < 1 ||
      !wholePointsWithin(start, step, end, s.total, &points) ||
      (rhsCount != 1 && rhsCount != points.count))
    return false;
  // The variable's own block (the reference was made for writing), in
  // place as the general way writes a selection of the same class.
  uint64_t* to = reinterpret_cast<uint64_t*>(const_cast<uint8_t*>(s.data)) + (points.first - 1);
  const uint64_t* from = dataAt(ctx, rhs);
  if (rhsCount == 1) {
    const uint64_t v = *from;
    for (int32_t i = 0; i < points.count; i++) to[int64_t(i) * points.step] = v;
  } else if (points.step == 1) {
    std::memmove(to, from, size_t(points.count) * 8);
  } else {
    for (int32_t i = 0; i < points.count; i++) to[int64_t(i) * points.step] = from[i];
  }
  forgetElementWalkIn(ctx, s.block);  // as every in-place rewrite does
  popValues(ctx, nargs + 2);
  return true;
}
