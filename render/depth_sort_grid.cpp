#include "render/depth_sort_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "render/depth_sort_memory.h"

namespace {

constexpr int32_t MaxSide = 2048;
// An item over more cells than this goes to the wide list, which every
// query reads, so that a few large items do not fill the cells.
constexpr int64_t WideSpan = 64;
// Cells twice the mean box a side: a query reads fewer cells (each one a
// fetch from memory) for a few more entries.
constexpr double BoxesPerCell = 2.0;

// Grows an array of the grid to hold `need` elements; its memory is
// borrowed from what earlier sorts kept (grid->bytes[slot] its real size).
template <typename T>
bool growArray(DepthGrid* g, int slot, T** array, int32_t* capacity, int64_t need) {
  if (need <= *capacity) return true;
  int64_t grown = std::max<int64_t>(need, int64_t(*capacity) + *capacity / 2 + 16);
  if (grown > INT32_MAX) grown = INT32_MAX;
  if (need > grown) return false;
  const size_t bytes = size_t(grown) * sizeof(T);
  if (*array == nullptr) {
    *array = static_cast<T*>(borrowDepthSortArray(slot, bytes, &g->bytes[slot]));
  } else if (bytes > g->bytes[slot]) {
    void* fresh = growDepthSortArray(*array, bytes, &g->bytes[slot]);
    if (!fresh) return false;
    *array = static_cast<T*>(fresh);
  }
  if (*array == nullptr) return false;
  *capacity = int32_t(grown);
  return true;
}

// An array of exactly `count` elements' use, borrowed.
template <typename T>
T* borrowArray(DepthGrid* g, int slot, int64_t count) {
  return static_cast<T*>(borrowDepthSortArray(slot, size_t(count) * sizeof(T), &g->bytes[slot]));
}

bool boxIsNumber(const DepthSceneItem& it) {
  return !std::isnan(it.xmin) && !std::isnan(it.xmax) && !std::isnan(it.ymin) &&
         !std::isnan(it.ymax);
}

// The cell of a coordinate, clamped to the grid: a monotone map, so boxes
// that overlap cover at least one common cell.
inline int32_t cellOf(float v, double origin, double scale, int32_t cells) {
  double c = (double(v) - origin) * scale;
  return c >= 0 ? c < cells ? int32_t(c) : cells - 1 : 0;
}

struct CellRange {
  int32_t c0, c1, r0, r1;
  int64_t span() const { return int64_t(c1 - c0 + 1) * (r1 - r0 + 1); }
};

inline CellRange cellsOf(const DepthGrid* g, const DepthSceneItem& it) {
  return {cellOf(it.xmin, g->originX, g->scaleX, g->columns),
          cellOf(it.xmax, g->originX, g->scaleX, g->columns),
          cellOf(it.ymin, g->originY, g->scaleY, g->rows),
          cellOf(it.ymax, g->originY, g->scaleY, g->rows)};
}

int32_t wideCell(const DepthGrid* g) { return g->columns * g->rows; }

// Calls visit(cell, entry) for each cell an item is entered in: those its
// box covers, or the wide list. Nothing for a box that is not a number,
// which never overlaps another.
template <typename Visit>
bool forEachCellOf(const DepthGrid* g, const DepthSceneItem& it, int32_t item, Visit visit) {
  if (!boxIsNumber(it)) return true;
  CellRange c = cellsOf(g, it);
  const float zmin = it.z[it.vertexCount - 1];
  DepthGridEntry entry{item,    int16_t(c.c0), int16_t(c.r0), it.xmin, it.xmax,
                       it.ymin, it.ymax,       zmin,          zmin};
  if (c.span() > WideSpan) {
    entry.column = entry.row = 0;
    return visit(wideCell(g), entry);
  }
  for (int32_t r = c.r0; r <= c.r1; r++)
    for (int32_t col = c.c0; col <= c.c1; col++)
      if (!visit(r * g->columns + col, entry)) return false;
  return true;
}

bool makeItemRoom(DepthGrid* g, int32_t item) {
  if (item < g->itemCapacity) return true;
  int32_t room = g->itemCapacity;
  if (!growArray(g, DepthSlotPosition, &g->position, &room, int64_t(item) + 1)) return false;
  std::fill(g->position + g->itemCapacity, g->position + room, -1);
  g->itemCapacity = room;
  return true;
}

// The cells' entries of every item of the scene in the order list, counted,
// then filled.
bool enterAll(DepthGrid* g, const DepthScene* s) {
  int32_t cells = wideCell(g) + 1;
  g->cellStart = borrowArray<int32_t>(g, DepthSlotCellStart, int64_t(cells) + 1);
  g->cellEnd = borrowArray<int32_t>(g, DepthSlotCellEnd, cells);
  if (!g->cellStart || !g->cellEnd) return false;
  std::fill(g->cellStart, g->cellStart + cells + 1, 0);
  int64_t total = 0;
  for (int32_t i = 0; i < s->count; i++)
    forEachCellOf(g, s->items[i], i, [&](int32_t cell, DepthGridEntry) {
      g->cellStart[cell + 1]++;
      total++;
      return true;
    });
  if (total > INT32_MAX) return false;
  for (int32_t c = 0; c < cells; c++) g->cellStart[c + 1] += g->cellStart[c];
  g->cellEntries = borrowArray<DepthGridEntry>(g, DepthSlotCellEntries, total);
  if (!g->cellEntries) return false;
  // Filled from each cell's end backwards, farthest first.
  for (int32_t c = 0; c < cells; c++) g->cellStart[c] = g->cellEnd[c] = g->cellStart[c + 1];
  for (int32_t p = s->orderLength - 1; p >= 0; p--) {
    int32_t i = s->order[p];
    forEachCellOf(g, s->items[i], i, [&](int32_t cell, DepthGridEntry entry) {
      g->cellEntries[--g->cellStart[cell]] = entry;
      return true;
    });
  }
  // A depth that is not a number never ends a read early.
  DepthGridEntry* entries = g->cellEntries;
  const int32_t* start = g->cellStart;
  const int32_t* end = g->cellEnd;
  for (int32_t c = 0; c < cells; c++) {
    float least = INFINITY;
    for (int32_t e = start[c]; e < end[c]; e++) {
      const float z = entries[e].zmin;
      least = z < least ? z : z != z ? -INFINITY : least;
      entries[e].restZmin = least;
    }
  }
  return true;
}

// An item entered after opening goes to its cell's late list.
bool addLateEntry(DepthGrid* g, int32_t cell, DepthGridEntry entry) {
  int32_t cells = wideCell(g) + 1;
  if (!g->lateHead) {
    g->lateHead = borrowArray<int32_t>(g, DepthSlotLateHead, cells);
    if (!g->lateHead) return false;
    std::fill(g->lateHead, g->lateHead + cells, -1);
  }
  if (g->lateCount == g->lateCapacity) {
    int32_t entriesRoom = g->lateCapacity, nextRoom = g->lateCapacity;
    if (!growArray(g, DepthSlotLateEntries, &g->lateEntries, &entriesRoom,
                   int64_t(g->lateCount) + 1) ||
        !growArray(g, DepthSlotLateNext, &g->lateNext, &nextRoom, int64_t(g->lateCount) + 1))
      return false;
    g->lateCapacity = std::min(entriesRoom, nextRoom);
  }
  int32_t e = g->lateCount++;
  g->lateEntries[e] = entry;
  g->lateNext[e] = g->lateHead[cell];
  g->lateHead[cell] = e;
  return true;
}

// Cell size BoxesPerCell times the items' mean box, at most MaxSide cells a side and
// about four cells an item in all.
void chooseCells(DepthGrid* g, const DepthScene* s) {
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY, w = 0, h = 0;
  int32_t n = 0;
  for (int32_t i = 0; i < s->count; i++) {
    const DepthSceneItem& it = s->items[i];
    if (!std::isfinite(it.xmin + it.xmax + it.ymin + it.ymax)) continue;
    x0 = std::min(x0, double(it.xmin)), x1 = std::max(x1, double(it.xmax));
    y0 = std::min(y0, double(it.ymin)), y1 = std::max(y1, double(it.ymax));
    w += double(it.xmax) - it.xmin, h += double(it.ymax) - it.ymin;
    n++;
  }
  g->columns = g->rows = 1;
  g->originX = n ? x0 : 0, g->originY = n ? y0 : 0;
  g->scaleX = g->scaleY = 0;
  if (n == 0) return;
  double width = x1 - x0, height = y1 - y0;
  double cellW = std::max(BoxesPerCell * w / n, width / MaxSide);
  double cellH = std::max(BoxesPerCell * h / n, height / MaxSide);
  int64_t columns =
      cellW > 0 ? std::clamp<int64_t>(int64_t(std::ceil(width / cellW)), 1, MaxSide) : 1;
  int64_t rows =
      cellH > 0 ? std::clamp<int64_t>(int64_t(std::ceil(height / cellH)), 1, MaxSide) : 1;
  while (columns * rows > 4 * int64_t(n) + 64) {
    if (columns >= rows)
      columns = (columns + 1) / 2;
    else
      rows = (rows + 1) / 2;
  }
  g->columns = int32_t(columns), g->rows = int32_t(rows);
  g->scaleX = width > 0 ? double(columns) / width : 0;
  g->scaleY = height > 0 ? double(rows) / height : 0;
}

}  // namespace

