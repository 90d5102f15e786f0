/*
 * Turns a matrix of heights into contour lines or filled regions, written as polyline records at
 * the end of the live list. The arguments are read into a Call, then each level is traced
 * separately: first the lines that enter from the grid boundary, then the closed ones inside. A
 * byte of marks per grid point, cleared for each level, keeps a line from being traced twice.
 * Filled lines are joined along the boundary into closed polygons, and the finished records are
 * sorted so that large areas are painted before the small ones on top of them. The matrices stay
 * on the value stack until the end, while the marks and sort keys borrow its free space.
 */
#include "figures/contours.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"
#include "kernel/base/kernel_status.h"
#include "numerics/linalg/sorting.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

constexpr int DefaultLevels = 7;
// Bounds a requested number of levels, whose values go into Levels::own; a vector of levels is
// used in place and is not held to this.
constexpr int MaxLevels = 100;
constexpr uint32_t levelColors[7] = {0xFF000000u, 0xFFFF0000u, 0xFF0000FFu, 0xFFFF00FFu,
                                     0xFF008000u, 0xFFFFFF00u, 0xFF00FFFFu};

// Directions in terms of the grid: Right and Left change the column, Up and Down the row, with Up
// towards higher row indices.
enum Direction { Right = 0, Up = 1, Left = 2, Down = 3 };
// Sides of the grid boundary in the clockwise order of the filled walk.
enum Side { SideRight = 0, SideBottom = 1, SideLeft = 2, SideTop = 3 };

// Marks, one byte per grid point: a vertical edge (i, j) crossed rightwards,
// and boundary edges where a line entered the grid.
constexpr uint8_t MarkVisited = 1;
// Two entry bits are needed because the vertical and the horizontal edge starting at one grid
// point share its byte; at point (0, 0) these are the first left and the first bottom edge.
constexpr uint8_t MarkEnteredVertical = 2;
constexpr uint8_t MarkEnteredHorizontal = 4;

struct Grid {
  const double* z;
  int rows, columns;
  double x0, x1, y0, y1, dx, dy;
  // Rows lie one after another: in a grid of 4 columns, point (2, 1) is element 9.
  double at(int i, int j) const { return z[int64_t(i) * columns + j]; }
};

// A position of a trace: a horizontal edge (row i, columns j and j + 1) or
// a vertical edge (column j, rows i and i + 1), with the direction of travel.
struct Edge {
  // Names the end of the edge with the lower index, which is also the grid point whose mark byte
  // the edge uses.
  int i, j;
  bool vertical;
  int direction;
};

// Follows one level through the cells of the grid, keeping the higher values on the right hand of
// travel. The grid and the marks belong to the caller and must outlive the tracer; one tracer
// serves every start of its level, so the marks carry over from line to line.
class Tracer {
 public:
  Tracer(const Grid& g, double level, uint8_t* marks, bool filled)
      : g_(g), level_(level), marks_(marks), filled_(filled) {
    int64_t edges = 2 * int64_t(g.rows) * g.columns;
    // An upper bound that ends the loop in trace whatever the data: a 3 x 4 grid gives 24 edges
    // and 96 + 28 + 16 = 140 steps.
    maxSteps_ = 4 * edges + 4 * int64_t(g.rows + g.columns) + 16;
  }

