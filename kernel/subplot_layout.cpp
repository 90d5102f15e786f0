// Grid and free layout of an instance's subplots.
#include "kernel/subplot_layout.h"

#include <cmath>

#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/kernel_context.h"
#include "records/drawing_interface.h"
#include "records/subplot_scales.h"

// A part of length m and stiffness k yields in proportion to m * (1 - k) / k; the formulas
// multiply this by k1 * k2 * k3 to avoid dividing by a stiffness. With extent 100, a span from 10
// to 60 and stiffnesses of 0.5, leading is 15 and trailing 5, so s1 = 1.25 / 12.5 = 0.1 and s2 = 1
// / (5 / 7.5 + 1) = 0.6: plain proportional scaling.
void computeSpringShares(double extent, double a1, double a2, double k1, double k2, double k3,
                         double* s1, double* s2) {
  double m1 = a1;
  double m2 = a2 - a1;
  double m3 = extent - a2;
  double leading = (1 - k1) * k2 * m1 + (1 - k2) * k1 * m2;
  double trailing = (1 - k3) * k1 * k2 * m3;
  double first, second;
  // A fully elastic leading margin takes the whole change even when its length is 0, where the
  // general formula would give 0 / 0.
  if (k1 == 0)
    first = 1;
  else if (k1 == 1)
    first = 0;
  else
    first = (1 - k1) * k2 * k3 * m1 / (leading * k3 + trailing);
  // With a fully elastic trailing margin the span's far edge stays put; with a rigid one it moves
  // by the full change.
  if (k3 == 0)
    second = 0;
  else if (k3 == 1)
    second = 1;
  else
    second = 1 / (trailing / (leading * k3) + 1);
  *s1 = std::isfinite(first) ? first : 0;
  *s2 = std::isfinite(second) ? second : 0;
}

// The values follow the SubplotSpring order. In the fixed preset the right and bottom margins are
// elastic, so both shares come out as 0 and the subplot keeps its size and its distance from the
// left and top edges.
void setSpringPreset(double springs[SubplotSpringCount], bool fixedSize) {
  static const double fixed[SubplotSpringCount] = {1, 1, 0, 1, 1, 0};
  for (int i = 0; i < SubplotSpringCount; i++) springs[i] = fixedSize ? fixed[i] : 0.5;
}

// With capacity 16, a 5 x 4 grid becomes 4 x 4, and 100 x 2 is first clamped to 16 x 2 and then
// loses rows down to 8 x 2. The clamping keeps the product small, and the loop ends at 1 x 1 at
// the latest because the capacity is at least 1.
void reduceSubplotGrid(int32_t capacity, int32_t* rows, int32_t* columns) {
  if (capacity < 1) capacity = 1;
  int32_t r = *rows < 1 ? 1 : (*rows > capacity ? capacity : *rows);
  int32_t c = *columns < 1 ? 1 : (*columns > capacity ? capacity : *columns);
  while (r * c > capacity) {
    if (r >= c)
      r--;
    else
      c--;
  }
  *rows = r;
  *columns = c;
}

// The product is taken in 64 bits so that large dimensions cannot overflow. A stored capacity
// outside 0..InstanceSubplotCapacity is replaced by that constant, which keeps loops up to this
// count inside the subplots array.
int32_t countUsedSubplots(const InstanceRecord* record) {
  int64_t n = int64_t(record->gridRows) * record->gridColumns;
  int32_t capacity = record->subplotCapacity;
  if (capacity < 0 || capacity > InstanceSubplotCapacity) capacity = InstanceSubplotCapacity;
  return n < 0 ? 0 : (n > capacity ? capacity : int32_t(n));
}

