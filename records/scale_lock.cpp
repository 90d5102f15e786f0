/*
 * Switches axis modes between set, locked and held, and reads the visible ranges of locked axes
 * back from their mapping. The setters change only modes and one camera flag, so limits, offsets
 * and scales stay; updateSubplotTransform then skips an axis whose mode is locked or above.
 */
#include "records/scale_lock.h"

#include "records/subplot_scales.h"

void lockSubplotScale(SubplotRecord* subplot) {
  if (!subplot->used) return;
  for (int32_t& mode : subplot->axisModes) mode = SubplotAxisLocked;
}

void unlockSubplotScale(SubplotRecord* subplot) {
  for (int32_t& mode : subplot->axisModes) {
    // The limits survive; the next transform update fits the axis to them again.
    if (mode == SubplotAxisLocked) mode = SubplotAxisSet;
  }
  subplot->cameraFlags |= CameraAutoZoom;
}

void getSubplotLockedRanges(const SubplotRecord* subplot, double* x0, double* x1, double* y0,
                            double* y1) {
  if (x0 && x1) {
    *x0 = *x1 = 0;
    if (subplot->axisModes[AxisX] == SubplotAxisLocked) getVisibleXRange(subplot, x0, x1);
  }
  if (y0 && y1) {
    *y0 = *y1 = 0;
    int axis = subplot->rangeUsesAlternate ? AxisAltY : AxisY;
    if (subplot->axisModes[axis] == SubplotAxisLocked) getVisibleYRange(subplot, y0, y1);
  }
}

bool isSubplotScaleLocked(const SubplotRecord* subplot) {
  return subplot->axisModes[AxisX] == SubplotAxisLocked &&
         subplot->axisModes[AxisY] == SubplotAxisLocked;
}

bool isSubplotXLocked(const SubplotRecord* subplot) {
  return subplot->axisModes[AxisX] == SubplotAxisLocked;
}

void holdSubplotScale(SubplotRecord* subplot, bool hold) {
  for (int32_t& mode : subplot->axisModes) {
    // Only bit 0x40 changes: automatic 1 becomes 0x41, and releasing the hold restores 1.
    mode = hold ? (mode | SubplotAxisHold) : (mode & ~SubplotAxisHold);
  }
}
