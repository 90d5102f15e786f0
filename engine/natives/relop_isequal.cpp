// isequal: recursive equality of n values. Neighbouring arguments are
// compared pair by pair, the pair always brought to the top of the stack.
//
// Comparing a pair needs no recursion in C++: a container pair pushes copies
// of its element pairs above itself and is then removed from under them, so
// the pairs still to compare form a stack of values above the arguments and
// the nesting depth of a value costs no machine stack. Those copies are
// disjoint parts of the two values, so the work never needs much more than
// one more copy of them. Arrays are brought to their common class in place,
// as the relational operators do, then compared by shape and element.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/relop.h"
#include "engine/natives/relop_result.h"

namespace {

// What isequal sees in a value.
enum EqualityKind {
  KindArray,      // numeric, char or logical array
  KindStructs,    // struct or struct array
  KindContainer,  // list, cell array, value sequence
  KindObject,     // class instance or extension object
  KindOther,      // function value, void and the like: not comparable
};

EqualityKind kindAt(EngineContext* ctx, int p) {
  const int32_t flags = valueFlags(ctx, p);
  const int32_t info = valueInfo(ctx, p);
  if (isPlainFlags(flags) || isArrayBlock(flags, info)) return KindArray;
  if (flags == ValueFlagContainer) {
    if (info == ContainerKindStruct || info == ContainerKindStructArray) return KindStructs;
    if (info >= ContainerKindList && info <= ContainerKindValueSequence) return KindContainer;
    return KindObject;
  }
  if (flags == ValueFlagTypedBlock && info >= BlockKindFirstExtension) return KindObject;
  return KindOther;
}

bool isFunctionValueAt(EngineContext* ctx, int p) {
  const int32_t info = valueInfo(ctx, p);
  return valueFlags(ctx, p) == ValueFlagTypedBlock &&
         (info == BlockKindInlineFunction || info == BlockKindFunctionReference);
}

// ---- element records ----

ContainerElementHeader recordHeader(const uint64_t* rec) {
  ContainerElementHeader h;
  std::memcpy(&h, rec, sizeof h);
  return h;
}

// The record after rec, or null when rec runs past end.
const uint64_t* nextRecord(const uint64_t* rec, const uint64_t* end) {
  if (!rec || end - rec < ContainerHeaderCells) return nullptr;
  int32_t cells = recordHeader(rec).cellCount;
  if (cells < 0 || cells > end - rec - ContainerHeaderCells) return nullptr;
  return rec + ContainerHeaderCells + cells;
}

const uint64_t* skipRecords(const uint64_t* rec, const uint64_t* end, int64_t k) {
  for (int64_t i = 0; i < k && rec; i++) rec = nextRecord(rec, end);
  return rec;
}

// Pushes a copy of a record's value. The record lies below the top, so the
// copy never overlaps it.
int pushRecordCopy(EngineContext* ctx, const uint64_t* rec) {
  ContainerElementHeader h = recordHeader(rec);
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, h.cellCount)) return ErrorDataOverflow;
  std::memcpy(ctx->dataBase + ctx->dataUsed, rec + ContainerHeaderCells, size_t(h.cellCount) * 8);
  commitPush(ctx, h.flags, h.cellCount, h.info);
  return StatusOk;
}

// Pushes u's value, then t's, as the next pair to compare.
int pushRecordPair(EngineContext* ctx, const uint64_t* u, const uint64_t* t, int* pushed) {
  int st = pushRecordCopy(ctx, u);
  if (st) return st;
  ++*pushed;
  st = pushRecordCopy(ctx, t);
  if (st) return st;
  ++*pushed;
  return StatusOk;
}

const uint64_t* dataEnd(EngineContext* ctx, int p) { return dataAt(ctx, p) + valueCells(ctx, p); }

// ---- arrays ----

struct ArrayView {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  int elementBytes;  // 8 double, 4 single, else the integer size
  bool isFloat;
  const uint8_t* re;
  const uint8_t* im;
};

int viewArray(EngineContext* ctx, int p, ArrayView* v) {
  double *dre, *dim;
  float *fre, *fim;
  if (getDoubleArray(ctx, p, &v->d, v->dims, &v->count, &dre, &dim) == StatusOk) {
    v->elementBytes = 8;
    v->isFloat = true;
    v->re = reinterpret_cast<const uint8_t*>(dre);
    v->im = reinterpret_cast<const uint8_t*>(dim);
    return StatusOk;
  }
  if (getSingleArray(ctx, p, &v->d, v->dims, &v->count, &fre, &fim) == StatusOk) {
    v->elementBytes = 4;
    v->isFloat = true;
    v->re = reinterpret_cast<const uint8_t*>(fre);
    v->im = reinterpret_cast<const uint8_t*>(fim);
    return StatusOk;
  }
  bool isUnsigned;
  void* data;
  int st = getIntegerArray(ctx, p, &v->d, v->dims, &v->count, &v->elementBytes, &isUnsigned, &data);
  v->isFloat = false;
  v->re = static_cast<const uint8_t*>(data);
  v->im = nullptr;
  return st;
}

