// The array path of indexed assignment: numeric, char and logical arrays.
// Size- and class-keeping stores write the variable's data in place; growth,
// a complex value into a real array and deletion build the new array on
// the value stack and store it through the reference.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/heap.h"
#include "engine/core/locals.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/assign_internal.h"
#include "engine/vm/indexing.h"

namespace {

// Element class: code -8 double, -4 single, else the integer element size.
struct ArrayView {
  int code;
  bool isUnsigned;
  int32_t kind;  // block kind of integer, char and logical arrays
  int d;
  int32_t dims[MaxArrayDims];
  int64_t count;
  uint8_t* re;
  uint8_t* im;
};

// At least two dimensions (missing ones are 1), and the element count.
int finishView(ArrayView* v, int count) {
  if (v->d < 2) {
    if (v->d < 1) v->dims[0] = 1;
    v->dims[1] = 1;
    v->d = 2;
  }
  v->count = count;
  return StatusOk;
}

int widthOf(int code) { return code < 0 ? -code : code; }

int viewElement(EngineContext* ctx, const uint64_t* e, ArrayView* v) {
  *v = ArrayView{};
  int32_t count = 0;
  const double *dre = nullptr, *dim = nullptr;
  if (getDoubleArrayLayout(ctx, e, &v->d, v->dims, &count, &dre, &dim) == 0) {
    v->code = -8;
    v->re = reinterpret_cast<uint8_t*>(const_cast<double*>(dre));
    v->im = reinterpret_cast<uint8_t*>(const_cast<double*>(dim));
  } else {
    const float *fre = nullptr, *fim = nullptr;
    if (getSingleArrayLayout(ctx, e, &v->d, v->dims, &count, &fre, &fim) == 0) {
      v->code = -4;
      v->re = reinterpret_cast<uint8_t*>(const_cast<float*>(fre));
      v->im = reinterpret_cast<uint8_t*>(const_cast<float*>(fim));
    } else {
      int size = 0;
      const void* data = nullptr;
      int st = decodeIntegerArrayHeader(e, &v->d, v->dims, &count, &size, &v->isUnsigned, &data);
      if (st) return st;
      v->code = size;
      v->kind = loadInt32(reinterpret_cast<const uint8_t*>(e) + 8);
      v->re = static_cast<uint8_t*>(const_cast<void*>(data));
    }
  }
  return finishView(v, count);
}

// Reads the value at position as an array of the asked class (code 0: any).
int viewValue(EngineContext* ctx, int position, int want, ArrayView* v) {
  *v = ArrayView{};
  int count = 0;
  double *dre = nullptr, *dim = nullptr;
  float *fre = nullptr, *fim = nullptr;
  void* data = nullptr;
  int size = 0;
  if ((want == 0 || want == -8) &&
      getDoubleArray(ctx, position, &v->d, v->dims, &count, &dre, &dim) == 0) {
    v->code = -8;
    v->re = reinterpret_cast<uint8_t*>(dre);
    v->im = reinterpret_cast<uint8_t*>(dim);
  } else if ((want == 0 || want == -4) &&
             getSingleArray(ctx, position, &v->d, v->dims, &count, &fre, &fim) == 0) {
    v->code = -4;
    v->re = reinterpret_cast<uint8_t*>(fre);
    v->im = reinterpret_cast<uint8_t*>(fim);
  } else if (want >= 0 && getIntegerArray(ctx, position, &v->d, v->dims, &count, &size,
                                          &v->isUnsigned, &data) == 0) {
    v->code = size;
    v->kind = valueInfo(ctx, position);
    v->re = static_cast<uint8_t*>(data);
  } else {
    return ErrorWrongType;
  }
  return finishView(v, count);
}

// One index position of the store walk, in storage order.
struct Axis {
  const int32_t* list;  // one-based
  const uint8_t* mask;
  int32_t maskCount, size, counter, at;
  int64_t stride;
};

int32_t nextTrue(const Axis& x, int32_t from) {
  int32_t i = from;
  while (i < x.maskCount && x.mask[i] == 0) i++;
  return i;
}
int32_t startOf(const Axis& x) {
  if (x.list) return x.list[0] - 1;
  return x.mask ? nextTrue(x, 0) : 0;
}

// Stores the right-hand side (one element repeated, or one per selected
// element in storage order) into the selected elements of the destination.
void writeSelected(const IndexAnalysis& a, int d, const int32_t* dims, const ArrayView& dst,
                   const ArrayView& rhs) {
  if (a.resultCount <= 0) return;
  const int m = a.count;
  Axis axes[MaxIndexPositions];
  int64_t stride = 1, offset = 0;
  for (int p = 0; p < m; p++) {
    const int k = m == 1 ? 0 : (p == 0 ? 1 : (p == 1 ? 0 : p));
    Axis& x = axes[p];
    x = Axis{a.lists[k], a.masks[k], a.maskCount[k], a.sizes[k], 0, 0, stride};
    x.at = startOf(x);
    offset += int64_t(x.at) * stride;
    if (m > 1) stride *= k < d ? dims[k] : 1;
  }
  const int w = widthOf(dst.code);
  for (int64_t e = 0; e < a.resultCount; e++) {
    const int64_t s = rhs.count == 1 ? 0 : e;
    std::memcpy(dst.re + offset * w, rhs.re + s * w, size_t(w));
    if (dst.im) {
      if (rhs.im) {
        std::memcpy(dst.im + offset * w, rhs.im + s * w, size_t(w));
      } else {
        std::memset(dst.im + offset * w, 0, size_t(w));
      }
    }
    for (int p = 0; p < m; p++) {
      Axis& x = axes[p];
      const int32_t old = x.at;
      if (++x.counter < x.size) {
        x.at = x.list ? x.list[x.counter] - 1 : (x.mask ? nextTrue(x, x.at + 1) : x.at + 1);
        offset += (int64_t(x.at) - old) * x.stride;
        break;
      }
      x.counter = 0;
      x.at = startOf(x);
      offset += (int64_t(x.at) - old) * x.stride;
    }
  }
}

// Pushes a zeroed array of the class of v with the given shape.
int pushArrayLike(EngineContext* ctx, const ArrayView& v, bool complex, int d, const int32_t* dims,
                  ArrayView* out) {
  *out = ArrayView{};
  out->code = v.code;
  out->isUnsigned = v.isUnsigned;
  out->kind = v.kind;
  out->d = d;
  out->count = 1;
  for (int k = 0; k < d; k++) {
    out->dims[k] = dims[k];
    out->count *= dims[k];
  }
  int st;
  if (v.code == -8) {
    double *re = nullptr, *im = nullptr;
    st = pushDoubleArray(ctx, d, dims, &re, complex ? &im : nullptr);
    out->re = reinterpret_cast<uint8_t*>(re);
    out->im = reinterpret_cast<uint8_t*>(im);
  } else if (v.code == -4) {
    float *re = nullptr, *im = nullptr;
    st = pushSingleArray(ctx, d, dims, &re, complex ? &im : nullptr);
    out->re = reinterpret_cast<uint8_t*>(re);
    out->im = reinterpret_cast<uint8_t*>(im);
  } else {
    void* data = nullptr;
    st = pushIntegerArray(ctx, d, dims, v.code, v.isUnsigned, &data);
    if (st == 0) descriptorAt(ctx, 0)[2] = v.kind;
    out->re = static_cast<uint8_t*>(data);
  }
  if (st) return st;
  const size_t bytes = size_t(out->count) * size_t(widthOf(v.code));
  if (out->re && bytes) std::memset(out->re, 0, bytes);
  if (out->im && bytes) std::memset(out->im, 0, bytes);
  return StatusOk;
}

// Copies the old elements to the same subscripts of the grown array.
void copyToSameSubscripts(const ArrayView& from, ArrayView& to) {
  const int w = widthOf(from.code);
  int32_t subs[MaxArrayDims];
  for (int64_t p = 0; p < from.count; p++) {
    linearIndexToSubscripts(from.d, from.dims, p, subs);
    const int64_t np = subscriptsToLinearIndex(to.d, to.dims, from.d, subs);
    std::memcpy(to.re + np * w, from.re + p * w, size_t(w));
    if (from.im && to.im) std::memcpy(to.im + np * w, from.im + p * w, size_t(w));
  }
}

// Converts the right-hand side in place to the destination's class. A
// logical destination stores truth values (nonzero and NaN are true), as
// `logical` gives them, never the converted byte of a number.
int convertToClass(EngineContext* ctx, int position, const ArrayView& dst) {
  int st;
  bool changed = false;
  if (dst.code < 0) {
    st = convertArgsToFloat(ctx, position, dst.code == -4, &changed);
  } else if (dst.kind == BlockKindLogicalArray) {
    st = convertArgToLogical(ctx, position);
    // Singles, which `logical` refuses, store their truth as doubles do.
    if (st == ErrorWrongTypeInternal && convertArgsToFloat(ctx, position, false, &changed) == 0)
      st = convertArgToLogical(ctx, position);
  } else {
    st = convertArgToIntegerType(ctx, position, dst.code, dst.isUnsigned, false);
  }
  return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
}

// Moves the elements the plan keeps (count of w bytes from `from`) to `to`
// in order, each run of kept elements in one move; a run already in its
// place is not moved. Returns the bytes moved.
int64_t moveKeptElements(const DeletionPlan& plan, uint8_t* to, const uint8_t* from, int w) {
  const int64_t run = int64_t(plan.inner) * w;
  int64_t moved = 0;
  auto keep = [&](int64_t at, int32_t a, int32_t b) {
    const uint8_t* src = from + (at + a) * run;
    const size_t bytes = size_t(b - a) * size_t(run);
    if (src != to) {
      std::memmove(to, src, bytes);
      moved += int64_t(bytes);
    }
    to += bytes;
  };
  for (int64_t o = 0; o < plan.outer; o++) {
    const int64_t at = o * plan.length;
    int32_t next = 0;  // the first position along the dimension not yet kept
    if (plan.mask) {
      for (int32_t j = 0; j <= plan.length; j++)
        if (j == plan.length || plan.mask[j]) {
          if (j > next) keep(at, next, j);
          next = j + 1;
        }
      continue;
    }
    for (int32_t i = 0; i < plan.listCount; i++) {
      const int32_t j = plan.list[i] - 1;
      if (j > next) keep(at, next, j);
      next = j + 1;
    }
    if (plan.length > next) keep(at, next, plan.length);
  }
  return moved;
}

// Deletion from an array held as the whole of a variable: a real or
// complex double matrix whose result is a matrix, or a real array block
// whose result has as many dimensions (so its header keeps its size). The
// kept elements move down within the variable's block, which then shrinks
// to the new value: deleting at the end moves nothing and a deletion
// elsewhere moves what follows once.
bool deletesInPlace(EngineContext* ctx, const VariableReference& r, const ArrayView& dst,
                    const DeletionPlan& plan) {
  if (r.offset != 0) return false;
  // The reference names the slot's own block (no link to another value).
  if (*referenceSlotWord(ctx, r) != r.block) return false;
  const uint64_t* e = referencedElement(ctx, r);
  const int32_t flags = loadInt32(e);
  if (flags == 0 || flags == ValueFlagComplex) return dst.code == -8 && plan.newD == 2;
  return flags == ValueFlagTypedBlock && dst.im == nullptr && blockWord(e + 2, 1) == plan.newD;
}

void deleteInPlace(EngineContext* ctx, const VariableReference& r, const ArrayView& dst,
                   const DeletionPlan& plan, int q) {
  int64_t kept = 1;
  for (int k = 0; k < plan.newD; k++) kept *= plan.newDims[k];
  const int w = widthOf(dst.code);
  const bool complex = dst.im != nullptr && kept > 0;
  int64_t moved = kept > 0 ? moveKeptElements(plan, dst.re, dst.re, w) : 0;
  if (complex) moved += moveKeptElements(plan, dst.re + kept * w, dst.im, w);
  int32_t* slotWord = referenceSlotWord(ctx, r);
  uint64_t* e = variableBlockData(ctx, *slotWord);
  int32_t cells = 0;
  if (loadInt32(e) == ValueFlagTypedBlock) {
    std::memcpy(reinterpret_cast<uint8_t*>(e + 2) + 8, plan.newDims, size_t(plan.newD) * 4);
    cells = int32_t((int64_t(arrayHeaderCells(plan.newD)) * 8 + kept * w + 7) / 8);
    std::memcpy(reinterpret_cast<uint8_t*>(e) + 4, &cells, 4);
  } else {
    cells = int32_t(complex ? 2 * kept : kept);
    const int32_t head[3] = {complex ? int32_t(ValueFlagComplex) : 0, cells,
                             kept > 0 ? plan.newDims[1] : 0};
    std::memcpy(e, head, sizeof head);
  }
  shrinkVariableBlock(ctx, *slotWord, 2 + cells);
  ctx->valueStackSteps += 1 + moved / 8;
  finishAssignment(ctx, ctx->descTop, ctx->dataUsed, q);
}

int deleteArrayElements(EngineContext* ctx, const VariableReference& r, const ArrayView& dst, int n,
                        int32_t colonMask, int q) {
  DeletionPlan plan;
  int st = planElementDeletion(ctx, dst.d, dst.dims, n, colonMask, q, &plan);
  if (st) return st;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  if (plan.noop) {
    finishAssignment(ctx, descTop, dataUsed, q);
    return StatusOk;
  }
  if (deletesInPlace(ctx, r, dst, plan)) {
    deleteInPlace(ctx, r, dst, plan, q);
    return StatusOk;
  }
  ArrayView out;
  int64_t kept =
      dst.count - (plan.all ? dst.count : int64_t(plan.deleted) * plan.outer * plan.inner);
  const bool complex = dst.im != nullptr && kept > 0;
  st = pushArrayLike(ctx, dst, complex, plan.newD, plan.newDims, &out);
  if (st) return st;
  // The element data lie in the heap, which the push does not move.
  const int w = widthOf(dst.code);
  int64_t moved = 0;
  if (kept > 0) moved = moveKeptElements(plan, out.re, dst.re, w);
  if (kept > 0 && out.im && dst.im) moved += moveKeptElements(plan, out.im, dst.im, w);
  ctx->valueStackSteps += 1 + moved / 8;
  return storeAndFinishAssignment(ctx, q + 1, descTop, dataUsed, q);
}

// True when growing dst to newDims keeps every old element at its place in
// storage: a real double row or column (or an empty one) growing along its
// length, held as the whole of a variable.
bool growsAtTheEnd(EngineContext* ctx, const VariableReference& r, const ArrayView& dst,
                   const ArrayView& rhs, int newD, const int32_t* newDims) {
  if (r.offset != 0 || dst.code != -8 || dst.im || rhs.im || newD != 2 || dst.d != 2) return false;
  if (loadInt32(referencedElement(ctx, r)) != 0) return false;  // not a plain matrix
  if (dst.count == 0) return newDims[0] == 1 || newDims[1] == 1;
  return (dst.dims[0] == 1 && newDims[0] == 1) || (dst.dims[1] == 1 && newDims[1] == 1);
}

// Appending to a row or column: the variable's block grows (with room to
// spare, so a run of appends costs amortised constant time per element),
// the new elements start at zero and the selected ones are written.
int appendInPlace(EngineContext* ctx, const VariableReference& r, const IndexAnalysis& a,
                  const ArrayView& dst, const ArrayView& rhs, const int32_t* newDims, int q) {
  const int64_t newCount = int64_t(newDims[0]) * newDims[1];
  if (newCount + 2 > MaxFloatArrayCount) return ErrorObjTooLarge;
  int32_t* slotWord = referenceSlotWord(ctx, r);
  int st = reserveVariableBlock(ctx, slotWord, int32_t(dst.count + 2), int32_t(newCount + 2));
  if (st) return st;
  uint64_t* base = variableBlockData(ctx, *slotWord);
  std::memset(base + 2 + dst.count, 0, size_t(newCount - dst.count) * 8);
  const int32_t head[3] = {0, int32_t(newCount), newDims[1]};
  std::memcpy(base, head, sizeof head);
  ArrayView out = dst;
  out.d = 2;
  out.dims[0] = newDims[0];
  out.dims[1] = newDims[1];
  out.count = newCount;
  out.re = reinterpret_cast<uint8_t*>(base + 2);
  writeSelected(a, 2, newDims, out, rhs);
  finishAssignment(ctx, ctx->descTop, ctx->dataUsed, q);
  return StatusOk;
}

}  // namespace

