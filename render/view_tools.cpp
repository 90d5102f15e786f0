// The built-in view tools: zoom to a rectangle (or out by two with Shift),
// zoom along x, drag the view, and the camera tools of 3-D subplots. Zoom
// and drag act on the grabbed subplot and on the selected subplots whose
// scales follow it (dragSelectionMask); the camera tools on the grabbed
// one alone. Each gesture opens one undo level at the press.
#include <cmath>

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/layout_variables.h"
#include "records/drawing_interface.h"
#include "records/subplot_scales.h"
#include "records/subplot_view.h"
#include "records/subplot_zoom.h"
#include "render/element_drag.h"
#include "render/mouse_entry.h"
#include "render/mouse_tools.h"
#include "render/subplot_selection.h"

namespace {

// A subplot refusing zoom keeps unit scales; one refusing zoom along x
// keeps equal scales too.
constexpr int32_t ZoomXRefused = ScaleUnit | ScaleEqual;

bool canDrawBand(const KernelContext* k) {
  return k->drawingInterface != nullptr && k->drawingInterface->drawFocusRect != nullptr;
}

void drawBand(KernelContext* k, double left, double top, double right, double bottom, bool show) {
  k->drawingInterface->drawFocusRect(left, top, right, bottom, show ? 1 : 0, k->drawingContext);
}

// The grabbed subplot first, then each selected follower in index order.
template <typename Step>
void forEachFollower(KernelContext* k, InstanceRecord* r, int32_t grabbed, Step step) {
  for (int32_t i = 0; i < InstanceSubplotCapacity; i++) {
    if (i != grabbed && (uint32_t(k->dragSelectionMask) & (1u << i)) == 0) continue;
    step(&r->subplots[grabbed], &r->subplots[i]);
  }
}

// A point of one subplot carried into another by their rectangles' offset.
struct Carried {
  double x, y;
};
Carried carry(const SubplotRecord* from, const SubplotRecord* to, double x, double y) {
  getSubplotOriginOffset(from, to, &x, &y);
  return {x, y};
}

int redrawStatus(KernelHandle* h, int32_t instance) {
  int st = redrawInstance(h, instance);
  return st == 0 ? KernelStatusRedraw : st;
}

// The rubber band follows the clamped pointer in every following subplot:
// the old band erased, the new one drawn. Zoom along x spans each plot's
// full height.
int moveRubberBand(KernelContext* k, InstanceRecord* r, int32_t grabbed, double x, double y,
                   bool fullHeight) {
  clampToVisibleRect(&r->subplots[grabbed], &x, &y);
  bool band = canDrawBand(k);
  forEachFollower(k, r, grabbed, [&](const SubplotRecord* g, const SubplotRecord* s) {
    Carried a = carry(g, s, k->anchorX, k->anchorY);
    Carried c = carry(g, s, k->currentX, k->currentY);
    Carried p = carry(g, s, x, y);
    double top = fullHeight ? s->plotTop : a.y;
    if (k->rubberBandShown && band)
      drawBand(k, a.x, top, c.x, fullHeight ? s->plotBottom : c.y, false);
    if (band) drawBand(k, a.x, top, p.x, fullHeight ? s->plotBottom : p.y, true);
  });
  k->rubberBandShown = 1;
  k->currentX = x;
  if (!fullHeight) k->currentY = y;
  return band ? 0 : KernelStatusRedraw;
}

// After a zoom: the new view drawn and kept in the layout variables, the
// selection back as it was.
int finishZoom(KernelHandle* h, int32_t instance) {
  int st = redrawStatus(h, instance);
  KernelContext* k = h->kernel;
  setSubplotSelection(k, instance, uint32_t(k->dragSelectionMask), false);
  saveSubplotStateVariables(k, instance);
  return st;
}

}  // namespace

bool isViewTool(int32_t tool) {
  return tool == MouseToolZoom || tool == MouseToolZoomX || tool == MouseToolDrag ||
         (tool >= MouseToolOrbit && tool <= MouseToolDollyForward);
}

