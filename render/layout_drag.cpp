/*
 * Applies one pointer move to the subplots in the drag mask. Without a grabbed corner all four
 * edges follow the pointer; with one, only the edges meeting there do, and the instance is redrawn
 * at once. Snapping an edge also corrects the pointer position, which carries over to the next
 * subplot and finally becomes the current point for the next move.
 */
#include "render/layout_drag.h"

#include <cmath>

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/subplot_layout.h"
#include "records/drawing_interface.h"
#include "records/subplot_scales.h"
#include "render/layout_editing.h"

namespace {

struct Drag {
  double cx, cy;  // the current point before this move
  double ux, uy;  // layout units
  bool resize;
  int32_t corner;
};

// Nearest multiple, halves upwards: with unit 4, 13 gives 12 and 14 gives 16.
double snap(double v, double unit) { return std::floor(v / unit + 0.5) * unit; }

// A unit that cannot divide (none, zero, negative or not a number) is 1.
double usableUnit(double unit) { return unit > 0 ? unit : 1; }

bool movesLeft(int32_t c) { return c == CornerNone || c == CornerTopLeft || c == CornerBottomLeft; }
bool movesRight(int32_t c) {
  return c == CornerNone || c == CornerTopRight || c == CornerBottomRight;
}
bool movesTop(int32_t c) { return c == CornerNone || c == CornerTopLeft || c == CornerTopRight; }
bool movesBottom(int32_t c) {
  return c == CornerNone || c == CornerBottomLeft || c == CornerBottomRight;
}

// The x edges of one subplot; the pointer's x is adjusted in place.
void dragX(const Drag& d, double mh, double* l, double* r, double* x) {
  // With a left edge at 10 and unit 4, a pointer going from 100 to 103 aims at 13, which snaps to
  // 12; x becomes 102, the real shift of 2.
  if (movesLeft(d.corner)) {
    *x = snap(*l + *x - d.cx, d.ux) + d.cx - *l;
    if (d.resize && *r - mh < *l + *x - d.cx) *x = *r - *l + d.cx - mh;
    *l = *l + *x - d.cx;
  }
  if (movesRight(d.corner)) {
    // In a plain move x already holds the left edge's snapped shift, so the width stays. A resize
    // snaps the width, not the edge position.
    if (d.resize) {
      *x = snap(*r - *l + *x - d.cx, d.ux) + *l - *r + d.cx;
      if (*r + *x - d.cx - mh < *l) *x = *l - *r + d.cx + mh;
    }
    *r = *r + *x - d.cx;
  }
}

// The y edges, whichever way the pixel y axis runs (topFirst: top <= bottom).
void dragY(const Drag& d, double mv, bool topFirst, double* t, double* b, double* y) {
  if (movesTop(d.corner)) {
    *y = snap(*t + *y - d.cy, d.uy) + d.cy - *t;
    // The limit depends on the axis direction: bottom minus top is negative when y grows upwards.
    if (d.resize) {
      if (topFirst && *b - mv < *t + *y - d.cy) *y = *b - *t + d.cy - mv;
      if (!topFirst && *t + *y - d.cy < *b + mv) *y = *b - *t + d.cy + mv;
    }
    *t = *t + *y - d.cy;
  }
  if (movesBottom(d.corner)) {
    if (d.resize) {
      *y = snap(*b - *t + *y - d.cy, d.uy) + *t - *b + d.cy;
      if (topFirst && *b + *y - d.cy - mv < *t) *y = *t - *b + d.cy + mv;
      if (!topFirst && *t < *b + *y - d.cy + mv) *y = *t - *b + d.cy - mv;
    }
    *b = *b + *y - d.cy;
  }
}

}  // namespace

int moveFreeLayout(KernelHandle* h, int32_t instance, double x, double y) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  const DrawingInterface* device = k->drawingInterface;
  Drag d{k->currentX,
         k->currentY,
         usableUnit(device ? device->layoutUnitX : 1),
         usableUnit(device ? device->layoutUnitY : 1),
         k->cornerCode != CornerNone,
         k->cornerCode};
  for (int32_t j = 0; j < countUsedSubplots(r); j++) {
    if (((uint32_t(k->dragSelectionMask) >> j) & 1) == 0) continue;
    SubplotRecord* s = &r->subplots[j];
    double left, right, top, bottom, mh, mv;
    getSubplotRect(s, &left, &right, &top, &bottom);
    getSubplotMarginSize(s, &mh, &mv);
    dragX(d, mh, &left, &right, &x);
    dragY(d, mv, isSubplotTopAboveBottom(s), &top, &bottom, &y);
    setSubplotPixelRect(s, left, right, top, bottom);
  }
  // The corrected point is kept, not the raw one; otherwise slow drags would lose each rounded-off
  // part and might never reach the next unit.
  k->currentX = x;
  k->currentY = y;
  if (!d.resize) return KernelStatusRedraw;
  int st = redrawInstance(h, instance);
  if (st == 0 || st == KernelStatusRedraw) return KernelStatusRedraw;
  h->kernel->grabbedSubplot = -1;
  return st;
}
