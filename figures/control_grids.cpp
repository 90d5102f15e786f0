/*
 * Turns a grid command into display records, either one record for the whole grid or one for each
 * element of two matrices. The command settles the style, widens the limits, appends the records
 * through the target's shared fill and sets the subplot's grid option, popping its arguments only
 * at the end. No cells are reserved ahead, so room is checked against the capacity just before
 * writing.
 */
#include "figures/control_grids.h"

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"
#include "kernel/base/kernel_status.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

constexpr int32_t GridRecordCells = DisplayHeaderCells + DisplayStyleShortCells;
// The value takes the one cell after the short style.
constexpr int32_t ValueRecordCells = GridRecordCells + 1;

// One value record per element of the matrix at `position`.
int recordGridValues(PlotTarget* target, EngineContext* ctx, int position, int32_t kind,
                     const PlotStyle& style) {
  PlotMatrix m;
  int st = getPlotMatrix(ctx, position, &m);
  if (st != 0) return st;
  int64_t count = int64_t(m.rows) * m.columns;
  // Checks the room for the whole matrix before the first record, so an overflow leaves none of
  // its records behind.
  if (*target->fill + count * ValueRecordCells > target->capacity) return KernelErrorPlotOverflow;
  for (int64_t k = 0; k < count; k++) {
    int32_t at = *target->fill;
    // The length in the header leaves out the header's own cells.
    writeDisplayRecordHeader(target->list, at, kind, -1, -1, ValueRecordCells - DisplayHeaderCells);
    packPlotStyle(target->list, at, &style, true);
    target->list[at + GridRecordCells] = m.re[k];
    *target->fill = at + ValueRecordCells;
  }
  return 0;
}

}  // namespace

int runControlGridCommand(EngineContext* ctx, int nargin, PlotTarget* target,
                          const PlotStyle* gridStyle, const ControlGrid& grid) {
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st != 0) return st;
  PlotStyle style = *gridStyle;
  // An odd argument count means that a style text lies on top: with 3 arguments the matrices are
  // at positions 1 and 2, with 2 at 0 and 1.
  bool styled = nargin == 1 || nargin == 3;
  if (styled) {
    PlotStyle* parsed = nullptr;
    int32_t count = 0;
    st = getStyleArgument(ctx, 0, gridStyle, &parsed, &count);
    if (st != 0) return st;
    // Only the first parsed style is used; a text that yields none keeps the default.
    if (count > 0) style = parsed[0];
  }
  st = reservePlotRecords(target, 0);
  if (st != 0) return st;
  // The grid's extent joins the automatic limits whatever was drawn before
  // it, so that the grid fits them in every order of the commands.
  const double x[2] = {grid.extent[0], grid.extent[1]};
  const double y[2] = {grid.extent[2], grid.extent[3]};
  // Two points are enough: the lower and upper corners of the extent.
  extendSubplotLimits(target->subplot, x, y, nullptr, 2);
  int values = nargin - (styled ? 1 : 0);
  int above = styled ? 1 : 0;
  if (values == 2) {
    // The second argument lies nearer the top and is recorded first, so its records precede those
    // of the first.
    st = recordGridValues(target, ctx, above, grid.secondValueKind, style);
    if (st == 0) st = recordGridValues(target, ctx, above + 1, grid.firstValueKind, style);
    if (st != 0) return st;
  } else {
    if (*target->fill + GridRecordCells > target->capacity) return KernelErrorPlotOverflow;
    int32_t at = *target->fill;
    writeDisplayRecordHeader(target->list, at, grid.gridKind, -1, -1, DisplayStyleShortCells);
    packPlotStyle(target->list, at, &style, true);
    *target->fill = at + GridRecordCells;
  }
  // Reached only when the records have been written, so an overflow leaves the option unchanged.
  setSubplotContentOptions(target->subplot, OptionGridStyleMask, grid.style);
  popValues(ctx, nargin);
  return 0;
}
