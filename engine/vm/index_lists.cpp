// Comma lists spread among the indices of an indexing instruction.
#include "engine/vm/index_lists.h"

#include "engine/core/containers.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/vm/subscripts.h"

namespace {

bool isColonAt(int32_t mask, int k) { return k < 31 && ((uint32_t(mask) >> k) & 1u) != 0; }

bool isListAt(EngineContext* ctx, int position) {
  const int32_t* d = descriptorAt(ctx, position);
  return d[0] == ValueFlagContainer && d[2] == ContainerKindValueSequence;
}

// The count and colon mask once the lists are spread; false when a ':'
// would stand past the mask's 31 positions or the count past the indices
// that indexing takes.
bool spreadShape(EngineContext* ctx, int n, int32_t mask, int values, int* spreadN,
                 int32_t* spreadMask) {
  int count = 0, j = 0;
  int32_t out = 0;
  for (int k = 0; k < n; k++) {
    if (isColonAt(mask, k)) {
      if (count >= 31) return false;
      out |= int32_t(1u << count);
      count++;
      continue;
    }
    const int position = values - 1 - j++;
    int records = 1;
    if (isListAt(ctx, position) && getContainerElements(ctx, position, &records, nullptr) != 0)
      return false;
    count += records;
  }
  if (count > MaxIndexPositions) return false;
  *spreadN = count;
  *spreadMask = out;
  return true;
}

}  // namespace

int runWithSpreadIndices(EngineContext* ctx, int n, int32_t colonMask, IndexWork work, void* data) {
  int colons = 0;
  for (int k = 0; k < n; k++) colons += isColonAt(colonMask, k) ? 1 : 0;
  const int values = n - colons;
  bool any = false;
  for (int p = 0; p < values && isValidPosition(ctx, p); p++) any = any || isListAt(ctx, p);
  if (!any) return work(ctx, n, colonMask, data);
  int spreadN = 0;
  int32_t spreadMask = 0;
  // More than indexing takes: the instruction as it is, whose call of a
  // function value spreads the list itself (and refuses too many inputs).
  if (!spreadShape(ctx, n, colonMask, values, &spreadN, &spreadMask))
    return work(ctx, n, colonMask, data);
  SequencePlaces places;
  int spread = 0;
  int st = spreadValueSequences(ctx, values, &spread, &places);
  if (st != 0) return st;
  // The indexed value lies under the indices.
  const int32_t below = ctx->descTop - 3 * (spread + 1);
  st = work(ctx, spreadN, spreadMask, data);
  if (st != 0 && ctx->descTop - below == 3 * (spread + 1)) {
    const int back = putValueSequencesBack(ctx, spread, &places);
    if (back != 0) st = back;
  }
  releaseSequencePlaces(ctx, &places);
  return st;
}
