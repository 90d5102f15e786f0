// Room for painting: the scratch space that the renderer needs to draw every
// primitive of an instance's display list (the projected points, and in a
// 3-D subplot the depth scene in the upper half, a large scene drawn in
// bands of rows), and the growth of the plot memory until its free part
// holds it.
#pragma once

#include <cstdint>

#include "kernel/instances.h"
#include "kernel/kernel_context.h"
#include "kernel/paint_room.h"

// The cells of scratch space that the section needing most asks for.
int64_t paintScratchCells(const double* list, int32_t length, const InstanceRecord* record);
// The cells that projecting the points of the largest record of the section
// whose marker is at `marker` takes.
int64_t sectionProjectionCells(const double* list, int32_t length, int32_t marker, bool is3d);
// The cells of the slots that keep every record's projected points while a
// 3-D section is drawn in bands.
int64_t sectionSlotCells(const double* list, int32_t length, int32_t marker);
