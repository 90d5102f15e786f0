// union, intersect, setdiff, setxor and ismember. Each works on copies of its
// two arguments: the sets are stacked (a first) and unique of the stacked set
// gives u, the first occurrence i and the value number j of every element;
// one pass over j then tells for every distinct value its first position in a
// and in b, from which each operation keeps its values and index outputs.
// Any failure removes what was pushed, so the arguments stay as given and a
// retry after growth gives the same result.
#include "engine/natives/sets.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/natives/natives.h"
#include "engine/natives/size.h"

namespace {

enum SetOperation { SetUnion, SetIntersect, SetDiff, SetXor, SetIsMember };

// Orientation of the kept values.
enum KeepShape { KeepAsIs, KeepColumn, KeepRow };

// Puts the top value into a column (reshapeValue keeps element order).
int reshapeTopToColumn(EngineContext* ctx) {
  int d, count;
  int32_t dims[MaxArrayDims];
  int st = getValueSize(ctx, 0, &d, dims, &count);
  if (st) return toNativeStatus(st);
  const int32_t column[2] = {count, 1};
  return toNativeStatus(reshapeValue(ctx, 2, column));
}

// Keeps the elements r of the array on top whose keep[r] is set, in place.
int keepArrayElements(EngineContext* ctx, const double* keep, int32_t u, KeepShape shape) {
  int32_t c = 0;
  int32_t* desc = descriptorAt(ctx, 0);
  int d, count;
  int32_t dims[MaxArrayDims];
  double *re, *im;
  if (isPlainFlags(desc[0]) && getDoubleArray(ctx, 0, &d, dims, &count, &re, &im) == StatusOk) {
    for (int32_t r = 0; r < u; r++)
      if (keep[r] != 0) {
        re[c] = re[r];
        if (im) im[c] = im[r];
        c++;
      }
    if (im) std::memmove(re + c, im, size_t(c) * 8);
    cutPlainDoubleTop(ctx, c, shape == KeepRow || (shape == KeepAsIs && dims[0] == 1));
    return StatusOk;
  }
  // A two-dimensional array block of unique: elements after the header.
  float *sre, *sim;
  uint8_t *data, *imag = nullptr;
  int size;
  bool isUnsigned;
  if (getSingleArray(ctx, 0, &d, dims, &count, &sre, &sim) == StatusOk) {
    data = reinterpret_cast<uint8_t*>(sre);
    imag = reinterpret_cast<uint8_t*>(sim);
    size = 4;
  } else {
    void* p;
    int st = getIntegerArray(ctx, 0, &d, dims, &count, &size, &isUnsigned, &p);
    if (st) return toNativeStatus(st);
    data = static_cast<uint8_t*>(p);
  }
  if (d != 2) return ErrorIllegal;
  for (int32_t r = 0; r < u; r++)
    if (keep[r] != 0) {
      std::memmove(data + int64_t(c) * size, data + int64_t(r) * size, size_t(size));
      if (imag) std::memmove(imag + int64_t(c) * size, imag + int64_t(r) * size, size_t(size));
      c++;
    }
  if (imag) std::memmove(data + int64_t(c) * size, imag, size_t(c) * size_t(size));
  uint8_t* block = reinterpret_cast<uint8_t*>(dataAt(ctx, 0));
  const bool row = shape == KeepRow || (shape == KeepAsIs && dims[0] == 1);
  setBlockWord(block, 2, c == 0 ? 0 : (row ? 1 : c));
  setBlockWord(block, 3, c == 0 ? 0 : (row ? c : 1));
  if (c == 0 && imag) setBlockWord(block, 0, ElementCodeSingle);
  const int32_t cells =
      arrayHeaderCells(2) + cellsForBytes(int32_t(int64_t(c) * size * (imag && c ? 2 : 1)));
  ctx->dataUsed -= desc[1] - cells;
  desc[1] = cells;
  return StatusOk;
}

// Keeps the marked strings of the list on top.
int keepListElements(EngineContext* ctx, const double* keep, int32_t u) {
  int count;
  int st = explodeContainer(ctx, &count);
  if (st) return st;
  // keep lies below the list, which only moves down over itself.
  const int kept = keepTopValues(ctx, u, [keep](int k) { return keep[k] != 0; });
  return buildListOrStruct(ctx, kept, false, nullptr, 0);
}

int keepElementsOfTop(EngineContext* ctx, const double* keep, int32_t u, KeepShape shape) {
  if (isListOrCell(ctx, 0)) return keepListElements(ctx, keep, u);
  return keepArrayElements(ctx, keep, u, shape);
}

// Whether value r of u is kept by the operation.
bool keeps(SetOperation op, bool inA, bool inB) {
  switch (op) {
    case SetIntersect:
      return inA && inB;
    case SetDiff:
      return inA && !inB;
    case SetXor:
      return inA != inB;
    default:
      return true;
  }
}

// Pushes a 1 x m row of the entries of values[r] for which take(r) holds.
template <typename Take>
int pushPositions(EngineContext* ctx, const double* values, int32_t u, Take take) {
  int32_t m = 0;
  for (int32_t r = 0; r < u; r++)
    if (take(r)) m++;
  double* row;
  int st = pushDoubleMatrix(ctx, 1, m, &row, nullptr);
  if (st) return st;
  m = 0;
  for (int32_t r = 0; r < u; r++)
    if (take(r)) row[m++] = values[r];
  return StatusOk;
}

// With j, i and u on top (u on top): pushes scratch of 3u doubles, the first
// position in a, the first position in b (0: none) and the keep mark of each
// value of u.
int pushOccurrences(EngineContext* ctx, SetOperation op, int32_t ma, int32_t* u) {
  *u = valueCells(ctx, 1);
  const int32_t n = valueCells(ctx, 2);
  double* s;
  int st = pushDoubleMatrix(ctx, 1, 3 * *u, &s, nullptr);
  if (st) return st;
  if (*u == 0) return StatusOk;
  const double* j = reinterpret_cast<const double*>(dataAt(ctx, 3));
  double *firstA = s, *firstB = s + *u, *keep = s + 2 * *u;
  for (int32_t r = 0; r < 2 * *u; r++) s[r] = 0;
  for (int32_t k = 0; k < n; k++) {
    const int32_t r = int32_t(j[k]) - 1;
    if (k < ma) {
      if (firstA[r] == 0) firstA[r] = k + 1;
    } else if (firstB[r] == 0) {
      firstB[r] = k + 1 - ma;
    }
  }
  for (int32_t r = 0; r < *u; r++) keep[r] = keeps(op, firstA[r] != 0, firstB[r] != 0) ? 1 : 0;
  return StatusOk;
}

// ismember: with j i u and the scratch on top, pushes t shaped like a.
int pushMembership(EngineContext* ctx, int32_t ma, int d, const int32_t* dims, int32_t u) {
  uint8_t* t;
  int st = pushLogicalArray(ctx, d, dims, &t);
  if (st) return st;
  const double* j = reinterpret_cast<const double*>(dataAt(ctx, 4));
  const double* firstB = reinterpret_cast<const double*>(dataAt(ctx, 1)) + u;
  for (int32_t k = 0; k < ma; k++) t[k] = firstB[int32_t(j[k]) - 1] != 0 ? 1 : 0;
  return StatusOk;
}

// The shape setdiff gives: that of unique of a (a row stays a row).
KeepShape diffShape(EngineContext* ctx) {
  int d, count;
  int32_t dims[MaxArrayDims];
  double *re, *im;
  if (getValueSize(ctx, 1, &d, dims, &count) || dims[0] != 1) return KeepColumn;
  if (isPlainMatrix(ctx, 1)) return KeepRow;
  // An N-d double array becomes a column; other classes keep one row.
  return getDoubleArray(ctx, 1, &d, dims, &count, &re, &im) == StatusOk ? KeepColumn : KeepRow;
}

SortedSetOp sortedOperation(SetOperation op) {
  return op == SetDiff        ? SortedSetOp::Diff
         : op == SetIntersect ? SortedSetOp::Intersect
                              : SortedSetOp::Union;
}

int runSetSteps(EngineContext* ctx, SetOperation op, int nargout, int32_t ma, int ad,
                const int32_t* adims, KeepShape shape) {
  int st = copyValuesToTop(ctx, 0, 2);
  if (st) return st;
  st = stackSets(ctx);
  if (st) return st;
  st = computeUniqueOfTop(ctx, 3);
  if (st) return st;
  int32_t u;
  st = pushOccurrences(ctx, op, ma, &u);
  if (st) return st;
  if (op == SetIsMember) {
    st = pushMembership(ctx, ma, ad, adims, u);
    if (st) return st;
    dropValuesBelowTop(ctx, 1, 6);
    return StatusOk;
  }
  const double* s = reinterpret_cast<const double*>(dataAt(ctx, 0));
  const double *firstA = s, *firstB = s + u;
  int rows = 0;
  if (nargout >= 3) {
    st = op == SetXor     ? pushPositions(ctx, firstB, u, [&](int32_t r) { return firstA[r] == 0; })
         : op == SetUnion ? pushPositions(ctx, firstB, u, [&](int32_t r) { return firstA[r] == 0; })
                          : pushPositions(ctx, firstB, u, [&](int32_t r) {
                              return firstA[r] != 0 && firstB[r] != 0;
                            });
    if (st) return st;
    rows++;
  }
  if (nargout >= 2) {
    st = op == SetUnion ? pushPositions(ctx, firstA, u, [&](int32_t r) { return firstA[r] != 0; })
                        : pushPositions(ctx, firstA, u, [&](int32_t r) {
                            return firstA[r] != 0 && keeps(op, true, firstB[r] != 0);
                          });
    if (st) return st;
    rows++;
  }
  rotateTopValues(ctx, rows + 2, 1);  // u on top
  if (op != SetUnion) {
    s = reinterpret_cast<const double*>(dataAt(ctx, rows + 1));
    st = keepElementsOfTop(ctx, s + 2 * u, u, shape);
    if (st) return st;
  }
  dropValuesBelowTop(ctx, rows + 1, 5);
  return StatusOk;
}

int runSetOperation(EngineContext* ctx, SetOperation op, int nargout) {
  int st = checkArgumentSignature(ctx, 2, nullptr);
  if (st) return st;
  if (nargout < 1) nargout = 1;
  if (op == SetDiff && nargout > 2) return ErrorTooManyArgout;
  // Before measuring a: counting a large cell's elements would cost as much
  // as the lookups.
  if (op == SetIsMember && memberOfStringLists(ctx, &st)) return st;
  int ad, ma;
  int32_t adims[MaxArrayDims];
  st = getValueSize(ctx, 1, &ad, adims, &ma);
  if (st) return toNativeStatus(st);
  if (isListOrCell(ctx, 1)) {
    ad = 2;
    adims[0] = ma > 0 ? 1 : 0;
    adims[1] = ma;
  }
  if (op == SetIsMember && memberWithoutStacking(ctx, ad, adims, &st)) return st;
  const KeepShape shape = op == SetDiff ? diffShape(ctx) : KeepColumn;
  if (nargout == 1 && (op == SetDiff || op == SetIntersect || op == SetUnion) &&
      sortedSetOfDoubles(ctx, sortedOperation(op), shape == KeepRow, &st))
    return st;
  if (nargout >= 2 && (op == SetDiff || op == SetIntersect || op == SetUnion) &&
      indexedSetOfDoubles(ctx, sortedOperation(op), nargout, shape == KeepRow, &st))
    return st;
  const int32_t base = ctx->descTop;
  st = runSetSteps(ctx, op, nargout, ma, ad, adims, shape);
  if (st) popValues(ctx, (ctx->descTop - base) / 3);
  return st;
}

}  // namespace

