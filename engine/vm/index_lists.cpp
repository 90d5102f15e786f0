// Comma lists spread among the indices of an indexing instruction.
#include "engine/vm/index_lists.h"

#include <bit>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/vm/indexing.h"
#include "engine/vm/subscripts.h"

namespace {

bool isColonAt(int32_t mask, int k) { return k < 31 && ((uint32_t(mask) >> k) & 1u) != 0; }

bool isListAt(EngineContext* ctx, int position) {
  const int32_t* d = descriptorAt(ctx, position);
  return d[0] == ValueFlagContainer && d[2] == ContainerKindValueSequence;
}

// Where the spread values stand: the index position of each (values from
// the deepest), and which came out of a list.
struct SpreadShape {
  int count = 0;
  int32_t mask = 0;
  int values = 0;
  int8_t position[MaxIndexPositions];
  uint32_t fromList = 0;
};

// The count and colon mask once the lists are spread; false when a ':'
// would stand past the mask's 31 positions or the count past the indices
// that indexing takes.
bool spreadShape(EngineContext* ctx, int n, int32_t mask, int values, SpreadShape* out) {
  int count = 0, j = 0;
  for (int k = 0; k < n; k++) {
    if (isColonAt(mask, k)) {
      if (count >= 31) return false;
      out->mask |= int32_t(1u << count);
      count++;
      continue;
    }
    const int position = values - 1 - j++;
    int records = 1;
    const bool list = isListAt(ctx, position);
    if (list && getContainerElements(ctx, position, &records, nullptr) != 0) return false;
    if (count + records > MaxIndexPositions) return false;
    for (int r = 0; r < records; r++) {
      if (list) out->fromList |= 1u << out->values;
      out->position[out->values++] = int8_t(count++);
    }
  }
  out->count = count;
  return true;
}

// The count of index positions once the lists are spread (0 when a list
// cannot be read).
int spreadIndexCount(EngineContext* ctx, int n, int32_t mask, int values) {
  int count = 0, j = 0;
  for (int k = 0; k < n; k++) {
    if (isColonAt(mask, k)) {
      count++;
      continue;
    }
    const int position = values - 1 - j++;
    int records = 1;
    if (isListAt(ctx, position) && getContainerElements(ctx, position, &records, nullptr) != 0)
      return 0;
    count += records;
  }
  return count;
}

bool isColonText(EngineContext* ctx, int position) {
  if (!isCharValue(ctx, position)) return false;
  char text[2];
  int length = 0;
  return getByteString(ctx, position, text, sizeof text, &length) == 0 && length == 1 &&
         text[0] == ':';
}

// The text ':' out of a list is a colon, as in the subs of subsref and
// subsasgn (o.v(s.subs{:}) = x): those values leave the stack for mask
// bits. *taken receives the values (from the deepest) that left.
void takeColonTexts(EngineContext* ctx, SpreadShape* s, uint32_t* taken) {
  *taken = 0;
  for (int j = 0; j < s->values; j++) {
    const int position = s->values - 1 - j;  // the deeper ones gone leave it so
    if (!((s->fromList >> j) & 1u) || !isColonText(ctx, position)) continue;
    dropValuesBelowTop(ctx, position, 1);
    s->mask |= int32_t(1u << s->position[j]);
    *taken |= 1u << j;
  }
}

// Puts the ':' texts back in their places, the highest first.
int putColonTextsBack(EngineContext* ctx, const SpreadShape& s, uint32_t taken) {
  for (int j = s.values - 1; j >= 0; j--) {
    if (!((taken >> j) & 1u)) continue;
    const int position = s.values - 1 - j;
    int st = pushByteString(ctx, 1, ":");
    if (st) return st;
    rotateTopValues(ctx, position + 1, position);
  }
  return StatusOk;
}

}  // namespace

int runWithSpreadIndices(EngineContext* ctx, int n, int32_t colonMask, IndexWork work, void* data) {
  int colons = 0;
  for (int k = 0; k < n; k++) colons += isColonAt(colonMask, k) ? 1 : 0;
  const int values = n - colons;
  if (!hasIndexLists(ctx, values) || !isValidPosition(ctx, values - 1))
    return work(ctx, n, colonMask, data);
  SpreadShape shape;
  // More than indexing takes: the instruction as it is, whose call of a
  // function value spreads the list itself (and refuses too many inputs).
  if (!spreadShape(ctx, n, colonMask, values, &shape)) {
    // Data takes at most MaxIndexPositions subscripts: say so rather than
    // refuse the list as an index.
    const int total = spreadIndexCount(ctx, n, colonMask, values);
    if (total > MaxIndexPositions && isPlainIndexedData(ctx, values))
      return reportTooManySubscripts(ctx, total);
    return work(ctx, n, colonMask, data);
  }
  SequencePlaces places;
  int spread = 0;
  int st = spreadValueSequences(ctx, values, &spread, &places);
  if (st != 0) return st;
  // A function value's call takes ':' as text.
  uint32_t taken = 0;
  if (isPlainIndexedData(ctx, spread)) takeColonTexts(ctx, &shape, &taken);
  // The indexed value lies under the indices.
  const int32_t height = 3 * (spread - std::popcount(taken) + 1);
  const int32_t below = ctx->descTop - height;
  st = work(ctx, shape.count, shape.mask, data);
  if (st != 0 && ctx->descTop - below == height) {
    int back = putColonTextsBack(ctx, shape, taken);
    if (back == 0) back = putValueSequencesBack(ctx, spread, &places);
    if (back != 0) st = back;
  }
  releaseSequencePlaces(ctx, &places);
  return st;
}

bool isPlainIndexedData(EngineContext* ctx, int position) {
  if (!isValidPosition(ctx, position)) return false;
  int32_t flags = 0, info = 0;
  if (isReferenceAt(ctx, position)) {
    const ContainerElementHeader h =
        loadElementHeader(referencedElement(ctx, loadReference(ctx, position)));
    flags = h.flags;
    info = h.info;
  } else {
    const int32_t* d = descriptorAt(ctx, position);
    flags = d[0];
    info = d[2];
  }
  return isPlainFlags(flags) || isArrayBlock(flags, info) || isIndexableContainer(flags, info);
}

int takeWholeValue(EngineContext* ctx, int nargout) {
  if (nargout >= 2) return ErrorTooManyArgout;
  if (nargout < -1) return ErrorTooFewArgout;
  if (isReferenceAt(ctx, 0)) {
    int st = resolveStackTopReference(ctx);
    if (st) return st;
  }
  if (nargout == 0) popValues(ctx, 1);
  return StatusOk;
}

int noSubscriptsToAssign(EngineContext* ctx, int position) {
  return reportEngineError(ctx, ErrorWrongNumIndices, loadReference(ctx, position).slot, 0, 0,
                           nullptr);
}

int takeEveryElementWithoutSubscripts(EngineContext* ctx, int* n, int32_t* colonMask) {
  if (*n != 0 || !isPlainIndexedData(ctx, 0)) return StatusOk;
  if (isReferenceAt(ctx, 0) && loadReference(ctx, 0).assign == 1)
    return noSubscriptsToAssign(ctx, 0);
  *n = 1;
  *colonMask = 1;
  return StatusOk;
}
