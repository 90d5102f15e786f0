// plot, plot3, area and polar: one record per row (plot, polar) or per
// column (area), data in data units, limits widened record by record.
#include "figures/polylines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

// Points of a row of C data points with a style: a staircase doubles them.
int64_t rowPoints(int columns, const PlotStyle& style, bool is3d) {
  if (!is3d && (style.flags & StyleStairs)) return columns > 0 ? 2 * int64_t(columns) - 1 : 0;
  return columns;
}

// Header and style of a polyline record of `points` points; the coordinates
// follow from cell 13.
double* startPolylineRecord(PlotTarget* t, int32_t kind, double id, double index,
                            const PlotStyle& style, int64_t points, int dims) {
  int32_t at = *t->fill;
  int32_t length = int32_t(polylineRecordCells(points, dims) - DisplayHeaderCells);
  writeDisplayRecordHeader(t->list, at, kind, id, index, length);
  packPlotStyle(t->list, at, &style, false);
  t->list[at + DisplayPointCountCell] = double(points);
  return t->list + at + DisplayPointCells;
}

void finishRecord(PlotTarget* t) {
  int32_t at = *t->fill;
  *t->fill = at + DisplayHeaderCells + int32_t(t->list[at + DisplayCellLength]);
}

struct PlotData {
  PlotMatrix m[3];  // x, y, z; x absent when hasX is false
  bool hasX = false;
  bool is3d = false;
  int rows = 0;
  int columns = 0;
};

// Data arguments at positions above+count-1 .. above (x, y, z or y alone).
int readPlotData(EngineContext* ctx, int above, int count, bool is3d, PlotData* d) {
  d->is3d = is3d;
  d->hasX = count >= 2;
  int first = d->hasX ? 0 : 1;
  for (int k = first; k < first + count; k++) {
    int st = getPlotMatrix(ctx, above + first + count - 1 - k, &d->m[k]);
    if (st != 0) return st;
    d->rows = std::max(d->rows, d->m[k].rows);
    d->columns = std::max(d->columns, d->m[k].columns);
  }
  for (int k = first; k < first + count; k++) {
    const PlotMatrix& a = d->m[k];
    bool rowsFit = a.rows == 1 || a.rows == d->rows;
    bool columnsFit = a.columns == 1 || a.columns == d->columns;
    if (!rowsFit || !columnsFit) return ErrorIncompatibleSize;
  }
  for (int k = first; k < first + count; k++) {
    if (d->m[k].rows == 0 || d->m[k].columns == 0) d->rows = 0;
  }
  return 0;
}

void writePlotRow(PlotTarget* t, const PlotData& d, int r, double id, const PlotStyle& style) {
  int c = d.columns;
  int64_t points = rowPoints(c, style, d.is3d);
  double* x = startPolylineRecord(t, d.is3d ? DisplayItemKindPlot3 : DisplayItemKindPlot, id, r + 1,
                                  style, points, d.is3d ? 3 : 2);
  double* y = x + points;
  double* z = d.is3d ? y + points : nullptr;
  auto xAt = [&](int j) { return d.hasX ? d.m[0].at(r, j) : double(j + 1); };
  if (points == 2 * int64_t(c) - 1 && c > 1) {
    // Staircase: x0, x1, x1, ... x(C-1), x(C-1); y0, y0, y1, y1, ... y(C-1).
    for (int j = 0; j < c; j++) {
      double xv = xAt(j), yv = d.m[1].at(r, j);
      if (j > 0) {
        x[2 * j - 1] = xv;
        x[2 * j] = xv;
        y[2 * j - 1] = y[2 * j - 2];
      } else {
        x[0] = xv;
      }
      y[2 * j] = yv;
    }
  } else {
    for (int j = 0; j < c; j++) {
      x[j] = xAt(j);
      y[j] = d.m[1].at(r, j);
      if (z) z[j] = d.m[2].at(r, j);
    }
  }
  finishRecord(t);
  if (d.is3d) {
    setSubplot3d(t->subplot, true);
    extendSubplotLimits(t->subplot, x, y, z, int32_t(points));
    if (style.flags & StyleStairs) includeOriginInLimits(t->subplot, false, false, true);
  } else {
    extendSubplotLimits(t->subplot, x, y, nullptr, int32_t(points));
    if (style.flags & StyleStems) includeOriginInLimits(t->subplot, false, true, false);
  }
}

