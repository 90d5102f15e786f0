// The element drag: while the button is held after a press that hit
// testing resolved, each pointer move updates the event record with the
// current position and what the move means for the touched element (a 3-D
// point on its plane or sphere, a root-locus gain, a control's value), and
// moves controls in their own display records. Also the small helpers of
// the built-in view tools.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"
#include "records/drawing_interface.h"
#include "records/subplot_record.h"
#include "render/element_drag_3d.h"

// x, y in pixels; clamped (may be null) reports that the pointer had to be
// pulled into the plot rectangle.
void updateDraggedElement(KernelContext* kernel, int32_t instance, int32_t subplotIndex,
                          SubplotRecord* subplot, double x, double y, bool modifier,
                          EventRecord* event, uint8_t* clamped, const DrawingInterface* interface,
                          void* context);

// Limits the point to the plot rectangle (its edges in either order); true
// when it moved the point.
bool clampToVisibleRect(const SubplotRecord* subplot, double* x, double* y);

// Divides a pixel displacement by half the larger side of the plot
// rectangle (a rectangle of no size gives no displacement).
void scaleByHalfExtent(const SubplotRecord* subplot, double* dx, double* dy);