  // Is the boundary edge of a side an entry of the level into the grid?
  bool enters(int side, int k) const {
    double L = level_;
    int r = g_.rows - 1, c = g_.columns - 1;
    // An entry has its higher end on the right when looking inwards. Each test is strict at one
    // end, so an edge with both ends on the level is no entry. At level 2 a bottom edge from 2 to
    // 5 enters and one from 1 to 2 does not.
    switch (side) {
      case SideRight:
        return g_.at(k, c) <= L && L < g_.at(k + 1, c);
      case SideBottom:
        return g_.at(0, k) <= L && L < g_.at(0, k + 1);
      case SideLeft:
        return g_.at(k + 1, 0) < L && L <= g_.at(k, 0);
      default:
        return g_.at(r, k + 1) < L && L <= g_.at(r, k);
    }
  }
  // The edge and inward direction of a boundary entry.
  Edge entryEdge(int side, int k) const {
    switch (side) {
      case SideRight:
        return {k, g_.columns - 1, true, Left};
      case SideBottom:
        return {0, k, false, Up};
      case SideLeft:
        return {k, 0, true, Right};
      default:
        return {g_.rows - 1, k, false, Down};
    }
  }
  uint8_t& markOf(const Edge& e) const { return marks_[int64_t(e.i) * g_.columns + e.j]; }
  bool wasEntered(int side, int k) const {
    Edge e = entryEdge(side, k);
    return markOf(e) & (e.vertical ? MarkEnteredVertical : MarkEnteredHorizontal);
  }
  bool isVisited(int i, int j) const { return marks_[int64_t(i) * g_.columns + j] & MarkVisited; }

  // Traces from an entry edge into xs/ys (room points at most). False when
  // the line needs more room.
  bool trace(const Edge& start, int startSide, int startIndex, double* xs, double* ys, int64_t room,
             int64_t* count) {
    xs_ = xs;
    ys_ = ys;
    room_ = room;
    m_ = 0;
    Edge e = start;
    // The start is marked before the first step, so a closed line is recognised when it comes
    // round to its first edge.
    enter(e);
    if (!add(e)) return false;
    for (int64_t steps = 0; steps < maxSteps_; steps++) {
      if (atBoundary(e)) {
        // An unfilled line simply ends at the boundary; a filled one goes on along it to the next
        // entry and may take in several lines before it closes.
        if (!filled_) break;
        int side = 0, k = 0;
        if (!walkBoundary(e, &side, &k)) return false;
        if (side < 0) break;
        e = entryEdge(side, k);
        // Back at the starting entry: its point is added once more to close the polygon. Inside
        // starts pass -1 for both values and so never match here.
        if (side == startSide && k == startIndex) {
          if (!add(e)) return false;
          break;
        }
        // Marks this further entry as used, so the start search in traceLevel does not trace the
        // same stretch as a line of its own.
        enter(e);
        if (!add(e)) return false;
        continue;
      }
      e = move(e);
      if (!add(e)) return false;
      if (e.vertical && e.direction == Right) {
        // The crossing was added just before this test, so a closed line repeats its first point
        // as its last. Rightward crossings are enough to detect this, as a loop cannot close
        // without one.
        if (markOf(e) & MarkVisited) break;
        markOf(e) |= MarkVisited;
      }
    }
    *count = m_;
    return true;
  }

