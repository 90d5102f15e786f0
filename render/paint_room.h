// Room for painting: the scratch space that the renderer needs to draw every
// primitive of an instance's display list (the projected points, and in a
// 3-D subplot the depth scene in the upper half), and the growth of the plot
// memory until its free part holds it, so that a large surface is drawn
// whole rather than cut off where the scene ran full.
#pragma once

#include <cstdint>

#include "kernel/instances.h"
#include "kernel/kernel_context.h"
#include "kernel/paint_room.h"

// The cells of scratch space that the section needing most asks for.
int64_t paintScratchCells(const double* list, int32_t length, const InstanceRecord* record);
