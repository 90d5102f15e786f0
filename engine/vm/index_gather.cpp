// Gathering by a double index vector in blocks: each block of indices is
// checked, then its elements are copied over the index cells it read. A
// block that fails is classified as the general path's element-by-element
// conversion would classify it (every index before it was valid).
#include "engine/vm/index_gather.h"

#include <cmath>
#include <cstring>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"

namespace {

constexpr int32_t GatherBlock = 2048;

// Whether every index of the block is an integer in 1..total.
bool blockValid(const double* v, int32_t count, double total) {
  bool ok = true;
  for (int32_t i = 0; i < count; i++) {
    const double x = v[i];
    const bool inRange = x >= 1.0 && x <= total;
    // Truncation is defined only in range (counts stay below 2^31): clamp
    // first, compare after.
    const double t = double(int32_t(inRange ? x : 1.0));
    ok &= inRange & (t == x);
  }
  return ok;
}

// The error of the first bad index from v on, as the conversion to int32
// and the check against the source's element count give it.
int classifyBadIndex(const double* v, int64_t count) {
  for (int64_t i = 0; i < count; i++) {
    const double x = v[i];
    if (x < std::floor(x) || x > std::floor(x)) return ErrorNonIntegerIndex;
    if (!(x >= -2147483648.0) || !(x < 2147483648.0)) return ErrorIndexOutOfRange;
  }
  return ErrorIndexOutOfRange;
}

// The result's columns: a row or column source keeps its orientation for a
// vector index, any other source takes the index's shape.
int32_t resultColumns(int srcD, const int32_t* srcSizes, int32_t rows, int32_t columns) {
  const bool column = srcD == 2 && srcSizes[1] == 1;
  const bool row = srcD == 2 && srcSizes[0] == 1;
  if (rows == 1 && column) return 1;
  if (columns == 1 && row) return rows;
  return columns;
}

}  // namespace

int gatherByDoubleIndex(EngineContext* ctx, const double* src, int srcD, const int32_t* srcSizes,
                        int indexPos, int32_t shift) {
  int32_t* desc = descriptorAt(ctx, indexPos);
  const int32_t count = desc[1], columns = desc[2];
  if (desc[0] != 0 || count <= 0 || columns <= 0) return GatherNotTaken;
  int64_t total = 1;
  for (int k = 0; k < srcD; k++) total *= srcSizes[k];
  double* v = reinterpret_cast<double*>(dataAt(ctx, indexPos));
  const double limit = double(total);
  for (int32_t at = 0; at < count; at += GatherBlock) {
    const int32_t n = count - at < GatherBlock ? count - at : GatherBlock;
    double* b = v + at;
    if (!blockValid(b, n, limit)) return classifyBadIndex(b, count - at);
    // Element i lands shift cells before index i, which was read already.
    double* out = b - shift;
    for (int32_t i = 0; i < n; i++) std::memcpy(out + i, src + (int32_t(b[i]) - 1), 8);
  }
  // A plain matrix's shape is its cell count and its columns.
  desc[2] = resultColumns(srcD, srcSizes, count / columns, columns);
  return StatusOk;
}