int assignArrayPath(EngineContext* ctx, const VariableReference& r, bool absent, int n,
                    int32_t colonMask, int q) {
  ArrayView dst{};
  if (absent) {
    dst.code = -8;
    dst.d = 2;
  } else {
    int st = viewElement(ctx, referencedElement(ctx, r), &dst);
    if (st) return ErrorWrongVariableType;
  }
  int rhsCount = 0;
  if (getValueSize(ctx, q + 1, nullptr, nullptr, &rhsCount) == 0 && rhsCount == 0)
    return deleteArrayElements(ctx, r, dst, n, colonMask, q);
  int st = absent ? 0 : convertToClass(ctx, q + 1, dst);
  if (st) return st;
  // The conversion may have moved the values above the right-hand side.
  if (!absent) viewElement(ctx, referencedElement(ctx, r), &dst);
  ArrayView rhs;
  st = viewValue(ctx, q + 1, absent ? 0 : (dst.code < 0 ? dst.code : 1), &rhs);
  if (st) return st;
  IndexAnalysis a;
  st = analyzeIndices(ctx, dst.d, absent ? nullptr : dst.dims, rhs.d, rhs.dims, n, colonMask, false,
                      true, &a);
  if (st) return st;
  if (rhs.count != 1 && rhs.count != a.resultCount) return ErrorIncompatibleAssignment;
  const bool floatClass = (absent ? rhs.code : dst.code) < 0;
  bool grow = a.grow || absent || (rhs.im != nullptr && dst.im == nullptr && floatClass);
  int newD = dst.d;
  int32_t newDims[MaxIndexPositions + 2];
  std::memcpy(newDims, dst.dims, sizeof(int32_t) * size_t(dst.d));
  if (a.grow) {
    newD = a.grownCount;
    std::memcpy(newDims, a.grown, sizeof(int32_t) * size_t(newD));
  }
  if (absent && !a.grow) newDims[0] = newDims[1] = 0;
  // A(:) = B on an empty array: B's elements as a column.
  if (a.count == 1 && (colonMask & 1) != 0 && dst.count == 0 && a.resultCount > 0) {
    grow = true;
    newD = 2;
    newDims[0] = int32_t(a.resultCount);
    newDims[1] = 1;
  }
  while (newD > 2 && newDims[newD - 1] == 1) newD--;
  if (!grow) {
    writeSelected(a, dst.d, dst.dims, dst, rhs);
    finishAssignment(ctx, ctx->descTop, ctx->dataUsed, q);
    return StatusOk;
  }
  if (!absent && growsAtTheEnd(ctx, r, dst, rhs, newD, newDims))
    return appendInPlace(ctx, r, a, dst, rhs, newDims, q);
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  ArrayView out;
  const ArrayView& cls = absent ? rhs : dst;
  st = pushArrayLike(ctx, cls, dst.im != nullptr || rhs.im != nullptr, newD, newDims, &out);
  if (st) return st;
  if (!absent) copyToSameSubscripts(dst, out);
  viewValue(ctx, q + 2, rhs.code < 0 ? rhs.code : 1, &rhs);
  writeSelected(a, out.d, out.dims, out, rhs);
  return storeAndFinishAssignment(ctx, q + 1, descTop, dataUsed, q);
}
