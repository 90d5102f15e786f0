// Planning a deletion (an indexed assignment of an empty value), and the
// small steps every assignment path shares.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/assign_internal.h"
#include "engine/vm/indexing.h"

namespace {

// A logical index is empty when no element is true, whatever its size; any other index is empty
// only when it has no elements. A mask that can't be read counts as selecting something.
bool selectsNothing(EngineContext* ctx, int position) {
  int count = 0;
  if (isLogicalValue(ctx, position)) {
    void* data = nullptr;
    if (getIntegerArray(ctx, position, nullptr, nullptr, &count, nullptr, nullptr, &data))
      return false;
    const uint8_t* m = static_cast<const uint8_t*>(data);
    for (int i = 0; i < count; i++)
      if (m[i]) return false;
    return true;
  }
  return getValueSize(ctx, position, nullptr, nullptr, &count) == 0 && count == 0;
}

void setEmptyResult(DeletionPlan* plan) {
  plan->newD = 2;
  plan->newDims[0] = plan->newDims[1] = 0;
}

}  // namespace

int planElementDeletion(EngineContext* ctx, int d, const int32_t* dims, int n, int32_t colonMask,
                        int q, DeletionPlan* plan) {
  *plan = DeletionPlan{};
  int64_t total = 1;
  for (int k = 0; k < d; k++) total *= dims[k];
  if (q == 0) {
    plan->all = true;
    setEmptyResult(plan);
    return StatusOk;
  }
  // Two or more index values can't describe one slice to remove, so this succeeds only as a no-op,
  // when at least one of them selects nothing.
  if (q >= 2) {
    for (int j = 0; j < q; j++)
      if (selectsNothing(ctx, j)) {
        plan->noop = true;
        return StatusOk;
      }
    return ErrorDeleteMultipleDims;
  }
  IndexAnalysis a;
  int st = analyzeIndices(ctx, d, dims, 0, nullptr, n, colonMask, true, false, &a);
  if (st) return st;
  int k = -1;
  // Finds the position that carries a list or mask; with none, there is nothing to remove.
  for (int i = 0; i < a.count; i++)
    if (a.lists[i] || a.masks[i]) k = i;
  if (k < 0) {
    plan->noop = true;
    return StatusOk;
  }
  plan->list = a.lists[k];
  plan->listCount = a.listCount[k];
  plan->mask = a.masks[k];
  plan->deleted = a.sizes[k];
  if (a.count == 1) {
    // Linear: a column stays a column, anything else becomes a row.
    plan->outer = 1;
    plan->inner = 1;
    plan->length = int32_t(total);
    // A 2x3 matrix losing one element becomes 1x5, while a 5x1 column losing two becomes 3x1.
    const int32_t rest = int32_t(total) - plan->deleted;
    const bool column = d == 2 && dims[1] == 1;
    plan->newD = 2;
    plan->newDims[0] = column ? rest : 1;
    plan->newDims[1] = column ? 1 : rest;
  } else {
    const int D = a.count > d ? a.count : d;
    int32_t sizes[MaxIndexPositions + 2];
    // Indices beyond the array's own dimensions address dimensions of size 1.
    for (int i = 0; i < D; i++) sizes[i] = i < d ? dims[i] : 1;
    int dim = k;
    int32_t out[3];
    getDimensionStrides(D, sizes, &dim, out);
    plan->outer = out[0];
    plan->inner = out[1];
    plan->length = out[2];
    sizes[k] -= plan->deleted;
    plan->newD = D;
    std::memcpy(plan->newDims, sizes, size_t(D) * 4);
    while (plan->newD > 2 && plan->newDims[plan->newD - 1] == 1) plan->newD--;
  }
  // One zero dimension collapses the whole shape: removing all 4 columns of a 3x4 matrix gives
  // 0x0, not 3x0.
  for (int i = 0; i < plan->newD; i++)
    if (plan->newDims[i] == 0) setEmptyResult(plan);
  if (plan->deleted == 0) plan->noop = true;
  return StatusOk;
}

// Turns the zero-based offset p into its index j along the cut dimension. With inner 3 and length
// 4, p = 7 gives 7 / 3 % 4 = 2, which the one-based list entry 3 matches. The binary search needs
// the list in ascending order.
bool isDeletedElement(const DeletionPlan& plan, int64_t p) {
  if (plan.all) return true;
  // The length test also keeps the modulo below from dividing by zero.
  if (plan.noop || plan.length <= 0) return false;
  const int32_t j = int32_t((p / plan.inner) % plan.length);
  if (plan.mask) return plan.mask[j] != 0;
  int32_t lo = 0, hi = plan.listCount;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (plan.list[mid] - 1 < j) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < plan.listCount && plan.list[lo] - 1 == j;
}

int storeTopThroughReference(EngineContext* ctx, int refPos) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, ReferenceCells)) return ErrorDataOverflow;
  // Read before the push, which shifts stack positions.
  const VariableReference r = loadReference(ctx, refPos);
  std::memcpy(ctx->dataBase + ctx->dataUsed, &r, sizeof r);
  commitPush(ctx, ValueFlagReference, ReferenceCells, 0);
  int st = storeThroughReference(ctx);
  if (st) popValues(ctx, 1);
  return st;
}

// Resetting both tops first discards temporaries, so the pop then removes exactly the q indices
// and the two other operands.
void finishAssignment(EngineContext* ctx, int32_t descTop, int32_t dataUsed, int q) {
  ctx->descTop = descTop;
  ctx->dataUsed = dataUsed;
  popValues(ctx, q + 2);
}

int storeAndFinishAssignment(EngineContext* ctx, int refPos, int32_t descTop, int32_t dataUsed,
                             int q) {
  int st = storeTopThroughReference(ctx, refPos);
  // On failure only the temporaries go; the operands stay on the stack.
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  finishAssignment(ctx, descTop, dataUsed, q);
  return StatusOk;
}

int reportOnVariable(EngineContext* ctx, int code, int32_t slot) {
  // Success, overflow and wrong-type codes go back unreported; other codes are reported against
  // the variable's slot.
  if (code == 0 || isOverflowStatus(code) || code == ErrorWrongType) return code;
  return reportEngineError(ctx, code, slot, 0, -1, nullptr);
}