template <class T>
T partAt(const uint8_t* part, int i) {
  T v = 0;
  if (part) std::memcpy(&v, part + int64_t(i) * int64_t(sizeof(T)), sizeof(T));
  return v;
}

// Element by element; a missing imaginary part is 0, and NaN equals nothing.
template <class T>
bool sameFloats(const ArrayView& a, const ArrayView& b) {
  for (int i = 0; i < a.count; i++) {
    if (!(partAt<T>(a.re, i) == partAt<T>(b.re, i))) return false;
    if ((a.im || b.im) && !(partAt<T>(a.im, i) == partAt<T>(b.im, i))) return false;
  }
  return true;
}

// The pair on top, both arrays: equal dimensions (no scalar expansion) and
// equal elements in the common class.
int compareArrays(EngineContext* ctx, bool* equal) {
  int st = convertArgsToCommonType(ctx, 2);
  if (st) return st;
  ArrayView a, b;
  st = viewArray(ctx, 0, &a);
  if (!st) st = viewArray(ctx, 1, &b);
  if (st) return st;
  if (a.elementBytes != b.elementBytes || a.isFloat != b.isFloat) return ErrorIllegal;
  *equal = a.d == b.d && std::memcmp(a.dims, b.dims, size_t(a.d) * 4) == 0;
  if (!*equal || a.count == 0) return StatusOk;
  // Integer, char and logical data compares byte by byte.
  if (!a.isFloat)
    *equal = std::memcmp(a.re, b.re, size_t(a.count) * size_t(a.elementBytes)) == 0;
  else if (a.elementBytes == 8)
    *equal = sameFloats<double>(a, b);
  else
    *equal = sameFloats<float>(a, b);
  return StatusOk;
}

// ---- structs ----

struct StructsView {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  int fields;
  const uint64_t* first;  // first field record of the first element
  const uint64_t* end;
};

int viewStructs(EngineContext* ctx, int p, StructsView* v) {
  ContainerElementHeader* first;
  int st = getContainerShape(ctx, p, 's', &v->d, v->dims, &v->count, &v->fields, &first);
  if (st) return st;
  // A struct reports one dimension: it is 1 x 1.
  if (v->d < 2) v->d = 2;
  v->first = reinterpret_cast<const uint64_t*>(first);
  v->end = dataEnd(ctx, p);
  return StatusOk;
}

// The record carrying key among the `fields` records from `from`; the one at
// index `guess` is tried first, as both values usually keep one field order.
const uint64_t* findField(const uint64_t* from, const uint64_t* end, int fields, int guess,
                          NameKey key) {
  const uint64_t* rec = skipRecords(from, end, guess);
  if (rec && rec < end && recordHeader(rec).key == key) return rec;
  rec = from;
  for (int i = 0; i < fields && rec && rec < end; i++, rec = nextRecord(rec, end))
    if (recordHeader(rec).key == key) return rec;
  return nullptr;
}

// t (top) and u both structs or struct arrays: same dimensions and field
// count, and each element's fields of t found by name in u; the field pairs
// are pushed for comparison.
int expandStructs(EngineContext* ctx, bool* equal, int* pushed) {
  StructsView t, u;
  int st = viewStructs(ctx, 0, &t);
  if (!st) st = viewStructs(ctx, 1, &u);
  if (st) return st;
  *equal = t.d == u.d && std::memcmp(t.dims, u.dims, size_t(t.d) * 4) == 0 &&
           t.fields == u.fields && t.count == u.count;
  if (!*equal || t.fields <= 0) return StatusOk;
  const uint64_t* tElement = t.first;
  const uint64_t* uElement = u.first;
  for (int e = 0; e < t.count; e++) {
    const uint64_t* rec = tElement;
    for (int f = 0; f < t.fields; f++) {
      if (!rec || rec >= t.end) return ErrorWrongTypeInternal;
      const uint64_t* match = findField(uElement, u.end, u.fields, f, recordHeader(rec).key);
      if (!match) {
        *equal = false;
        return StatusOk;
      }
      st = pushRecordPair(ctx, match, rec, pushed);
      if (st) return st;
      rec = nextRecord(rec, t.end);
    }
    tElement = rec;
    uElement = skipRecords(uElement, u.end, u.fields);
  }
  return StatusOk;
}

