// The selection of an instance's subplots: the mask in the instance record,
// the frames that show it and the queries the menus use.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"
#include "kernel/subplot_layout.h"

// Draws (on) or erases one subplot's frame, and in free layout its four
// corner handles, through the kernel's current interface.
void drawSelectionFrame(KernelContext* kernel, int32_t id, int32_t subplot, bool on);

// Stores the mask, redrawing the frames of the subplots whose bit changes
// when asked. 0 when the device inverts frames, else KernelStatusRedraw.
int setSubplotSelection(KernelContext* kernel, int32_t id, uint32_t mask, bool redrawFrames);

// Selects or deselects every subplot of the grid; 0 without doing anything
// when the application forbids Select All, 10042 for an unknown instance.
int selectAllSubplots(KernelHandle* handle, int32_t id, bool select);
bool isSelectAllAllowed(KernelContext* kernel, int32_t id);

// getSingleSelectedSubplot lives with the subplot layout.