 private:
  // Linear interpolation: level 3 between heights 2 and 6 lies at 0.25 of the edge. The equality
  // test also avoids 0 / 0 when both ends are on the level.
  double fraction(double a, double b) const { return level_ == a ? 0 : (level_ - a) / (b - a); }
  bool add(const Edge& e) {
    if (m_ >= room_) return false;
    if (e.vertical) {
      xs_[m_] = g_.x0 + e.j * g_.dx;
      ys_[m_] = g_.y0 + (e.i + fraction(g_.at(e.i, e.j), g_.at(e.i + 1, e.j))) * g_.dy;
    } else {
      xs_[m_] = g_.x0 + (e.j + fraction(g_.at(e.i, e.j), g_.at(e.i, e.j + 1))) * g_.dx;
      ys_[m_] = g_.y0 + e.i * g_.dy;
    }
    m_++;
    return true;
  }
  bool addCorner(double x, double y) {
    if (m_ >= room_) return false;
    xs_[m_] = x;
    ys_[m_] = y;
    m_++;
    return true;
  }
  // Entering an edge: a rightward vertical edge is visited; a boundary edge
  // remembers the entry so that no later start traces the line again.
  void enter(const Edge& e) {
    if (e.vertical && e.direction == Right) markOf(e) |= MarkVisited;
    bool boundary =
        e.vertical ? (e.j == 0 || e.j == g_.columns - 1) : (e.i == 0 || e.i == g_.rows - 1);
    if (boundary) markOf(e) |= e.vertical ? MarkEnteredVertical : MarkEnteredHorizontal;
  }
  bool atBoundary(const Edge& e) const {
    // Looks at the direction as well as the place, so a line that has just entered on the left
    // travelling right is not taken for one that is leaving.
    switch (e.direction) {
      case Right:
        return e.j == g_.columns - 1;
      case Left:
        return e.j == 0;
      case Up:
        return e.i == g_.rows - 1;
      default:
        return e.i == 0;
    }
  }
  // Picks the side by which the line leaves the cell ahead, from the two far corners. The right
  // turn is tested first, then the left, and straight on remains. At a saddle, where both turns
  // are possible, the line thus turns right around its high corner, and the order of the tests
  // must be the same in all four cases to keep lines from crossing.
  Edge move(const Edge& e) const {
    double L = level_;
    int i = e.i, j = e.j;
    switch (e.direction) {
      case Right:
        if (L >= g_.at(i, j + 1)) return {i, j, false, Down};
        if (L < g_.at(i + 1, j + 1)) return {i + 1, j, false, Up};
        return {i, j + 1, true, Right};
      case Up:
        if (L >= g_.at(i + 1, j + 1)) return {i, j + 1, true, Right};
        if (L < g_.at(i + 1, j)) return {i, j, true, Left};
        return {i + 1, j, false, Up};
      case Left:
        if (L >= g_.at(i + 1, j - 1)) return {i + 1, j - 1, false, Up};
        if (L < g_.at(i, j - 1)) return {i, j - 1, false, Down};
        return {i, j - 1, true, Left};
      default:
        if (L >= g_.at(i - 1, j)) return {i - 1, j, true, Left};
        if (L < g_.at(i - 1, j + 1)) return {i - 1, j + 1, true, Right};
        return {i - 1, j, false, Down};
    }
  }
  // Follows the boundary clockwise from the exit edge, adding the corners
  // passed, to the next edge where the level enters the grid again.
  bool walkBoundary(const Edge& exit, int* side, int* k) {
    // The walk begins on the side the line left by. Going clockwise keeps the interior, and with
    // it the higher values, on the right, so the polygon encloses the region above the level.
    int s = exit.direction == Right  ? SideRight
            : exit.direction == Down ? SideBottom
            : exit.direction == Left ? SideLeft
                                     : SideTop;
    int from = exit.vertical ? exit.i : exit.j;
    // Highest edge index of each side, one less than its number of edges: 5 rows have 4 edges on
    // the right, numbered 0 to 3.
    int last[4] = {g_.rows - 2, g_.columns - 2, g_.rows - 2, g_.columns - 2};
    const double cornerX[4] = {g_.x1, g_.x0, g_.x0, g_.x1};
    const double cornerY[4] = {g_.y0, g_.y0, g_.y1, g_.y1};
    for (int turn = 0; turn < 9; turn++) {
      // Right and bottom are walked downwards in their index, left and top
      // upwards.
      bool descending = s == SideRight || s == SideBottom;
      for (int n = from; descending ? n >= 0 : n <= last[s]; n += descending ? -1 : 1) {
        if (enters(s, n)) {
          *side = s;
          *k = n;
          return true;
        }
      }
      // The side held no further entry, so the polygon takes in the corner at its clockwise end
      // before turning onto the next side.
      if (!addCorner(cornerX[s], cornerY[s])) return false;
      s = (s + 1) % 4;
      from = s == SideRight || s == SideBottom ? last[s] : 0;
    }
    // No entry anywhere: the line cannot close (it never happens for an
    // entry found by the start search).
    *side = -1;
    *k = -1;
    return true;
  }