void closeDepthGrid(DepthGrid* g) {
  returnDepthSortArray(DepthSlotCellStart, g->cellStart, g->bytes[DepthSlotCellStart]);
  returnDepthSortArray(DepthSlotCellEnd, g->cellEnd, g->bytes[DepthSlotCellEnd]);
  returnDepthSortArray(DepthSlotCellEntries, g->cellEntries, g->bytes[DepthSlotCellEntries]);
  returnDepthSortArray(DepthSlotLateHead, g->lateHead, g->bytes[DepthSlotLateHead]);
  returnDepthSortArray(DepthSlotLateEntries, g->lateEntries, g->bytes[DepthSlotLateEntries]);
  returnDepthSortArray(DepthSlotLateNext, g->lateNext, g->bytes[DepthSlotLateNext]);
  returnDepthSortArray(DepthSlotPosition, g->position, g->bytes[DepthSlotPosition]);
  returnDepthSortArray(DepthSlotFound, g->found, g->bytes[DepthSlotFound]);
  *g = DepthGrid{};
}

void openDepthGrid(DepthGrid* g, const DepthScene* s) {
  *g = DepthGrid{};
  if (!s || s->count <= 0) return;
  chooseCells(g, s);
  // A query finds each item once for each time it was entered.
  g->on = makeItemRoom(g, s->count + s->count / 4 + 15) && enterAll(g, s) &&
          growArray(g, DepthSlotFound, &g->found, &g->foundCapacity, int64_t(s->count) + 1);
  if (!g->on) closeDepthGrid(g);
}