void layoutSubplots(InstanceRecord* record) {
  int32_t used = countUsedSubplots(record);
  // In free layout the outer rectangles are themselves the layout, so they are set again unchanged
  // and the grid dimensions serve just for the count.
  if (record->freeLayout != 0) {
    for (int32_t k = 0; k < used; k++) {
      SubplotRecord* s = &record->subplots[k];
      setSubplotPixelRect(s, s->outerLeft, s->outerRight, s->outerTop, s->outerBottom);
    }
    return;
  }
  int32_t rows = record->gridRows;
  int32_t columns = record->gridColumns;
  // Guards the divisions and the remainder below against a zero dimension.
  if (rows < 1 || columns < 1) return;
  double width = (record->figureRight - record->figureLeft) / columns;
  double height = std::fabs(record->figureTop - record->figureBottom) / rows;
  // Cells run from figureTop towards figureBottom whichever is greater, so row 0 is at the top
  // edge with either y direction. The height is an absolute value and the direction supplies its
  // sign.
  bool downward = record->figureTop <= record->figureBottom;
  for (int32_t k = 0; k < used; k++) {
    // Slots are numbered row by row: with 3 columns, slot 4 is row 1, column 1.
    int32_t r = k / columns;
    int32_t c = k % columns;
    double left = record->figureLeft + c * width;
    double top = downward ? record->figureTop + r * height : record->figureTop - r * height;
    double bottom = downward ? top + height : top - height;
    setSubplotPixelRect(&record->subplots[k], left, left + width, top, bottom);
  }
}

// New edges, relative to the leading edge, of a span from a1 to a2 in an
// extent that changes by delta, with the springs k1 (leading margin), k2
// (size) and k3 (trailing margin).
static void moveSpan(double extent, double delta, double a1, double a2, double k1, double k2,
                     double k3, double* edge1, double* edge2) {
  double s1, s2;
  computeSpringShares(extent, a1, a2, k1, k2, k3, &s1, &s2);
  *edge1 = a1 + s1 * delta;
  *edge2 = a2 + s2 * delta;
}

// Without a drawing interface y is taken to grow downwards.
static bool yAxisUp(KernelContext* context) {
  return context->drawingInterface != nullptr && context->drawingInterface->yAxisUp != 0;
}

// A change of the figure's extent from oldWidth x oldHeight to newWidth x
// newHeight. Subplot edges are measured from xFrom and yFrom and placed from
// xTo and yTo: y from the top edge, or with the y axis up from the bottom
// edge (the springs then taken bottom first).
struct SpringMove {
  double oldWidth, newWidth, xFrom, xTo;
  double oldHeight, newHeight, yFrom, yTo;
  bool up;
};

// The springs are looked up by slot k, so a record copied to another slot follows that slot's
// springs. The caller must still have the old rectangles in the records and pass the old extents
// in m.
static void moveSubplotsBySprings(InstanceRecord* record, const SpringMove& m) {
  int32_t used = countUsedSubplots(record);
  for (int32_t k = 0; k < used; k++) {
    SubplotRecord* s = &record->subplots[k];
    const double* k6 = record->freeLayoutSprings[k];
    double left, right, top, bottom;
    moveSpan(m.oldWidth, m.newWidth - m.oldWidth, s->outerLeft - m.xFrom, s->outerRight - m.xFrom,
             k6[SpringLeft], k6[SpringWidth], k6[SpringRight], &left, &right);
    if (!m.up) {
      moveSpan(m.oldHeight, m.newHeight - m.oldHeight, s->outerTop - m.yFrom,
               s->outerBottom - m.yFrom, k6[SpringTop], k6[SpringHeight], k6[SpringBottom], &top,
               &bottom);
    } else {
      // With the y axis up the bottom edge is the leading one, so edges, springs and results are
      // passed in swapped order.
      moveSpan(m.oldHeight, m.newHeight - m.oldHeight, s->outerBottom - m.yFrom,
               s->outerTop - m.yFrom, k6[SpringBottom], k6[SpringHeight], k6[SpringTop], &bottom,
               &top);
    }
    setSubplotPixelRect(s, m.xTo + left, m.xTo + right, m.yTo + top, m.yTo + bottom);
  }
}

