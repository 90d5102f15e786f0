// Drawing one subplot of an instance: finds the instance's display list (its
// committed plot block, or the live list while its draw handler records),
// checks the section marker at the position and hands the section to the
// renderer with the instance's styles; on devices without inverting frames it
// draws the selection and zoom frames into the picture.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"
#include "records/drawing_interface.h"

// True when the section was drawn and more records follow it; false (nothing
// drawn, position kept) for a null interface, an unknown instance, no list,
// a position at or past the end or not at a section marker.
bool drawSubplotSection(KernelContext* kernel, int32_t id, int32_t* position, uint8_t layoutOnly,
                        const DrawingInterface* interface, void* context);
