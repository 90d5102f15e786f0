// colormap: the colour map of the subplot, kept as the one colour-map record
// of the subplot's sections in the live list, and read back from it.
#include "figures/colormap_command.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "records/display_list.h"

namespace {

// Walks the records of the list that lie in sections of one subplot: a
// figure's subplots keep a colour map each.
struct SectionWalk {
  const double* list;
  int32_t fill;
  int32_t subplot;  // the sections' subplot index
  int32_t at = 0;
  int32_t next = 0;
  double section = 0;  // the subplot of the section being walked

  // Steps to the next record; false at the end.
  bool step() {
    at = next;
    if (at < 0 || at >= fill) return false;
    next = nextDisplayRecord(list, fill, at);
    if (next < 0) next = fill;
    if (getDisplayRecordKind(list, at) == DisplayItemKindSectionMarker)
      section = list[at + DisplayCellPayload];
    return true;
  }
  bool isColormapOfSubplot() const {
    return section == subplot && getDisplayRecordKind(list, at) == DisplayItemKindColormap;
  }
};

// The subplot being recorded: that of the last section marker, 0 before any.
int32_t recordingSubplot(const double* list, int32_t fill) {
  SectionWalk w{list, fill, -1};
  while (w.step()) {
  }
  return int32_t(w.section);
}

SectionWalk walkColormaps(const PlotTarget* target) {
  return SectionWalk{target->list, *target->fill, recordingSubplot(target->list, *target->fill)};
}

// The last colour-map record of the current subplot, or -1.
int32_t lastColormap(const PlotTarget* target) {
  int32_t found = -1;
  for (SectionWalk w = walkColormaps(target); w.step();)
    if (w.isColormapOfSubplot()) found = w.at;
  return found;
}

// The map of the last record as a k x 3 matrix, or [] before any.
int pushColormap(EngineContext* ctx, const PlotTarget* target) {
  int32_t at = lastColormap(target);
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

// Cells of the current subplot's colour-map records.
int64_t colormapCells(const PlotTarget* target) {
  int64_t cells = 0;
  for (SectionWalk w = walkColormaps(target); w.step();)
    if (w.isColormapOfSubplot()) cells += w.next - w.at;
  return cells;
}

// Moves the other records down over the current subplot's colour-map
// records; the other subplots keep theirs.
void removeColormaps(PlotTarget* target) {
  int32_t to = 0;
  for (SectionWalk w = walkColormaps(target); w.step();) {
    if (!w.isColormapOfSubplot()) {
      std::memmove(target->list + to, target->list + w.at, size_t(w.next - w.at) * sizeof(double));
      to += w.next - w.at;
    }
  }
  *target->fill = to;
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
  int64_t after = fill - colormapCells(target) + record;
  if (fill == 0) after += DisplaySectionMarkerCells;
  if (after > target->capacity) return KernelErrorPlotOverflow;
  removeColormaps(target);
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
