// apply(fun, args [, nout]): one call of fun with the elements of args as its
// inputs; the result is the list of what fun returned, first result first.
#include "engine/natives/apply.h"

#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/apply_internal.h"
#include "engine/natives/natives.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/lookup.h"

namespace {

constexpr int32_t MaxRequestedResults = 65536;
constexpr int32_t MaxDeclaredResults = 256;

// Class key of the first element of the container at `position` that is an
// object, 0 when none is: the callee's counts are looked up for that class.
NameKey firstObjectClass(EngineContext* ctx, int position) {
  int count = 0;
  ContainerElementHeader* first = nullptr;
  if (getContainerShape(ctx, position, 'c', nullptr, nullptr, &count, nullptr, &first) != 0)
    return 0;
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(first);
  for (int j = 0; j < count; j++) {
    ContainerElementHeader h = loadElementHeader(rec);
    if ((h.flags & ValueFlagContainer) && h.info < 0) return h.info;
    rec += 8 * elementRecordCells(rec);
  }
  return 0;
}

// The function's declared result count, at least 1 (apply's own result is
// always requested) and at most 256.
int declaredResults(EngineContext* ctx, int nargin, int32_t* m) {
  int32_t inputs = 0, outputs = 0;
  NameKey klass = firstObjectClass(ctx, nargin - 2);
  int st = getCalleeArgCounts(ctx, nargin - 1, klass, callScope(ctx), &inputs, &outputs);
  if (st != 0) return st;
  *m = outputs < 1 ? 1 : outputs > MaxDeclaredResults ? MaxDeclaredResults : outputs;
  return 0;
}

// The result count back on top as a real scalar in the room the count given
// took (at least a cell): a push asks for a spare cell, which a stack full
// up to that value has not. The run again reads the same count.
int putCountBack(EngineContext* ctx, int32_t m) {
  if (int64_t(ctx->dataUsed) + 1 > ctx->dataCapacity ||
      int64_t(ctx->descTop) + 3 > ctx->descCapacity)
    return pushRealScalar(ctx, double(m));
  storeDouble(ctx->dataBase + ctx->dataUsed, double(m));
  commitPush(ctx, 0, 1, 1);
  return 0;
}

// Puts the exploded elements back into their container (and the result
// count back on top) so that the call runs again after the block grows.
void restoreArguments(EngineContext* ctx, int n, bool cell, int rank, const int32_t* dims,
                      int nargin, int32_t m) {
  if (buildListOrStruct(ctx, n, false, nullptr, 0) != 0) return;
  if (cell && setContainerDimensions(ctx, rank, dims) != 0) return;
  if (nargin == 3) putCountBack(ctx, m);
}

// Re-entry: the k results on top (first on top) become one list, first
// result first, in place of the function value.
int collectApplyResults(EngineContext* ctx, int k) {
  if (k < 0 || !isValidPosition(ctx, k)) return ErrorIllegal;
  reverseTopValues(ctx, k);
  int st = buildListOrStruct(ctx, k, false, nullptr, 0);
  if (st != 0) {
    reverseTopValues(ctx, k);  // as they came, for the retry after growth
    return st;
  }
  dropValuesBelowTop(ctx, 1, 1);
  return 0;
}

}  // namespace

int callScope(EngineContext* ctx) {
  if (ctx->frameIndex < 0) return 0;
  int32_t scope = frameAt(ctx, ctx->frameIndex)[FrameLibrary];
  return scope < 0 ? 0 : scope;
}

int natives::apply(EngineContext* ctx, int nargin, int, void*) {
  if (nargin < 0) return collectApplyResults(ctx, ~nargin);
  if (nargin < 2 || nargin > 3 || !isValidPosition(ctx, nargin - 1)) return ErrorIllegal;
  if (!isListOrCell(ctx, nargin - 2)) return ErrorWrongType;
  int32_t m = 0;
  if (nargin == 3) {
    int st = getIntegerScalar(ctx, 0, false, &m);
    if (st != 0) return toNativeStatus(st);
    if (m < 0 || m > MaxRequestedResults) return ErrorArgOutOfRange;
  } else {
    int st = declaredResults(ctx, nargin, &m);
    if (st != 0) return st;
  }
  int rank = 0, count = 0;
  int32_t dims[MaxArrayDims] = {};
  getContainerShape(ctx, nargin - 2, 'c', &rank, dims, &count, nullptr, nullptr);
  bool cell = valueInfo(ctx, nargin - 2) == ContainerKindCell;
  if (nargin == 3) popValues(ctx, 1);
  int n = 0;
  int st = explodeContainer(ctx, &n);
  if (st != 0) {
    if (nargin == 3) repushPoppedValue(ctx);
    return st;
  }
  // A function that cannot give that many results is asked for fewer (the
  // call then runs, and one that raises an error raises its own).
  int32_t asked = m;
  for (;;) {
    st = prepareFunctionValueCall(ctx, n, n, asked, 1);
    bool fewer = st == CompileErrorIncorrectNargin || st == CompileErrorIncorrectNargout ||
                 st == ErrorTooManyArgout;
    if (!fewer || asked == 0) break;
    asked--;
  }
  if (isOverflowStatus(st)) restoreArguments(ctx, n, cell, rank, dims, nargin, m);
  return st;
}
