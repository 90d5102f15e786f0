// The mouse cursor the host shows at a point of a figure: a kind from 0 to
// 15 that follows the mouse mode, the Shift key, the subplot and what lies
// under the pointer.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

enum CursorShape : int32_t {
  CursorArrow = 0,
  CursorManipulate = 1,
  CursorZoomIn = 2,
  CursorZoomOut = 3,
  CursorZoomXIn = 4,
  CursorZoomXOut = 5,
  CursorDrag = 6,  // also text that scrolls in a subplot without plot
  CursorDragX = 7,
  CursorSelect = 8,
  CursorOrbit = 9,
  CursorOrbitShift = 10,
  CursorRoll = 11,
  CursorPanTilt = 12,
  CursorDollyLateral = 13,
  CursorDollyForward = 14,
  CursorNotReady = 15,  // no display list for the subplot yet
};

// The cursor kind at (x, y) pixels; 10042 for a nonexistent instance.
int32_t getCursorShape(KernelContext* context, int32_t instance, double x, double y, bool shift);