// Each row is one line, so columns of data (what step and the other
// responses return) draw one invisible point per row: said once, with the
// form that draws them as lines. A line with markers shows its points.
void warnColumnData(EngineContext* ctx, const char* command, const PlotData& d,
                    const PlotStyleList& styles) {
  if (d.columns != 1 || d.rows < 2) return;
  for (int r = 0; r < d.rows; r++)
    if (styles.at(r).marker != 0) return;
  const char* form = d.is3d ? "plot3(x', y', z')" : (d.hasX ? "plot(x', y')" : "plot(y')");
  char warning[200];
  int w = std::snprintf(warning, sizeof warning,
                        "Warning: %s: each row is a line, and every row of these columns has one "
                        "point: draw them as one line with %s",
                        command, form);
  writeErrorStreamLine(ctx, warning, std::min(w, int(sizeof warning) - 1));
}

// The common start of plot, area and polar: signature, id, named options and
// the style argument.
struct CallStart {
  int n = 0;
  double id = -1;
  PlotStyleList styles{};
  bool hasStyle = false;
  StyleStringCopy styleText;
};

int startCall(EngineContext* ctx, int nargin, const char* signature, CallStart* s) {
  s->n = nargin;
  int st = checkArgumentSignature(ctx, nargin, signature);
  if (st != 0) return st;
  st = takeNamedPlotId(ctx, &s->n, &s->id);
  if (st == 0) st = collectPlotOptions(ctx, &s->n);
  return st;
}

}  // namespace

int plotWorker(EngineContext* ctx, int nargin, PlotTarget* target, int mode) {
  CallStart s;
  int st = startCall(ctx, nargin, nullptr, &s);
  if (st == 0)
    st = takePlotStyleArgumentText(ctx, &s.n, target->currentStyle, &s.styles, &s.hasStyle, &s.id,
                                   &s.styleText);
  if (st != 0) return st;
  int count = s.n - (s.hasStyle ? 1 : 0);
  bool is3d = mode == PlotMode3d;
  if (is3d ? count != 3 : (count < 1 || count > 2)) return ErrorWrongTypeInternal;
  PlotData d;
  st = readPlotData(ctx, s.hasStyle ? 1 : 0, count, is3d, &d);
  if (st != 0) return st;
  int64_t cells = 0;
  for (int r = 0; r < d.rows; r++)
    cells += polylineRecordCells(rowPoints(d.columns, s.styles.at(r), is3d), is3d ? 3 : 2);
  st = reservePlotRecords(target, cells);
  if (st != 0) return st;
  // The data stay on the stack until every record is written.
  for (int r = 0; r < d.rows; r++) writePlotRow(target, d, r, s.id, s.styles.at(r));
  if (!is3d) showAxesOfEmptyPlot(target->subplot);
  warnUnusedStyles(ctx, is3d ? "plot3" : "plot", s.styleText, d.rows);
  warnColumnData(ctx, is3d ? "plot3" : "plot", d, s.styles);
  popValues(ctx, s.n);
  return 0;
}

int plot2dWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return plotWorker(ctx, nargin, target, PlotMode2d);
}

int plot3dWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return plotWorker(ctx, nargin, target, PlotMode3d);
}