// The order matters: the spring move needs the old area, so it runs before the new edges are
// stored, and the layout follows so that the resize handlers start with the new rectangles in
// place.
void setFigureArea(KernelHandle* handle, int32_t id, double left, double right, double top,
                   double bottom) {
  KernelContext* context = handle->kernel;
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return;
  // Example: when the width goes from 400 to 500 with the left edge at 0, a subplot from 40 to 200
  // with relative springs has shares 0.1 and 0.5 and ends up from 50 to 250.
  if (record->freeLayout != 0) {
    SpringMove m;
    m.oldWidth = record->figureRight - record->figureLeft;
    m.newWidth = right - left;
    m.xFrom = record->figureLeft;
    m.xTo = left;
    m.up = yAxisUp(context);
    if (!m.up) {
      // Both y edges follow the old top edge.
      m.oldHeight = record->figureBottom - record->figureTop;
      m.newHeight = bottom - top;
      m.yFrom = m.yTo = record->figureTop;
    } else {
      m.oldHeight = record->figureTop - record->figureBottom;
      m.newHeight = top - bottom;
      m.yFrom = m.yTo = record->figureBottom;
    }
    moveSubplotsBySprings(record, m);
  }
  record->figureLeft = left;
  record->figureRight = right;
  record->figureTop = top;
  record->figureBottom = bottom;
  layoutSubplots(record);
  // The resize handlers of an initialised application; their statuses are
  // not returned.
  if (record->running != 0 && isInstanceLoaded(context, id))
    runHandlersOfKind(handle, id, ItemKindResize, "resize");
}

// Here the old extent is the size passed in and the new one is the current figure area, which
// itself stays as it is.
void setFreeLayoutFigureSize(KernelContext* context, int32_t id, double width, double height) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return;
  double areaWidth = record->figureRight - record->figureLeft;
  double areaHeight = std::fabs(record->figureTop - record->figureBottom);
  // Equal sizes leave no change to distribute, so the rectangles are kept exactly.
  if (record->freeLayout != 0 && !(areaWidth == width && areaHeight == height)) {
    SpringMove m;
    m.oldWidth = width;
    m.newWidth = areaWidth;
    m.xFrom = m.xTo = record->figureLeft;
    m.up = yAxisUp(context);
    m.oldHeight = height;
    if (!m.up) {
      m.newHeight = record->figureBottom - record->figureTop;
      m.yFrom = m.yTo = record->figureTop;
    } else {
      m.newHeight = record->figureTop - record->figureBottom;
      // The figure the subplots were laid out for shares the current top edge, so its bottom lies
      // height below it. With a top of 300, a bottom of 0 and a height of 200, edges are measured
      // from 100 and placed from 0.
      m.yFrom = record->figureTop - height;
      m.yTo = record->figureBottom;
    }
    moveSubplotsBySprings(record, m);
    layoutSubplots(record);
  }
  // The size is stored in grid layout too, and getFreeLayoutDesignSize reads it back.
  record->windowWidth = width;
  record->windowHeight = height;
}

// Both dimensions must be positive to count as stored; otherwise both outputs are 1.0 and the
// result is false.
bool getFreeLayoutDesignSize(KernelContext* context, int32_t id, double* width, double* height) {
  InstanceRecord* record = findInstanceRecord(context, id);
  bool stored = record != nullptr && record->windowWidth > 0 && record->windowHeight > 0;
  if (width != nullptr) *width = stored ? record->windowWidth : 1.0;
  if (height != nullptr) *height = stored ? record->windowHeight : 1.0;
  return stored;
}

// Bits of the used subplots in a selection mask.
static uint32_t usedSubplotMask(const InstanceRecord* record) {
  int32_t used = countUsedSubplots(record);
  // Shifting a 32-bit value by 32 is undefined, hence the separate case; 4 used subplots give 0xF.
  return used >= 32 ? ~0u : (1u << used) - 1;
}

// Copies the records of the old grid's cells to the same cells of the new
// one; the copy runs backwards when rows grow longer, so that no record is
// overwritten before it is read.
static void keepCellPositions(InstanceRecord* record, int32_t rows, int32_t columns) {
  // Reads the old grid from the record, so the caller must change gridRows and gridColumns
  // afterwards, and rows x columns must already fit the capacity.
  int32_t oldRows = record->gridRows;
  int32_t oldColumns = record->gridColumns;
  int32_t n = rows * columns;
  // From 2 x 2 to 2 x 3, old slot 2 moves to slot 3 while slot 2 becomes a new, empty cell; a
  // forward pass would reset slot 2 before reading it. With fewer columns a source lies at or
  // after its target, so forward works.
  bool backwards = columns > oldColumns;
  for (int32_t step = 0; step < n; step++) {
    int32_t k = backwards ? n - 1 - step : step;
    int32_t i = k / columns;
    int32_t j = k % columns;
    if (i < oldRows && j < oldColumns) {
      int32_t from = i * oldColumns + j;
      if (from != k) record->subplots[k] = record->subplots[from];
    } else {
      resetSubplotRecord(&record->subplots[k]);
    }
  }
}

