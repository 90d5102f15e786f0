// pcolor: a matrix of values drawn as coloured cells, with coordinates per
// column or row or per cell.
#include "figures/pcolor_command.h"

#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

enum PcolorFlags { XPerColumn = 1, XPerCell = 2, YPerRow = 4, YPerCell = 8 };

// Coordinates of C's cells: per cell (same size) or per line (`lines`
// elements); `perLine` and `perCell` are the flags of each.
int readCoordinates(EngineContext* ctx, int position, const PlotMatrix& c, int lines, int perLine,
                    int perCell, PlotMatrix* m, int* flags) {
  int st = getPlotMatrix(ctx, position, m);
  if (st != 0) return st;
  int64_t count = int64_t(m->rows) * m->columns;
  if (m->rows == c.rows && m->columns == c.columns)
    *flags |= perCell;
  else if (count == lines)
    *flags |= perLine;
  else
    return ErrorIncompatibleSize;
  return 0;
}

}  // namespace

int pcolorWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int n = nargin;
  double id = -1;
  int st = checkArgumentSignature(ctx, n, "$R*");
  if (st == 0) st = takeNamedPlotId(ctx, &n, &id);
  if (st == 0) st = collectPlotOptions(ctx, &n);
  if (st != 0) return st;
  if (n < 1) return ErrorBadArgument;
  int data = n == 1 || isStyleArgument(ctx, n - 2) ? 1 : 3;
  if (n < data || n > data + 2) return ErrorBadArgument;
  PlotStyle initial;
  initPlotStyle(&initial);
  initial.lineStyle = 0;
  PlotStyle style = initial;
  if (n == data + 2) {
    if (!isPlainMatrix(ctx, 0) || popRealScalar(ctx, &id) != 0) return ErrorBadArgument;
    n--;
  }
  if (n == data + 1) {
    PlotStyle* parsed = nullptr;
    int32_t count = 0;
    // A style string that names a colour alone ('k') edges the cells with a
    // solid line of it, as for any line; ' ' and 'f' still leave them bare,
    // and so do an empty string and a style structure without a line.
    PlotStyle base = initial;
    int units = 0;
    if (isCharValue(ctx, 0) && getValueSize(ctx, 0, nullptr, nullptr, &units) == 0 && units > 0)
      base.lineStyle = '_';
    st = getStyleArgument(ctx, 0, &base, &parsed, &count);
    if (st != 0) return st;
    if (count > 0) style = parsed[0];
  }
  int above = n - data;
  PlotMatrix c, x, y;
  st = getPlotMatrix(ctx, above, &c);
  if (st != 0) return st;
  int flags = 0;
  if (data == 3) {
    st = readCoordinates(ctx, above + 2, c, c.columns, XPerColumn, XPerCell, &x, &flags);
    if (st == 0) st = readCoordinates(ctx, above + 1, c, c.rows, YPerRow, YPerCell, &y, &flags);
    if (st != 0) return st;
  }
  int64_t cells = int64_t(c.rows) * c.columns;
  int64_t xs = flags & XPerCell ? cells : flags & XPerColumn ? c.columns : 0;
  int64_t ys = flags & YPerCell ? cells : flags & YPerRow ? c.rows : 0;
  int64_t length = DisplayStyleShortCells + 3 + xs + ys + cells;
  st = reservePlotRecords(target, cells > 0 ? DisplayHeaderCells + length : 0);
  if (st != 0 || cells == 0) {
    if (st == 0) popValues(ctx, n);
    return st;
  }
  int32_t at = *target->fill;
  writeDisplayRecordHeader(target->list, at, DisplayItemKindPcolor, id, 0, int32_t(length));
  packPlotStyle(target->list, at, &style, true);
  double* p = target->list + at + 8;
  p[0] = flags, p[1] = c.rows, p[2] = c.columns;
  p = std::copy(x.re, x.re + xs, p + 3);
  p = std::copy(y.re, y.re + ys, p);
  std::copy(c.re, c.re + cells, p);
  *target->fill = at + DisplayHeaderCells + int32_t(length);
  // Every cell's coordinates widen the limits.
  for (int r = 0; r < c.rows; r++) {
    for (int j = 0; j < c.columns; j++) {
      int64_t k = int64_t(r) * c.columns + j;
      double px = flags & XPerCell ? x.re[k] : flags & XPerColumn ? x.re[j] : j + 1;
      double py = flags & YPerCell ? y.re[k] : flags & YPerRow ? y.re[r] : r + 1;
      extendSubplotLimits(target->subplot, &px, &py, nullptr, 1);
    }
  }
  popValues(ctx, n);
  return 0;
}
