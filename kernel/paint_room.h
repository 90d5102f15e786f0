// Room for painting, as the kernel asks for it after a redraw: the renderer,
// which knows what painting a display list needs, defines it.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Grows the plot memory until its free space holds what painting the
// instance's committed list needs, when the kernel paints on a device; a block that cannot grow any
// more leaves the picture as the room allows. Returns the status of the last growth (0 when none
// was needed or all succeeded).
int reservePaintRoom(KernelHandle* handle, int32_t instance);
