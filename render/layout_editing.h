// Layout editing with the mouse in select mode: a click selects subplots
// (Shift adds or removes one), a drag moves the selected subplots by whole
// cells in a grid and freely in a free layout, and a drag on a corner handle
// of a selected subplot resizes it in free layout. Frames and outlines are
// drawn inverting, so that drawing them again erases them.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

struct InstanceRecord;

enum CornerCode : int32_t {
  CornerNone = 0,
  CornerTopLeft = 1,
  CornerTopRight = 2,
  CornerBottomLeft = 3,
  CornerBottomRight = 4,
};

// True when a corner handle of a selected subplot lies within 3 pixels of
// the point: the last subplot first; its index and corner code (top and
// bottom are the layout rectangle's values). False with code 0 otherwise.
bool findCornerHandle(const InstanceRecord* record, double x, double y, int32_t* index,
                      int32_t* corner);
// A click on subplot k (-1 none): without extend, k alone becomes the
// selection (a click on a selected subplot keeps it); with extend, k is
// added or removed. Frames are drawn and erased as the mask changes.
void selectSubplotByClick(KernelContext* context, int32_t id, int32_t k, bool extend);
// Free layout: the selected subplots move to the end of the order (drawn on
// top, found first), in their previous order; the tracked index (may be
// null) and the subplot parameters follow their subplots. The springs stay
// with the slots.
void raiseSelectedSubplots(KernelContext* context, int32_t id, int32_t* tracked);
// Element i of the subplot parameters' list (_ppl, current level) becomes
// the one of subplot from[i], for i < count; the rest stay. 0, or an out
// of memory status with nothing changed.
int reorderSubplotParams(KernelContext* context, int32_t id, const int32_t* from, int32_t count);
// Draws (show) or erases the layout rectangles of the moving subplots
// displaced by (dx, dy), when the device inverts frames.
void drawLayoutOutlines(KernelContext* context, int32_t id, double dx, double dy, bool show);
// Rebuilds the grid's subplots from the layout of the press (_pl and _3d
// at the current level, _ppl one level back): the cells of `moved` shifted
// by (dc, dr); without copy the subplots they cover move into the cells
// they left. 0 or the failure of storing a subplot's parameter.
int rearrangeGridCells(KernelContext* context, int32_t id, uint32_t moved, int32_t dc, int32_t dr,
                       bool copy);

// The select tool's press (on the subplot found, with the corner code in
// the kernel context), move and release.
int pressToSelect(KernelHandle* handle, int32_t instance, int32_t subplot, double x, double y,
                  bool shift);
int moveToSelect(KernelHandle* handle, int32_t instance, double x, double y, bool shift);
int releaseToSelect(KernelHandle* handle, int32_t instance, bool shift);