bool enterDepthGridItem(DepthGrid* g, const DepthScene* s, int32_t item) {
  if (!g->on) return false;
  g->on = makeItemRoom(g, item) &&
          growArray(g, DepthSlotFound, &g->found, &g->foundCapacity,
                    int64_t(s->count) + g->lateCount + 1) &&
          forEachCellOf(g, s->items[item], item, [&](int32_t cell, DepthGridEntry entry) {
            return addLateEntry(g, cell, entry);
          });
  return g->on;
}

namespace {

// Takes the entries of one cell that the query has not met in another: an
// item's entry is taken in the first cell that both its box and the query's
// box cover. Items wholly nearer than the query's largest depth are left:
// the query's item may always be drawn before them.
struct Query {
  DepthGrid* g;
  CellRange cells;
  float xmin, xmax, ymin, ymax, depth;
  int32_t below, count;

  void take(const DepthGridEntry& e, int32_t column, int32_t row) {
    if (std::max<int32_t>(e.column, cells.c0) != column ||
        std::max<int32_t>(e.row, cells.r0) != row)
      return;
    if (!(xmin < e.xmax && e.xmin < xmax && ymin < e.ymax && e.ymin < ymax)) return;
    if (e.zmin >= depth) return;
    int32_t p = g->position[e.item];
    if (p >= 0 && p < below) g->found[count++] = p;
  }
  void collect(int32_t cell, int32_t column, int32_t row) {
    int32_t end = g->cellEnd[cell];
    while (end > g->cellStart[cell] && g->position[g->cellEntries[end - 1].item] < 0) end--;
    g->cellEnd[cell] = end;
    // From the farthest back to where the rest is wholly nearer.
    for (int32_t e = end - 1; e >= g->cellStart[cell] && g->cellEntries[e].restZmin < depth; e--)
      take(g->cellEntries[e], column, row);
    if (g->lateHead)
      for (int32_t e = g->lateHead[cell]; e >= 0; e = g->lateNext[e])
        take(g->lateEntries[e], column, row);
  }
};

}  // namespace

int32_t findInDepthGrid(DepthGrid* g, const DepthSceneItem& box, int32_t below) {
  if (!g->on || !boxIsNumber(box)) return -1;
  Query q{g, cellsOf(g, box), box.xmin, box.xmax, box.ymin, box.ymax, box.z[0], below, 0};
  if (q.cells.span() > WideSpan) return -1;
  for (int32_t r = q.cells.r0; r <= q.cells.r1; r++)
    for (int32_t c = q.cells.c0; c <= q.cells.c1; c++) q.collect(r * g->columns + c, c, r);
  // Each wide entry is the only one of its item there.
  q.cells = {0, 0, 0, 0};
  q.collect(wideCell(g), 0, 0);
  std::sort(g->found, g->found + q.count, std::greater<int32_t>());
  // An item entered again after a split may be found twice.
  return int32_t(std::unique(g->found, g->found + q.count) - g->found);
}