  const Grid& g_;
  double level_;
  uint8_t* marks_;
  bool filled_;
  int64_t maxSteps_;
  double* xs_ = nullptr;
  double* ys_ = nullptr;
  int64_t room_ = 0;
  int64_t m_ = 0;
};

struct Levels {
  double own[MaxLevels];
  // Points at `own` or at the caller's matrix. A copied Levels would still point at the `own` of
  // its source, so pass it by reference.
  const double* values = own;
  int count = 0;
  double low = 0, high = 0;  // z range of contour3
};

int readLevels(EngineContext* ctx, int position, const Grid& g, Levels* levels) {
  double zmin = INFINITY, zmax = -INFINITY;
  int64_t n = int64_t(g.rows) * g.columns;
  for (int64_t k = 0; k < n; k++) {
    if (!std::isfinite(g.z[k])) continue;  // levels from the finite values only
    if (g.z[k] < zmin) zmin = g.z[k];
    if (g.z[k] > zmax) zmax = g.z[k];
  }
  int count = DefaultLevels;
  if (position >= 0) {
    int rows = 0, columns = 0;
    double* re = nullptr;
    double* im = nullptr;
    if (getDoubleMatrix(ctx, position, &rows, &columns, &re, &im) != 0) return ErrorWrongType;
    int given = rows * columns;
    if (given == 1) {
      double v = re[0];
      // A single number is a count, cut to a whole number: 4.7 gives 4 levels, 250 gives 100, and
      // anything below 1, or NaN, gives none.
      count = v >= MaxLevels ? MaxLevels : v >= 1 ? int(v) : 0;
    } else if (given > 1) {
      levels->values = re;
      // Two equal values ask for one level at that height, which a single number cannot do because
      // it is read as a count. The values are not copied, so the argument has to stay on the stack
      // during tracing.
      levels->count = given == 2 && re[0] == re[1] ? 1 : given;
      levels->low = re[0];
      levels->high = re[given - 1];
      return 0;
    }
  }
  // Spaces the levels evenly strictly between the extremes: heights from 0 to 8 with 7 levels give
  // 1, 2, ... 7.
  for (int k = 0; k < count; k++) levels->own[k] = zmin + (k + 1) * (zmax - zmin) / (count + 1);
  levels->count = count;
  levels->low = zmin;
  levels->high = zmax;
  return 0;
}

// The heights are the first argument and the optional rectangle [x0 x1 y0 y1] the second. An empty
// rectangle, or one without width or height, leaves the column and row numbers as coordinates.
int readGrid(EngineContext* ctx, int nargin, Grid* g) {
  int rows = 0, columns = 0;
  double* re = nullptr;
  double* im = nullptr;
  if (getDoubleMatrix(ctx, nargin - 1, &rows, &columns, &re, &im) != 0) return ErrorWrongType;
  *g = {re, rows, columns, 1, double(columns), 1, double(rows), 1, 1};
  if (nargin >= 2) {
    double* r = nullptr;
    if (getDoubleMatrix(ctx, nargin - 2, &rows, &columns, &r, &im) != 0) return ErrorWrongType;
    if (rows * columns != 0 && rows * columns != 4) return ErrorBadSize;
    if (rows * columns == 4 && r[0] != r[1] && r[2] != r[3]) {
      g->x0 = r[0];
      g->x1 = r[1];
      g->y0 = r[2];
      g->y1 = r[3];
    }
  }
  // The outermost grid points lie on the rectangle's edges: 5 columns from 0 to 2 are 0.5 apart.
  // The test avoids dividing by zero for a single column.
  if (g->columns > 1) g->dx = (g->x1 - g->x0) / (g->columns - 1);
  if (g->rows > 1) g->dy = (g->y1 - g->y0) / (g->rows - 1);
  return 0;
}

