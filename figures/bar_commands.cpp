// bar and barh: one record per series (a row of y), grouped side by side,
// stacked as running sums, or as intervals between the rows of a pair.
#include "figures/bar_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/option_report.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

enum BarKind { BarGrouped, BarStacked, BarInterval };

// Colours of the series whose style keeps the default colours.
constexpr uint32_t barColors[7] = {0xFFFF0000u, 0xFF0000FFu, 0xFF008000u, 0xFF00FFFFu,
                                   0xFF000000u, 0xFFFFFF00u, 0xFFFF00FFu};

// The kind letter: its first letter, an empty text grouped bars.
int readBarKind(EngineContext* ctx, int position, BarKind* kind) {
  const uint8_t* units = nullptr;
  int count = 0;
  if (getCharArrayUnits(ctx, position, &units, &count) != 0) return ErrorBadArgument;
  *kind = BarGrouped;
  if (count == 0) return 0;
  uint16_t c;
  std::memcpy(&c, units, 2);
  if (c == 's' || c == 'S')
    *kind = BarStacked;
  else if (c == 'i' || c == 'I')
    *kind = BarInterval;
  else if (c != 'g' && c != 'G')
    return reportUnknownOptionArgument(ctx, position,
                                       "the kinds of bar are 'grouped', 'stacked' and 'interval' "
                                       "(the first letter counts)");
  return 0;
}

struct BarCall {
  int n = 0;
  double id = -1;
  int data = 0;  // data arguments, the first at position n - 1
  BarKind kind = BarGrouped;
  PlotStyle initial{};
  PlotStyle* styles = nullptr;
  int32_t styleCount = 0;
};

int readBarArguments(EngineContext* ctx, int nargin, BarCall* b) {
  b->n = nargin;
  int st = takeNamedPlotId(ctx, &b->n, &b->id);
  if (st == 0) st = collectPlotOptions(ctx, &b->n);
  if (st != 0) return st;
  if (b->n > 3 && isPlainMatrix(ctx, 0)) {
    if (popRealScalar(ctx, &b->id) != 0) return ErrorBadArgument;
    b->n--;
  }
  b->data = b->n;
  for (int i = 0; i < b->n; i++) {
    int p = b->n - 1 - i;
    if (isCharValue(ctx, p) || isStyleArgument(ctx, p)) {
      b->data = i;
      break;
    }
  }
  if (b->data < 1 || b->data > 3) return ErrorBadArgument;
  int rest = b->n - b->data;
  bool letter = rest > 0 && isCharValue(ctx, rest - 1);
  if (rest > (letter ? 2 : 1)) return ErrorBadArgument;
  if (letter) {
    st = readBarKind(ctx, rest - 1, &b->kind);
    if (st != 0) return st;
  }
  initPlotStyle(&b->initial);
  b->initial.lineStyle = 0;
  if (rest == (letter ? 2 : 1)) {
    st = getStyleArgument(ctx, 0, &b->initial, &b->styles, &b->styleCount);
    if (st != 0) return st;
    for (int32_t i = 0; i < b->styleCount; i++) {
      PlotStyle& s = b->styles[i];
      if (s.lineStyle == 0 && !(s.flags & StyleDefaultColors)) {
        s.flags |= StyleFill;
        s.fillColor = s.lineColor;
      }
    }
  }
  return 0;
}

// The style of record i drawing row (or pair) `row`.
PlotStyle barStyle(const BarCall& b, int row) {
  if (b.styleCount > 1) return b.styles[row % b.styleCount];
  PlotStyle s = b.styleCount == 1 ? b.styles[0] : b.initial;
  if (b.styleCount == 0) s.flags |= StyleFill;
  if (s.flags & StyleDefaultColors) {
    s.flags &= uint8_t(~StyleDefaultColors);
    s.lineColor = s.fillColor = barColors[row % 7];
  }
  return s;
}

