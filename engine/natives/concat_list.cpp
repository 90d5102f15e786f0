// The list literal: {a, b, c} makes a list, {name=a, other=b} a struct. A
// named-argument marker stands right below its value, so the markers of
// name=value pairs lie at the odd positions from the top.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/natives/concat_records.h"

namespace {

// Turns the top n values, marker and value alternating, into a struct in
// place: all n are wrapped into one list, then each value record takes its
// marker's key and the marker records are squeezed out.
int buildStructFromPairs(EngineContext* ctx, int n) {
  int st = buildListOrStruct(ctx, n, false, nullptr, 0);
  if (st) return st;
  int32_t* desc = descriptorAt(ctx, 0);
  uint64_t* data = dataAt(ctx, 0);
  uint64_t* rec = data;
  uint64_t* out = data;
  for (int i = 0; i < n; i += 2) {
    const NameKey key = loadRecordHeader(rec).info;  // the marker's name
    rec += ContainerHeaderCells;
    ContainerElementHeader h = loadRecordHeader(rec);
    h.key = key;
    const int32_t cells = ContainerHeaderCells + h.cellCount;
    std::memmove(out, rec, size_t(cells) * 8);
    storeRecordHeader(out, h);
    rec += cells;
    out += cells;
  }
  const int32_t newCells = int32_t(out - data);
  ctx->dataUsed -= desc[1] - newCells;
  desc[1] = newCells;
  desc[2] = ContainerKindStruct;
  return StatusOk;
}

}  // namespace

int buildListFromValues(EngineContext* ctx, int n) {
  if (n < 0 || (n > 0 && !isValidPosition(ctx, n - 1))) return ErrorIllegal;
  // Named when position 1 holds a marker; then every odd position must.
  const bool named = n >= 2 && isNamedArgMarker(ctx, 1);
  for (int p = 0; p < n; p++) {
    const bool marker = isNamedArgMarker(ctx, p);
    if (marker && p % 2 == 0) return ErrorNamedArgNotAccepted;
    if (p % 2 == 1 && marker != named) return ErrorNamedArgNotAccepted;
  }
  if (!named) return buildListOrStruct(ctx, n, false, nullptr, 0);
  if (n % 2) return ErrorNamedArgNotAccepted;
  return buildStructFromPairs(ctx, n);
}

int natives::buildListLiteral(EngineContext* ctx, int nargin) {
  return runOnExpandedSequences(ctx, nargin, buildListFromValues);
}