void cutPlainDoubleTop(EngineContext* ctx, int32_t count, bool row) {
  int32_t* desc = descriptorAt(ctx, 0);
  const int32_t cells = count == 0 ? 0 : (desc[0] & ValueFlagComplex ? 2 * count : count);
  ctx->dataUsed -= desc[1] - cells;
  desc[0] = count == 0 ? 0 : desc[0];
  desc[1] = cells;
  desc[2] = count == 0 ? 0 : (row ? count : 1);
}

int stackSets(EngineContext* ctx) {
  if (natives::join(ctx, 2) == StatusOk) return StatusOk;
  int st = reshapeTopToColumn(ctx);
  if (st) return st;
  rotateTopValues(ctx, 2, 1);
  st = reshapeTopToColumn(ctx);
  if (st) return st;
  rotateTopValues(ctx, 2, 1);
  return concatenateValues(ctx, 2, 1);
}

int natives::setUnion(EngineContext* ctx, int nargout) {
  return runSetOperation(ctx, SetUnion, nargout);
}
int natives::intersect(EngineContext* ctx, int nargout) {
  return runSetOperation(ctx, SetIntersect, nargout);
}
int natives::setdiff(EngineContext* ctx, int nargout) {
  return runSetOperation(ctx, SetDiff, nargout);
}
int natives::setxor(EngineContext* ctx, int nargout) {
  return runSetOperation(ctx, SetXor, nargout);
}
int natives::ismember(EngineContext* ctx) { return runSetOperation(ctx, SetIsMember, 1); }
