// Painting an instance's recorded figure through the kernel's drawing
// interface: the whole figure (window exposure, printing) and the picture
// for the clipboard, which may redraw one subplot at the copy's size.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Erases the figure's area, draws each subplot's section in order and the
// selection frames; the figure is then no longer pending. Nothing for an
// instance without record.
void drawInstanceFigure(KernelContext* context, int32_t instance);
// The rectangle a copy covers: the single selected subplot, in free layout
// the bounds of all subplots, else the figure rectangle.
void getCopyBounds(KernelContext* context, int32_t instance, double* left, double* right,
                   double* top, double* bottom);
// Paints for the clipboard. With one selected subplot that has a draw
// handler, that subplot is recorded again at the given rectangle and drawn
// alone; the screen figure is rebuilt afterwards. 10042 without record,
// 10000 when no section fits, or the draw handler's failure.
int drawForCopy(KernelHandle* handle, int32_t instance, double left, double right, double top,
                double bottom);
