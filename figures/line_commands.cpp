// line, line3, circle and activeregion: lines given by equations, circles
// and polygons for hit testing, recorded in data units.
#include "figures/line_commands.h"

#include <algorithm>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

// The writers below put a record's payload at offset 8, so these sizes hold only while the header
// and the short style together take 8 cells: 8 + 3 = 11 for a line, 8 + 8 = 16 for a line3.
constexpr int32_t LineRecordCells = DisplayHeaderCells + DisplayStyleShortCells + 3;
constexpr int32_t Line3RecordCells = DisplayHeaderCells + DisplayStyleShortCells + 8;

// The trailing id and style of line and circle: with `idAt` arguments the
// last is the id (a real scalar, else 107); then with `styleAt` or more the
// last is the style, parsed from the current style.
int takeIdAndStyle(EngineContext* ctx, int* n, int styleAt, PlotTarget* target, double* id,
                   PlotStyleList* styles) {
  *styles = {target->currentStyle, 1};
  // With styleAt 3, line accepts at most four values: two operands, style and id. The id is popped
  // and taken off n, while the style is only read and stays counted for the caller's final
  // popValues.
  if (*n > styleAt + 1) return ErrorBadArgument;
  if (*n == styleAt + 1) {
    if (!isPlainMatrix(ctx, 0) || popRealScalar(ctx, id) != 0) return ErrorBadArgument;
    --*n;
  }
  if (*n < styleAt) return 0;
  PlotStyle* parsed = nullptr;
  int32_t count = 0;
  int st = getStyleArgument(ctx, 0, target->currentStyle, &parsed, &count);
  if (st == 0 && count > 0) *styles = {parsed, count};
  return st;
}

// Both helpers receive n by pointer, so the positional checks that follow count just what they
// leave. A failure on the named id returns before the options are collected.
int startCall(EngineContext* ctx, int nargin, int* n, double* id) {
  *n = nargin;
  int st = takeNamedPlotId(ctx, n, id);
  return st != 0 ? st : collectPlotOptions(ctx, n);
}

// Row r of a matrix whose single row serves every row.
const double* rowOf(const PlotMatrix& m, int r) {
  // Rows lie one after another; the 64-bit product keeps the offset of a late row from overflowing
  // int.
  return m.re + int64_t(m.rows == 1 ? 0 : r) * m.columns;
}

// Two points of the first line that frame it when it opens the list.
void frameFirstLine(SubplotRecord* subplot, const double* a, const double* b, bool point) {
  double x[2], y[2];
  if (point) {
    x[0] = b[0] - 1, y[0] = b[1] - 1, x[1] = b[0] + 1, y[1] = b[1] + 1;
  } else if (std::fabs(a[1]) > std::fabs(a[0])) {
    // Dividing by the larger coefficient keeps w moderate. For a = (0, 2), b = 4, w is 2 and the
    // points are (1, 0) and (-1, 2), so y = 2 runs along the frame's edge. A b near zero would
    // shrink the frame to nothing, hence the fallback of 1.
    double w = std::fabs(b[0]) < 1e-6 ? 1 : b[0] / a[1];
    x[0] = w / 2, y[0] = 0, x[1] = -w / 2, y[1] = w;
  } else {
    double w = std::fabs(b[0]) < 1e-6 ? 1 : b[0] / a[0];
    x[0] = 0, y[0] = w / 2, x[1] = w, y[1] = -w / 2;
  }
  // With both coefficients zero and b nonzero, w is infinite; the sum then comes out infinite or
  // NaN, and the limits stay untouched.
  if (std::isfinite(x[0] + y[0] + x[1] + y[1])) extendSubplotLimits(subplot, x, y, nullptr, 2);
}

void writeLine3Record(PlotTarget* t, double id, int32_t index, const PlotStyle& style,
                      const double* planes) {
  // The caller must have reserved the cells: the record goes in at the fill offset, which advances
  // only once the record is complete.
  int32_t at = *t->fill;
  writeDisplayRecordHeader(t->list, at, DisplayItemKindLine3, id, index,
                           Line3RecordCells - DisplayHeaderCells);
  packPlotStyle(t->list, at, &style, true);
  std::copy(planes, planes + 8, t->list + at + 8);
  *t->fill = at + Line3RecordCells;
}

// The two of the three planes through p along d that do not degenerate:
// the component of d largest in magnitude selects them.
void pointLinePlanes(const double* p, const double* d, double* planes) {
  int g = std::fabs(d[1]) > std::fabs(d[0]) ? 1 : 0;
  if (std::fabs(d[2]) > std::fabs(d[g])) g = 2;
  const double all[3][4] = {{d[1], -d[0], 0, d[1] * p[0] - d[0] * p[1]},
                            {0, d[2], -d[1], d[2] * p[1] - d[1] * p[2]},
                            {-d[2], 0, d[0], d[0] * p[2] - d[2] * p[0]}};
  // Each plane's normal uses two components of d, and the one skipped lacks the largest, so
  // neither kept normal vanishes unless d is zero. For d = (0, 0, 1) through (1, 2, 3), g is 2,
  // plane 0 is skipped, and the others give y = 2 and -x = -1.
  const int skip = g == 2 ? 0 : g == 0 ? 1 : 2;
  int k = 0;
  for (int i = 0; i < 3; i++)
    if (i != skip) std::copy(all[i], all[i] + 4, planes + 4 * k++);
}

