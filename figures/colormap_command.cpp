// colormap: the colour map of the subplot, kept as the one colour-map record
// of the live list, and read back from it.
#include "figures/colormap_command.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "records/display_list.h"

namespace {

// The last colour-map record of the list, or -1.
int32_t lastColormap(const double* list, int32_t fill) {
  int32_t found = -1;
  for (int32_t at = 0; at >= 0 && at < fill; at = nextDisplayRecord(list, fill, at))
    if (getDisplayRecordKind(list, at) == DisplayItemKindColormap) found = at;
  return found;
}

// The map of the last record as a k x 3 matrix, or [] before any.
int pushColormap(EngineContext* ctx, const PlotTarget* target) {
  int32_t at = lastColormap(target->list, *target->fill);
  if (at < 0) return pushEmptyMatrix(ctx);
  const double* c = target->list + at + DisplayCellPayload;
  int k = int(c[0]);
  double* re = nullptr;
  int st = pushDoubleMatrix(ctx, k, 3, &re, nullptr);
  if (st != 0) return st;
  for (int i = 0; i < k; i++)
    for (int j = 0; j < 3; j++) re[i * 3 + j] = c[1 + j * k + i];
  return 0;
}

// Cells of the colour-map records of the list.
int64_t colormapCells(const double* list, int32_t fill) {
  int64_t cells = 0;
  for (int32_t at = 0; at >= 0 && at < fill;) {
    int32_t next = nextDisplayRecord(list, fill, at);
    if (getDisplayRecordKind(list, at) == DisplayItemKindColormap && next > at) cells += next - at;
    at = next;
  }
  return cells;
}

// Moves the other records down over the colour-map records.
void removeColormaps(double* list, int32_t* fill) {
  int32_t to = 0;
  for (int32_t at = 0; at >= 0 && at < *fill;) {
    int32_t next = nextDisplayRecord(list, *fill, at);
    if (next < 0) next = *fill;
    if (getDisplayRecordKind(list, at) != DisplayItemKindColormap) {
      std::memmove(list + to, list + at, size_t(next - at) * sizeof(double));
      to += next - at;
    }
    at = next;
  }
  *fill = to;
}

}  // namespace

int colormapWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target) {
  if (nargin == 0) return nargout > 0 ? pushColormap(ctx, target) : 0;
  if (nargin != 1) return ErrorBadArgument;
  int rows = 0, columns = 0;
  double* re = nullptr;
  double* im = nullptr;
  if (isCharValue(ctx, 0) || getDoubleMatrix(ctx, 0, &rows, &columns, &re, &im) != 0 ||
      im != nullptr)
    return ErrorWrongType;
  if (rows > 0 && columns != 3) return ErrorBadSize;
  int64_t values = int64_t(rows) * columns;
  for (int64_t i = 0; i < values; i++)
    if (!(re[i] >= 0 && re[i] <= 1)) return ErrorArgOutOfRange;
  // Room first: a list that cannot take the new map stays as it was.
  int32_t fill = *target->fill;
  int64_t record = DisplayHeaderCells + 1 + values;
  int64_t after = fill - colormapCells(target->list, fill) + record;
  if (fill == 0) after += DisplaySectionMarkerCells;
  if (after > target->capacity) return KernelErrorPlotOverflow;
  removeColormaps(target->list, target->fill);
  int st = reservePlotRecords(target, record);
  if (st != 0) return st;
  int32_t at = *target->fill;
  writeDisplayRecordHeader(target->list, at, DisplayItemKindColormap, -1, -1, int32_t(record - 4));
  double* c = target->list + at + DisplayCellPayload;
  c[0] = rows;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < 3; j++) c[1 + j * rows + i] = re[i * 3 + j];
  *target->fill = at + int32_t(record);
  if (nargout > 0) return 0;  // the argument is the answer
  popValues(ctx, 1);
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}
