// The camera tools of 3-D subplots: orbit, pan and tilt, roll and the two
// dollies, each turning the pointer's move since the last one into a camera
// move. The sign of the text-unit height tells which way the pixel y axis
// runs, so that a move down the screen moves the camera the same way on
// every device.
#include <cmath>

#include "records/subplot_view.h"
#include "render/element_drag.h"
#include "render/mouse_entry.h"
#include "render/mouse_tools.h"

namespace {

constexpr double HalfPi = 1.5707963267948966;

// The move's two angles, a quarter turn per half of the plot's larger side;
// b grows upwards on the screen.
void moveAngles(const KernelContext* k, const SubplotRecord* s, double x, double y, double* a,
                double* b) {
  *a = (x - k->anchorX) * HalfPi;
  *b = (y - k->anchorY) * HalfPi;
  if (s->lineHeight >= 0) *b = -*b;
  scaleByHalfExtent(s, a, b);
}

}  // namespace

void moveCamera(KernelContext* k, SubplotRecord* s, int32_t tool, double x, double y, bool shift) {
  double cx = (s->plotLeft + s->plotRight) / 2, cy = (s->plotTop + s->plotBottom) / 2;
  double a = 0, b = 0;
  switch (tool) {
    case MouseToolOrbit:
      moveAngles(k, s, x, y, &a, &b);
      if (std::isfinite(a) && std::isfinite(b)) orbitCamera(s, -a, b);
      break;
    case MouseToolPanTilt:
      moveAngles(k, s, x, y, &a, &b);
      a *= 0.06 / s->zoomFactor;
      b *= -0.06 / s->zoomFactor;
      if (std::isfinite(a) && std::isfinite(b)) panCamera(s, a, b);
      break;
    case MouseToolRoll:
      a = std::atan2(y - cy, x - cx) - std::atan2(k->anchorY - cy, k->anchorX - cx);
      if (std::isfinite(a)) rollCamera(s, a);
      break;
    case MouseToolDollyLateral:
      b = s->lineHeight < 0 ? k->anchorY - y : y - k->anchorY;
      if (std::isfinite(x) && std::isfinite(b)) dollyCameraByMouse(s, k->anchorX - x, b, 0, false);
      break;
    case MouseToolDollyForward: {
      // Proportional to the camera distance at the press (anchorX); anchorY
      // follows the pointer's distance from the centre.
      double r = std::hypot(x - cx, y - cy);
      double diagonal = std::hypot(s->plotRight - s->plotLeft, s->plotBottom - s->plotTop);
      double dz = (r - k->anchorY) * (2 * k->anchorX * s->xScale / getCameraDistance(s)) / diagonal;
      if (std::isfinite(dz)) dollyCameraByMouse(s, 0, 0, dz, shift);
      if (std::isfinite(r)) k->anchorY = r;
      return;
    }
    default:
      return;
  }
  k->anchorX = x;
  k->anchorY = y;
}