int recordLines(EngineContext* ctx, int nargin, PlotTarget* target, bool is3d) {
  int n = 0;
  double id = -1;
  PlotStyleList styles{};
  int st = startCall(ctx, nargin, &n, &id);
  if (st == 0) st = takeIdAndStyle(ctx, &n, 3, target, &id, &styles);
  if (st != 0) return st;
  if (n < 2) return ErrorBadArgument;
  // Operands are addressed from the top of the stack. With a style present above is 1, which puts
  // b at 1 and a at 2.
  int above = n - 2;
  PlotMatrix a, b;
  st = getPlotMatrix(ctx, above + 1, &a);
  if (st == 0) st = getPlotMatrix(ctx, above, &b);
  if (st != 0) return st;
  int dims = is3d ? 3 : 2;
  bool empty = a.rows == 0 || a.columns == 0 || b.rows == 0 || b.columns == 0;
  if (!empty && (a.columns != dims || (b.columns != 1 && b.columns != dims))) return ErrorBadSize;
  int rows = empty ? 0 : std::max(a.rows, b.rows);
  if (!empty && a.rows != b.rows && a.rows != 1 && b.rows != 1) return ErrorIncompatibleSize;
  bool point = b.columns == dims;
  // A 3-D line is the meeting of two planes, so equations come in pairs, while the point form
  // takes a single line per call. A lone equation row passes, and its second plane stays all
  // zeros.
  if (is3d && rows > 1 && (point || rows % 2 != 0)) return ErrorBadSize;
  int64_t cells = is3d ? int64_t(point ? 1 : (rows + 1) / 2) * Line3RecordCells
                       : int64_t(rows) * LineRecordCells;
  // The first item of its subplot (not of the figure, whose list holds the
  // subplot records once subplot has run) frames the line.
  const SubplotRecord* sub = target->subplot;
  // This must be read before the new line is framed, since framing extends the same limits. A
  // minimum above the maximum counts as no range yet.
  bool wasEmpty = sub->limitMin[AxisX] > sub->limitMax[AxisX] || sub->placeholderLimits;
  st = reservePlotRecords(target, rows > 0 ? cells : 0);
  if (st != 0) return st;
  if (rows > 0 && is3d) {
    // The switch to 3-D waits for a successful reservation and at least one row, so a failed or
    // empty call does not reach it.
    setSubplot3d(target->subplot, true);
    double planes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (point) {
      pointLinePlanes(rowOf(b, 0), rowOf(a, 0), planes);
      writeLine3Record(target, id, 1, styles.at(0), planes);
    }
    // Four equation rows make two records: rows 0 and 1 get index 1, rows 2 and 3 index 2. Each
    // plane is stored as its three coefficients, then its right-hand side.
    for (int k = 0; !point && 2 * k < rows; k++) {
      for (int j = 0; j < 2 && 2 * k + j < rows; j++) {
        std::copy(rowOf(a, 2 * k + j), rowOf(a, 2 * k + j) + 3, planes + 4 * j);
        planes[4 * j + 3] = rowOf(b, 2 * k + j)[0];
      }
      writeLine3Record(target, id, k + 1, styles.at(k), planes);
    }
  }
  if (rows > 0 && !is3d && wasEmpty)
    frameFirstLine(target->subplot, rowOf(a, 0), rowOf(b, 0), point);
  for (int r = 0; r < rows && !is3d; r++) {
    const double* ar = rowOf(a, r);
    const double* br = rowOf(b, r);
    int32_t at = *target->fill;
    writeDisplayRecordHeader(target->list, at, DisplayItemKindLine, id, r + 1,
                             LineRecordCells - DisplayHeaderCells);
    packPlotStyle(target->list, at, &styles.at(r), true);
    double* c = target->list + at + 8;
    if (point) {
      // The direction is turned into a normal, giving the same form as an equation. Direction (1,
      // 2) through (3, 4) becomes 2x - y = 2.
      c[0] = ar[1], c[1] = -ar[0], c[2] = ar[1] * br[0] - ar[0] * br[1];
    } else {
      c[0] = ar[0], c[1] = ar[1], c[2] = br[0];
    }
    *target->fill = at + LineRecordCells;
  }
  popValues(ctx, n);
  return 0;
}

// The number of elements of a matrix, for broadcasting scalars.
int64_t elements(const PlotMatrix& m) { return int64_t(m.rows) * m.columns; }

}  // namespace

int lineWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return recordLines(ctx, nargin, target, false);
}

int line3Worker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return recordLines(ctx, nargin, target, true);
}