PlotStyle levelStyle(const PlotStyleList& styles, int k) {
  PlotStyle style = styles.at(k);
  if (style.flags & StyleDefaultColors) {
    style.flags = uint8_t(style.flags & ~StyleDefaultColors);
    // Default colours repeat after seven levels, so level index 7 gets the colour of index 0
    // again.
    style.lineColor = style.fillColor = levelColors[k % 7];
  }
  return style;
}

// Writes the record of a traced line of m points: the x values are in
// place, the y values `gap` cells further on.
void closeLineRecord(PlotTarget* t, int32_t kind, const PlotStyle& style, int64_t m, int64_t gap,
                     double level) {
  int32_t at = *t->fill;
  double* x = t->list + at + DisplayPointCells;
  // The two ranges overlap when `gap` is less than 2m, hence memmove. It must also come before the
  // heights are written, as their cells may still hold traced y values.
  std::memmove(x + m, x + gap, size_t(m) * 8);
  int dims = kind == DisplayItemKindPlot3 ? 3 : 2;
  for (int64_t k = 0; dims == 3 && k < m; k++) x[2 * m + k] = level;
  int64_t cells = polylineRecordCells(m, dims);
  writeDisplayRecordHeader(t->list, at, kind, -1, -1, int32_t(cells - DisplayHeaderCells));
  packPlotStyle(t->list, at, &style, false);
  t->list[at + DisplayPointCountCell] = double(m);
  *t->fill = at + int32_t(cells);
}

struct Call {
  Grid grid;
  Levels levels;
  PlotStyleList styles;
  uint8_t* marks;
  int32_t kind;
  bool anyFilled = false;
};

int traceLevel(PlotTarget* t, Call* c, int k) {
  const Grid& g = c->grid;
  double L = c->levels.values[k];
  PlotStyle style = levelStyle(c->styles, k);
  bool filled = (style.flags & StyleFill) != 0;
  c->anyFilled |= filled;
  // Marks hold for one level only; leftovers from the level before would suppress its starts.
  std::memset(c->marks, 0, size_t(g.rows) * size_t(g.columns));
  Tracer tracer(g, L, c->marks, filled);
  auto run = [&](const Edge& e, int side, int index) {
    int32_t at = *t->fill;
    // Halves the free room, x values in front and y values behind, because the number of points is
    // unknown until the line has been traced.
    int64_t gap = (int64_t(t->capacity) - at - 17) / 2;
    double* xs = t->list + at + DisplayPointCells;
    int64_t m = 0;
    if (gap <= 0 || !tracer.trace(e, side, index, xs, xs + gap, gap, &m)) {
      return int(KernelErrorPlotOverflow);
    }
    int dims = c->kind == DisplayItemKindPlot3 ? 3 : 2;
    // The trace only made sure that x and y fit; a contour3 record also needs a height for each
    // point.
    if (int64_t(at) + polylineRecordCells(m, dims) > t->capacity)
      return int(KernelErrorPlotOverflow);
    closeLineRecord(t, c->kind, style, m, gap, L);
    return 0;
  };
  // Starts on the boundary, then closed lines inside.
  for (int side : {SideBottom, SideTop, SideLeft, SideRight}) {
    // A side has one edge fewer than grid points. Boundary entries must be used up first, or an
    // inside start could begin in the middle of an open line.
    int count = side == SideBottom || side == SideTop ? g.columns - 1 : g.rows - 1;
    for (int n = 0; n < count; n++) {
      if (!tracer.enters(side, n) || tracer.wasEntered(side, n)) continue;
      int st = run(tracer.entryEdge(side, n), side, n);
      if (st != 0) return st;
    }
  }
  for (int i = 0; i + 1 < g.rows; i++) {
    for (int j = 1; j + 1 < g.columns; j++) {
      // Looks for an unvisited edge that the level crosses rightwards, higher value below. The
      // first and last columns are left out because they belong to the boundary search.
      if (tracer.isVisited(i, j) || !(g.at(i + 1, j) < L && L <= g.at(i, j))) continue;
      int st = run({i, j, true, Right}, -1, -1);
      if (st != 0) return st;
    }
  }
  return 0;
}

