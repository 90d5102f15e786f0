// quiver: an arrow per grid point, a shaft and a three-point head, scaled so
// that the longest arrow spans 0.9 of the grid spacing.
#include "figures/quiver_command.h"

#include <algorithm>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

int64_t elements(const PlotMatrix& m) { return int64_t(m.rows) * m.columns; }

// Coordinates given per point (same size as u) or per line (a vector over
// the columns for x, over the rows for y); without data the line numbers.
struct QuiverAxis {
  PlotMatrix m;
  bool byRow = false;
  bool given = false;
  bool full = false;
  double at(int r, int c) const {
    if (!given) return double((byRow ? r : c) + 1);
    return full ? m.re[int64_t(r) * m.columns + c] : m.re[byRow ? r : c];
  }
};

int readAxis(EngineContext* ctx, int position, const PlotMatrix& u, QuiverAxis* a) {
  int st = getPlotMatrix(ctx, position, &a->m);
  if (st != 0) return st;
  a->given = true;
  a->full = a->m.rows == u.rows && a->m.columns == u.columns;
  bool vector =
      (a->m.rows == 1 || a->m.columns == 1) && elements(a->m) == (a->byRow ? u.rows : u.columns);
  return a->full || vector ? 0 : ErrorIncompatibleSize;
}

// Spacing of `count` lines over [lo, hi]; NaN when there is a single line.
double spacing(double lo, double hi, int count) {
  return count > 1 && hi >= lo ? (hi - lo) / (count - 1) : NAN;
}

}  // namespace

int quiverWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int n = nargin;
  int st = collectPlotOptions(ctx, &n);
  if (st != 0) return st;
  PlotStyleList styles{target->currentStyle, 1};
  bool hasStyle = n >= 3 && isStyleArgument(ctx, 0);
  if (hasStyle) {
    PlotStyle* parsed = nullptr;
    int32_t count = 0;
    st = getStyleArgument(ctx, 0, target->currentStyle, &parsed, &count);
    if (st != 0) return st;
    if (count > 0) styles = {parsed, 1};
  }
  int rest = n - (hasStyle ? 1 : 0);
  if (rest < 2 || rest > 5) return ErrorBadArgument;
  bool hasScale = rest == 3 || rest == 5;
  int above = hasStyle ? 1 : 0;
  double s = 1;
  if (hasScale && getRealScalar(ctx, above, &s) != 0) return ErrorBadArgument;
  int uAt = above + (hasScale ? 2 : 1);
  PlotMatrix u, v;
  st = getPlotMatrix(ctx, uAt, &u);
  if (st == 0) st = getPlotMatrix(ctx, uAt - 1, &v);
  if (st != 0) return st;
  if (u.rows != v.rows || u.columns != v.columns) return ErrorIncompatibleSize;
  int rows = u.rows, columns = u.columns;
  QuiverAxis x, y;
  y.byRow = true;
  if (rest >= 4) {
    st = readAxis(ctx, uAt + 2, u, &x);
    if (st == 0) st = readAxis(ctx, uAt + 1, u, &y);
    if (st != 0) return st;
  }
  int64_t count = int64_t(rows) * columns;
  constexpr int64_t ShaftCells = DisplayHeaderCells + DisplayStyleFullCells + 1 + 4;
  constexpr int64_t HeadCells = DisplayHeaderCells + DisplayStyleFullCells + 1 + 6;
  st = reservePlotRecords(target, count * (ShaftCells + HeadCells));
  if (st != 0 || count == 0) {
    if (st == 0) popValues(ctx, n);
    return st;
  }
  auto xAt = [&](int r, int c) { return x.at(r, c); };
  auto yAt = [&](int r, int c) { return y.at(r, c); };
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY, m = 0x1p-52;
  // Spacing and the longest arrow from finite values only: one Inf would
  // shrink every other arrow to nothing.
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) {
      if (std::isfinite(xAt(r, c)))
        xmin = std::min(xmin, xAt(r, c)), xmax = std::max(xmax, xAt(r, c));
      if (std::isfinite(yAt(r, c)))
        ymin = std::min(ymin, yAt(r, c)), ymax = std::max(ymax, yAt(r, c));
      double uv = u.re[int64_t(r) * columns + c], vv = v.re[int64_t(r) * columns + c];
      if (std::isfinite(uv * uv + vv * vv)) m = std::max(m, uv * uv + vv * vv);
    }
  }
  // A single row or column takes the other direction's spacing, and 1 when
  // both are single, so that limits and heads stay finite.
  double hx = spacing(xmin, xmax, columns), hy = spacing(ymin, ymax, rows);
  if (std::isnan(hx)) hx = std::isnan(hy) ? 1 : hy;
  if (std::isnan(hy)) hy = hx;
  double lx[2] = {xmin - hx, xmax + hx}, ly[2] = {ymin - hy, ymax + hy};
  extendSubplotLimits(target->subplot, lx, ly, nullptr, 2);
  double h = std::min(hx, hy);
  double root = std::sqrt(m);
  double scale = s != 0 ? h / root * s * 0.9 : 1;
  double a = 0.3 * h * s / root;
  const PlotStyle& style = styles.at(0);
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) {
      double px = xAt(r, c), py = yAt(r, c);
      double uv = u.re[int64_t(r) * columns + c], vv = v.re[int64_t(r) * columns + c];
      double tx = px + scale * uv, ty = py + scale * vv;
      double hu = a * uv, hv = a * vv;
      const double shaft[4] = {px, tx, py, ty};
      const double head[6] = {tx - hu - hv / 2, tx, tx - hu + hv / 2,
                              ty - hv + hu / 2, ty, ty - hv - hu / 2};
      for (int part = 0; part < 2; part++) {
        int32_t at = *target->fill;
        int32_t points = part == 0 ? 2 : 3;
        int32_t cells = int32_t(part == 0 ? ShaftCells : HeadCells);
        writeDisplayRecordHeader(target->list, at, DisplayItemKindPlot, -1, -1,
                                 cells - DisplayHeaderCells);
        packPlotStyle(target->list, at, &style, false);
        target->list[at + DisplayPointCountCell] = points;
        const double* src = part == 0 ? shaft : head;
        std::copy(src, src + 2 * points, target->list + at + DisplayPointCells);
        *target->fill = at + cells;
      }
    }
  }
  popValues(ctx, n);
  return 0;
}