// Scalars among x, y and r are repeated to match the others. A single style puts the circles into
// one shared record; several styles need one record per circle, indexed from 1.
int circleWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int n = 0;
  double id = -1;
  PlotStyleList styles{};
  int st = startCall(ctx, nargin, &n, &id);
  if (st == 0) st = takeIdAndStyle(ctx, &n, 4, target, &id, &styles);
  if (st != 0) return st;
  if (n < 3) return ErrorBadArgument;
  int above = n - 3;
  PlotMatrix m[3];  // x, y, r
  int64_t k = 1;
  const PlotMatrix* shape = nullptr;
  for (int i = 0; i < 3; i++) {
    st = getPlotMatrix(ctx, above + 2 - i, &m[i]);
    if (st != 0) return st;
    // Scalars never set the shape, so three scalars leave k at 1. An empty operand beside scalars
    // makes k 0, and nothing is recorded.
    if (elements(m[i]) == 1) continue;
    if (shape != nullptr && (m[i].rows != shape->rows || m[i].columns != shape->columns))
      return ErrorIncompatibleSize;
    shape = &m[i];
    k = elements(m[i]);
  }
  auto at = [&](int i, int64_t j) { return m[i].re[elements(m[i]) == 1 ? 0 : j]; };
  bool each = styles.count > 1;
  // A record takes 8 cells, a count and three values per circle. Three circles need 3 * 3 + 9 = 18
  // cells together, or 3 * 12 = 36 apart.
  st = reservePlotRecords(target, each ? 12 * k : k > 0 ? 3 * k + 9 : 0);
  if (st != 0) return st;
  for (int64_t j = 0; j < k; j++) {
    double x[2] = {at(0, j) - at(2, j), at(0, j) + at(2, j)};
    double y[2] = {at(1, j) - at(2, j), at(1, j) + at(2, j)};
    extendSubplotLimits(target->subplot, x, y, nullptr, 2);
  }
  for (int64_t first = 0; first < k;) {
    int64_t count = each ? 1 : k;
    int32_t rec = *target->fill;
    int32_t length = int32_t(DisplayStyleShortCells + 1 + 3 * count);
    writeDisplayRecordHeader(target->list, rec, DisplayItemKindCircle, id,
                             each ? double(first + 1) : -1.0, length);
    packPlotStyle(target->list, rec, &styles.at(first), true);
    double* c = target->list + rec + 8;
    // After the count come the x values, then the y values, then the radii; for three circles they
    // start at c[1], c[4] and c[7].
    c[0] = double(count);
    for (int64_t j = 0; j < count; j++)
      for (int i = 0; i < 3; i++) c[1 + i * count + j] = at(i, first + j);
    *target->fill = rec + DisplayHeaderCells + length;
    first += count;
  }
  popValues(ctx, n);
  return 0;
}

int activeregionWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int n = nargin;
  double id = -1;
  int32_t before = n;
  int st = takeNamedPlotId(ctx, &n, &id);
  if (st != 0) return st;
  // The id fills the last slot, named or positional.
  int slots = n < before ? n + 1 : n;
  // The id is mandatory: x, y, id fill three slots, and a rectangle with its id fills five. Four
  // slots are reported as too few.
  if (slots > 5) return ErrorTooManyArgin;
  if (slots != 3 && slots != 5) return ErrorTooFewArgin;
  if (n == slots) {
    // Popping a positional id leaves the coordinates on top, so the stack positions below are the
    // same for a named id.
    if (!isPlainMatrix(ctx, 0) || popRealScalar(ctx, &id) != 0) return ErrorBadArgument;
    n--;
  }
  double corners[4];
  PlotMatrix x, y;
  int64_t points = 4;
  if (slots == 5) {
    for (int i = 0; i < 4; i++)
      if (getRealScalar(ctx, 3 - i, &corners[i]) != 0) return ErrorBadArgument;
  } else {
    st = getPlotMatrix(ctx, 1, &x);
    if (st == 0) st = getPlotMatrix(ctx, 0, &y);
    if (st != 0) return st;
    // Only the element counts must agree, so a row may be paired with a column. Two empty operands
    // still produce a record, with a count of 0.
    if (elements(x) != elements(y)) return ErrorIncompatibleSize;
    points = elements(x);
  }
  int32_t length = int32_t(1 + 2 * points);
  st = reservePlotRecords(target, DisplayHeaderCells + int64_t(length));
  if (st != 0) return st;
  int32_t rec = *target->fill;
  writeDisplayRecordHeader(target->list, rec, DisplayItemKindActiveRegion, id, -1, length);
  double* c = target->list + rec + DisplayCellPayload;
  c[0] = double(points);
  if (slots == 5) {
    // The scalars arrive as two x values, then two y values. For 1, 4, 2, 6 the corners run (1,
    // 2), (4, 2), (4, 6), (1, 6), round the outline without crossing.
    const double xs[4] = {corners[0], corners[1], corners[1], corners[0]};
    const double ys[4] = {corners[2], corners[2], corners[3], corners[3]};
    std::copy(xs, xs + 4, c + 1);
    std::copy(ys, ys + 4, c + 5);
  } else {
    std::copy(x.re, x.re + points, c + 1);
    std::copy(y.re, y.re + points, c + 1 + points);
  }
  *target->fill = rec + DisplayHeaderCells + length;
  popValues(ctx, n);
  return 0;
}
