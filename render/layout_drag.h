// The select tool's move in a free layout: the selected subplots follow the
// pointer with their left and top edges on the layout unit grid, or the
// grabbed corner resizes them, never below their margins.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// KernelStatusRedraw, or the failure of the redraw after a resize (the
// gesture then ends).
int moveFreeLayout(KernelHandle* handle, int32_t instance, double x, double y);
