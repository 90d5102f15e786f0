// testBitwiseIdentical (same, unsame): two values are the same when their
// descriptor words and all their data cells are identical. Every push clears
// the unused bytes of a value's last cell, so equal contents always give
// identical cells; NaN is the same as a NaN of the same bits, and 0 is not
// the same as -0.
#include <cstring>

#include "engine/core/value_stack.h"
#include "engine/natives/relop.h"
#include "engine/natives/relop_result.h"

int natives::testBitwiseIdentical(EngineContext* ctx, int negate) {
  if (negate != 0 && negate != 1) return ErrorIllegal;
  if (!isValidPosition(ctx, 1)) return ErrorWrongType;
  const int32_t* a = descriptorAt(ctx, 1);
  const int32_t* b = descriptorAt(ctx, 0);
  bool same = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
  if (same && a[1] > 0) {
    // The second value's cells follow the first one's directly.
    const uint64_t* cells = dataAt(ctx, 1);
    same = std::memcmp(cells, cells + a[1], size_t(a[1]) * 8) == 0;
  }
  return replaceWithLogicalScalar(ctx, 2, same != (negate == 1));
}