// The rectangle painted under filled contours whose lowest filled level lies
// below every value.
int addBackground(PlotTarget* t, Call* c) {
  double zmin = INFINITY;
  int64_t n = int64_t(c->grid.rows) * c->grid.columns;
  for (int64_t k = 0; k < n; k++) {
    if (std::isfinite(c->grid.z[k])) zmin = std::fmin(zmin, c->grid.z[k]);
  }
  int chosen = -1;
  for (int k = 0; k < c->levels.count; k++) {
    double L = c->levels.values[k];
    // No line exists for a level below all heights, though the whole grid lies above it. Of
    // several such filled levels the highest wins: with heights from 0 up and levels -2, -1 and 3,
    // the rectangle takes the style of -1.
    if (!(levelStyle(c->styles, k).flags & StyleFill) || !(L < zmin)) continue;
    if (chosen < 0 || L > c->levels.values[chosen]) chosen = k;
  }
  if (chosen < 0) return 0;
  int32_t at = *t->fill;
  int64_t cells = polylineRecordCells(4, 2);
  if (int64_t(at) + cells > t->capacity) return KernelErrorPlotOverflow;
  PlotStyle style = levelStyle(c->styles, chosen);
  writeDisplayRecordHeader(t->list, at, DisplayItemKindPlot, -1, -1,
                           int32_t(cells - DisplayHeaderCells));
  packPlotStyle(t->list, at, &style, false);
  const Grid& g = c->grid;
  // The point count followed by four x and four y values, in the order the record stores them.
  const double points[9] = {4, g.x0, g.x0, g.x1, g.x1, g.y0, g.y1, g.y1, g.y0};
  std::memcpy(t->list + at + DisplayPointCountCell, points, sizeof points);
  *t->fill = at + int32_t(cells);
  return 0;
}

// Signed area by trapezoids, with the last point joined to the first: positive counter-clockwise,
// negative clockwise. Only x and y are read, so contour3 records work too, and an open line counts
// as if closed by a straight stroke.
double polygonArea(const double* list, int32_t at) {
  int64_t m = int64_t(list[at + DisplayPointCountCell]);
  const double* x = list + at + DisplayPointCells;
  const double* y = x + m;
  double sum = 0;
  for (int64_t k = 0; k < m; k++) {
    int64_t next = k + 1 == m ? 0 : k + 1;
    sum += (x[next] - x[k]) * (y[k] + y[next]) / 2;
  }
  return -sum;
}

// Orders the records from `first` by decreasing absolute area through a
// copy behind the list. Without room the tracing order stays, unless filled
// regions need the order to paint right.
int orderByArea(EngineContext* ctx, PlotTarget* t, int32_t first, bool required) {
  int32_t fill = *t->fill;
  int32_t records = 0;
  for (int32_t at = first; at < fill; at = nextDisplayRecord(t->list, fill, at)) records++;
  if (records < 2) return 0;
  int bytes = 0;
  void* scratch = nullptr;
  int st = getDataStackFreeSpace(ctx, &bytes, &scratch);
  // Each record takes 12 bytes, an 8-byte key and a 4-byte index. This is the same free space that
  // held the marks, so tracing has to be finished.
  if (st != 0 || bytes < int64_t(records) * 12) return required ? ErrorDataOverflow : 0;
  // The copy needs as many cells again as the records to be sorted: with first 100 and fill 500,
  // the list must hold 900.
  if (int64_t(fill) * 2 - first > t->capacity) return required ? KernelErrorPlotOverflow : 0;
  auto* keys = static_cast<double*>(scratch);
  auto* index = reinterpret_cast<int32_t*>(keys + records);
  int32_t n = 0;
  for (int32_t at = first; at < fill; at = nextDisplayRecord(t->list, fill, at)) {
    // Negated so that an ascending sort puts the largest area first.
    keys[n] = -std::fabs(polygonArea(t->list, at));
    index[n++] = at;
  }
  shellSortDoublesWithIndex(keys, index, records, 1);
  int32_t to = fill;
  for (int32_t k = 0; k < records; k++) {
    int32_t cells = DisplayHeaderCells + int32_t(t->list[index[k] + DisplayCellLength]);
    std::memcpy(t->list + to, t->list + index[k], size_t(cells) * 8);
    to += cells;
  }
  // The sorted copy starts at `fill` and is exactly as long as the range it replaces, so the two
  // cannot overlap; `*t->fill` stays valid.
  std::memcpy(t->list + first, t->list + fill, size_t(fill - first) * 8);
  return 0;
}