int recordBars(EngineContext* ctx, int nargin, PlotTarget* target, bool horizontal) {
  BarCall b;
  int st = readBarArguments(ctx, nargin, &b);
  if (st != 0) return st;
  int above = b.n - b.data;
  double w = 0.8, g = 0.8;
  if (b.data == 3) {
    PlotMatrix width;
    st = getPlotMatrix(ctx, above, &width);
    if (st != 0) return st;
    int64_t count = int64_t(width.rows) * width.columns;
    if (count > 2) return ErrorBadSize;
    if (count > 0) w = width.re[0];
    if (count > 1) g = width.re[1];
  }
  PlotMatrix y, x;
  int yAt = above + (b.data == 3 ? 1 : 0);
  st = getPlotMatrix(ctx, yAt, &y);
  bool hasX = false;
  if (st == 0 && b.data >= 2) {
    st = getPlotMatrix(ctx, yAt + 1, &x);
    hasX = x.rows > 0 && x.columns > 0;
  }
  if (st != 0) return st;
  int rows = y.rows, k = y.columns;
  if (hasX && x.columns != k) return ErrorIncompatibleSize;
  if (b.kind == BarInterval && rows % 2 != 0) return ErrorBadSize;
  if (k == 0) rows = 0;
  int h = b.kind == BarInterval ? rows / 2 : rows;
  double step = hasX && k > 1 ? x.re[1] - x.re[0] : 1;
  double width = w * step, t = 0, v = 0;
  if (b.kind == BarStacked) {
    width = w;
  } else if (h > 1) {
    v = g * step / (h - 1 + w);
    width = w * v;
    t = -g * step / 2 + width / 2;
  }
  int64_t values = b.kind == BarInterval ? 2 * int64_t(k) : k;
  int32_t length = int32_t(DisplayStyleShortCells + 3 + k + values);
  st = reservePlotRecords(target, int64_t(h) * (DisplayHeaderCells + length));
  if (st != 0 || h == 0) {
    if (st == 0) popValues(ctx, b.n);
    return st;
  }
  auto position = [&](int col) { return (hasX ? x.re[col] : col + 1) + t; };
  double lo = position(0), hi = position(0);
  for (int col = 0; col < k; col++) {
    lo = std::min(lo, position(col)), hi = std::max(hi, position(col));
  }
  double span[2] = {lo - width / 2, hi + (h - 1) * v + width / 2};
  int32_t first = *target->fill;
  int32_t recordCells = DisplayHeaderCells + length;
  auto valuesOf = [&](int i) { return target->list + first + i * recordCells + 11 + k; };
  if (b.kind == BarStacked) {
    // Running sums down the rows, straight into the records (the last row's
    // record comes first, each bar drawn from 0 over the ones before it); y
    // itself stays as it is. Positive values stack up from 0 and negative
    // ones down from 0, each sign on its own sum, so that no bar covers
    // another of the other sign. A value that is not finite is its own bar
    // (a gap) and leaves the sums as they were.
    for (int col = 0; col < k; col++) {
      double up = 0, down = 0;
      for (int r = 0; r < h; r++) {
        double v = y.re[int64_t(r) * k + col];
        double* sum = v < 0 ? &down : &up;
        valuesOf(h - 1 - r)[col] = std::isfinite(v) ? * sum += v : v;
      }
    }
  }
  for (int i = 0; i < h; i++) {
    int row = b.kind == BarStacked ? h - 1 - i : i;
    int32_t rec = first + i * recordCells;
    writeDisplayRecordHeader(target->list, rec, DisplayItemKindBar, b.id,
                             b.kind == BarInterval ? 2 * i + 1 : i + 1, length);
    PlotStyle style = barStyle(b, row);
    packPlotStyle(target->list, rec, &style, true);
    double* c = target->list + rec + 8;
    c[0] = (horizontal ? BarFlagHorizontal : 0) | (b.kind == BarInterval ? BarFlagInterval : 0) |
           (b.kind == BarStacked ? BarFlagStacked : 0);
    c[1] = width;
    c[2] = k;
    double* vals = valuesOf(i);
    for (int col = 0; col < k; col++) {
      c[3 + col] = position(col);
      if (b.kind == BarInterval) {
        vals[col] = y.re[int64_t(2 * i + 1) * k + col];
        vals[k + col] = y.re[int64_t(2 * i) * k + col];
      } else if (b.kind == BarGrouped) {
        vals[col] = y.re[int64_t(row) * k + col];
      }
    }
    *target->fill = rec + recordCells;
    // The value axis takes every value, the position axis the span.
    for (int64_t j = 0; j < values; j++) {
      double p[2] = {span[0], span[1]};
      double q[2] = {vals[j], vals[j]};
      if (horizontal)
        extendSubplotLimits(target->subplot, q, p, nullptr, 2);
      else
        extendSubplotLimits(target->subplot, p, q, nullptr, 2);
    }
    t += v;
  }
  if (b.kind != BarInterval) includeOriginInLimits(target->subplot, horizontal, !horizontal, false);
  // Bars at whole positions (the default 1, 2, ...) stand for categories:
  // their axis is labelled at whole numbers only.
  bool whole = true;
  for (int col = 0; col < k && whole; col++)
    whole = hasX ? x.re[col] == std::floor(x.re[col]) : true;
  if (whole) target->subplot->categoryAxes |= horizontal ? CategoryAxisY : CategoryAxisX;
  popValues(ctx, b.n);
  return 0;
}

}  // namespace

int barWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return recordBars(ctx, nargin, target, false);
}

int barhWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return recordBars(ctx, nargin, target, true);
}