// ---- lists, cells, value sequences ----

// t (top) and u containers of one kind with as many records; every record,
// a cell's dimension element included, is pushed with its partner.
int expandContainers(EngineContext* ctx, bool* equal, int* pushed) {
  if (valueFlags(ctx, 1) != ValueFlagContainer || valueInfo(ctx, 1) != valueInfo(ctx, 0)) {
    *equal = false;
    return StatusOk;
  }
  int tCount, uCount;
  ContainerElementHeader *tFirst, *uFirst;
  int st = getContainerElements(ctx, 0, &tCount, &tFirst);
  if (!st) st = getContainerElements(ctx, 1, &uCount, &uFirst);
  if (st) return st;
  *equal = tCount == uCount;
  if (!*equal) return StatusOk;
  const uint64_t* t = reinterpret_cast<const uint64_t*>(tFirst);
  const uint64_t* u = reinterpret_cast<const uint64_t*>(uFirst);
  const uint64_t* tEnd = dataEnd(ctx, 0);
  const uint64_t* uEnd = dataEnd(ctx, 1);
  for (int i = 0; i < tCount; i++) {
    if (!t || !u) return ErrorWrongTypeInternal;
    st = pushRecordPair(ctx, u, t, pushed);
    if (st) return st;
    t = nextRecord(t, tEnd);
    u = nextRecord(u, uEnd);
  }
  return StatusOk;
}

// ---- pairs ----

bool isContainerKind(EqualityKind k) { return k == KindStructs || k == KindContainer; }

// Looks at the pair on top (t at position 0, u at 1): compares two arrays,
// or pushes the element pairs of two containers (*pushed values). A
// container never equals a value of another kind. Objects inside containers
// and values without elements cannot be compared: 45.
int examineTopPair(EngineContext* ctx, bool* equal, int* pushed) {
  *pushed = 0;
  const EqualityKind t = kindAt(ctx, 0);
  const EqualityKind u = kindAt(ctx, 1);
  if (t == KindObject || u == KindObject) return ErrorWrongTypeInternal;
  if (t == KindStructs) {
    if (u != KindStructs) {
      *equal = false;
      return StatusOk;
    }
    return expandStructs(ctx, equal, pushed);
  }
  if (t == KindContainer) return expandContainers(ctx, equal, pushed);
  if (isContainerKind(u)) {
    *equal = false;
    return StatusOk;
  }
  if (t == KindArray && u == KindArray) return compareArrays(ctx, equal);
  // Function values are equal when they are the same; never equal to data.
  const bool functionT = isFunctionValueAt(ctx, 0), functionU = isFunctionValueAt(ctx, 1);
  if (functionT && functionU) {
    *equal = natives::areIdenticalTopPair(ctx);
    return StatusOk;
  }
  if ((functionT && u != KindOther) || (functionU && t != KindOther)) {
    *equal = false;
    return StatusOk;
  }
  return ErrorWrongTypeInternal;
}

// Compares the two values on top and leaves them there (arrays possibly in
// their common class). Every pair pushed on the way is removed again, also
// on failure, so an overflow leaves the arguments for a retry.
int compareTopPair(EngineContext* ctx, bool* equal) {
  const int32_t base = ctx->descTop;
  *equal = true;
  int st = StatusOk;
  bool arguments = true;
  do {
    int pushed = 0;
    st = examineTopPair(ctx, equal, &pushed);
    if (st || !*equal) break;
    // A compared or expanded copy is done with; the arguments stay.
    if (!arguments) dropValuesBelowTop(ctx, pushed, 2);
    arguments = false;
  } while (ctx->descTop > base);
  if (ctx->descTop > base) popValues(ctx, (ctx->descTop - base) / 3);
  return st;
}

}  // namespace

int natives::isequal(EngineContext* ctx, int nargin) {
  if (nargin < 1) return ErrorTooFewArgin;
  // Objects may bring their own isequal.
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  bool equal = true;
  for (int i = 0; i + 1 < nargin && equal; i++) {
    // The compared top value moves under the others, so that the next
    // neighbouring pair is on top; no argument leaves the stack before the
    // result is in place.
    if (i > 0) rotateTopValues(ctx, nargin, nargin - 1);
    st = compareTopPair(ctx, &equal);
    if (st) return st;
  }
  return replaceWithLogicalScalar(ctx, nargin, equal);
}