// Copies the subplots of mask, in index order, to indices 0, 1, ...; the
// other slots up to the capacity are reset.
static void packSubplots(InstanceRecord* record, uint32_t mask) {
  // kept does not exceed k, so copying in place does not overwrite a record still to be read. A
  // mask of 0b1010 brings subplots 1 and 3 to slots 0 and 1.
  int32_t used = countUsedSubplots(record);
  int32_t kept = 0;
  for (int32_t k = 0; k < used; k++) {
    if ((mask & (1u << k)) == 0) continue;
    if (kept != k) record->subplots[kept] = record->subplots[k];
    kept++;
  }
  for (int32_t k = kept; k < InstanceSubplotCapacity; k++) resetSubplotRecord(&record->subplots[k]);
}

void setSubplotGrid(KernelContext* context, int32_t id, int32_t rows, int32_t columns) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return;
  // Asking for the present grid changes nothing, and the selection survives.
  if (record->freeLayout == 0 && record->gridRows == rows && record->gridColumns == columns) return;
  int32_t capacity = record->subplotCapacity;
  if (capacity < 1 || capacity > InstanceSubplotCapacity) capacity = InstanceSubplotCapacity;
  reduceSubplotGrid(capacity, &rows, &columns);
  // Bits beyond the used subplots are dropped, so that a leftover one does not count as a
  // selection.
  uint32_t selection = record->selection & usedSubplotMask(record);
  bool larger = rows >= record->gridRows && columns >= record->gridColumns;
  // Cells keep their row and column when nothing is selected or neither dimension shrinks. When a
  // selection meets a shrinking dimension, or the layout was free, records are packed from slot 0
  // instead.
  if (record->freeLayout == 0 && (selection == 0 || larger)) {
    keepCellPositions(record, rows, columns);
  } else {
    packSubplots(record, selection == 0 ? usedSubplotMask(record) : selection);
    record->freeLayout = 0;
  }
  // Stored after the records have moved, because both helpers read the old dimensions.
  record->gridRows = rows;
  record->gridColumns = columns;
  // Clears what the new grid no longer covers: from 3 x 3 to 2 x 2, keepCellPositions leaves old
  // records in slots 4 to 8. Packed subplots beyond the new cell count are lost here as well.
  for (int32_t k = rows * columns; k < InstanceSubplotCapacity; k++)
    resetSubplotRecord(&record->subplots[k]);
  // The subplot chosen by the subplot built-in: the command prompt's, and
  // the recording one while a draw handler records (a current subplot of
  // -1 stays: plot commands work only while a handler draws).
  context->commandSubplot = 0;
  if (context->currentSubplot >= 0) context->currentSubplot = 0;
  // The bits referred to the old slot numbers.
  record->selection = 0;
  layoutSubplots(record);
}

// Both flags start true in free layout and a differing spring clears them, so with no used subplot
// both stay true. Outside free layout, or for an unknown instance, they are false.
bool getFreeLayoutState(KernelContext* context, int32_t id, uint8_t* fixed, uint8_t* relative) {
  InstanceRecord* record = findInstanceRecord(context, id);
  bool free = record != nullptr && record->freeLayout != 0;
  bool allFixed = free;
  bool allRelative = free;
  int32_t used = free ? countUsedSubplots(record) : 0;
  for (int32_t k = 0; k < used; k++) {
    const double* s = record->freeLayoutSprings[k];
    // The right and bottom springs are not compared, so their values do not affect this flag.
    if (s[SpringLeft] != 1 || s[SpringWidth] != 1 || s[SpringTop] != 1 || s[SpringHeight] != 1)
      allFixed = false;
    for (int i = 0; i < SubplotSpringCount; i++)
      if (s[i] != 0.5) allRelative = false;
  }
  if (fixed != nullptr) *fixed = allFixed;
  if (relative != nullptr) *relative = allRelative;
  return free;
}