namespace {

// Fill colours of the area series whose style has no fill of its own.
constexpr uint32_t areaFillColors[7] = {0xFFFF0000u, 0xFF0000FFu, 0xFF008000u, 0xFF00FFFFu,
                                        0xFF000000u, 0xFFFFFF00u, 0xFFFF00FFu};

PlotStyle areaSeriesStyle(const CallStart& s, const PlotStyle& initial, int j) {
  PlotStyle style = initial;
  if (s.hasStyle) {
    style = s.styles.at(j);
  } else {
    style.lineStyle = 0;
  }
  if (!(style.flags & StyleFill)) {
    style.flags = uint8_t((style.flags | StyleFill) & ~StyleDefaultColors);
    style.fillColor = areaFillColors[j % 7];
  }
  return style;
}

// The bands of an area: column j fills the region between its lower and
// upper edges. Stacked columns (x absent or one column) stack positive
// values up and negative ones down, each sign on its own running sum; the
// first band of each sign, and every band of an area that is not stacked,
// reaches down to the base level. A value that is not finite (or an x that
// is not) leaves a gap in its band and in every band stacked on it, whose
// edges are unknown there; the bands under it stay as they are.
struct AreaBands {
  PlotMatrix x, y;
  bool hasX, stacked;
  int n, series;
  double level;
  double* up;     // scratch: running sum of the positive values, NaN before the first
  double* down;   // the same of the negative values
  double* depth;  // the columns a row holds before its first gap
};

double bandX(const AreaBands& b, int r, int j) { return b.hasX ? b.x.at(r, j) : double(r + 1); }

bool bandHas(const AreaBands& b, int r, int j) {
  if (!std::isfinite(bandX(b, r, j))) return false;
  return b.stacked ? b.depth[r] > j : std::isfinite(b.y.at(r, j));
}

// Whether band j's lower edge is the base level along the whole band.
bool onBase(const AreaBands& b, int j) { return !b.stacked || j == 0; }

// Points of band j: one polygon per run of rows it has, each its upper edge
// left to right and its lower edge back (two points on the base level),
// the polygons apart by a point of NaN.
int64_t bandPoints(const AreaBands& b, int j) {
  int64_t points = 0;
  for (int r = 0; r < b.n;) {
    if (!bandHas(b, r, j)) {
      r++;
      continue;
    }
    int a = r;
    while (r < b.n && bandHas(b, r, j)) r++;
    int64_t m = r - a;
    points += (points > 0 ? 1 : 0) + m + (onBase(b, j) ? 2 : m);
  }
  return points;
}

// Band j's polygons into xs, ys from the sums of the bands before it; the
// sums then take the band's values.
void fillBand(const AreaBands& b, int j, double* xs, double* ys) {
  auto sumOf = [&](int r) { return b.y.at(r, j) < 0 ? &b.down[r] : &b.up[r]; };
  int64_t k = 0;
  for (int r = 0; r < b.n;) {
    if (!bandHas(b, r, j)) {
      r++;
      continue;
    }
    if (k > 0) {
      xs[k] = ys[k] = NAN;
      k++;
    }
    int a = r;
    for (; r < b.n && bandHas(b, r, j); r++, k++) {
      double v = b.y.at(r, j), sum = b.stacked ? *sumOf(r) : NAN;
      xs[k] = bandX(b, r, j);
      ys[k] = std::isnan(sum) ? v : sum + v;
    }
    if (onBase(b, j)) {
      xs[k] = xs[k - 1];
      xs[k + 1] = bandX(b, a, j);
      ys[k] = ys[k + 1] = b.level;
      k += 2;
      continue;
    }
    for (int q = r - 1; q >= a; q--, k++) {
      double sum = *sumOf(q);
      xs[k] = bandX(b, q, j);
      ys[k] = std::isnan(sum) ? b.level : sum;
    }
  }
  if (!b.stacked) return;
  for (int r = 0; r < b.n; r++)
    if (bandHas(b, r, j)) {
      double* sum = sumOf(r);
      *sum = (std::isnan(*sum) ? 0 : *sum) + b.y.at(r, j);
    }
}

int writeAreaBands(AreaBands& b, const CallStart& s, const PlotStyle& initial, PlotTarget* target) {
  for (int r = 0; r < b.n; r++) {
    b.up[r] = b.down[r] = NAN;
    int j = 0;
    while (j < b.series && std::isfinite(b.y.at(r, j)) && std::isfinite(bandX(b, r, j))) j++;
    b.depth[r] = j;
  }
  // Every record's size first: they are written from the last column down,
  // the sums from the first column up.
  int64_t cells = 0;
  for (int j = 0; j < b.series; j++) cells += polylineRecordCells(bandPoints(b, j), 2);
  int st = reservePlotRecords(target, cells);
  if (st != 0) return st;
  int32_t first = *target->fill;
  int32_t at = first + int32_t(cells);
  for (int j = 0; j < b.series; j++) {
    int64_t points = bandPoints(b, j);
    at -= int32_t(polylineRecordCells(points, 2));
    *target->fill = at;
    double* xs = startPolylineRecord(target, DisplayItemKindArea, s.id, j + 1,
                                     areaSeriesStyle(s, initial, j), points, 2);
    fillBand(b, j, xs, xs + points);
  }
  for (int32_t k = first; k < first + cells;) {
    int32_t points = int32_t(target->list[k + DisplayPointCountCell]);
    double* xs = target->list + k + DisplayPointCells;
    extendSubplotLimits(target->subplot, xs, xs + points, nullptr, points);
    k += int32_t(polylineRecordCells(points, 2));
  }
  *target->fill = first + int32_t(cells);
  return 0;
}

}  // namespace

int areaWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  CallStart s;
  PlotStyle initial, base;
  initPlotStyle(&initial);
  base = initial;
  base.flags |= StyleFill;
  int st = startCall(ctx, nargin, nullptr, &s);
  if (st == 0) st = takePlotStyleArgument(ctx, &s.n, &base, &s.styles, &s.hasStyle, &s.id);
  if (st != 0) return st;
  int above = s.hasStyle ? 1 : 0;
  int count = s.n - above;
  if (count < 1 || count > 3) return ErrorBadArgument;
  double level = 0;
  int baseAt = -1;
  if (count == 3) {
    baseAt = above;
    st = getRealScalar(ctx, baseAt, &level);
    if (st != 0) return st;
    count = 2;
  }
  PlotMatrix x, y;
  bool hasX = count == 2;
  int yAt = above + (baseAt >= 0 ? 1 : 0);
  st = getPlotMatrix(ctx, yAt, &y);
  if (st == 0 && hasX) st = getPlotMatrix(ctx, yAt + 1, &x);
  if (st != 0) return st;
  int n = y.rows;
  int series = y.columns;
  if (hasX) {
    bool columnsFit = x.columns == y.columns || x.columns == 1 || y.columns == 1;
    if (!columnsFit || x.rows != y.rows) return ErrorIncompatibleSize;
    series = std::max(x.columns, y.columns);
  }
  bool empty = n == 0 || series == 0 || (hasX && (x.rows == 0 || x.columns == 0));
  if (empty) {
    popValues(ctx, s.n);
    return 0;
  }
  // Scratch rows under the data: the running sums of each sign and how many
  // columns of the row have a value (up to its first that is not finite).
  double* scratch = nullptr;
  st = pushDoubleMatrix(ctx, 3, n, &scratch, nullptr);
  if (st != 0) return st;
  AreaBands b{{},    {},      hasX,        !hasX || x.columns == 1, n, series,
              level, scratch, scratch + n, scratch + 2 * n};
  st = getPlotMatrix(ctx, yAt + 1, &b.y);
  if (st == 0 && hasX) st = getPlotMatrix(ctx, yAt + 2, &b.x);
  if (st == 0) st = writeAreaBands(b, s, initial, target);
  popValues(ctx, st == 0 ? s.n + 1 : 1);
  return st;
}

int polarWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  CallStart s;
  int st = startCall(ctx, nargin, "$CC*", &s);
  if (st != 0) return st;
  if (s.n > 4) return ErrorBadArgument;
  if (s.n == 4) {
    st = popRealScalar(ctx, &s.id);
    if (st != 0) return st;
    s.n = 3;
  }
  s.styles = {target->currentStyle, 1};
  if (s.n == 3) {
    PlotStyle* parsed = nullptr;
    int32_t count = 0;
    st = getStyleArgument(ctx, 0, target->currentStyle, &parsed, &count);
    if (st != 0) return st;
    if (count > 0) s.styles = {parsed, count};
  }
  int above = s.n == 3 ? 1 : 0;
  PlotMatrix theta, rho;
  st = getPlotMatrix(ctx, above, &rho);
  if (st == 0) st = getPlotMatrix(ctx, above + 1, &theta);
  if (st != 0) return st;
  bool rowsFit = theta.rows == rho.rows || theta.rows == 1 || rho.rows == 1;
  if (!rowsFit || theta.columns != rho.columns) return ErrorIncompatibleSize;
  int rows = std::max(theta.rows, rho.rows);
  int columns = theta.columns;
  if (theta.rows == 0 || rho.rows == 0 || columns == 0) rows = 0;
  st = reservePlotRecords(target, rows * polylineRecordCells(columns, 2));
  if (st != 0) return st;
  if (rows > 0) setSubplotScaleFlags(target->subplot, ScaleEqual, ScaleEqual);
  for (int r = 0; r < rows; r++) {
    const PlotStyle& style = s.styles.at(r);
    double* x = startPolylineRecord(target, DisplayItemKindPlot, s.id, r + 1, style, columns, 2);
    double* y = x + columns;
    for (int j = 0; j < columns; j++) {
      double t = theta.at(r, j), p = rho.at(r, j);
      x[j] = p * std::cos(t);
      y[j] = p * std::sin(t);
    }
    finishRecord(target);
    target->subplot->polar = 1;
    extendSubplotLimits(target->subplot, x, y, nullptr, columns);
    if (style.flags & StyleStems) includeOriginInLimits(target->subplot, true, true, false);
  }
  popValues(ctx, s.n);
  return 0;
}
