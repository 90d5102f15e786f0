/*
 * Finishes curves whose times and values the caller has already put in place, by completing them
 * as display records or by copying them to the value stack. Both ways step through the curves with
 * the same stride. Only committing moves the fill; after a push the cells stay outside it.
 */
#include "figures/curve_records.h"

#include "engine/core/value_stack.h"
#include "records/subplot_scales.h"

void commitCurveRecords(ResponseCall* call, int32_t at, int32_t n, int curves, bool indexPerCurve) {
  int64_t stride = curveRecordCells(n);
  for (int c = 0; c < curves; c++) {
    int32_t rec = at + int32_t(c * stride);
    writeDisplayRecordHeader(call->list, rec, DisplayItemKindPlot, call->id,
                             call->index + (indexPerCurve ? c : 0),
                             int32_t(stride - DisplayHeaderCells));
    packPlotStyle(call->list, rec, &call->styles.at(c), false);
    double* cell = call->list + rec + DisplayPointCountCell;
    cell[0] = n;
    // The count cell is followed by n times, then n values.
    extendSubplotLimits(call->subplot, cell + 1, cell + 1 + n, nullptr, n);
  }
  if (call->styles.at(0).flags & StyleStems)
    includeOriginInLimits(call->subplot, false, true, false);
  *call->fill = at + int32_t(curves * stride);
}

int pushCurveOutputs(ResponseCall* call, const double* records, int32_t n, int curves) {
  int64_t stride = curveRecordCells(n);
  if (call->nargout >= 2) {
    int st = pushResponseColumn(call->ctx, records + CurveHeaderCells, n);
    if (st != 0) return st;
  }
  double* m = nullptr;
  int st = pushDoubleMatrix(call->ctx, n, curves, &m, nullptr);
  if (st != 0) return st;
  for (int c = 0; c < curves; c++) {
    const double* y = records + c * stride + CurveHeaderCells + n;
    // The output is stored row by row: with 2 curves, instant 1 of curve 0 goes to m[2].
    for (int32_t k = 0; k < n; k++) m[int64_t(k) * curves + c] = y[k];
  }
  return 0;
}