// The outputs are left untouched when the instance is unknown or has no used subplot, so callers
// should preset them.
void getFigureBounds(KernelContext* context, int32_t id, double* left, double* right, double* top,
                     double* bottom) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return;
  int32_t used = countUsedSubplots(record);
  if (used < 1) return;
  const SubplotRecord* first = &record->subplots[0];
  // Subplot 0 decides the direction of the result on both axes. With the y axis up its top is the
  // greater value, so the top bound becomes a maximum and the bottom bound a minimum. Both edges
  // of the other subplots are compared, so one running the other way still counts in full.
  bool rightward = first->outerLeft <= first->outerRight;
  bool downward = first->outerTop <= first->outerBottom;
  double l = first->outerLeft, r = first->outerRight, t = first->outerTop, b = first->outerBottom;
  for (int32_t k = 1; k < used; k++) {
    const SubplotRecord* s = &record->subplots[k];
    l = rightward ? std::fmin(l, std::fmin(s->outerLeft, s->outerRight))
                  : std::fmax(l, std::fmax(s->outerLeft, s->outerRight));
    r = rightward ? std::fmax(r, std::fmax(s->outerLeft, s->outerRight))
                  : std::fmin(r, std::fmin(s->outerLeft, s->outerRight));
    t = downward ? std::fmin(t, std::fmin(s->outerTop, s->outerBottom))
                 : std::fmax(t, std::fmax(s->outerTop, s->outerBottom));
    b = downward ? std::fmax(b, std::fmax(s->outerTop, s->outerBottom))
                 : std::fmin(b, std::fmin(s->outerTop, s->outerBottom));
  }
  if (left != nullptr) *left = l;
  if (right != nullptr) *right = r;
  if (top != nullptr) *top = t;
  if (bottom != nullptr) *bottom = b;
}

void getSubplotGrid(KernelContext* context, int32_t id, int32_t* rows, int32_t* columns) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return;
  if (rows != nullptr) *rows = record->gridRows;
  if (columns != nullptr) *columns = record->gridColumns;
}

void invalidateSubplotLayouts(KernelContext* context, int32_t id) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return;
  int32_t used = countUsedSubplots(record);
  for (int32_t k = 0; k < used; k++) markSubplotLayoutStale(&record->subplots[k]);
}

// Bit 0x2 of uiOptions is the one testUserInterfaceOption reads for query 4.
bool isLayoutEditable(KernelContext* context, int32_t id) {
  InstanceRecord* record = findInstanceRecord(context, id);
  int32_t position = -1;
  return record != nullptr && (record->uiOptions & 0x2) == 0 &&
         findNextItemOfKind(context, id, &position, ItemKindFigure) == 0;
}

// An unknown instance gives true here, whereas isLayoutEditable and testUserInterfaceOption give
// false.
bool applicationMenusAllowed(KernelContext* context, int32_t id) {
  InstanceRecord* record = findInstanceRecord(context, id);
  return record == nullptr || (record->uiOptions & 0x20) == 0;
}

int32_t getSingleSelectedSubplot(KernelContext* context, int32_t id) {
  InstanceRecord* record = findInstanceRecord(context, id);
  if (record == nullptr) return -1;
  if (record->gridRows == 1 && record->gridColumns == 1) return 0;
  uint32_t mask = record->selection & usedSubplotMask(record);
  // mask & (mask - 1) removes the lowest set bit, so a remainder means several are selected:
  // 0b0110 leaves 0b0100 and gives -1, while 0b0100 leaves 0 and gives index 2.
  if (mask == 0 || (mask & (mask - 1)) != 0) return -1;
  int32_t index = 0;
  // Ends because exactly one bit is set at this point.
  while ((mask & 1u) == 0) {
    mask >>= 1;
    index++;
  }
  return index;
}