int pressViewTool(KernelHandle* h, int32_t instance, int32_t subplot, int32_t tool, double x,
                  double y, bool shift) {
  KernelContext* k = h->kernel;
  SubplotRecord* s = &findInstanceRecord(k, instance)->subplots[subplot];
  int32_t tag = MouseUndoCamera;
  if (tool == MouseToolZoom || tool == MouseToolZoomX) {
    bool allowed = tool == MouseToolZoom
                       ? (s->scaleFlags & ScaleUnit) == 0 && prepareSubplotZoomLimits(s, !shift)
                       : (s->scaleFlags & ZoomXRefused) == 0 && canZoomSubplot(s, !shift);
    if (!allowed) {
      k->grabbedSubplot = -1;
      return KernelStatusNothingDone;
    }
    k->currentX = x;
    k->currentY = y;
    k->rubberBandShown = 0;
    tag = MouseUndoZoom;
  } else if (tool == MouseToolDrag) {
    tag = MouseUndoDrag;
  }
  int st = openMouseUndoLevel(k, instance, tag);
  if (st != 0) {
    k->grabbedSubplot = -1;
    return st;
  }
  k->anchorX = x;
  k->anchorY = y;
  if (tool == MouseToolDollyForward) {
    // The distance at the press scales every step of the gesture.
    k->anchorX = getCameraDistance(s);
    k->anchorY =
        std::hypot(x - (s->plotLeft + s->plotRight) / 2, y - (s->plotTop + s->plotBottom) / 2);
  }
  return 0;
}

int moveViewTool(KernelHandle* h, int32_t instance, int32_t tool, double x, double y, bool shift) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  int32_t grabbed = k->grabbedSubplot;
  SubplotRecord* s = &r->subplots[grabbed];
  switch (tool) {
    case MouseToolZoom:
      if (shift || isSubplot3d(s)) {
        k->anchorX = x;
        k->anchorY = y;
        return 0;
      }
      return moveRubberBand(k, r, grabbed, x, y, false);
    case MouseToolZoomX:
      if (s->scaleFlags & ZoomXRefused) {
        k->grabbedSubplot = -1;
        return KernelStatusNothingDone;
      }
      if (shift) {
        k->anchorX = x;
        return 0;
      }
      return moveRubberBand(k, r, grabbed, x, y, true);
    case MouseToolDrag:
      forEachFollower(k, r, grabbed, [&](const SubplotRecord*, SubplotRecord* f) {
        if (shift)
          dragSubplotX(f, x - k->anchorX);
        else
          dragSubplot(f, x - k->anchorX, y - k->anchorY);
      });
      k->anchorX = x;
      k->anchorY = y;
      return redrawStatus(h, instance);
    default:
      moveCamera(k, s, tool, x, y, shift);
      return redrawStatus(h, instance);
  }
}

int releaseViewTool(KernelHandle* h, int32_t instance, int32_t subplot, int32_t tool, bool shift) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (tool == MouseToolZoom) {
    forEachFollower(k, r, subplot, [&](const SubplotRecord* g, SubplotRecord* f) {
      Carried a = carry(g, f, k->anchorX, k->anchorY);
      if (shift) {
        zoomOutSubplotAtPoint(f, a.x, a.y);
        return;
      }
      Carried c = carry(g, f, k->currentX, k->currentY);
      zoomSubplotToRect(f, a.x, c.x, a.y, c.y);
    });
    return finishZoom(h, instance);
  }
  if (tool == MouseToolZoomX) {
    if (r->subplots[subplot].scaleFlags & ZoomXRefused) return KernelStatusNothingDone;
    forEachFollower(k, r, subplot, [&](const SubplotRecord* g, SubplotRecord* f) {
      Carried a = carry(g, f, k->anchorX, 0);
      if (shift) {
        zoomOutSubplotXAtPoint(f, a.x);
        return;
      }
      zoomSubplotXToInterval(f, a.x, carry(g, f, k->currentX, 0).x);
    });
    return finishZoom(h, instance);
  }
  int st = setSubplotSelection(k, instance, uint32_t(k->dragSelectionMask), true);
  saveSubplotStateVariables(k, instance);
  return st;
}
