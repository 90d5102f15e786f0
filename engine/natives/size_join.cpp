// Joining lists. A list's data is nothing but its element records, so lists
// that lie one after the other on the data stack form one list as soon as a
// single descriptor covers their data: join copies no element. A cell array
// becomes a list by dropping its leading dimension element.
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat_records.h"
#include "engine/natives/size.h"

namespace {

bool isCellArgument(EngineContext* ctx, int position) {
  return valueFlags(ctx, position) == ValueFlagContainer &&
         valueInfo(ctx, position) == ContainerKindCell;
}

}  // namespace

int convertCellToListInPlace(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0) || !isCellArgument(ctx, 0)) return ErrorWrongTypeInternal;
  int32_t* desc = descriptorAt(ctx, 0);
  uint64_t* data = dataAt(ctx, 0);
  if (desc[1] < ContainerHeaderCells) return ErrorWrongTypeInternal;
  const int32_t dimCells = recordCells(data);
  if (dimCells > desc[1]) return ErrorWrongTypeInternal;
  std::memmove(data, data + dimCells, size_t(desc[1] - dimCells) * 8);
  desc[1] -= dimCells;
  desc[2] = ContainerKindList;
  ctx->dataUsed -= dimCells;
  return StatusOk;
}

int natives::join(EngineContext* ctx, int nargin) {
  if (nargin < 0 || (nargin > 0 && !isValidPosition(ctx, nargin - 1))) return ErrorIllegal;
  for (int p = 0; p < nargin; p++)
    if (!isListOrCell(ctx, p)) return ErrorWrongType;
  if (nargin == 0 && !hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  for (int i = 0; i < nargin; i++) {
    if (!isCellArgument(ctx, i)) continue;
    rotateTopValues(ctx, i + 1, 1);
    convertCellToListInPlace(ctx);
    rotateTopValues(ctx, i + 1, i);
  }
  // One list descriptor over the data of all arguments, from the first one's
  // start to the top.
  const int32_t start = nargin > 0 ? dataCellIndexAt(ctx, nargin - 1) : ctx->dataUsed;
  const int32_t cells = ctx->dataUsed - start;
  ctx->descTop -= 3 * nargin;
  ctx->dataUsed = start;
  commitPush(ctx, ValueFlagContainer, cells, ContainerKindList);
  return StatusOk;
}

int appendValuesToList(EngineContext* ctx, int n) {
  if (n < 1 || !isValidPosition(ctx, n - 1)) return ErrorIllegal;
  rotateTopValues(ctx, n, n - 1);
  int st = buildListOrStruct(ctx, n - 1, false, nullptr, 0);
  if (st) {
    rotateTopValues(ctx, n, 1);  // the operands back in their order
    return st;
  }
  rotateTopValues(ctx, 2, 1);
  return natives::join(ctx, 2);
}