int contourCall(EngineContext* ctx, int nargin, PlotTarget* t, bool threeD) {
  if (nargin < 1 || nargin > 4) return ErrorBadArgument;
  Call c;
  c.kind = threeD ? DisplayItemKindPlot3 : DisplayItemKindPlot;
  c.styles = {t->currentStyle, 1};
  if (nargin == 4) {
    PlotStyle* parsed = nullptr;
    int32_t count = 0;
    int st = getStyleArgument(ctx, 0, t->currentStyle, &parsed, &count);
    if (st != 0) return st;
    if (count > 0) c.styles = {parsed, count};
  }
  int st = readGrid(ctx, nargin, &c.grid);
  // Levels are the third argument; -1 stands for none given.
  if (st == 0) st = readLevels(ctx, nargin >= 3 ? nargin - 3 : -1, c.grid, &c.levels);
  if (st == 0) st = reservePlotRecords(t, 0);
  if (st != 0) return st;
  const Grid& g = c.grid;
  // Without at least one cell there is nothing to trace; the call succeeds, drawing nothing and
  // leaving the limits alone.
  if (g.rows < 2 || g.columns < 2) {
    popValues(ctx, nargin);
    return 0;
  }
  int bytes = 0;
  void* scratch = nullptr;
  st = getDataStackFreeSpace(ctx, &bytes, &scratch);
  // One mark byte per grid point, in stack space that is borrowed but not reserved.
  if (st != 0 || bytes < int64_t(g.rows) * g.columns) return ErrorDataOverflow;
  c.marks = static_cast<uint8_t*>(scratch);
  if (threeD) {
    setSubplot3d(t->subplot, true);
    double x[2] = {g.x0, g.x1}, y[2] = {g.y0, g.y1};
    double z[2] = {c.levels.low, c.levels.high};
    extendSubplotLimits(t->subplot, x, y, z, 2);
  } else {
    double x[2] = {g.x0, g.x1}, y[2] = {g.y0, g.y1};
    extendSubplotLimits(t->subplot, x, y, nullptr, 2);
  }
  // Read after the reservation, so that only records added by this call are sorted.
  int32_t first = *t->fill;
  for (int k = 0; k < c.levels.count && st == 0; k++) st = traceLevel(t, &c, k);
  if (st == 0 && !threeD && c.anyFilled) st = addBackground(t, &c);
  // Runs last so that the background rectangle is sorted in with the regions. The order is
  // compulsory only with fills, where a large region painted late would cover smaller ones.
  if (st == 0) st = orderByArea(ctx, t, first, c.anyFilled);
  if (st != 0) return st;
  // Only now may the arguments go, as the grid and a vector of levels were read from them in
  // place.
  popValues(ctx, nargin);
  return 0;
}

}  // namespace

int contourWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return contourCall(ctx, nargin, target, false);
}

int contour3Worker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return contourCall(ctx, nargin, target, true);
}
