#include "render/colour_cells.h"

#include <cmath>

#include "engine/core/value_stack.h"
#include "records/display_list.h"
#include "records/plot_style.h"
#include "records/subplot_scales.h"
#include "render/colour_map.h"

namespace {

enum CellFlags { XGiven = 0x3, XPerNode = 0x2, YGiven = 0xC, YPerNode = 0x8 };

// The node grid with its coordinates in pixels.
struct NodeGrid {
  int64_t rows, columns;
  bool xPerNode, yPerNode;
  const double* px;  // per node, or one per column
  const double* py;  // per node, or one per row
  const double* values;
  double x(int64_t i, int64_t j) const { return px[xPerNode ? i * columns + j : j]; }
  double y(int64_t i, int64_t j) const { return py[yPerNode ? i * columns + j : i]; }
  double value(int64_t i, int64_t j) const { return values[i * columns + j]; }
};

// A count read from a payload cell: a whole number from 0 to limit, else -1.
int64_t countOf(double v, int64_t limit) {
  return v >= 0 && v <= double(limit) && v == std::floor(v) ? int64_t(v) : -1;
}

// Pixel coordinates of one axis into `out`: the given values, or 1..n.
void projectAxis(const SubplotRecord* s, const double* given, int64_t n, bool isX, double* out) {
  const double* from = given;
  if (!given) {
    for (int64_t k = 0; k < n; k++) out[k] = double(k + 1);
    from = out;
  }
  if (isX)
    projectToPixels(s, from, nullptr, nullptr, int32_t(n), out, nullptr, nullptr);
  else
    projectToPixels(s, nullptr, from, nullptr, int32_t(n), nullptr, out, nullptr);
}

uint32_t cellColour(const RasterPass& g, double value) {
  uint8_t rgba[4];
  if (g.colourMap && g.colourMapRows >= 1) {
    colourMapLookup(g.colourMap, g.colourMapRows, value, rgba);
  } else {
    rgba[0] = rgba[1] = rgba[2] = cellGreyLevel(value);
    rgba[3] = 255;
  }
  return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 |
         uint32_t(rgba[3]) << 24;
}

// The mean of the four nodes around cell (i, j), i and j from 1.
double cellValue(const NodeGrid& n, int64_t i, int64_t j) {
  double sum = n.value(i - 1, j - 1) + n.value(i - 1, j) + n.value(i, j) + n.value(i, j - 1);
  return sum * 0.25;
}

// Cell values between 0 and 1 go to the colour map as they are. When any
// lies outside, every value would take one end colour (white cells on the
// white plot without a map), so the cells are spread over the whole map:
// the smallest finite cell value gives the first colour, the largest the
// last. One value for all cells keeps its end colour.
struct CellScale {
  bool spread = false;
  double lo = 0, span = 1;
  double operator()(double v) const { return spread ? (v - lo) / span : v; }
};

CellScale cellScaleOf(const NodeGrid& n) {
  double lo = INFINITY, hi = -INFINITY;
  for (int64_t i = 1; i < n.rows; i++) {
    for (int64_t j = 1; j < n.columns; j++) {
      double v = cellValue(n, i, j);
      if (!std::isfinite(v)) continue;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  CellScale scale;
  if ((lo < 0 || hi > 1) && lo < hi) {
    scale.spread = true;
    scale.lo = lo;
    scale.span = hi - lo;
  }
  return scale;
}

void drawCells(const RasterPass& g, const NodeGrid& n) {
  PlotStyle fill;
  initPlotStyle(&fill);
  fill.lineStyle = 0;
  fill.flags = StyleFill;
  const CellScale scale = cellScaleOf(n);
  for (int64_t i = 1; i < n.rows; i++) {
    for (int64_t j = 1; j < n.columns; j++) {
      double x[4] = {n.x(i - 1, j - 1), n.x(i - 1, j), n.x(i, j), n.x(i, j - 1)};
      double y[4] = {n.y(i - 1, j - 1), n.y(i - 1, j), n.y(i, j), n.y(i, j - 1)};
      bool finite = true;
      for (int k = 0; k < 4; k++) finite = finite && std::isfinite(x[k]) && std::isfinite(y[k]);
      // A corner without a pixel position (a node at log(0)) has no cell,
      // and a value that is not finite is a gap, as on a line.
      double value = cellValue(n, i, j);
      if (!finite || !std::isfinite(value)) continue;
      fill.fillColor = cellColour(g, scale(value));
      g.interface->drawPolyline(x, y, 4, &fill, g.context);
    }
  }
}

// The smallest and largest finite values of v[0], v[stride], ...; false
// when none is finite.
bool finiteSpan(const double* v, int64_t count, int64_t stride, double* lo, double* hi) {
  *lo = INFINITY;
  *hi = -INFINITY;
  for (int64_t k = 0; k < count; k++) {
    double a = v[k * stride];
    if (!std::isfinite(a)) continue;
    if (a < *lo) *lo = a;
    if (a > *hi) *hi = a;
  }
  return *lo <= *hi;
}

void drawTwoPoints(const RasterPass& g, const PlotStyle& style, double x0, double y0, double x1,
                   double y1) {
  double x[2] = {x0, x1}, y[2] = {y0, y1};
  drawStyledPolyline(x, y, 2, &style, g.interface, g.context);
}

// One line per node row, then one per node column. work: 2 x rows doubles
// for the columns of per-node x, or null when they do not fit.
void drawMesh(const RasterPass& g, const NodeGrid& n, const PlotStyle& style, double* work) {
  const int64_t r = n.rows, c = n.columns;
  double lo, hi;
  for (int64_t i = 0; i < r; i++) {
    const double* xs = n.xPerNode ? n.px + i * c : n.px;
    if (n.yPerNode)
      drawStyledPolyline(xs, n.py + i * c, int32_t(c), &style, g.interface, g.context);
    else if (finiteSpan(xs, c, 1, &lo, &hi))
      drawTwoPoints(g, style, lo, n.py[i], hi, n.py[i]);
  }
  for (int64_t j = 0; j < c; j++) {
    if (n.xPerNode) {
      if (!work) continue;
      for (int64_t i = 0; i < r; i++) {
        work[i] = n.x(i, j);
        work[r + i] = n.y(i, j);
      }
      drawStyledPolyline(work, work + r, int32_t(r), &style, g.interface, g.context);
    } else if (n.yPerNode ? finiteSpan(n.py + j, r, c, &lo, &hi)
                          : finiteSpan(n.py, r, 1, &lo, &hi)) {
      drawTwoPoints(g, style, n.px[j], lo, n.px[j], hi);
    }
  }
}

}  // namespace

uint8_t cellGreyLevel(double value) {
  double level = value * 255.49;
  if (level >= 255) return 255;
  return level > 0 ? uint8_t(level) : 0;
}

void drawColourCells(const RasterPass& g, const double* record, int32_t length) {
  if (!g.interface->drawPolyline || length < DisplayStyleShortCells + 3) return;
  const double* p = record + DisplayHeaderCells;
  int32_t flags = truncateToInt32(p[4]);
  int64_t r = countOf(p[5], length), c = countOf(p[6], length);
  if (r < 0 || c < 0) return;
  NodeGrid n{r, c, (flags & XPerNode) != 0, (flags & YPerNode) != 0, nullptr, nullptr, nullptr};
  int64_t kx = n.xPerNode ? r * c : c, ky = n.yPerNode ? r * c : r;
  int64_t given = ((flags & XGiven) ? kx : 0) + ((flags & YGiven) ? ky : 0);
  if (DisplayStyleShortCells + 3 + given + r * c > length) return;
  if (kx + ky > g.scratchLength) return;
  const double* data = p + DisplayStyleShortCells + 3;
  double* px = g.scratch;
  double* py = g.scratch + kx;
  projectAxis(g.subplot, (flags & XGiven) ? data : nullptr, kx, true, px);
  projectAxis(g.subplot, (flags & YGiven) ? data + ((flags & XGiven) ? kx : 0) : nullptr, ky, false,
              py);
  n.px = px;
  n.py = py;
  n.values = data + given;
  drawCells(g, n);

  PlotStyle base, style;
  initPlotStyle(&base);
  unpackPlotStyle(record, 0, true, &base, &style);
  if (style.lineStyle == 0) return;
  double* work = kx + ky + 2 * r <= g.scratchLength ? g.scratch + kx + ky : nullptr;
  drawMesh(g, n, style, work);
}
