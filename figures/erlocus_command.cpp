// erlocus: record of kind 48, [d, d + 1 coefficients, the d x d matrix row
// by row, k, the k squared levels, the k colours as three bytes each packed
// into ceil(3k / 8) cells]; the roots of the polynomial widen the limits.
#include "figures/erlocus_command.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/plot_commands.h"
#include "numerics/analysis/polynomial_args.h"
#include "numerics/linalg/polynomial_roots.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

// A colour component in [0, 1] as a byte (truncated; out of range clamps).
uint8_t colourByte(double v) {
  const double b = v * 255;
  if (!(b > 0)) return 0;
  return b >= 255 ? 255 : uint8_t(b);
}

int64_t colourCells(int64_t levels) { return (3 * levels + 7) / 8; }

}  // namespace

int recordErlocusImage(EngineContext* ctx, int nargin, PlotTarget* target) {
  if (nargin != 2 && nargin != 4) return ErrorTooManyArgin;
  const int above = nargin - 2;
  PlotMatrix c, a, levels, colours;
  int st = getPlotMatrix(ctx, above + 1, &c);
  if (st == 0) st = getPlotMatrix(ctx, above, &a);
  if (st != 0) return st;
  int64_t k = 0;
  if (nargin == 4) {
    if ((st = getPlotMatrix(ctx, 1, &levels)) != 0 || (st = getPlotMatrix(ctx, 0, &colours)) != 0)
      return st;
    if (colours.columns != 3 || colours.rows < 1) return ErrorBadSize;
    if (levels.rows > 1 && levels.columns > 1) return ErrorNonVector;
    k = int64_t(levels.rows) * levels.columns;
    if (k != colours.rows) return ErrorIncompatibleSize;
  }
  if (int64_t(a.rows) * a.columns == 0) {
    if (c.columns >= 2) return ErrorIncompatibleSize;
    popValues(ctx, nargin);
    return StatusOk;
  }
  if (a.rows != a.columns) return ErrorIncompatibleSize;
  if (c.rows != 1) return ErrorNonRowVector;
  const int64_t d = a.rows;
  if (c.columns != d + 1) return ErrorIncompatibleSize;
  // The record, then the root finder's copy of c and its roots behind it.
  const int64_t length = d * d + d + k + colourCells(k) + 3;
  st = reservePlotRecords(target, DisplayHeaderCells + length + 3 * d + 1);
  if (st != 0) return st;
  const int32_t at = *target->fill;
  writeDisplayRecordHeader(target->list, at, DisplayItemKindErlocus, -1, 1, int32_t(length));
  double* p = target->list + at + DisplayHeaderCells;
  *p++ = double(d);
  std::memcpy(p, c.re, sizeof(double) * size_t(d + 1));
  p += d + 1;
  std::memcpy(p, a.re, sizeof(double) * size_t(d * d));
  p += d * d;
  *p++ = double(k);
  for (int64_t i = 0; i < k; i++) *p++ = levels.re[i] * levels.re[i];
  const int64_t packed = colourCells(k);
  std::memset(p, 0, sizeof(double) * size_t(packed));
  auto* bytes = reinterpret_cast<uint8_t*>(p);
  for (int64_t i = 0; i < k; i++)
    for (int j = 0; j < 3; j++) bytes[3 * i + j] = colourByte(colours.at(int(i), j));
  p += packed;
  // The poles of the region widen the limits.
  double* work = p;
  std::memcpy(work, c.re, sizeof(double) * size_t(d + 1));
  if (work[0] != 0) {
    findRealPolynomialRootsLaguerre(work, int(d), work + d + 1, work + 2 * d + 1);
    extendSubplotLimits(target->subplot, work + d + 1, work + 2 * d + 1, nullptr, int32_t(d));
  }
  *target->fill = at + DisplayHeaderCells + int32_t(length);
  popValues(ctx, nargin);
  return StatusOk;
}

int erlocusBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  PlotTarget target;
  int st = findKernelPlotTarget(data, &target);
  if (st == 0) st = runPlotWorker(ctx, nargin, &target, recordErlocusImage);
  if (st == 0) reportPlotContentsChanged(data);
  return st;
}
