// Class tests (ischar, islogical, isnumeric, isfloat, isinteger) and shape
// tests (isscalar, isvector, iscolumn, isrow, ismatrix) of the top value.
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/relop_result.h"
#include "engine/natives/types.h"

namespace {

// A typed block of the given kind (the complex flag never sits on blocks).
bool isBlockOfKind(EngineContext* ctx, int32_t kind) {
  return valueFlags(ctx, 0) == ValueFlagTypedBlock && valueInfo(ctx, 0) == kind;
}

bool isPlainValue(EngineContext* ctx) { return isPlainFlags(valueFlags(ctx, 0)); }

bool acceptedAsDouble(EngineContext* ctx) {
  return getDoubleArray(ctx, 0, nullptr, nullptr, nullptr, nullptr, nullptr) == StatusOk;
}
bool acceptedAsSingle(EngineContext* ctx) {
  return getSingleArray(ctx, 0, nullptr, nullptr, nullptr, nullptr, nullptr) == StatusOk;
}
bool acceptedAsInteger(EngineContext* ctx) {
  return getIntegerArray(ctx, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == StatusOk;
}

// The class tests take any value; the interpreter always passes one.
int answerClassTest(EngineContext* ctx, bool (*test)(EngineContext*)) {
  if (!isValidPosition(ctx, 0)) return ErrorWrongType;
  return replaceWithLogicalScalar(ctx, 1, test(ctx));
}

// Dimensions of the array on top as the three array accessors read it; 46
// for anything they all refuse, so that an overload can be tried.
int measureArray(EngineContext* ctx, int* d, int32_t* dims, int* count) {
  if (getDoubleArray(ctx, 0, d, dims, count, nullptr, nullptr) == StatusOk) return StatusOk;
  if (getSingleArray(ctx, 0, d, dims, count, nullptr, nullptr) == StatusOk) return StatusOk;
  int size;
  bool isUnsigned;
  return toNativeStatus(getIntegerArray(ctx, 0, d, dims, count, &size, &isUnsigned, nullptr));
}

// measureArray, and for cells, structs and lists their shape as size gives
// it (a list of n elements is 1 x n, a struct 1 x 1). An object is left to
// its overload (46), as is anything without a shape.
int measureValue(EngineContext* ctx, int* d, int32_t* dims, int* count) {
  int st = measureArray(ctx, d, dims, count);
  if (st != ErrorWrongType || isObjectValue(ctx, 0)) return st;
  if (getValueSize(ctx, 0, d, dims, count) != StatusOk) return st;
  if (*d < 2) {
    dims[0] = *count > 0 ? 1 : 0;
    dims[1] = *count;
    *d = 2;
  }
  return StatusOk;
}

}  // namespace

int natives::ischar(EngineContext* ctx) {
  return answerClassTest(ctx,
                         [](EngineContext* c) { return isBlockOfKind(c, BlockKindCharArray); });
}

int natives::islogical(EngineContext* ctx) {
  return answerClassTest(ctx,
                         [](EngineContext* c) { return isBlockOfKind(c, BlockKindLogicalArray); });
}

// Char and logical arrays are not numeric.
int natives::isnumeric(EngineContext* ctx) {
  return answerClassTest(ctx, [](EngineContext* c) {
    return isPlainValue(c) || isBlockOfKind(c, BlockKindNumericArray);
  });
}

int natives::isfloat(EngineContext* ctx) {
  return answerClassTest(ctx, [](EngineContext* c) {
    return isPlainValue(c) || acceptedAsDouble(c) || acceptedAsSingle(c);
  });
}

// The integer accessor also takes char and logical arrays, so they count.
int natives::isinteger(EngineContext* ctx) { return answerClassTest(ctx, acceptedAsInteger); }

int natives::isscalar(EngineContext* ctx) {
  int d, count;
  int32_t dims[MaxArrayDims];
  int st = measureValue(ctx, &d, dims, &count);
  if (st) return st;
  return replaceWithLogicalScalar(ctx, 1, count == 1);
}

// A row has exactly one row and a column one column, as in other systems:
// the 0 x 0 empty matrix (every empty array is one) is neither, nor a vector.
int natives::testArrayShape(EngineContext* ctx, int test) {
  if (test != ShapeTestVector && test != ShapeTestColumn && test != ShapeTestRow &&
      test != ShapeTestMatrix)
    return ErrorIllegal;
  int d, count;
  int32_t dims[MaxArrayDims];
  int st = measureValue(ctx, &d, dims, &count);
  if (st) return st;
  bool row = d == 2 && dims[0] == 1;
  bool column = d == 2 && dims[1] == 1;
  bool truth = test == ShapeTestMatrix   ? d == 2
               : test == ShapeTestRow    ? row
               : test == ShapeTestColumn ? column
                                         : row || column;
  return replaceWithLogicalScalar(ctx, 1, truth);
}
